/*
 * Reads "key FROM TO" lines into a list of pairs and looks a pressed key up in it. Both steps fold
 * a single letter to lower case, so "key W Up" and a typed w meet. The target stays text in the
 * list and becomes a key code at each lookup.
 */
#include "platform/internal/key_remap.h"

#include <cctype>
#include <sstream>

#include "platform/internal/keys.h"
#include "platform/internal/settings.h"

namespace plat {

namespace {

// A letter stands for its key whatever the case; the name of a key is kept as written.
std::string sourceKey(const std::string& from) {
    if (from.size() == 1) return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(from[0]))));
    return from;
}

bool isWindowKey(const std::string& name) {
    for (const char* k : {"F6", "F7", "F8", "F9", "F10", "F11", "F12"})
        if (name == k) return true;
    return false;
}

}  // namespace

bool parseKeyRemap(const std::string& line, std::vector<std::pair<std::string, std::string>>& map) {
    std::istringstream words(line);
    std::string word, from, to, rest;
    // A fourth word spoils the line: "key w Up x" is refused.
    if (!(words >> word >> from >> to) || word != "key" || (words >> rest)) return false;
    const bool character = from.size() == 1 && from[0] > ' ' && from[0] < 0x7F;
    if (!character && (!keyCodeForName(from) || isWindowKey(from))) return false;
    if (!gamepadKeyCode(to)) return false;
    from = sourceKey(from);
    for (auto& [f, t] : map)
        if (f == from) {
            // A source named again takes the new target, so the last line wins and no source
            // stands twice.
            t = to;
            return true;
        }
    map.emplace_back(from, to);
    return true;
}

std::optional<std::uint16_t> remappedKey(const std::vector<std::pair<std::string, std::string>>& map,
                                         char character, const std::string& name) {
    const std::string typed = character ? sourceKey(std::string(1, character)) : "";
    // An empty `typed` or `name` matches nothing.
    for (const auto& [from, to] : map)
        if ((!typed.empty() && from == typed) || (!name.empty() && from == name)) return gamepadKeyCode(to);
    return std::nullopt;
}

}  // namespace plat
