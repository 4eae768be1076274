/*
 * Opens the graphics screen, waits for a key and returns 0.
 */
#include "frame/program.h"

#include "platform/platform.h"

int programEntry(int, char**) {
    plat::initgraph();
    plat::bioskey(0);
    return 0;
}
