#include "platform/internal/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/drives.h"
#include "platform/internal/keys.h"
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

bool named(const Options& o, const std::string& name) {
    return std::find(o.given.begin(), o.given.end(), name) != o.given.end();
}

}  // namespace

std::string settingsPath() {
    const std::string dir = homeSubdirectory("XDG_CONFIG_HOME", ".config");
    return dir.empty() ? "" : dir + "/settings";
}

std::string defaultDataDirectory() {
    const std::string dir = homeSubdirectory("XDG_DATA_HOME", ".local/share");
    return !dir.empty() && makeDirectories(dir) ? dir : ".";
}

void applySettings(Options& o) {
    const std::string path = settingsPath();
    if (!path.empty()) removeTemporariesOfDeadRuns(path.substr(0, path.rfind('/')), "settings");
    std::ifstream in(path);
    if (path.empty() || !in) return;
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
                return;
            }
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
            return;
        }
    }
    if (!named(o, "--scale")) o.scale = read.scale;
    if (!named(o, "--fullscreen")) o.fullscreen = read.fullscreen;
    if (!named(o, "--volume")) o.volume = read.volume;
    if (!named(o, "--mute")) o.mute = read.mute;
    if (!named(o, "--soft")) o.soft = read.soft;
    o.pauseUnfocused = read.pauseUnfocused;
    o.gamepad = read.gamepad;
}

std::optional<std::uint16_t> gamepadKeyCode(const std::string& name) {
    if (auto code = keyCodeForName(name)) return code;
    if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) return keyCodeForChar(static_cast<unsigned char>(name[0]));
    return std::nullopt;
}

bool saveSettings(const Options& o) {
    const std::string path = settingsPath();
    if (path.empty() || !makeDirectories(path.substr(0, path.rfind('/')))) return false;
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "w");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fprintf(f, "scale %d\nfullscreen %d\nvolume %d\nmute %d\nsoft %d\n", o.scale, o.fullscreen ? 1 : 0,
                          o.volume, o.mute ? 1 : 0, o.soft ? 1 : 0) > 0;
        if (!o.pauseUnfocused) ok = std::fprintf(f, "pause-unfocused 0\n") > 0 && ok;  // on unless said otherwise
        for (const auto& [button, key] : o.gamepad)
            ok = std::fprintf(f, "gamepad %s %s\n", button.c_str(), key.c_str()) > 0 && ok;
        ok = std::fclose(f) == 0 && ok;
    }
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        tellOnce("cannot write the settings to " + path);
    }
    return ok;
}

}  // namespace plat
