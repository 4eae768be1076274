// The best list: besten.dat, the ten best results with name and date.
#include "store/best_list.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "program/frame.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "screens/screens.h"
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
    if (r == DataRead::Missing) writeDefaultBestList();
    return list;
}

bool entersList() { return gs.score > gs.tenthScore; }

// The list with the current result entered: today's date, the current name, sorted in.
std::vector<BestListEntry> listWithCurrentResult() {
    std::vector<BestListEntry> list = loadBestList();
    BestListEntry e{};
    e.points = gs.score;
    copyField(e.name, gs.playerName);
    Date d = getdate();
    std::snprintf(e.day, sizeof e.day, "%d", d.day);
    std::snprintf(e.month, sizeof e.month, "%d", d.month);
    std::snprintf(e.year, sizeof e.year, "%d", d.year);
    list[kBestListLength - 1] = e;
    sortBestList(list);
    return list;
}

void showRows(const std::vector<BestListEntry>& list) {
    setcolor(YELLOW);
    for (int k = 1; k <= kBestListLength; ++k) {
        const BestListEntry& e = list[k - 1];
        if (e.points <= 0) continue;
        const int y = 205 + 10 * k;
        char text[8];
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        std::snprintf(text, sizeof text, "%d", k);
        outtextxy(130, y, text);
        outtextxy(185, y, e.name);
        settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
        std::snprintf(text, sizeof text, "%d", e.points);
        outtextxy(370, y, text);
        outtextxy(420, y, e.day);
        outtextxy(445, y, e.month);
        outtextxy(490, y, e.year);
    }
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
}

// The list as EINSEHEN and LÖSCHEN show it: with the current result where it would enter.
std::vector<BestListEntry> provisionalList() { return entersList() ? listWithCurrentResult() : loadBestList(); }

void waitKeyBar() {
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(10, 446, 621, 476);
    setcolor(YELLOW);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(20, 459, "BITTE WARTEN");
}

}  // namespace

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
    writeDataFileAtomic(kFileName, formatBestList(std::vector<BestListEntry>(kBestListLength, defaultBestListEntry())));
}

void recordBestListEntry() {
    if (!entersList()) return;
    std::vector<BestListEntry> list = listWithCurrentResult();
    if (!bestListWritable) return;
    // A failed write leaves the old file as it was; the game goes on.
    writeDataFileAtomic(kFileName, formatBestList(list));
}

void drawBestListWindow() {
    setfillstyle(SOLID_FILL, BLUE);
    bar(120, 160, 520, 320);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(125, 321, 525, 326);
    bar(521, 165, 526, 326);
    setcolor(YELLOW);
    rectangle(122, 162, 518, 318);
    line(122, 178, 518, 178);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(220, 175, "B E S T E N L I S T E");
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(130, 192, "PLATZ  SPIELER-NAME     PUNKTE    DATUM");
}

void viewBestList() {
    std::vector<unsigned char> saved(imagesize(120, 160, 526, 326));
    getimage(120, 160, 526, 326, saved.data());
    drawBestListWindow();
    showRows(provisionalList());
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(10, 446, 621, 476);
    setcolor(YELLOW);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(20, 459, "F2");
    setcolor(WHITE);
    outtextxy(20, 471, "Zurück zum Hauptmenü");
    while (readFreshKey() != KEY_F2) wrongKeyPopup();
    putimage(120, 160, saved.data(), COPY_PUT);
}

void eraseBestList() {
    std::vector<unsigned char> saved(imagesize(120, 160, 526, 326));
    getimage(120, 160, 526, 326, saved.data());
    drawBestListWindow();
    showRows(provisionalList());
    waitKeyBar();
    setfillstyle(SOLID_FILL, BLUE);
    calibratedDelay(1000);
    for (int y = 305; y >= 205; y -= 10) {
        bar(130, y, 517, y + 10);
        calibratedDelay(500);
    }
    writeDefaultBestList();
    putimage(120, 160, saved.data(), COPY_PUT);
}

void showBestListOnExit() {
    screenWipe(LIGHTGRAY);
    waitKeyBar();
    drawBestListWindow();
    recordBestListEntry();
    showRows(loadBestList());
    calibratedDelay(20000);
}
