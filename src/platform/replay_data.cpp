// The replay's own data directory and the bounds of what a recording may carry; the scratch
// directories of a run, gone however the run ends, and those of dead runs at the next start.
#include "platform/internal/replay_data.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/internal/runtime_state.h"
#include "platform/messages.h"

namespace plat {

namespace {

constexpr const char* kPrefix = "nelavi-play-";
constexpr const char* kLockName = ".held";
// A directory without its lock file is one whose run is between making it and locking it,
// unless it is older than this.
constexpr std::time_t kUnlockedGraceSeconds = 60;

// A name of the data directory itself: no path, nothing hidden, no control bytes.
bool plainDataName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// The scratch directories alive in this process (a --verify and the replay it runs).
constexpr int kMostLive = 8;
ScratchDirectory* live[kMostLive] = {};
int liveCount = 0;

volatile std::sig_atomic_t askedToEnd = 0;
void askToEnd(int signal) { askedToEnd = signal; }

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction before[3];
bool handlersSet = false;

void setHandlers() {
    if (handlersSet) return;
    struct sigaction a{};
    a.sa_handler = askToEnd;
    sigemptyset(&a.sa_mask);
    // A second signal kills at once: a run that does not come to its end is not held up.
    a.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kEndingSignals[i], &a, &before[i]);
        // A signal the run was started to ignore (nohup) stays ignored.
        if (before[i].sa_handler == SIG_IGN) ::sigaction(kEndingSignals[i], &before[i], nullptr);
    }
    handlersSet = true;
}

void restoreHandlers() {
    if (!handlersSet) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kEndingSignals[i], &before[i], nullptr);
    handlersSet = false;
}

std::string temporaryDirectory() {
    std::error_code error;
    const std::filesystem::path p = std::filesystem::temp_directory_path(error);
    return error ? "/tmp" : p.string();
}

bool isLive(const std::string& path) {
    for (int i = 0; i < liveCount; ++i)
        if (live[i]->path() == path) return true;
    return false;
}

}  // namespace

std::string recordedDataRefused(const RecordingHeader& recorded, const std::string& path) {
    if (recorded.data.size() > static_cast<size_t>(kMostRecordedDataFiles))
        return "the recording " + path + " carries more than " + std::to_string(kMostRecordedDataFiles) +
               " data files; it is refused";
    size_t bytes = 0;
    for (const auto& [name, file] : recorded.data) {
        if (!plainDataName(name))
            return "the recording " + path + " carries a data file \"" + printable(name) +
                   "\" that names no file of the data directory; it is refused";
        bytes += file.content.size();
    }
    if (bytes > kMostRecordedDataBytes)
        return "the recording " + path + " carries more than " + std::to_string(kMostRecordedDataBytes >> 20) +
               " MiB of data files; it is refused";
    return "";
}

bool ScratchDirectory::make(std::string& why) {
    remove();
    if (liveCount == kMostLive) {
        why = "cannot make a data directory for the replay (too many at once)";
        return false;
    }
    std::string dir = temporaryDirectory() + "/" + kPrefix + "XXXXXX";
    if (!::mkdtemp(dir.data())) {
        why = "cannot make a data directory for the replay in " + temporaryDirectory() + " (" + std::strerror(errno) + ")";
        return false;
    }
    path_ = dir;
    live[liveCount++] = this;
    setHandlers();
    // Held for as long as this run lives, and locked before it has its name: a start that
    // looks in between finds no lock file (and leaves a young directory alone), never a free
    // lock. A file system without locks leaves it unlocked, and then no other start ever
    // removes it (a start removes only what it could lock itself).
    const std::string unnamed = dir + "/" + kLockName + "-new";
    lock_ = ::open(unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ >= 0) {
        (void)::flock(lock_, LOCK_EX | LOCK_NB);
        (void)::rename(unnamed.c_str(), (dir + "/" + kLockName).c_str());
    }
    return true;
}

void ScratchDirectory::remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    path_.clear();
    for (int i = 0; i < liveCount; ++i)
        if (live[i] == this) {
            live[i] = live[--liveCount];
            break;
        }
    if (liveCount == 0 && !askedToEnd) restoreHandlers();
}

bool setUpReplayData(const RecordingHeader& recorded, ScratchDirectory& dir, std::string& why) {
    if (!dir.make(why)) return false;
    for (const auto& [name, file] : recorded.data) {
        const std::string path = dir.path() + "/" + name;
        bool ok = true;
        if (file.state == RecordedDataFile::File) ok = writeWhole(path, file.content);
        else if (file.state == RecordedDataFile::Unreadable) ok = ::mkdir(path.c_str(), 0755) == 0;  // no file to read
        if (!ok) {
            why = "cannot write " + path + " (" + std::strerror(errno ? errno : EIO) + ")";
            dir.remove();
            return false;
        }
    }
    return true;
}

void removeAbandonedScratchDirectories() {
    const std::string temp = temporaryDirectory();
    DIR* d = ::opendir(temp.c_str());
    if (!d) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(kPrefix, 0) != 0) continue;
        const std::string path = temp + "/" + name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || isLive(path)) continue;
        const int fd = ::open((path + "/" + kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT && now - st.st_mtime > kUnlockedGraceSeconds) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        ::close(fd);
    }
    ::closedir(d);
}

void removeScratchDirectoriesNow() {
    while (liveCount > 0) live[liveCount - 1]->remove();
}

int endingSignal() { return askedToEnd; }

void endBySignalIfAsked() {
    const int s = askedToEnd;
    if (!s) return;
    removeScratchDirectoriesNow();
    restoreHandlers();
    std::raise(s);
}

}  // namespace plat
