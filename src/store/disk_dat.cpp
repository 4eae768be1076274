// disk.dat: the speed class a player can set in place of the calibrated one.
#include "store/disk_dat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/game_state.h"
#include "platform/drives.h"
#include "platform/messages.h"

using namespace plat;

// Numbers that cannot be read leave their values at 0; a disk.dat that is there but cannot be
// read, or not as its two numbers, is said in one line.
void readDiskDat() {
    std::FILE* f = openDataFile("disk.dat");
    if (!f) {
        if (errno != ENOENT)
            tellOnce("cannot read " + dataPath("disk.dat") + " (" + (errno == EINVAL ? "not a regular file" : std::strerror(errno)) +
                     "); the measured speed is used");
        return;
    }
    long override = 0, speedClass = 0;
    int read = std::fscanf(f, "%li", &override);
    if (read == 1) read += std::fscanf(f, "%li", &speedClass) == 1 ? 1 : 0;
    std::fclose(f);
    if (read != 2) tellOnce(dataPath("disk.dat") + " does not hold two numbers (what is missing counts as 0)");
    gs.configOverride = static_cast<std::int16_t>(override);
    gs.configSpeedFactor = static_cast<std::int16_t>(speedClass);
}
