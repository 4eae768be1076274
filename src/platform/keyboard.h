// The BIOS keyboard: a buffer of 15 key codes, first in first out. A key code holds the scan
// code in its high byte and the character (code page 437) in its low byte.
#pragma once

#include <cstdint>

namespace plat {

enum KeyCode : std::uint16_t {
    KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00,
    KEY_F1 = 0x3B00, KEY_F2 = 0x3C00, KEY_F3 = 0x3D00,
    KEY_ESC = 0x011B, KEY_ENTER = 0x1C0D, KEY_BACKSPACE = 0x0E08, KEY_TAB = 0x0F09, KEY_SPACE = 0x3920,
};

// The character bytes of the keys that the screens compare by their character, as they do for
// every key but the cursor and function keys.
constexpr int kCharBackspace = 0x08, kCharEnter = 0x0D, kCharEsc = 0x1B;

constexpr int kKeyBufferSize = 15;

// bioskey(1): the waiting key's code without taking it, 0 when none waits.
// bioskey(0): waits for a key and takes it.
unsigned bioskey(int command);
// Empties the buffer and reads nothing.
void flushKeyboard();
// Direct input without echo: the character byte; for a key without one, 0 and then its scan code.
int getch();

}  // namespace plat
