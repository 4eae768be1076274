// The best list: its file format, the exchange sort, bad files, and rewrites that never lose
// the old list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/game_state.h"
#include "platform/platform.h"
#include "platform/internal/png.h"
#include "screens/store_windows.h"
#include "store/best_list.h"
#include "store/store.h"
#include "support.h"

using namespace plat;

namespace {

std::string listOf(std::initializer_list<int> points) {
    std::string s;
    int i = 0;
    for (int p : points) s += std::to_string(p) + " Name" + std::to_string(i++) + " 1 2 1990\n";
    return s;
}

std::vector<int> pointsOf(const std::vector<BestListEntry>& l) {
    std::vector<int> out;
    for (const auto& e : l) out.push_back(e.points);
    return out;
}

// Runs `entry` with the data directory `dir` and the given score and name.
std::int16_t resultScore;
int entered(const std::string& dir, plat::EntryPoint entry, int score, const std::string& script = "") {
    resultScore = static_cast<std::int16_t>(score);
    std::vector<std::string> args = {"--headless", "--data", dir, "--shots", dir, "--clock", "1990-01-05T10:00:00"};
    if (!script.empty()) args.insert(args.end(), {"--script", test::writeFile(dir + "/s.txt", script)});
    return test::runEntry(entry, args);
}

int recordEntry(int, char**) {
    gs = GameState{};
    std::memcpy(gs.playerName, " Anna           ", 17);
    readBestList();
    gs.score = resultScore;
    recordBestListEntry();
    return 0;
}

TEST(BestList, ExchangeSortPlacesTheNewResultBelowEqualPoints) {
    std::string dir = test::freshDir("sort");
    test::writeFile(dir + "/besten.dat", listOf({100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
    entered(dir, recordEntry, 50);
    std::string file = test::readFile(dir + "/besten.dat");
    auto list = parseBestList(file);
    EXPECT_EQ(pointsOf(list), (std::vector<int>{100, 90, 80, 70, 60, 50, 50, 40, 30, 20}));
    EXPECT_STREQ(list[5].name, "Name5");
    EXPECT_STREQ(list[6].name, "Anna");
    // The line carries the name as held, with its blanks; the date has no leading zeros.
    EXPECT_NE(file.find("\n50  Anna            5 1 1990\n"), std::string::npos);

    // Equal to the tenth: not entered; one more: entered, the old tenth drops off.
    test::writeFile(dir + "/besten.dat", listOf({100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
    entered(dir, recordEntry, 10);
    EXPECT_EQ(test::readFile(dir + "/besten.dat"), listOf({100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
    entered(dir, recordEntry, 11);
    EXPECT_EQ(pointsOf(parseBestList(test::readFile(dir + "/besten.dat"))),
              (std::vector<int>{100, 90, 80, 70, 60, 50, 40, 30, 20, 11}));

    // Against the default list only a result above 0 enters.
    std::filesystem::remove(dir + "/besten.dat");
    entered(dir, recordEntry, 0);
    EXPECT_EQ(pointsOf(parseBestList(test::readFile(dir + "/besten.dat"))), std::vector<int>(10, 0));
    entered(dir, recordEntry, 1);
    EXPECT_EQ(pointsOf(parseBestList(test::readFile(dir + "/besten.dat")))[0], 1);
}

TEST(BestList, TheSortMovesEqualEntriesExactlyAsTheExchangeLoopDoes) {
    std::vector<BestListEntry> l(10, defaultBestListEntry());
    const int pts[10] = {5, 7, 7, 3, 9, 7, 1, 1, 9, 2};
    for (int i = 0; i < 10; ++i) {
        l[i].points = static_cast<std::int16_t>(pts[i]);
        std::snprintf(l[i].name, sizeof l[i].name, "e%d", i);
    }
    sortBestList(l);
    std::string order;
    for (const auto& e : l) order += std::string(e.name) + " ";
    // Worked by hand through the loop for i < j, exchange when i has fewer points: the
    // entries of 7 points end up as e1 e5 e2, the two of 1 point as e6 e7.
    EXPECT_EQ(order, "e4 e8 e1 e5 e2 e0 e3 e9 e6 e7 ");
}

TEST(BestList, BadFilesKeepTheirGoodLinesAndNeverOverflow) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> points;
    } cases[] = {
        {"short", "30 A 1 1 1990\n20 B 1 1 1990\n", {30, 20, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"long", listOf({9, 8, 7, 6, 5, 4, 3, 2, 1, 1}) + "500 Z 1 1 1990\n", {9, 8, 7, 6, 5, 4, 3, 2, 1, 1}},
        {"not numbers", "x A 1 1 1990\n30 B 1 1 1990\n20 C d 1 1990\n", {30, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"long name", "30 ABCDEFGHIJKLMNOPQ 1 1 1990\n20 ABCDEFGHIJKLMNOP 1 1 1990\n", {20, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"long date", "30 A 123 1 1990\n20 B 1 123 1990\n10 C 1 1 19900\n5 D 31 12 2099\n", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"16 bits", "40000 A 1 1 1990\n-32769 B 1 1 1990\n0x7fff C 1 1 1990\n-5 D 1 1 1990\n",
         {32767, -5, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"binary", std::string("\x01\xff\x00\x10 junk\n", 10) + "12 A\x01 1 1 1990\n7 B 1 1 1990", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"any white space", "  30\tA   1 1\t1990  \r\n", {30, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty", "", std::vector<int>(10, 0)},
    };
    for (const auto& c : cases) {
        auto list = parseBestList(c.text);
        ASSERT_EQ(list.size(), 10u) << c.name;
        EXPECT_EQ(pointsOf(list), c.points) << c.name;
        // Default entries fill the rest, and a rewrite is in the proper format again.
        EXPECT_STREQ(list[9].name, c.points[9] ? list[9].name : "Wurmfreund_Nr1.") << c.name;
        EXPECT_EQ(parseBestList(formatBestList(list)).size(), 10u);
        EXPECT_EQ(formatBestList(parseBestList(formatBestList(list))), formatBestList(list)) << c.name;
    }
    // Through the game: a broken file is read without harm, and the next write repairs it.
    std::string dir = test::freshDir("repair");
    test::writeFile(dir + "/besten.dat", "garbage\n\n77 Kurt 3 4 1991\n");
    entered(dir, recordEntry, 99);
    EXPECT_EQ(test::readFile(dir + "/besten.dat").find("99  Anna            5 1 1990\n77 Kurt 3 4 1991\n0 Wurmfreund_Nr1."),
              0u);
}

TEST(BestList, AFailedRewriteKeepsTheOldFileByteForByte) {
    std::string dir = test::freshDir("atomic");
    const std::string old = listOf({100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
    test::writeFile(dir + "/besten.dat", old);
    // The temporary file cannot be made: a directory stands in its place.
    std::filesystem::create_directory(dir + "/besten.dat.tmp" + std::to_string(getpid()));
    EXPECT_EQ(entered(dir, recordEntry, 500), 0);  // the game goes on
    EXPECT_EQ(test::readFile(dir + "/besten.dat"), old);
    std::filesystem::remove(dir + "/besten.dat.tmp" + std::to_string(getpid()));
    entered(dir, recordEntry, 500);
    EXPECT_EQ(test::readFile(dir + "/besten.dat").substr(0, 4), "500 ");
    for (auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(BestList, ViewingShowsTheProvisionalResultAndChangesNoFile) {
    std::string dir = test::freshDir("view");
    const std::string old = listOf({100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
    test::writeFile(dir + "/besten.dat", old);
    int code = entered(
        dir,
        [](int, char**) {
            test::freshPlay();
            std::memcpy(gs.playerName, " Bert           ", 17);
            readBestList();
            gs.score = 75;
            viewBestList();
            return 0;
        },
        0, "idle\nshot view.png\nkey a\nidle\nkey F2\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::readFile(dir + "/besten.dat"), old);
    int w, h;
    std::string rgb;
    ASSERT_TRUE(readPng(dir + "/view.png", w, h, rgb));
    // Load the picture back to look at its text.
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&rgb[3 * i]);
        int c = 0;
        for (int k = 0; k < 16; ++k)
            if (kVgaPalette[k].r == p[0] && kVgaPalette[k].g == p[1] && kVgaPalette[k].b == p[2]) c = k;
        putpixel(i % w, i / w, c);
    }
    EXPECT_TRUE(test::textShown(220, 175, "B E S T E N L I S T E", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(130, 245, "4", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(185, 245, " Bert", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(185, 255, "Name3", YELLOW, DEFAULT_FONT, 0));
    EXPECT_FALSE(test::textShown(130, 255, "4", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(20, 471, "Zurück zum Hauptmenü", WHITE, DEFAULT_FONT, 0));
}

TEST(BestList, ErasingWipesTheRowsAndWritesTheDefaultList) {
    std::string dir = test::freshDir("erase");
    test::writeFile(dir + "/besten.dat", listOf({100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
    static std::int16_t tenthAfter;
    entered(
        dir,
        [](int, char**) {
            test::freshPlay();
            readBestList();
            eraseBestList();
            tenthAfter = gs.tenthScore;
            return 0;
        },
        0);
    EXPECT_EQ(tenthAfter, 10);  // not read again until the next read
    EXPECT_EQ(test::readFile(dir + "/besten.dat"),
              std::string(formatBestList(std::vector<BestListEntry>(10, defaultBestListEntry()))));
    EXPECT_EQ(test::readFile(dir + "/besten.dat").substr(0, 29), "0 Wurmfreund_Nr1. 24 12 1989\n");
}

// Records `resultScore` under the name in `resultName` and reads the list back.
std::string resultName;
std::int16_t topAfter;
int recordNamed(int, char**) {
    gs = GameState{};
    std::snprintf(gs.playerName, sizeof gs.playerName, "%s", resultName.c_str());
    readBestList();
    gs.score = resultScore;
    recordBestListEntry();
    readBestList();
    topAfter = gs.topScore;
    return 0;
}

TEST(BestList, EveryNameTheGameCanHoldReadsBackAsItWasWritten) {
    // The blank name of a game before any name was typed, names as the name entry leaves
    // them (a leading blank, "_" for a typed blank, blanks to 16), and names as loaded.
    const char* names[] = {"                ", " Anna           ", " A_b_d          ", " ABCDEFGHIJKLMNO", "Otto",
                           "Wurmfreund_Nr1."};
    auto trimmed = [](std::string n) {
        n.erase(0, n.find_first_not_of(' '));
        n.erase(n.find_last_not_of(' ') + 1);
        return n;
    };
    for (const char* name : names) {
        std::string dir = test::freshDir("names");
        resultName = name;
        entered(dir, recordNamed, 321);
        EXPECT_EQ(topAfter, 321) << "'" << name << "'";
        auto list = parseBestList(test::readFile(dir + "/besten.dat"));
        EXPECT_EQ(list[0].points, 321) << "'" << name << "'";
        EXPECT_EQ(trimmed(list[0].name), trimmed(name)) << "'" << name << "'";
        // Written again as read, the file stays the same to the byte.
        EXPECT_EQ(formatBestList(parseBestList(formatBestList(list))), formatBestList(list)) << "'" << name << "'";
    }
}

TEST(BestList, AFileThatCannotBeReadIsNeverReplaced) {
    // A directory and a FIFO stand where besten.dat should be: start-up neither blocks nor
    // replaces them, and a result is played with but not kept.
    for (bool fifo : {false, true}) {
        std::string dir = test::freshDir("unreadable");
        const std::string path = dir + "/besten.dat";
        if (fifo) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else std::filesystem::create_directory(path);
        resultName = " Anna           ";
        entered(dir, recordNamed, 500);
        EXPECT_EQ(topAfter, 0);
        EXPECT_EQ(std::filesystem::is_fifo(path), fifo);
        EXPECT_EQ(std::filesystem::is_directory(path), !fifo);
        for (auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

TEST(BestList, ALongFileIsReadLineByLineWithoutACliff) {
    std::string dir = test::freshDir("long");
    // Two MiB of a line too long to be an entry, a line of good fields cut in its middle by
    // no limit at all, then good lines.
    std::string text = std::string(2u << 20, '7') + " Kurt 1 1 1990\n" + std::string(1u << 20, '\n') +
                       "300 Spieler1 1 2 1990\n200 Spieler2 3 4 1991\n";
    test::writeFile(dir + "/besten.dat", text);
    resultName = "Otto";
    entered(dir, recordNamed, 250);
    auto list = parseBestList(test::readFile(dir + "/besten.dat"));
    EXPECT_EQ(pointsOf(list), (std::vector<int>{300, 250, 200, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_STREQ(list[0].name, "Spieler1");
    EXPECT_STREQ(list[0].year, "1990");
}

TEST(BestList, TemporariesOfKilledRunsAreRemovedAtTheNextWrite) {
    std::string dir = test::freshDir("stale");
    const std::string dead = dir + "/besten.dat.tmp999999999";   // no process has this number
    const std::string alive = dir + "/besten.dat.tmp" + std::to_string(getppid());  // still writing
    test::writeFile(dead, "half a li");
    test::writeFile(alive, "half a li");
    resultName = "Otto";
    entered(dir, recordNamed, 42);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(alive));
    EXPECT_EQ(parseBestList(test::readFile(dir + "/besten.dat"))[0].points, 42);
}

}  // namespace
