// The keyboard buffer as the backends, the script and the recordings fill it, and the codes of
// keys by character and by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace plat {

// For the backends and the script: a key pressed into a full buffer is dropped (false).
bool pressKey(std::uint16_t code);
int keysWaiting();
// The first waiting key without taking it, and taking it; only while keysWaiting() > 0.
std::uint16_t firstKey();
std::uint16_t takeKey();
// getch's halves: the scan code owed for the last key without a character (-1 when none), and
// the character of the first waiting key, noting the scan code owed when it has none.
int takePendingScan();
int takeCharacter();

// The code of a key as a PC keyboard gives it: a code page 437 character with the scan code of
// its key (German umlauts and the sharp s on their German keys), or a named key: Up Down Left
// Right F1..F12 Esc Enter Backspace Tab Space.
std::optional<std::uint16_t> keyCodeForChar(unsigned char cp437);
std::optional<std::uint16_t> keyCodeForName(std::string_view name);

}  // namespace plat
