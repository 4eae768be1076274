// The game's reads of the keyboard. Each test for a waiting key and each wait for one is a
// moment where the backend's input, the script and the recording meet the program (clock.cpp).
#include "platform/internal/keys.h"
#include "platform/internal/runtime.h"
#include "platform/keyboard.h"

namespace plat {

unsigned bioskey(int command) {
    if (command == 1) {
        beforeKeyTest();
        const bool waiting = keysWaiting() > 0;
        const unsigned code = waiting ? firstKey() : 0;
        afterKeyTest(waiting);
        // A key whose whole code is 0 cannot be told from none; the keyboard never makes one.
        return code;
    }
    waitForKeyPress();
    return takeKey();
}

int getch() {
    if (const int s = takePendingScan(); s >= 0) return s;
    waitForKeyPress();
    return takeCharacter();
}

}  // namespace plat
