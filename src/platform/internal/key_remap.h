// Keys the player gives other meanings in the settings file ("key w Up"): a key of the
// keyboard, named by its character or by a key name, enters the game as another key, so
// recordings and the game see only the game's own keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// One line "key FROM TO" of the settings file into `map` (a later line for the same key wins);
// false when the line is no such remapping. FROM is one printable character (a letter in
// either case stands for its key) or a key name (Up, Enter, Space, F1 ... F5); the window's
// own keys (F6 to F12) cannot be remapped. TO is what a gamepad button may give.
bool parseKeyRemap(const std::string& line, std::vector<std::pair<std::string, std::string>>& map);

// The game's key for a pressed key, by the remappings: the key is given by the character it
// types without Shift (0 for none) and by its key name ("" for none).
std::optional<std::uint16_t> remappedKey(const std::vector<std::pair<std::string, std::string>>& map,
                                         char character, const std::string& name);

}  // namespace plat
