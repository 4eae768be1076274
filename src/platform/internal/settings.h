// What the player chooses in the window (scale, fullscreen, volume, mute, the soft speaker),
// remembered in $XDG_CONFIG_HOME/nelavi/settings (~/.config/nelavi/settings): read at start,
// where the command line names no option of its own; written when a setting changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/options.h"

namespace plat {

std::string settingsPath();  // empty when neither XDG_CONFIG_HOME nor HOME is set
// Takes the file's settings into `options` where the command line did not name them. A
// malformed file is passed over with one line on stderr (and left as it is).
void applySettings(Options& options);
// The key a gamepad button is given as in the settings: a name of the script's keys (Enter,
// Esc, F1 ...) or one character.
std::optional<std::uint16_t> gamepadKeyCode(const std::string& name);
// Writes the settings now in effect; false (said once) when that fails.
bool saveSettings(const Options& options);

// The default data directory of the window game: $XDG_DATA_HOME/nelavi or
// ~/.local/share/nelavi, made when missing; "." when neither variable is set or it cannot be made,
// which is said in one line (or, with `fallback`, given there for the caller to say).
std::string defaultDataDirectory(std::string* fallback = nullptr);

}  // namespace plat
