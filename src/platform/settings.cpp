#include "platform/internal/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/drives.h"
#include "platform/internal/key_remap.h"
#include "platform/internal/keys.h"
#include "platform/internal/shared_list.h"
#include "platform/messages.h"

namespace plat {

namespace {

std::string homeSubdirectory(const char* xdgVariable, const char* fallback) {
    if (const char* x = std::getenv(xdgVariable); x && *x) return std::string(x) + "/nelavi";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/" + fallback + "/nelavi";
    return "";
}

bool makeDirectories(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The settings file as read at start: its lines are kept as they are when a setting changes,
// and the values it gave tell which lines a change must rewrite. A file that is there but
// cannot be read is never replaced.
std::string fileText;
bool fileUnreadable = false;
std::string fileRead;  // the path these were read from
Options fileValues;
constexpr size_t kLargestSettingsFile = 64 * 1024;

// Reads the settings file: only a regular file, opened without blocking (a FIFO of that name),
// at most kLargestSettingsFile. False when there is none, or it cannot be read (said once).
bool readSettingsText(const std::string& path, std::string& text) {
    fileUnreadable = false;
    fileRead = path;
    fileText.clear();
    fileValues = Options();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return false;
    struct stat st{};
    std::string why;
    if (fd < 0) why = std::strerror(errno);
    else if (::fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = S_ISDIR(st.st_mode) ? "it is a directory" : "not a regular file";
    else if (st.st_size > static_cast<off_t>(kLargestSettingsFile)) why = "larger than 64 KiB";
    if (why.empty()) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                why = std::strerror(errno);
                break;
            }
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > kLargestSettingsFile) {
                why = "larger than 64 KiB";
                break;
            }
        }
    }
    if (fd >= 0) ::close(fd);
    if (why.empty()) return true;
    fileUnreadable = true;
    text.clear();
    tellOnce("cannot read the settings in " + path + " (" + why + "): the defaults are used and the file is left as it is");
    return false;
}

bool named(const Options& o, const std::string& name) {
    return std::find(o.given.begin(), o.given.end(), name) != o.given.end();
}

}  // namespace

std::string settingsPath() {
    const std::string dir = homeSubdirectory("XDG_CONFIG_HOME", ".config");
    return dir.empty() ? "" : dir + "/settings";
}

std::string defaultDataDirectory(std::string* fallback) {
    const std::string dir = homeSubdirectory("XDG_DATA_HOME", ".local/share");
    if (!dir.empty() && makeDirectories(dir)) return dir;
    // The player is told where the results go instead, so none is looked for in vain.
    const std::string why = (dir.empty() ? std::string("neither XDG_DATA_HOME nor HOME is set")
                                         : "cannot make the data directory " + dir + " (" + std::strerror(errno) + ")") +
                            ": the best list and saved games are kept in the current directory";
    if (fallback) *fallback = why;
    else tellOnce(why);
    return ".";
}

void applySettings(Options& o) {
    const std::string path = settingsPath();
    if (path.empty()) return;
    removeTemporariesOfDeadRuns(path.substr(0, path.rfind('/')), "settings");
    std::string text;
    if (!readSettingsText(path, text)) return;
    fileText = text;
    std::istringstream in(text);
    Options read = o;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        long value = -1;
        std::string rest;
        if (line.rfind("key ", 0) == 0) {
            // "key FROM TO": a key of the keyboard that enters the game as another.
            if (!parseKeyRemap(line, read.keys)) {
                tellOnce("ignoring the settings in " + path + " (line " + std::to_string(lineNo) + " is no setting)");
                fileValues = read;
                return;
            }
            continue;
        }
        if (line.rfind("gamepad ", 0) == 0) {
            // "gamepad BUTTON KEY": the key a button of the gamepad gives.
            std::string button, name;
            bool known = static_cast<bool>(words >> key >> button >> name) && !(words >> rest) && gamepadKeyCode(name);
            bool found = false;
            for (auto& [b, k] : read.gamepad)
                if (known && b == button) {
                    k = name;
                    found = true;
                }
            if (!found) {
                tellOnce("ignoring the settings in " + path + " (line " + std::to_string(lineNo) + " is no setting)");
                fileValues = read;
                return;
            }
            continue;
        }
        if (line.rfind("server ", 0) == 0) {
            // "server URL": the shared best list the window's results go to.
            std::string url, why;
            ServerAddress address;
            if (!(words >> key >> url) || (words >> rest) || !parseServerUrl(url, address, why)) {
                tellOnce("ignoring the settings in " + path + " (line " + std::to_string(lineNo) + ": server " +
                         (why.empty() ? "takes one address" : why) + ")");
                fileValues = read;
                return;
            }
            read.server = url;
            continue;
        }
        const bool ok = static_cast<bool>(words >> key >> value) && !(words >> rest);
        bool known = ok;
        if (ok && key == "scale" && value >= 0 && value <= 16) read.scale = static_cast<int>(value);
        else if (ok && key == "fullscreen" && (value == 0 || value == 1)) read.fullscreen = value == 1;
        else if (ok && key == "volume" && value >= 0 && value <= 100) read.volume = static_cast<int>(value);
        else if (ok && key == "mute" && (value == 0 || value == 1)) read.mute = value == 1;
        else if (ok && key == "soft" && (value == 0 || value == 1)) read.soft = value == 1;
        else if (ok && key == "pause-unfocused" && (value == 0 || value == 1)) read.pauseUnfocused = value == 1;
        else known = false;
        if (!known) {
            tellOnce("ignoring the settings in " + path + " (line " + std::to_string(lineNo) + " is no setting)");
            fileValues = read;  // what the lines before it say stays in the file
            return;
        }
    }
    fileValues = read;
    if (!named(o, "--scale")) o.scale = read.scale;
    if (!named(o, "--fullscreen")) o.fullscreen = read.fullscreen;
    if (!named(o, "--volume")) o.volume = read.volume;
    if (!named(o, "--mute")) o.mute = read.mute;
    if (!named(o, "--soft")) o.soft = read.soft;
    if (!named(o, "--server")) o.server = read.server;
    o.pauseUnfocused = read.pauseUnfocused;
    o.gamepad = read.gamepad;
    o.keys = read.keys;
}

std::optional<std::uint16_t> gamepadKeyCode(const std::string& name) {
    if (auto code = keyCodeForName(name)) return code;
    if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) return keyCodeForChar(static_cast<unsigned char>(name[0]));
    return std::nullopt;
}

namespace {

// The file's text with the line of `key` saying `value`: the first such line rewritten, or
// one added at the end.
void setLine(std::string& text, const std::string& key, const std::string& value) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::istringstream words(line);
        std::string first;
        if (words >> first && first == key) {
            text.replace(at, line.size(), key + " " + value);
            return;
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += key + " " + value + "\n";
}

std::string wholeFile(const Options& o) {
    char head[160];
    std::snprintf(head, sizeof head, "scale %d\nfullscreen %d\nvolume %d\nmute %d\nsoft %d\n", o.scale,
                  o.fullscreen ? 1 : 0, o.volume, o.mute ? 1 : 0, o.soft ? 1 : 0);
    std::string text = head;
    if (!o.pauseUnfocused) text += "pause-unfocused 0\n";  // on unless said otherwise
    for (const auto& [button, key] : o.gamepad) text += "gamepad " + button + " " + key + "\n";
    for (const auto& [from, to] : o.keys) text += "key " + from + " " + to + "\n";
    return text;
}

}  // namespace

namespace {

// Turns at the settings file between windows that share it: each change is read, merged and
// written under this lock, so one window's change never undoes another's. Where the lock
// cannot be had, that is said once and the change is written without waiting.
class SettingsLock {
public:
    explicit SettingsLock(const std::string& folder) {
        const std::string path = folder + "/settings.lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        std::string why = fd_ < 0 ? std::strerror(errno) : "";
        for (int waited = 0; fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += 10) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= 2000) {
                why = errno == EWOULDBLOCK ? "another window held it for 2 s" : std::strerror(errno);
                ::close(fd_);
                fd_ = -1;
                break;
            }
            ::usleep(10000);
        }
        if (fd_ < 0)
            tellOnce("cannot lock " + path + " (" + why + "): the settings are written without waiting for other windows");
    }
    ~SettingsLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

bool saveSettings(const Options& o) {
    const std::string path = settingsPath();
    if (path.empty()) return false;
    if (path != fileRead) {  // no file read at start (or another one): a new file
        fileRead = path;
        fileUnreadable = false;
        fileText.clear();
        fileValues = Options();
    }
    if (fileUnreadable) return false;  // said at start; the file is left as it is
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!makeDirectories(folder)) {
        tellOnce("cannot make " + folder + " for the settings (" + std::strerror(errno) + ")");
        return false;
    }
    SettingsLock lock(folder);
    // A link to a file is followed: the file it names is replaced, beside itself, and the link
    // stays a link.
    std::string target = path;
    struct stat st{};
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if (there && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        struct stat named{};
        const bool regular = real && ::stat(real, &named) == 0 && S_ISREG(named.st_mode);
        if (regular) target = real;
        std::free(real);
        if (!regular) {
            tellOnce("cannot write the settings to " + path + " (a link to no regular file): it is left as it is");
            return false;
        }
    }
    // The file as it is now, which another window may have changed since this one read it:
    // its lines are kept and only those of the settings this window changed are written anew.
    // A new file gets every setting.
    std::string text;
    if (there) {
        const std::string readBefore = fileRead;
        const std::string keptText = fileText;
        const Options keptValues = fileValues;
        const bool readable = readSettingsText(path, text);
        fileRead = readBefore;
        fileText = keptText;
        fileValues = keptValues;
        if (!readable && fileUnreadable) return false;  // said by the read; the file is left as it is
        if (!readable) text = wholeFile(fileValues);     // gone meanwhile: made anew
        auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
        if (o.scale != fileValues.scale) setLine(text, "scale", std::to_string(o.scale));
        if (o.fullscreen != fileValues.fullscreen) setLine(text, "fullscreen", flag(o.fullscreen));
        if (o.volume != fileValues.volume) setLine(text, "volume", std::to_string(o.volume));
        if (o.mute != fileValues.mute) setLine(text, "mute", flag(o.mute));
        if (o.soft != fileValues.soft) setLine(text, "soft", flag(o.soft));
        if (o.pauseUnfocused != fileValues.pauseUnfocused) setLine(text, "pause-unfocused", flag(o.pauseUnfocused));
    } else {
        text = wholeFile(o);
    }
    const std::string temp = target + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "w");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fclose(f) == 0 && ok;
    }
    const int err = errno;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        tellOnce("cannot write the settings to " + path + " (" + std::strerror(errno ? errno : err) + ")");
        return false;
    }
    fileText = text;
    fileValues = o;
    return true;
}

}  // namespace plat
