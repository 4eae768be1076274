#include "platform/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/messages.h"

namespace plat {

namespace {
int& currentDrive = rt.drives.current;

std::string dataDir() {
    const std::string& d = options().dataDir;
    return d.empty() ? "." : d;
}

const char* kTempInfix = ".tmp";

// Removes NAME.tmpPID files of runs that no longer live: a run killed while it wrote. NAME may
// lie in a directory of the data directory.
void removeStaleTemporaries(const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    DIR* dir = ::opendir((dataDir() + "/" + folder).c_str());
    if (!dir) return;
    const std::string prefix = name.substr(folder.size()) + kTempInfix;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string pid = entry.substr(prefix.size());
        if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const long p = std::stol(pid);
        if (p == ::getpid() || (p > 0 && (::kill(static_cast<pid_t>(p), 0) == 0 || errno == EPERM))) continue;
        std::remove(dataPath(folder + entry).c_str());
    }
    ::closedir(dir);
}

// Whether `entry` is a temporary of one of the game's own files whose writer no longer lives:
// BASE.tmpPID, for a BASE that `ours` accepts.
bool deadTemporary(const std::string& entry, const std::function<bool(const std::string&)>& ours) {
    const size_t infix = entry.rfind(kTempInfix);
    if (infix == std::string::npos || infix == 0) return false;
    const std::string pid = entry.substr(infix + std::strlen(kTempInfix));
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return false;
    if (!ours(entry.substr(0, infix))) return false;
    const long p = std::stol(pid);
    return p != ::getpid() && p > 0 && ::kill(static_cast<pid_t>(p), 0) != 0 && errno != EPERM;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The files the game writes into the data directory: the best list, the saved games' list
// and their game files, the screenshots.
bool gameFile(const std::string& base) {
    return base == "besten.dat" || endsWith(base, ".spl") || (base.rfind("nelavi-", 0) == 0 && endsWith(base, ".png"));
}
bool anyFile(const std::string&) { return true; }

void removeDeadTemporaries(const std::string& folder, const std::function<bool(const std::string&)>& ours) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> dead;
    while (const dirent* e = ::readdir(dir))
        if (deadTemporary(e->d_name, ours)) dead.push_back(e->d_name);
    ::closedir(dir);
    for (const auto& name : dead) std::remove((folder + "/" + name).c_str());
}

}  // namespace

void removeTemporariesOfDeadRuns(const std::string& folder, const std::string& fileName) {
    removeDeadTemporaries(folder, [&](const std::string& base) { return base == fileName; });
}

namespace {

// Opens a regular file for reading without blocking; -1 with errno (EINVAL for a file that is
// no regular one) otherwise.
int openRegular(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string reason(int err) { return err == EINVAL ? "not a regular file" : std::strerror(err); }
}  // namespace


int getdisk() { return currentDrive; }
void setdisk(int drive) {
    if (drive >= 0 && drive < 26) currentDrive = drive;
}

std::string dataPath(const std::string& name) { return dataDir() + "/" + name; }

std::FILE* openDataFile(const std::string& name) {
    noteDataRead(name);
    int fd = openRegular(dataPath(name));
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

DataRead readDataFileLines(const std::string& name, size_t maxLength,
                           const std::function<bool(const std::string&)>& line, std::string* why) {
    noteDataRead(name);
    int fd = openRegular(dataPath(name));
    if (fd < 0) {
        if (why) *why = reason(errno);
        return errno == ENOENT ? DataRead::Missing : DataRead::Unreadable;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        if (why) *why = std::strerror(errno);
        return DataRead::Unreadable;
    }
    std::string current;
    bool tooLong = false, more = true;
    char buf[1 << 16];
    size_t n;
    while (more && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        for (size_t i = 0; i < n && more; ++i) {
            if (buf[i] != '\n') {
                if (current.size() < maxLength) current.push_back(buf[i]);
                else tooLong = true;
                continue;
            }
            if (!tooLong) more = line(current);
            current.clear();
            tooLong = false;
        }
    }
    const bool failed = std::ferror(f) != 0;
    if (more && !failed && !tooLong && !current.empty()) line(current);
    std::fclose(f);
    if (failed) {
        if (why) *why = "read error";
        return DataRead::Unreadable;
    }
    return DataRead::Ok;
}

namespace {
bool& unwritableToldAtStart = rt.drives.unwritableToldAtStart;
long long& diskSpace = rt.drives.diskSpace;
}  // namespace

void limitDiskSpace(long long bytes) { diskSpace = bytes; }

namespace {

// Writes `content` to the temporary `temp`, flushes it and renames it over `target`; 0, or the
// error (the temporary removed).
int writeReplacing(const std::string& temp, const std::string& target, const std::string& content) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const char* p = content.data();
    size_t left = content.size();
    int err = 0;
    while (left > 0 && err == 0) {
        size_t chunk = left;
        if (diskSpace >= 0) chunk = std::min<size_t>(chunk, static_cast<size_t>(diskSpace));
        ssize_t n = chunk == 0 ? 0 : ::write(fd, p, chunk);
        if (n > 0 && diskSpace >= 0) diskSpace -= n;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) std::remove(temp.c_str());
    return err;
}

}  // namespace

bool writeDataFileAtomic(const std::string& name, const std::string& content, std::string* whyNot) {
    std::string target = dataPath(name);
    noteDataWritten(name);
    bool existed = false;  // whether there is an old file that a failure leaves as it was
    auto fail = [&](const std::string& why) {
        if (whyNot) *whyNot = why;
        else if (!unwritableToldAtStart)
            tellOnce("cannot write " + dataPath(name) + " (" + why + ")" + (existed ? "; the old file is kept" : ""));
        return false;
    };
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // A link to a regular file: the file it names is replaced, beside itself, so the
            // rename stays within one directory and the link stays a link.
            char* real = ::realpath(target.c_str(), nullptr);
            struct stat named{};
            const bool regular = real && ::stat(real, &named) == 0 && S_ISREG(named.st_mode);
            if (regular) target = real;
            std::free(real);
            if (!regular) return fail("a link to no regular file");
        } else if (!S_ISREG(st.st_mode)) {
            return fail("not a regular file");
        }
        existed = true;
    }
    removeStaleTemporaries(name);
    const std::string temp = target + kTempInfix + std::to_string(getpid());
    int err = writeReplacing(temp, target, content);
    // A result comes before the recording of its game: where the disk has no room for one of
    // the game's own files, the recording gives way and the write is tried once more.
    const bool noRoom = err == ENOSPC || err == EDQUOT || err == EFBIG;
    const size_t slash = name.rfind('/');
    if (noRoom && gameFile(slash == std::string::npos ? name : name.substr(slash + 1)) && rt.drives.makeRoom &&
        rt.drives.makeRoom())
        err = writeReplacing(temp, target, content);
    if (err != 0) return fail(std::strerror(err));
    return true;
}

namespace {
std::vector<std::string>& locksHeld = rt.drives.locksHeld;
}  // namespace

namespace {

// How old a turn file must be to be taken for one that a killed game left: a turn lasts one
// read, change and write of a file, far less than this.
constexpr int kStaleTurnSeconds = 30;

bool staleTurnFile(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::time(nullptr) - st.st_mtime > kStaleTurnSeconds;
}

}  // namespace

DataLock::DataLock(const std::string& name, int waitMillis) : name_(name) {
    if (std::find(locksHeld.begin(), locksHeld.end(), name) != locksHeld.end()) {
        held_ = nested_ = true;
        return;
    }
    const std::string path = dataPath(name);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        const int err = errno;
        // In a directory that cannot be written (said at start) no game changes a file, so
        // there is nothing to take turns at.
        if (!dataDirectoryWritable()) {
            held_ = true;
            return;
        }
        takeTurnFile(std::strerror(err == ELOOP ? ENOENT : err) + std::string(err == ELOOP ? ", it is a link" : ""),
                     waitMillis);
        return;
    }
    for (int waited = 0;; waited += 10) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int err = errno;
            ::close(fd_);
            fd_ = -1;
            takeTurnFile("the file system has no locks: " + std::string(std::strerror(err)), waitMillis);
            return;
        }
        if (waited >= waitMillis) {
            ::close(fd_);
            fd_ = -1;
            why_ = "another game has held " + name + " for " + std::to_string(waitMillis / 1000) + " s";
            return;
        }
        ::usleep(10000);
    }
    held_ = true;
    locksHeld.push_back(name);
}

// Where the lock file cannot be locked, games take turns by a file of their own that only one
// of them can create at a time (NAME.turn, made exclusively and removed when the turn is over);
// one left by a killed game is taken away once it is old. Where not even that file can be
// made, the lock is not held and the write is refused.
void DataLock::takeTurnFile(const std::string& whyNoLock, int waitMillis) {
    const std::string turn = dataPath(name_ + ".turn");
    tellOnce("cannot lock " + dataPath(name_) + " (" + whyNoLock + "); games sharing the directory take turns by " +
             turn + " instead");
    for (int waited = 0;; waited += 10) {
        const int fd = ::open(turn.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            (void)!::write(fd, pid.data(), pid.size());
            ::close(fd);
            turnFile_ = turn;
            held_ = true;
            locksHeld.push_back(name_);
            return;
        }
        struct stat st{};
        if (errno != EEXIST || (::lstat(turn.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
            why_ = "cannot make " + turn + ": " + (errno == EEXIST ? "something else has that name" : std::strerror(errno));
            return;
        }
        if (staleTurnFile(turn)) {
            std::remove(turn.c_str());
            continue;
        }
        if (waited >= waitMillis) {
            why_ = "another game has held " + turn + " for " + std::to_string(waitMillis / 1000) + " s";
            return;
        }
        ::usleep(10000);
    }
}

DataLock::~DataLock() {
    if (nested_ || !held_ || (fd_ < 0 && turnFile_.empty())) return;
    locksHeld.erase(std::find(locksHeld.begin(), locksHeld.end(), name_));
    if (!turnFile_.empty()) std::remove(turnFile_.c_str());
    if (fd_ >= 0) ::close(fd_);  // gives the lock up
}

bool removeDataFile(const std::string& name) {
    noteDataWritten(name);
    return std::remove(dataPath(name).c_str()) == 0;
}

DriveProbe probeDataDirectory() {
    // A new, empty file that is removed at once; nothing that was there is touched.
    const std::string probe = dataPath(".nelavi-probe-" + std::to_string(getpid()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        if (errno == EROFS || errno == EACCES || errno == EPERM) return DriveProbe::WriteProtected;
        return errno == EEXIST ? DriveProbe::Writable : DriveProbe::NotReady;
    }
    ::close(fd);
    std::remove(probe.c_str());
    return DriveProbe::Writable;
}

bool dataDirectoryWritable() { return !unwritableToldAtStart; }

bool checkDataDirectory(std::string& why) {
    const std::string dir = dataDir();
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) {
        why = "the data directory " + dir + " cannot be used (" + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "the data directory " + dir + " is no directory";
        return false;
    }
    // What runs killed while they wrote left behind goes, whether or not this run writes.
    removeDeadTemporaries(dir, gameFile);
    removeDeadTemporaries(dir + "/replays", anyFile);
    unwritableToldAtStart = probeDataDirectory() != DriveProbe::Writable;
    if (unwritableToldAtStart)
        tellOnce("the data directory " + dir + " cannot be written: the best list and saved games will not be kept");
    return true;
}

}  // namespace plat
