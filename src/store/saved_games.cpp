// The saved games: up to ten names in gesamt.spl, one game file NAME.spl each, in the data
// directory. The names are the only outside input that becomes a path, so every name is
// checked before any file of it is opened, written or deleted: one to eight letters or digits.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/game_state.h"
#include "platform/drives.h"
#include "store/file_lock.h"
#include "store/store.h"

using namespace plat;

bool gameNameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool usableGameName(const std::string& name) {
    if (name.empty() || name.size() > kLongestGameName || sameNameIgnoringCase(name, "gesamt")) return false;
    for (char c : name)
        if (!gameNameCharacter(c)) return false;
    return true;
}

namespace {

constexpr size_t kLongestToken = 255;

// "%i" as scanf reads it: decimal, 0x hexadecimal or leading-0 octal, with a sign.
bool readNumber(const std::string& token, long lo, long hi, std::int16_t& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(token.c_str(), &end, 0);
    if (errno || end != token.c_str() + token.size() || v < lo || v > hi) return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

}  // namespace

bool parseGameFile(const std::string& text, SavedGame& out) {
    std::istringstream in(text);
    std::string t[6];
    for (auto& token : t)
        if (!(in >> token)) return false;
    SavedGame g;
    if (!readNumber(t[0], 0, 32767, g.score) || !readNumber(t[1], 1, 3, g.worms) || !readNumber(t[2], 0, 15, g.apples) ||
        !readNumber(t[3], 1, 7, g.tempo) || !readNumber(t[4], 1, 10, g.level))
        return false;
    if (t[5].empty() || t[5].size() > 16) return false;
    for (char c : t[5])
        if (!gameNameCharacter(c) && c != '_') return false;
    g.name = t[5];
    out = g;
    return true;
}

std::string formatGameFile(const SavedGame& g, const char* playerName) {
    char line[128];
    std::snprintf(line, sizeof line, "%i %i %i %i %i %s\n ", g.score, g.worms, g.apples, g.tempo, g.level, playerName);
    return line;
}

SavedGameNames parseSavedGameNames(const std::string& text) {
    SavedGameNames names;
    std::istringstream lines(text);
    for (std::string line; names.count < kSavedGames && std::getline(lines, line);) {
        if (line.size() > kLongestToken) continue;
        std::istringstream in(line);
        std::string token;
        while (names.count < kSavedGames && in >> token) names.raw[names.count++] = token;
    }
    for (int i = 0; i < kSavedGames; ++i) names.usable[i] = usableGameName(names.raw[i]);
    return names;
}

bool loadGameFile(const std::string& name) {
    std::string text;
    DataRead r = readDataFileLines(name + ".spl", kLongestToken * 8, [&](const std::string& line) {
        text += line;
        text += '\n';
        return text.size() < kLongestToken * 8;
    });
    SavedGame g;
    if (r != DataRead::Ok || !parseGameFile(text, g)) return false;
    gs.score = g.score;
    gs.wormsLeft = g.worms;
    gs.applesLeft = g.apples;
    gs.tempo = g.tempo;
    gs.level = g.level;
    std::memset(gs.playerName, 0, sizeof gs.playerName);
    std::memcpy(gs.playerName, g.name.data(), g.name.size());
    return true;
}

namespace {

bool writeGameFile(const std::string& name) {
    const SavedGame g{gs.score, gs.wormsLeft, gs.applesLeft, gs.tempo, gs.level, ""};
    return writeDataFileAtomic(name + ".spl", formatGameFile(g, gs.playerName));
}

}  // namespace

void keepGame(const std::string& typed) {
    // The list as it is now: another game sharing the directory may have changed it since the
    // window showed it, so whether the name is new is decided again here.
    withSavedGamesLocked([&] {
        const SavedGameNames names = readSavedGameNames();
        std::string target = typed;
        bool newName = true;
        for (int i = 0; newName && i < names.count; ++i)
            if (names.usable[i] && sameNameIgnoringCase(names.raw[i], typed)) {
                target = names.raw[i];
                newName = false;
            }
        if (!writeGameFile(target) || !newName) return;
        std::string list;
        const int from = names.count == kSavedGames ? 1 : 0;
        for (int i = from; i < names.count; ++i) list += names.raw[i] + "\n";
        list += target + "\n";
        if (!writeDataFileAtomic("gesamt.spl", list)) return;
        const std::string& dropped = names.raw[0];
        if (from == 1 && usableGameName(dropped) && !sameNameIgnoringCase(dropped, target))
            removeDataFile(dropped + ".spl");
    });
}

SavedGameNames readSavedGameNames() {
    std::string text;
    readDataFileLines("gesamt.spl", kLongestToken, [&](const std::string& line) {
        text += line + "\n";
        return text.size() < kLongestToken * kSavedGames * 4;
    });
    return parseSavedGameNames(text);
}
