#include "platform/drives.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/runtime.h"

namespace plat {

namespace {
int currentDrive = 2;

std::string dataDir() {
    const std::string& d = options().dataDir;
    return d.empty() ? "." : d;
}
}  // namespace

void resetDrives() { currentDrive = 2; }

int getdisk() { return currentDrive; }
void setdisk(int drive) {
    if (drive >= 0 && drive < 26) currentDrive = drive;
}

std::string dataPath(const std::string& name) { return dataDir() + "/" + name; }

std::FILE* openDataFile(const std::string& name, const char* mode) { return std::fopen(dataPath(name).c_str(), mode); }

bool writeDataFileAtomic(const std::string& name, const std::string& content) {
    const std::string target = dataPath(name);
    const std::string temp = target + ".tmp" + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const char* p = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

bool removeDataFile(const std::string& name) { return std::remove(dataPath(name).c_str()) == 0; }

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

}  // namespace plat
