// The saved games: the save and load windows driven through the keyboard, and the files they
// leave in the data directory, old ones and hostile ones included.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/game_state.h"
#include "field/field.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/keys.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "screens/store_windows.h"
#include "store/store.h"
#include "support.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

std::uint16_t key(char c) { return *keyCodeForChar(static_cast<unsigned char>(c)); }

std::vector<std::uint16_t> typed(const std::string& text) {
    std::vector<std::uint16_t> keys;
    for (char c : text) keys.push_back(key(c));
    return keys;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every file below `dir` with its content.
// The files below `dir` and what they hold, but for the empty lock files by which games that
// share a directory take turns.
std::map<std::string, std::string> filesBelow(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !(e.path().extension() == ".lock" && fs::file_size(e.path()) == 0)) files[fs::relative(e.path(), dir).string()] = test::readFile(e.path().string());
    return files;
}

// A game in play: picture 4, 120 points, two worms, five apples, tempo 5.
struct Run {
    std::vector<test::Frame> frames;
    GameState after;
};
void (*window)();
Run drive(const std::string& data, std::vector<std::uint16_t> keys, void (*what)()) {
    window = what;
    Run r;
    r.frames = test::feedKeys(
        std::move(keys),
        [] {
            test::freshPlay();
            gs.level = 4;
            gs.score = 120;
            gs.wormsLeft = 2;
            gs.applesLeft = 5;
            gs.tempo = 5;
            setPlayerName("Hanna");
            drawGameScreen();
            drawPictureLayout(gs.level);
            window();
        },
        {"--data", data});
    r.after = gs;
    return r;
}

std::string dataWith(const std::string& test, const std::string& list) {
    std::string dir = test::freshDir(test) + "/data";
    fs::create_directories(dir);
    if (!list.empty()) test::writeFile(dir + "/gesamt.spl", list);
    return dir;
}

std::string names(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) {
        s += 'n';
        s += static_cast<char>('0' + i);
        s += '\n';
    }
    return s;
}

const std::string kHannasGame = "120 2 5 5 4  Hanna          \n ";

}  // namespace

TEST(SaveWindow, ANewNameGoesToTheEndAndAFullListDropsPositionZeroWithItsGame) {
    std::string full = dataWith("save-full", names(0, 9));
    for (int i = 0; i <= 9; ++i) test::writeFile(full + "/n" + std::to_string(i) + ".spl", "1 3 9 3 1 x\n ");
    drive(full, typed("neu") + std::vector<std::uint16_t>{KEY_ENTER}, saveGame);
    EXPECT_EQ(test::readFile(full + "/gesamt.spl"), names(1, 9) + "neu\n");
    EXPECT_FALSE(fs::exists(full + "/n0.spl"));
    EXPECT_TRUE(fs::exists(full + "/n1.spl"));
    EXPECT_EQ(test::readFile(full + "/neu.spl"), kHannasGame);

    std::string three = dataWith("save-three", "a\nb\nc\n");
    drive(three, typed("Neu2") + std::vector<std::uint16_t>{KEY_ENTER}, saveGame);
    EXPECT_EQ(test::readFile(three + "/gesamt.spl"), "a\nb\nc\nNeu2\n");
    EXPECT_EQ(filesBelow(three).size(), 2u);
}

TEST(SaveWindow, MovingBetweenTheFieldAndTheNamesInUse) {
    struct Case {
        std::string list;
        std::vector<std::uint16_t> keys;
        std::string savedAs;  // the game file written
        bool listChanged;
    } cases[] = {
        // Nine names: up from the field selects the ninth, never the empty tenth.
        {names(0, 8), {KEY_UP, KEY_ENTER}, "n8", false},
        // Three names: up to the last, down to the field, down to 0, up to the field again.
        {names(0, 2), {KEY_UP, KEY_DOWN, KEY_DOWN, KEY_UP, key('x'), KEY_ENTER}, "x", true},
        {names(0, 2), {KEY_DOWN, KEY_DOWN, KEY_ENTER}, "n1", false},
        // Letters while a name is selected do nothing; RETURN saves under that name.
        {names(0, 2), {KEY_UP, key('z'), key('z'), KEY_ENTER}, "n2", false},
        // A ninth character is ignored; F2 empties the field.
        {"", typed("abcdefghi") + std::vector<std::uint16_t>{KEY_ENTER}, "abcdefgh", true},
        {"", typed("ab") + std::vector<std::uint16_t>{KEY_F2} + typed("cd") + std::vector<std::uint16_t>{KEY_ENTER}, "cd", true},
        // The key that closes the help is flushed away.
        {"", typed("ab") + std::vector<std::uint16_t>{KEY_F1, key('c'), KEY_ENTER}, "ab", true},
        // A moved selection empties what was typed.
        {names(0, 0), typed("qq") + std::vector<std::uint16_t>{KEY_UP, KEY_DOWN} + typed("r") + std::vector<std::uint16_t>{KEY_ENTER}, "r", true},
        // A typed name already in the list, in any case, saves over its game.
        {"Otto\n", typed("OTTO") + std::vector<std::uint16_t>{KEY_ENTER}, "Otto", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string dir = dataWith("save-move-" + std::to_string(n++), c.list);
        drive(dir, c.keys, saveGame);
        EXPECT_EQ(test::readFile(dir + "/" + c.savedAs + ".spl"), kHannasGame) << c.savedAs;
        EXPECT_EQ(test::readFile(dir + "/gesamt.spl") != c.list, c.listChanged) << c.savedAs;
        EXPECT_EQ(filesBelow(dir).size(), 2u) << c.savedAs;  // the list and one game
    }
}

TEST(SaveWindow, NothingIsWrittenForF3AnEmptyFieldOrTheListsOwnName) {
    for (auto keys : {std::vector<std::uint16_t>{KEY_F3}, std::vector<std::uint16_t>{KEY_ENTER, KEY_F3},
                      typed("gesamt") + std::vector<std::uint16_t>{KEY_ENTER, KEY_F3},
                      std::vector<std::uint16_t>{KEY_ESC, KEY_F3}}) {
        std::string dir = dataWith("save-nothing", "a\n");
        auto r = drive(dir, keys, saveGame);
        EXPECT_EQ(filesBelow(dir), (std::map<std::string, std::string>{{"gesamt.spl", "a\n"}}));
        EXPECT_EQ(r.frames.size(), keys.size());  // the window took every key and then closed
    }
}

TEST(SaveWindow, TheCursorBlinksAfterTheTypedCharacters) {
    std::string dir = dataWith("save-cursor", "");
    // The counter runs once per test for a key: after 50 tests the cursor is white, after 150
    // it is dark grey.
    test::pollsBeforeEachKey = 50;
    auto r = drive(dir, typed("ab") + std::vector<std::uint16_t>{KEY_F3}, saveGame);
    test::pollsBeforeEachKey = 150;
    auto later = drive(dataWith("save-cursor-2", ""), typed("ab") + std::vector<std::uint16_t>{KEY_F3}, saveGame);
    test::pollsBeforeEachKey = 1;
    ASSERT_EQ(r.frames.size(), 3u);
    test::showScreen(later.frames[2].screen);
    EXPECT_TRUE(test::textShown(348, 325, "▓", DARKGRAY));
    // Right after a character the cursor shows white in the next cell.
    test::showScreen(r.frames[2].screen);
    EXPECT_TRUE(test::textShown(332, 325, "a", RED));
    EXPECT_TRUE(test::textShown(340, 325, "b", RED));
    EXPECT_TRUE(test::textShown(348, 325, "▓", WHITE));
    EXPECT_TRUE(test::textShown(308, 325, ">>", YELLOW));
    EXPECT_TRUE(test::textShown(310, 152, " ABSPEICHERN", YELLOW));
}

// The save window waits through a thousand key tests a second; its cursor is drawn when its
// colour or place changes (every hundred tests, and after a key), not at each of them.
TEST(SaveWindow, TheCursorIsDrawnWhenItsBlinkChangesNotAtEveryKeyTest) {
    int tests = 0, drawnAt = 0;
    test::atEachKeyTest = [&] {
        ++tests;
        if (detail::gfx.drawnRows.test(320)) ++drawnAt;  // the cursor's rows
        detail::gfx.drawnRows.clear();
    };
    test::pollsBeforeEachKey = 400;
    auto r = drive(dataWith("save-cursor-draws", ""), typed("ab") + std::vector<std::uint16_t>{KEY_F3}, saveGame);
    test::pollsBeforeEachKey = 1;
    test::atEachKeyTest = nullptr;
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_GE(tests, 1200);
    // Four blinks for each wait, the window's first picture and the two letters.
    EXPECT_LE(drawnAt, 20) << "of " << tests << " key tests";
    EXPECT_GE(drawnAt, 6) << "the cursor did not blink";
}

TEST(LoadWindow, SelectionKeysZurueckAndTheHelpKeyThatStaysInTheBuffer) {
    const std::string games = "Anna\nBert\nCarl\n";
    auto prepare = [&](const std::string& name) {
        std::string dir = dataWith(name, games);
        test::writeFile(dir + "/Anna.spl", "10 3 9 2 2  Anna\n ");
        test::writeFile(dir + "/Bert.spl", "20 2 9 3 3 Bert\n ");
        test::writeFile(dir + "/Carl.spl", "0x1E\t1\n 4 7\n\n 10   Carl_X \n ");  // any white space, %i numbers
        return dir;
    };
    struct Case {
        std::vector<std::uint16_t> keys;
        int score;  // -1: nothing loaded
        const char* name;
    } cases[] = {
        {{KEY_ENTER}, 10, "Anna"},
        {{KEY_DOWN, KEY_ENTER}, 20, "Bert"},
        {{key('2'), KEY_ENTER}, 30, "Carl_X"},
        {{KEY_UP, KEY_UP, KEY_ENTER, KEY_F3}, -1, ""},        // position 8 is empty: RETURN does nothing
        {{key('z'), KEY_ENTER}, 10, "Anna"},                 // small z does nothing
        {{key('Z'), key('Z'), KEY_ENTER}, -1, ""},           // ZURÜCK
        {{KEY_F3}, -1, ""},
        {{KEY_F1, key('1'), KEY_ENTER}, 20, "Bert"},         // the key closing the help selects
        {{KEY_ESC, key('x'), KEY_ENTER}, 10, "Anna"},        // other keys are ignored
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string dir = prepare("load-" + std::to_string(n++));
        auto before = filesBelow(dir);
        auto r = drive(dir, c.keys, loadSavedGame);
        EXPECT_EQ(filesBelow(dir), before);
        if (c.score < 0) {
            EXPECT_EQ(r.after.gameLoaded, 0);
            EXPECT_EQ(r.after.score, 120);
            EXPECT_EQ(std::string(r.after.playerName), " Hanna          ");
        } else {
            EXPECT_EQ(r.after.gameLoaded, 1) << c.name;
            EXPECT_EQ(r.after.roundOver, 1);
            EXPECT_EQ(r.after.score, c.score);
            EXPECT_EQ(std::string(r.after.playerName), c.name);
        }
    }
    // Carl's game in full: 0x1E points, 1 worm, 4 apples, tempo 7, picture 10.
    auto r = drive(prepare("load-carl"), {key('2'), KEY_ENTER}, loadSavedGame);
    EXPECT_EQ(r.after.wormsLeft, 1);
    EXPECT_EQ(r.after.applesLeft, 4);
    EXPECT_EQ(r.after.tempo, 7);
    EXPECT_EQ(r.after.level, 10);
    // Z highlights ZURÜCK, and it stays shown.
    auto z = drive(prepare("load-z"), {key('Z'), KEY_DOWN, KEY_F3}, loadSavedGame);
    test::showScreen(z.frames[1].screen);
    EXPECT_TRUE(test::textShown(332, 322, "ZURÜCK", RED));
    test::showScreen(z.frames[2].screen);
    EXPECT_TRUE(test::textShown(332, 322, "ZURÜCK", WHITE));
    EXPECT_TRUE(test::textShown(332, 180, "Anna", RED));
}

TEST(SavedGames, HostileListsAndGameFilesNeverReachOutsideTheDataDirectory) {
    std::string root = test::freshDir("hostile");
    std::string dir = root + "/data";
    fs::create_directories(dir);
    test::writeFile(root + "/outside.spl", "1 3 9 3 1 x\n ");
    test::writeFile(root + "/gesamt.spl", "a\n");
    // Ten positions, none of which may become a path: the "a b" line holds two names.
    const std::string list = "../outside\n/etc/passwd\na b\n123456789\ngesamt\nGESAMT\n..\nok\n\x1b[2J\n";
    test::writeFile(dir + "/gesamt.spl", list);
    test::writeFile(dir + "/ok.spl", "40000 3 9 3 4 x\n ");  // points out of range
    auto outside = filesBelow(root);
    // Every position: RETURN loads nothing.
    for (int i = 0; i <= 9; ++i) {
        auto r = drive(dir, {key(static_cast<char>('0' + i)), KEY_ENTER, KEY_F3}, loadSavedGame);
        EXPECT_EQ(r.after.gameLoaded, 0) << i;
        EXPECT_EQ(r.after.score, 120) << i;
    }
    // The names are shown harmlessly.
    auto shown = drive(dir, {KEY_F3}, loadSavedGame);
    test::showScreen(shown.frames[0].screen);
    EXPECT_TRUE(test::textShown(332, 180, "???outsi", RED));  // highlighted as the window opens
    EXPECT_TRUE(test::textShown(332, 194, "?etc?pas", YELLOW));
    // A new name with the list full drops "../outside" without deleting anything.
    drive(dir, typed("neu") + std::vector<std::uint16_t>{KEY_ENTER}, saveGame);
    auto now = filesBelow(root);
    EXPECT_EQ(now["outside.spl"], outside["outside.spl"]);
    EXPECT_EQ(now["gesamt.spl"], outside["gesamt.spl"]);
    EXPECT_EQ(now["data/ok.spl"], outside["data/ok.spl"]);
    EXPECT_EQ(now["data/neu.spl"], kHannasGame);
    EXPECT_EQ(now.size(), outside.size() + 1);
    // Saving over a name that cannot be used is refused: position 8 holds the control bytes,
    // position 5 "gesamt", whose game file would be the list itself.
    drive(dir, {KEY_UP, KEY_UP, KEY_ENTER, KEY_UP, KEY_UP, KEY_UP, KEY_ENTER, KEY_F3}, saveGame);
    EXPECT_EQ(filesBelow(root), now);
}

TEST(SavedGames, GameFilesOutOfRangeOrCutShortAreNotLoaded) {
    const char* bad[] = {"40000 3 9 3 4 x\n ", "10 0 9 3 4 x\n ", "10 4 9 3 4 x\n ", "10 3 16 3 4 x\n ",
                         "10 3 9 0 4 x\n ",   "10 3 9 8 4 x\n ", "10 3 9 3 0 x\n ",  "10 3 9 3 11 x\n ",
                         "10 3 9 3 4 a/b\n ",  "10 3 9 3 4\n",    "10 3",              "",
                         "-1 3 9 3 4 x\n ",    "10 3 9 3 4 12345678901234567\n ", "ten 3 9 3 4 x\n "};
    for (const char* content : bad) {
        std::string dir = dataWith("bad-game", "g\n");
        test::writeFile(dir + "/g.spl", content);
        auto r = drive(dir, {KEY_ENTER}, loadSavedGame);
        EXPECT_EQ(r.after.gameLoaded, 0) << content;
        EXPECT_EQ(r.after.score, 120) << content;
        EXPECT_EQ(r.after.level, 4) << content;
        EXPECT_EQ(test::readFile(dir + "/g.spl"), content);
    }
    std::string missing = dataWith("missing-game", "g\n");
    EXPECT_EQ(drive(missing, {KEY_ENTER}, loadSavedGame).after.gameLoaded, 0);
}

TEST(SavedGames, ALoadedGameStartsItsPictureAfreshAndKeepsSoundSteeringAndPanicScreen) {
    std::string dir = test::freshDir("load-play");
    test::writeFile(dir + "/gesamt.spl", "Tina\n");
    test::writeFile(dir + "/Tina.spl", "250 2 5 6 7  Tina           \n ");
    test::runGame(dir,
                  "polls 2\nkey F2\nidle\nkey d\nidle\nkey v\nidle\nkey Enter\nidle\nkey s\nidle\nkey l\nidle\n"
                  "key Enter\nidle\nkey Enter\npolls 2\nstate s.json\n",
                  {"--max-seconds", "120"});
    std::string s = test::readFile(dir + "/s.json");
    EXPECT_EQ(test::jsonNumber(s, "level"), 7);
    EXPECT_EQ(test::jsonNumber(s, "score"), 250);
    EXPECT_EQ(test::jsonNumber(s, "wormsLeft"), 2);
    EXPECT_EQ(test::jsonNumber(s, "tempo"), 6);
    EXPECT_EQ(test::jsonNumber(s, "applesLeft"), 9);
    EXPECT_EQ(test::jsonNumber(s, "inverseSteering"), 1);
    EXPECT_EQ(test::jsonNumber(s, "gameLoaded"), 0);
    EXPECT_EQ(test::jsonNumber(s, "roundOver"), 0);
    EXPECT_NE(s.find("\"playerName\": \"Tina\""), std::string::npos) << s;
}

TEST(SavedGames, AWriteThatFailsLeavesTheOldFilesAndIsSaidOnce) {
    // /proc takes no new file, not even from root.
    testing::internal::CaptureStderr();
    drive("/proc", typed("abc") + std::vector<std::uint16_t>{KEY_ENTER}, saveGame);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot be written"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists("/proc/abc.spl"));
}

// A line of gesamt.spl longer than 255 characters gives no name at all, so the names after it
// move up one place; any other name that cannot be used keeps its place.
TEST(SavedGames, ALineTooLongIsSkippedAndTheNamesAfterItMoveUp) {
    const std::string longest(255, 'x'), tooLong(256, 'x');
    struct Case {
        std::string list;
        std::vector<std::string> raw;
    } cases[] = {
        {"anna\n" + tooLong + "\nbert\n", {"anna", "bert"}},
        {"anna\n" + longest + "\nbert\n", {"anna", longest, "bert"}},
        {"anna\n../etc\nbert\n", {"anna", "../etc", "bert"}},
    };
    for (const Case& c : cases) {
        const SavedGameNames names = parseSavedGameNames(c.list);
        ASSERT_EQ(names.count, static_cast<int>(c.raw.size())) << c.raw.size();
        for (size_t i = 0; i < c.raw.size(); ++i) EXPECT_EQ(names.raw[i], c.raw[i]) << i;
        EXPECT_TRUE(names.usable[c.raw.size() - 1]);
    }
}
