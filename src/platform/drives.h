// Drives and the game's data files. Drive 0 is A, 2 is C (current at start). All files of the
// game live in one data directory, whichever drive is current.
#pragma once

#include <cstdio>
#include <string>

namespace plat {

int getdisk();
void setdisk(int drive);

// The path of a data file; `name` is a plain file name without directories.
std::string dataPath(const std::string& name);
std::FILE* openDataFile(const std::string& name, const char* mode);
// Replaces a data file whole: writes a temporary file beside it, flushes it and renames it
// over the old one, so the file is always either old or new. False (old file untouched) when
// the write fails.
bool writeDataFileAtomic(const std::string& name, const std::string& content);
bool removeDataFile(const std::string& name);
// Whether the data directory accepts a new file, tested without changing any file there:
// write-protected means a read-only file system or no permission to write.
enum class DriveProbe { Writable, WriteProtected, NotReady };
DriveProbe probeDataDirectory();

}  // namespace plat
