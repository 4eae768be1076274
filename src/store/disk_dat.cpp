// disk.dat: the speed class a player can set in place of the calibrated one.
#include "store/disk_dat.h"

#include <cstdio>

#include "core/game_state.h"
#include "platform/drives.h"

using namespace plat;

void readDiskDat() {
    std::FILE* f = openDataFile("disk.dat");
    if (!f) return;
    long override = 0, speedClass = 0;
    if (std::fscanf(f, "%li", &override) == 1) std::fscanf(f, "%li", &speedClass);
    std::fclose(f);
    gs.configOverride = static_cast<std::int16_t>(override);
    gs.configSpeedFactor = static_cast<std::int16_t>(speedClass);
}
