#include "platform/keyboard.h"

#include "platform/internal/runtime.h"

namespace plat {

namespace {

struct KeyBuffer {
    std::uint16_t keys[kKeyBufferSize];
    int head = 0, count = 0;
    int pendingScan = -1;  // getch: the scan code still to give for a key without a character
} kb;

std::uint16_t take() {
    std::uint16_t k = kb.keys[kb.head];
    kb.head = (kb.head + 1) % kKeyBufferSize;
    --kb.count;
    return k;
}

}  // namespace

bool pressKey(std::uint16_t code) {
    if (kb.count == kKeyBufferSize) return false;
    kb.keys[(kb.head + kb.count) % kKeyBufferSize] = code;
    ++kb.count;
    return true;
}

int keysWaiting() { return kb.count; }

void resetKeyboard() { kb = KeyBuffer{}; }

unsigned bioskey(int command) {
    if (command == 1) {
        beforeKeyTest();
        bool waiting = kb.count > 0;
        unsigned code = waiting ? kb.keys[kb.head] : 0;
        afterKeyTest(waiting);
        // A key whose whole code is 0 cannot be told from none; the keyboard never makes one.
        return code;
    }
    waitForKeyPress();
    return take();
}

void flushKeyboard() {
    kb.count = 0;
    kb.pendingScan = -1;
}

int getch() {
    if (kb.pendingScan >= 0) {
        int s = kb.pendingScan;
        kb.pendingScan = -1;
        return s;
    }
    waitForKeyPress();
    std::uint16_t k = take();
    if ((k & 0xFF) == 0) kb.pendingScan = k >> 8;
    return k & 0xFF;
}

}  // namespace plat
