// The keyboard buffer: 15 key codes, first in first out, and the scan code getch still owes
// for a key without a character.
#include "platform/internal/keys.h"

#include "platform/internal/runtime_state.h"

namespace plat {

namespace {

KeyBuffer& kb = rt.keyboard;

}  // namespace

bool pressKey(std::uint16_t code) {
    if (kb.count == kKeyBufferSize) return false;
    kb.keys[(kb.head + kb.count) % kKeyBufferSize] = code;
    ++kb.count;
    return true;
}

int keysWaiting() { return kb.count; }

std::uint16_t firstKey() { return kb.keys[kb.head]; }

std::uint16_t takeKey() {
    std::uint16_t k = kb.keys[kb.head];
    kb.head = (kb.head + 1) % kKeyBufferSize;
    --kb.count;
    return k;
}

int takePendingScan() {
    const int s = kb.pendingScan;
    kb.pendingScan = -1;
    return s;
}

int takeCharacter() {
    const std::uint16_t k = takeKey();
    if ((k & 0xFF) == 0) kb.pendingScan = k >> 8;
    return k & 0xFF;
}

void flushKeyboard() {
    kb.count = 0;
    kb.pendingScan = -1;
}

}  // namespace plat
