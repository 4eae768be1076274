// The title with the worm portrait, the intro with the name entry, the exit screen, and the
// name from the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/game_state.h"
#include "core/timing.h"
#include "platform/internal/keys.h"
#include "platform/internal/screen.h"
#include "platform/internal/tone.h"
#include "platform/platform.h"
#include "program/program.h"
#include "screens/screens.h"
#include "support.h"

using namespace plat;

namespace {

std::uint16_t key(char c) { return *keyCodeForChar(static_cast<unsigned char>(c)); }
std::uint16_t key(const char* name) { return *keyCodeForName(name); }

std::string nameNow() { return std::string(gs.playerName, 16); }

std::string finalName;
bool entryReturned;
std::vector<unsigned char> atEnd;

// The screen above the key bar: the entry's key bars and those drawn over them differ in
// their extent, so a few rows and columns of an earlier bar stay below and right of it.
std::vector<unsigned char> aboveKeyBar(const std::vector<unsigned char>& screen) {
    return std::vector<unsigned char>(screen.begin(), screen.begin() + 640 * 441);
}

std::vector<test::Frame> enterName(std::vector<std::uint16_t> keys) {
    finalName.clear();
    entryReturned = false;
    auto frames = test::feedKeys(std::move(keys), [] {
        test::freshPlay();
        setfillstyle(SOLID_FILL, LIGHTBLUE);
        bar(0, 0, 639, 479);
        introAndNameEntry();
        finalName = nameNow();
        entryReturned = true;
        atEnd = test::snapshot();
    });
    if (!entryReturned) finalName = nameNow();
    return frames;
}

// The pop-up's two lines, in the small font at size 0, yellow on red.
bool popupShows(const std::vector<unsigned char>& screen, const char* first, const char* second) {
    if (screen.empty()) return false;
    test::showScreen(screen);
    return getpixel(401, 361) == RED && test::textShown(410, 380, first, YELLOW, SMALL_FONT, 0) &&
           test::textShown(410, 395, second, YELLOW, SMALL_FONT, 0);
}

}  // namespace

TEST(NameEntry, TypedCharactersFollowABlankAndABlankIsStoredAsUnderscore) {
    auto frames = enterName({key('A'), key('b'), key(' '), key('d'), key("Enter")});
    ASSERT_TRUE(entryReturned);
    EXPECT_EQ(finalName, " Ab_d           ");
    EXPECT_EQ(gs.playerName[16], '\0');
    test::showScreen(frames[4].screen);
    EXPECT_TRUE(test::textShown(165, 390, " Ab_d           ", RED));
    EXPECT_TRUE(test::textShown(20, 454, "RETURN", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(20, 466, "Quittieren der Namenseingabe", WHITE, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(60, 70, "H", RED, GOTHIC_FONT, 5));
    EXPECT_TRUE(test::textShown(60, 310, "- und ziehe mich ins Spiel zurück.", DARKGRAY, GOTHIC_FONT, 2));
    // The closing wipe.
    test::showScreen(atEnd);
    EXPECT_EQ(test::countColour(LIGHTCYAN), 640 * 480);
}

// F2 wipes the shown name with a bar from x = 160; the label "Dein Name : " ends before it,
// so the wipe leaves every pixel of the label as it was.
TEST(NameEntry, F2WipesTheNameAndLeavesTheLabelWhole) {
    auto frames = enterName({key('A'), key("F2"), key('B'), key("Enter")});
    ASSERT_TRUE(entryReturned);
    ASSERT_GE(frames.size(), 3u);
    int label = 0, lost = 0;
    for (int y = 362; y <= 398; ++y)
        for (int x = 49; x <= 306; ++x) {
            const int before = frames[0].screen[y * 640 + x];
            if (before != DARKGRAY && !(before == RED && x < 80)) continue;  // the label's ink
            ++label;
            if (frames[2].screen[y * 640 + x] != before) ++lost;
        }
    EXPECT_GT(label, 100);
    EXPECT_EQ(lost, 0) << "label pixels wiped by F2";
    test::showScreen(frames[2].screen);
    EXPECT_EQ(test::countColour(RED, 160, 380, 300, 390), 0);  // the name is gone
    EXPECT_EQ(finalName, " B              ");
}

TEST(NameEntry, PopupsForAnEmptyNameASixteenthCharacterAndCharactersNotAllowed) {
    std::vector<std::uint16_t> keys = {key("Enter"), key('x'), key("F2"), key("Enter")};
    for (int i = 0; i < 15; ++i) keys.push_back(key(static_cast<char>('a' + i)));
    keys.push_back(key('Z'));  // the sixteenth
    for (int bad : {0x84 /* ä */, 0xE1 /* ß */, int('-'), int('.')}) keys.push_back(*keyCodeForChar(static_cast<unsigned char>(bad)));
    keys.push_back(key("Up"));
    keys.push_back(key("Enter"));
    auto frames = enterName(keys);
    ASSERT_TRUE(entryReturned);
    EXPECT_TRUE(popupShows(frames[0].duringLongestPause, "Bitte geben Sie doch wenigstens", "EIN Zeichen ein."));
    EXPECT_TRUE(popupShows(frames[3].duringLongestPause, "Bitte geben Sie doch wenigstens", "EIN Zeichen ein."));
    EXPECT_TRUE(popupShows(frames[19].duringLongestPause, "Bitte NUR 15 Zeichen eingeben", "-> Neueingabe oder ENTER."));
    for (size_t i = 20; i < 25; ++i)
        EXPECT_TRUE(popupShows(frames[i].duringLongestPause, "Bitte geben Sie NUR Buchstaben", "oder Ziffern ein.")) << i;
    // The sixteenth took the place of the fifteenth; nothing else was stored.
    EXPECT_EQ(finalName, " abcdefghijklmnZ");
    // After each pop-up its place is light blue again.
    test::showScreen(frames[1].screen);
    EXPECT_EQ(test::countColour(LIGHTBLUE, 400, 360, 602, 431), 203 * 72);
}

TEST(NameEntry, TheEscQuestionTakesOnlyJOrNAndF1HelpGivesTheScreenBack) {
    auto frames = enterName({key('A'), key("Esc"), key('y'), key('n'), key("F1"), key('q'), key("Esc"), key('J')});
    EXPECT_FALSE(entryReturned);  // J leaves through the exit screen
    test::showScreen(frames[2].screen);
    EXPECT_TRUE(test::textShown(450, 390, "ZURÜCK ZU DOS", YELLOW));
    ASSERT_FALSE(frames[2].duringLongestPause.empty());
    test::showScreen(frames[2].duringLongestPause);
    EXPECT_TRUE(test::textShown(95, 380, "Bitte nur EINES der ", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(95, 395, "folgenden Zeichen", YELLOW, DEFAULT_FONT, 0));
    EXPECT_EQ(test::compareScreens(frames[2].screen, frames[3].screen, "esc-question-wrong-key"), "");
    // N: the question is gone, the key bar is back.
    EXPECT_EQ(test::compareScreens(aboveKeyBar(frames[1].screen), aboveKeyBar(frames[4].screen), "esc-question-closed"),
              "");
    test::showScreen(frames[5].screen);
    EXPECT_TRUE(test::textShown(120, 120, "* Bitte geben Sie Ihren Namen ein. Es sind nur die Buchstaben", YELLOW,
                                SMALL_FONT, 4));
    EXPECT_TRUE(test::textShown(20, 454, "BELIEBIGE TASTE DRÜCKEN", YELLOW, DEFAULT_FONT, 0));
    EXPECT_EQ(test::compareScreens(aboveKeyBar(frames[1].screen), aboveKeyBar(frames[6].screen), "name-help-closed"), "");
    EXPECT_EQ(finalName.substr(0, 2), " A");
    EXPECT_FALSE(inGraphicsMode());
}

TEST(Title, ReadsNoKeyLeavesItsSettingsAndTheTonesFollowTheSpeedClass) {
    struct Case {
        int speedFactor, unit;
    } cases[] = {{6, 2}, {8, 2}, {10, 2}, {12, 3}, {14, 3}, {16, 4}, {20, 5}};
    for (const Case& c : cases) {
        static int speedFactor, unitCount;
        static long long polls, waiting, unitMicros, firstRunTone;
        static int bk, colour, thickness;
        static bool pupilsHome, wiped;
        speedFactor = c.speedFactor;
        unitCount = c.unit;
        test::runEntry(
            [](int, char**) {
                test::freshPlay();
                gs.speedFactor = static_cast<std::int16_t>(speedFactor);
                std::int64_t t0 = clockMicros();
                calibratedDelay(static_cast<std::int16_t>(unitCount));
                unitMicros = clockMicros() - t0;
                pressKey(0x1E61);
                pressKey(0x3062);
                const size_t logStart = speakerLog().size();
                showTitleScreen();
                polls = pollCount();
                waiting = keysWaiting();
                bk = getbkcolor();
                wiped = test::countColour(LIGHTBLUE) == 640 * 480;
                colour = getcolor();
                linesettingstype ls;
                getlinesettings(&ls);
                thickness = ls.thickness;
                // The first portrait tone: after the letters' and the falling chirps (12 + 12 changes
                // with their pauses) comes the first run of the body: 100 Hz for n units.
                const auto& log = speakerLog();
                firstRunTone = 0;
                for (size_t i = logStart; i + 1 < log.size(); ++i)
                    if (log[i].divisor == kTimerHz / 100) {
                        firstRunTone = log[i + 1].at - log[i].at;
                        break;
                    }
                // The portrait once more on a clean screen, to find the pupils where they began.
                cleardevice();
                animateWorm();
                pupilsHome = getpixel(330, 380) == DARKGRAY && getpixel(370, 380) == DARKGRAY &&
                             getpixel(325, 376) == YELLOW && getpixel(375, 376) == YELLOW;
                return 0;
            },
            {"--headless"});
        EXPECT_EQ(polls, 0) << c.speedFactor;
        EXPECT_EQ(waiting, 2) << c.speedFactor;
        EXPECT_EQ(bk, WHITE);
        EXPECT_EQ(colour, LIGHTBLUE);
        EXPECT_EQ(thickness, THICK_WIDTH);
        EXPECT_EQ(firstRunTone, unitMicros) << c.speedFactor;  // n units of this class
        EXPECT_TRUE(pupilsHome) << c.speedFactor;
        EXPECT_TRUE(wiped);
    }
}

// The portrait draws with 3-pixel lines from its feelers on. Each of its rings drawn so must
// be solid from its inner to its outer edge (radius - 1 to radius + 1): no pixel there may
// still show the white background, nor the green body beneath a ring of another colour. A
// filled disc must be solid from its centre out.
TEST(Title, ThePortraitsThickRingsHaveNoPinholes) {
    struct Ring {
        int x, y, radius, from, to, colour;
        bool filled, overBody;
        const char* what;
    };
    const Ring rings[] = {
        {315, 375, 30, 5, 100, GREEN, false, false, "left feeler"},
        {385, 375, 30, 80, 175, GREEN, false, false, "right feeler"},
        {305, 346, 5, 0, 360, GREEN, true, false, "left feeler tip"},
        {395, 346, 5, 0, 360, GREEN, true, false, "right feeler tip"},
        {350, 400, 3, 0, 360, YELLOW, true, true, "nose"},
        {325, 380, 9, 0, 360, YELLOW, true, true, "left eye"},
        {375, 380, 9, 0, 360, YELLOW, true, true, "right eye"},
        {350, 410, 15, 180, 0, YELLOW, false, true, "smile"},
        {350, 400, 30, 270, 10, LIGHTGREEN, false, true, "shading 1"},
        {380, 420, 20, 300, 45, LIGHTGREEN, false, true, "shading 2"},
        {410, 425, 20, 310, 70, LIGHTGREEN, false, true, "shading 3"},
        {435, 410, 20, 340, 80, LIGHTGREEN, false, true, "shading 4"},
        {460, 390, 20, 335, 70, LIGHTGREEN, false, true, "shading 5"},
        {490, 380, 20, 330, 70, LIGHTGREEN, false, true, "shading 6"},
        {518, 380, 15, 315, 60, LIGHTGREEN, false, true, "shading 7"},
        {535, 385, 10, 300, 40, LIGHTGREEN, false, true, "shading 8"},
        {200, 420, 30, 90, 290, RED, false, false, "apple, left"},
        {200, 405, 15, 45, 90, RED, false, false, "apple, left dimple"},
        {220, 420, 30, 250, 90, RED, false, false, "apple, right"},
        {220, 405, 15, 90, 135, RED, false, false, "apple, right dimple"},
        {240, 395, 30, 120, 180, BROWN, false, false, "stem"},
        {185, 405, 40, 40, 100, DARKGRAY, false, false, "leaf, lower edge"},
        {210, 340, 40, 220, 280, DARKGRAY, false, false, "leaf, upper edge"},
    };
    static std::vector<unsigned char> portrait;
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            setbkcolor(WHITE);
            cleardevice();
            animateWorm();
            portrait = test::snapshot();
            return 0;
        },
        {"--headless"});
    ASSERT_EQ(portrait.size(), 640u * 480u);
    for (const Ring& r : rings) {
        int holes = 0, checked = 0;
        for (int dy = -r.radius - 1; dy <= r.radius + 1; ++dy)
            for (int dx = -r.radius - 1; dx <= r.radius + 1; ++dx) {
                const double d = std::hypot(dx, dy);
                if (d > r.radius + 1 || (!r.filled && d < r.radius - 1)) continue;
                // Angles count counter-clockwise from the right; a margin of a degree at the ends.
                double a = std::atan2(-dy, dx) * 180.0 / M_PI;
                if (a < 0) a += 360.0;
                const bool inside = r.from < r.to ? a >= r.from + 1 && a <= r.to - 1 : a >= r.from + 1 || a <= r.to - 1;
                if (!r.filled && !inside) continue;
                const int c = portrait[(r.y + dy) * 640 + r.x + dx];
                ++checked;
                if (c == 0 || (r.overBody && c == GREEN)) ++holes;
            }
        EXPECT_GT(checked, 0) << r.what;
        EXPECT_EQ(holes, 0) << r.what << ": background between the ring's inner and outer edge";
    }
}

TEST(ExitScreen, PlayTimeInWholeHoursMinutesAndSecondsCutToTwoDigits) {
    struct Case {
        long ticks;
        const char *hours, *minutes, *seconds;
    } cases[] = {{67796, "1", "2", "5"}, {65520, "1", "0", "0"}, {6552000 + 100, "10", "0", "5"}, {300, "0", "0", "16"}};
    for (const Case& c : cases) {
        static long ticks;
        static int code;
        static bool graphicsAtEnd;
        ticks = c.ticks;
        std::string dir = test::freshDir("exit");
        code = test::runEntry(
            [](int, char**) -> int {
                test::freshPlay();
                gs.gameStartClock = static_cast<std::int32_t>(plat::clock() - ticks);
                showFarewellScreen();
            },
            {"--headless", "--data", dir});
        graphicsAtEnd = inGraphicsMode();
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(graphicsAtEnd);
        // The framebuffer keeps the farewell screen under the text mode.
        EXPECT_TRUE(test::textShown(420, 200, c.hours, DARKGRAY, GOTHIC_FONT, 2)) << c.ticks;
        EXPECT_TRUE(test::textShown(420, 220, c.minutes, DARKGRAY, GOTHIC_FONT, 2)) << c.ticks;
        EXPECT_TRUE(test::textShown(420, 240, c.seconds, DARKGRAY, GOTHIC_FONT, 2)) << c.ticks;
        EXPECT_TRUE(test::textShown(90, 70, "ielen Dank für Dein Spiel.", DARKGRAY, GOTHIC_FONT, 2));
        EXPECT_TRUE(test::textShown(450, 240, ": Sekunden", DARKGRAY, GOTHIC_FONT, 2));
        // Nothing after the two characters: "100" hours show as "10".
        settextstyle(GOTHIC_FONT, HORIZ_DIR, 2);
        EXPECT_EQ(test::countColour(DARKGRAY, 420 + textwidth(c.hours) + 1, 180, 446, 200), 0) << c.ticks;
    }
}

TEST(NameOption, GivesTheNameTypingWouldAndRefusesWhatTheEntryWouldNot) {
    std::string dir = test::freshDir("name-option");
    test::runGame(dir, "polls 1\nstate s.json\n", {"--name", "Ab d"});
    EXPECT_NE(test::readFile(dir + "/s.json").find("\"playerName\": \" Ab_d           \""), std::string::npos);
    for (const char* bad : {"", "Jörg", "a-b", "1234567890123456", "x\ty"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(test::runGame(test::freshDir("name-bad"), "", {"--name", bad}), 2) << bad;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("--name takes 1 to 15"), std::string::npos) << err;
    }
    // A name of fifteen is the longest the entry takes.
    test::runGame(dir, "polls 1\nstate t.json\n", {"--name", "123456789012345"});
    EXPECT_NE(test::readFile(dir + "/t.json").find("\"playerName\": \" 123456789012345\""), std::string::npos);
}

TEST(NameEntry, TheWholeProgramGoesThroughTitleAndEntryIntoTheFirstPicture) {
    std::string dir = test::freshDir("with-intro");
    test::runGame(dir, "idle\nkey N\nidle\nkey e\nidle\nkey l\nidle\nkey Enter\npolls 2\nstate s.json\n",
                  {"--with-intro", "--max-seconds", "120"});
    std::string s = test::readFile(dir + "/s.json");
    EXPECT_NE(s.find("\"playerName\": \" Nel            \""), std::string::npos) << s;
    EXPECT_EQ(test::jsonNumber(s, "level"), 1);
    EXPECT_EQ(test::jsonNumber(s, "roundOver"), 0);
}
