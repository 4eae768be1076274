// The wipe that ends several screens.
#include "core/game_state.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "screens/screens.h"

void screenWipe(int colour) {
    plat::setcolor(colour);
    for (int y = 0; y <= 479; ++y) {
        plat::line(0, y, 639, y);
        // Below a speedFactor of 12 the lines follow without a wait; from 12 on, each of the 480
        // waits.
        if (gs.speedFactor >= 12) calibratedDelay(5);
    }
}
