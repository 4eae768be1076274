// Drives and the game's data files. Drive 0 is A, 2 is C (current at start). All files of the
// game live in one data directory, whichever drive is current.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace plat {

int getdisk();
void setdisk(int drive);

// The path of a data file; `name` is a plain file name without directories.
std::string dataPath(const std::string& name);
// Opens a data file for reading: only a regular file, and without blocking on anything else
// (a FIFO of that name). nullptr when there is none or it cannot be read.
std::FILE* openDataFile(const std::string& name);

enum class DataRead { Ok, Missing, Unreadable };
// Hands each line of a data file (without its line end) to `line` until it returns false. A
// line longer than `maxLength` is passed over whole. `why` tells why a file was unreadable.
DataRead readDataFileLines(const std::string& name, size_t maxLength,
                           const std::function<bool(const std::string&)>& line, std::string* why = nullptr);

// Replaces a data file whole: writes a temporary file beside it, flushes it and renames it
// over the old one, so the file is always either old or new. False (old file untouched, and
// the player told once why) when the write fails or the name is taken by something that is
// no regular file. Temporaries that a killed run left behind are removed first. With `why`
// the caller is told why instead of the player. `name` may lie in a directory of the data
// directory ("replays/index").
bool writeDataFileAtomic(const std::string& name, const std::string& content, std::string* why = nullptr);
bool removeDataFile(const std::string& name);
// Removes FILE-NAME.tmpPID in `folder` for each PID of a run that no longer lives (one killed
// while it wrote FILE-NAME). The data directory's are removed by checkDataDirectory.
void removeTemporariesOfDeadRuns(const std::string& folder, const std::string& fileName);

// An advisory lock (flock) on the lock file `name` in the data directory, held while it lives,
// so that two games sharing the directory take turns at a read, change and write of a file.
// It waits up to `waitMillis` for a game that holds it; `held()` is false when that wait ran
// out, and `why()` says what stood in the way. Where the lock file cannot be opened or locked
// (a link in its place, a file system without locks) this is said once and the games take
// turns by a file that only one can create at a time; where that cannot be made either, the
// lock is not held. In a directory that cannot be written there is nothing to take turns at
// and `held()` is true. Taking a lock this process already holds nests.
class DataLock {
public:
    explicit DataLock(const std::string& name, int waitMillis = 5000);
    ~DataLock();
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;
    bool held() const { return held_; }
    const std::string& why() const { return why_; }

private:
    void takeTurnFile(const std::string& whyNoLock, int waitMillis);
    std::string name_;
    std::string why_;
    std::string turnFile_;
    int fd_ = -1;
    bool held_ = false;
    bool nested_ = false;
};
// For tests: a full disk after `bytes` more bytes of data files (negative lifts the limit).
void limitDiskSpace(long long bytes);
// Whether the data directory accepts a new file, tested without changing any file there:
// write-protected means a read-only file system or no permission to write.
enum class DriveProbe { Writable, WriteProtected, NotReady };
DriveProbe probeDataDirectory();

// Checks the data directory at start: false (and `why`) when it does not exist or is no
// directory; a directory the program cannot write is told once and play goes on.
bool checkDataDirectory(std::string& why);
// Whether the start-up check found the data directory writable.
bool dataDirectoryWritable();

}  // namespace plat
