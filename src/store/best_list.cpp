// The best list: besten.dat, the ten best results with name and date.
#include "store/best_list.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/game_state.h"
#include "platform/drives.h"
#include "platform/messages.h"
#include "platform/replays.h"
#include "platform/timing.h"
#include "store/file_lock.h"
#include "store/store.h"

using namespace plat;

namespace {

constexpr const char* kFileName = "besten.dat";

// A name that holds no character (a result recorded before any name was typed) is written as
// this mark, which the name entry cannot produce, so that the line keeps its five fields.
constexpr const char* kBlankNameMark = "-";

template <size_t N>
void copyField(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from);
}

bool parsePoints(const std::string& s, std::int16_t& out) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno || end == s.c_str() || *end || v < -32768 || v > 32767) return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

bool digits(const std::string& s, size_t maxLength) {
    if (s.empty() || s.size() > maxLength) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

bool parseLine(const std::string& line, BestListEntry& e) {
    if (line.find_first_not_of(" \t\r\f\v") == std::string::npos) return false;
    std::istringstream in(line);
    std::string points, name, day, month, year, extra;
    if (!(in >> points >> name >> day >> month >> year) || (in >> extra)) return false;
    if (!parsePoints(points, e.points) || name.size() > 16 || !printable(name)) return false;
    if (!digits(day, 2) || !digits(month, 2) || !digits(year, 4)) return false;
    copyField(e.name, name == kBlankNameMark ? "                " : name.c_str());
    copyField(e.day, day.c_str());
    copyField(e.month, month.c_str());
    copyField(e.year, year.c_str());
    return true;
}

// What a line of the file may hold at most: longer ones are no entry and are passed over.
constexpr size_t kLongestLine = 128;

// Whether besten.dat may be replaced: it is missing or it could be read. A file that exists
// but cannot be read (no permission, no regular file, an I/O error) is never overwritten.
bool bestListWritable = true;

// Writes the default list; the kept recordings follow the list: those of the entries gone are
// removed. Called with the list's lock held.
void writeDefaultListNow() {
    const std::string text = formatBestList(std::vector<BestListEntry>(kBestListLength, defaultBestListEntry()));
    if (writeDataFileAtomic(kFileName, text)) bestListReplaced(text);
}

}  // namespace

// The entries in the file, or the default list when there is none (which is then written).
std::vector<BestListEntry> loadBestList() {
    std::vector<BestListEntry> list;
    std::string why;
    const DataRead r = readDataFileLines(
        kFileName, kLongestLine,
        [&](const std::string& line) {
            BestListEntry e{};
            if (parseLine(line, e)) list.push_back(e);
            return list.size() < kBestListLength;
        },
        &why);
    bestListWritable = r != DataRead::Unreadable;
    if (r == DataRead::Unreadable)
        tellOnce("cannot read " + dataPath(kFileName) + " (" + why + "): playing with an empty best list, results are not kept");
    while (list.size() < kBestListLength) list.push_back(defaultBestListEntry());
    // A missing list is written as the default one, unless another game wrote one meanwhile.
    if (r == DataRead::Missing)
        withBestListLocked([] {
            struct stat st{};
            if (::stat(dataPath(kFileName).c_str(), &st) != 0 && errno == ENOENT) writeDefaultListNow();
        });
    return list;
}

bool entersList() { return gs.score > gs.tenthScore; }

// The current result: today's date, the current name.
BestListEntry currentResult() {
    BestListEntry e{};
    e.points = gs.score;
    copyField(e.name, gs.playerName);
    Date d = getdate();
    std::snprintf(e.day, sizeof e.day, "%d", d.day);
    std::snprintf(e.month, sizeof e.month, "%d", d.month);
    std::snprintf(e.year, sizeof e.year, "%d", d.year);
    return e;
}

// The list with the current result entered, sorted in.
std::vector<BestListEntry> listWithCurrentResult() { return withCurrentResult(loadBestList()); }

std::vector<BestListEntry> withCurrentResult(std::vector<BestListEntry> list) {
    list[kBestListLength - 1] = currentResult();
    sortBestList(list);
    return list;
}

BestListEntry defaultBestListEntry() {
    BestListEntry e{};
    copyField(e.name, "Wurmfreund_Nr1.");
    copyField(e.day, "24");
    copyField(e.month, "12");
    copyField(e.year, "1989");
    return e;
}

std::vector<BestListEntry> parseBestList(const std::string& text) {
    std::vector<BestListEntry> list;
    std::istringstream in(text);
    std::string line;
    while (list.size() < kBestListLength && std::getline(in, line)) {
        BestListEntry e{};
        if (line.size() <= kLongestLine && parseLine(line, e)) list.push_back(e);
    }
    while (list.size() < kBestListLength) list.push_back(defaultBestListEntry());
    return list;
}

std::string formatBestList(const std::vector<BestListEntry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        const bool blank = std::string(e.name).find_first_not_of(' ') == std::string::npos;
        char line[64];
        std::snprintf(line, sizeof line, "%i %s %s %s %s\n", e.points, blank ? kBlankNameMark : e.name, e.day, e.month,
                      e.year);
        out += line;
    }
    return out;
}

void sortBestList(std::vector<BestListEntry>& list) {
    for (size_t i = 0; i + 1 < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[i].points < list[j].points) std::swap(list[i], list[j]);
}

void readBestList() {
    std::vector<BestListEntry> list = loadBestList();
    gs.topScore = list[0].points;
    gs.tenthScore = list[kBestListLength - 1].points;
}

void writeDefaultBestList() {
    if (!bestListWritable) return;
    withBestListLocked(writeDefaultListNow);
}

// The end of a game: its result enters the list or not, and its recording is kept for the
// entry or among the last games. The list is read again under its lock, with what other games
// sharing the directory entered meanwhile.
void recordBestListEntry() {
    const bool done = withBestListLocked([] {
        if (!entersList()) return gameEnded("", "");
        std::vector<BestListEntry> list = loadBestList();
        if (!bestListWritable || gs.score <= list[kBestListLength - 1].points) return gameEnded("", "");
        // A failed write leaves the old file as it was; the game goes on.
        const std::string text = formatBestList(withCurrentResult(std::move(list)));
        if (!writeDataFileAtomic(kFileName, text)) return gameEnded("", "");
        std::string entered = formatBestList({currentResult()});
        entered.pop_back();  // its line end
        gameEnded(entered, text);
    });
    if (!done) gameEnded("", "");
}
