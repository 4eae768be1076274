// The key bars and the wrong-key pop-up, the game screen with its panel and clock, the two
// resets, --warp, and a picture of the game screen for each of the ten pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/game_state.h"
#include "core/timing.h"
#include "platform/internal/keys.h"
#include "platform/internal/runtime.h"
#include "platform/platform.h"
#include "screens/panel.h"
#include "screens/screens.h"
#include "support.h"

using namespace plat;

namespace {

// Draws into the screen held in memory, then reads back single pixels, the current colour and the
// text found at given places. Tests of one drawing call start with initgraph() in the test itself,
// while those that need options, a clock or a whole game go through test::runEntry or
// test::runGame and inspect the screen or state left behind. The global gs carries settings and
// game values into the drawing code and outlives each test, so its contents must be set or put
// back around a test that depends on them.
TEST(KeyBars, GameBarShowsPanicLabelAfterPanikBildAndInverseSteeringInLightRed) {
    initgraph();
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    gs.panicScreen = 2;
    gs.inverseSteering = 1;
    drawGameKeyBar();
    // The current drawing colour outlasts the call, so it is checked as a side effect: with
    // inverse steering on, the bar leaves light red behind.
    EXPECT_EQ(getcolor(), LIGHTRED);
    EXPECT_EQ(getpixel(7, 446), DARKGRAY);
    EXPECT_EQ(getpixel(9, 476), DARKGRAY);
    // One pixel left of the grey at x = 7 must still be background, which pins the bar's left edge
    // exactly.
    EXPECT_EQ(getpixel(6, 446), 0);
    EXPECT_TRUE(test::textShown(475, 471, "Panik-Bild(WORD)", WHITE, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(330, 471, "INVERSE Steuerung", LIGHTRED, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(330, 459, "CURSOR-TASTEN", YELLOW, DEFAULT_FONT, 0));
    // The screen is not cleared before this second bar, so it has to paint over the first one,
    // whose two labels were longer.
    gs.panicScreen = 3;
    gs.inverseSteering = 0;
    drawGameKeyBar();
    EXPECT_TRUE(test::textShown(475, 471, "Panik-Bild(DOS)", WHITE, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(330, 471, "Wurm-Steuerung", WHITE, DEFAULT_FONT, 0));
    EXPECT_EQ(test::countColour(LIGHTRED), 0);  // nothing of the longer bar is left
    // Without this, later tests in the same process would inherit the panic screen number chosen
    // here.
    gs = GameState{};
}

TEST(KeyBars, EveryBarFillsItsAreaAndNamesItsKeys) {
    struct Case {
        void (*draw)();
        int left;
        int x;
        const char* key;
        const char* meaning;
    } cases[] = {
        {drawEscPromptKeyBar, 10, 150, "N oder n", "Zurück zum Spiel"},
        {drawNewGamePromptKeyBar, 10, 20, "J oder j", "Neues Spiel"},
        {drawMenuKeyBar, 10, 20, "CURSORTASTEN / ANFANGSBUCHSTABE", "Auswahl"},
        {drawSelectionKeyBar, 10, 265, "F3", "Zurück ohne Aktion"},
        {drawNameFieldKeyBar, 10, 130, "F2", "Löschen im Feld >>"},
    };
    for (const auto& c : cases) {
        // A cleared screen for each bar keeps the grey or the text of the previous case from
        // satisfying the checks.
        initgraph();
        // The menu bars set their own justification; the others use the one in effect.
        bool menuBar = c.draw != drawEscPromptKeyBar && c.draw != drawNewGamePromptKeyBar;
        // The menu bars are started under TOP_TEXT, which the two prompt bars are not, so that
        // their own justification is really put to use.
        settextjustify(LEFT_TEXT, menuBar ? TOP_TEXT : BOTTOM_TEXT);
        c.draw();
        // The upper left and lower right corners stand for the whole filled area, and the pixel at
        // left - 1, here x = 9, shows that it does not begin too early.
        EXPECT_EQ(getpixel(c.left, 446), DARKGRAY) << c.key;
        EXPECT_EQ(getpixel(621, 476), DARKGRAY) << c.key;
        EXPECT_EQ(getpixel(c.left - 1, 460), 0) << c.key;
        EXPECT_TRUE(test::textShown(c.x, 459, c.key, YELLOW, DEFAULT_FONT, 0)) << c.key;
        EXPECT_TRUE(test::textShown(c.x, 471, c.meaning, WHITE, DEFAULT_FONT, 0)) << c.meaning;
    }
}

// The snapshot lives outside the test because the entry lambda captures nothing and so cannot
// reach the test's ordinary local variables.
std::vector<unsigned char> beforePopup, duringPopup;
// Two separate runs: the first compares the screen before and after the pop-up, the second
// measures how long the pop-up stays.
TEST(KeyBars, WrongKeyPopupGivesBackExactlyThePixelsItCovered) {
    test::runEntry(
        [](int, char**) {
            initgraph();
            settextjustify(LEFT_TEXT, BOTTOM_TEXT);
            // Neighbouring pixels always differ in this pattern, for example 5 ^ 3 = 6 beside 6 ^
            // 3 = 5, so a background put back one pixel off is noticed. A plain background would
            // hide that.
            for (int y = 0; y < kScreenHeight; ++y)
                for (int x = 0; x < kScreenWidth; ++x) putpixel(x, y, (x ^ y) % 16);
            gs.speedFactor = 20;
            beforePopup = test::snapshot();
            setInputHook(nullptr);
            wrongKeyPopup();
            return 0;
        },
        {"--headless"});
    // The screen survives the end of the run, so the snapshot taken here shows what the pop-up
    // left. An empty string from compareScreens means that no difference was found.
    EXPECT_EQ(test::compareScreens(beforePopup, test::snapshot(), "wrong-key-popup"), "");
    EXPECT_EQ(getcolor(), YELLOW);
    // Being static, it can be written by a lambda without captures and read after the run.
    static std::int64_t shownFor;
    test::runEntry(
        [](int, char**) {
            initgraph();
            settextjustify(LEFT_TEXT, BOTTOM_TEXT);
            gs.speedFactor = 20;
            // The clock is read right before and right after the call, so drawing and restoring
            // count towards the measured time too.
            std::int64_t t0 = clockMicros();
            wrongKeyPopup();
            shownFor = clockMicros() - t0;
            return 0;
        },
        {"--headless"});
    // 20 x 250 gives 5000 units at 1300 per second, so the integer division yields 3846153
    // microseconds. The exact comparison can hold only because the headless clock moves by the
    // pauses asked for, not by real time.
    EXPECT_EQ(shownFor, 5000LL * 1000000 / 1300);  // speedFactor x 250 units
}

std::string runAndState(const std::string& dir, const std::string& clock, const std::vector<std::string>& extra = {}) {
    // The run ends a moment after the state is taken, so the screen stays as it was then.
    std::vector<std::string> args = {"--clock", clock, "--max-seconds", "1"};
    // Extra options come after the fixed ones, so --warp and its number arrive as two further
    // arguments.
    args.insert(args.end(), extra.begin(), extra.end());
    // The state and the picture are written at the same point of the script, after the wait, so
    // both describe the same moment.
    test::runGame(dir, "wait 300\nstate s.json\nshot s.png\n", args);
    return test::readFile(dir + "/s.json");
}

TEST(GameScreen, PanelLabelsValuesTitleAndClock) {
    struct ClockCase {
        const char* clock;
        const char* hour;
        const char* minute;
    } clocks[] = {{"1990-01-01T07:03:00", "07", "03"}, {"1990-01-01T12:30:10", "12", "30"},
                  {"1990-01-01T00:00:00", "00", "00"}};
    // 07:03 needs a leading zero in both halves, and midnight must read 00 and 00 instead of being
    // blank or 24.
    for (const auto& c : clocks) {
        std::string dir = test::freshDir("panel");
        runAndState(dir, c.clock);
        EXPECT_TRUE(test::textShown(380, 430, c.hour, LIGHTRED)) << c.clock;
        EXPECT_TRUE(test::textShown(395, 430, ":", LIGHTRED)) << c.clock;
        EXPECT_TRUE(test::textShown(403, 430, c.minute, LIGHTRED)) << c.clock;
    }
    struct Text {
        int x, y;
        const char* text;
        int colour;
    } texts[] = {{20, 400, "PUNKTE:", BLUE},  {20, 415, "WÜRMER:", BLUE},   {20, 430, "ÄPFEL :", BLUE},
                 {170, 400, "BILD :", BLUE},  {170, 415, "TEMPO:", BLUE},   {310, 400, "ZEIT   :", BLUE},
                 {310, 415, "SPIELER:", BLUE}, {310, 430, "UHRZEIT:", BLUE}, {80, 400, "0", LIGHTRED},
                 {80, 415, "3", LIGHTRED},    {80, 430, "9", LIGHTRED},     {220, 400, "1", LIGHTRED},
                 {220, 415, "3", LIGHTRED},   {10, 459, "F1", YELLOW}};
    // These texts are looked up once, on the screen left by the last clock case. The values are
    // those of a first game: no points, 3 worms, 9 apples, picture 1, tempo 3.
    for (const auto& t : texts) EXPECT_TRUE(test::textShown(t.x, t.y, t.text, t.colour)) << t.text;
    EXPECT_EQ(getpixel(7, 25), BLUE);
    EXPECT_EQ(getpixel(620, 440), BLUE);
    EXPECT_EQ(getpixel(300, 435), LIGHTGREEN);
    EXPECT_EQ(getpixel(380, 390), LIGHTRED);
    EXPECT_EQ(getpixel(510, 400), LIGHTRED);
    EXPECT_EQ(getbkcolor(), LIGHTCYAN);
    EXPECT_TRUE(test::textShown(11, 20, "Nelavi, das Apfelwürmchen", LIGHTRED, GOTHIC_FONT, 1));
    EXPECT_EQ(getpixel(8, 26), LIGHTCYAN);  // the first screen stands on the intro's light cyan
}

// Starting a round keeps what belongs to the whole game, such as score, worms and tempo, and
// renews what belongs to the picture being played. Starting a game renews both but leaves the
// level alone.
TEST(GameScreen, ResetsKeepAndClearExactlyTheirFields) {
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            // Each value differs from the one a reset would write, for example 4 apples against 9
            // and a head at 12 against 320. A kept field and a cleared one can therefore not be
            // mistaken for each other.
            auto scramble = [] {
                gs.score = 120;
                gs.wormsLeft = 2;
                gs.applesLeft = 4;
                gs.level = 5;
                gs.tempo = 6;
                setTempo(6);
                gs.extraAppleIndex = 13;
                gs.timeRanOut = 1;
                gs.bestListShown = 1;
                gs.bestOfAllShown = 1;
                gs.roundOver = 1;
                gs.newGame = 1;
                gs.timeBarX = 450;
                gs.headX = 12;
                // The worm is left going up, so the later 9 in stepDx and 0 in probeDy show that
                // its direction was turned back to the right.
                gs.stepDx = 0;
                gs.stepDy = -9;
                gs.probeDy = -9;
                gs.heading = Heading::Up;
            };
            scramble();
            startNewRound();
            EXPECT_EQ(gs.score, 120);
            EXPECT_EQ(gs.wormsLeft, 2);
            EXPECT_EQ(gs.level, 5);
            EXPECT_EQ(gs.tempo, 6);
            EXPECT_EQ(gs.extraAppleIndex, 13);
            EXPECT_EQ(gs.timeRanOut, 1);
            EXPECT_EQ(gs.bestListShown, 1);
            EXPECT_EQ(gs.bestOfAllShown, 1);
            // From here on the values must have changed: these fields describe the round, not the
            // game.
            EXPECT_EQ(gs.applesLeft, 9);
            EXPECT_EQ(gs.roundOver, 0);
            EXPECT_EQ(gs.newGame, 0);
            EXPECT_EQ(gs.timeBarX, 380);
            EXPECT_EQ(gs.headX, 320);
            EXPECT_EQ(gs.stepDx, 9);
            EXPECT_EQ(gs.probeDy, 0);
            EXPECT_EQ(gs.heading, Heading::Right);
            // The first reset already renewed some fields, so they are spoiled again before the
            // second one is tried.
            scramble();
            // A key left waiting from the old game would steer the new worm, so startNewGame must
            // empty the queue. The check of keysWaiting() below depends on this press.
            pressKey(KEY_UP);
            startNewGame();
            EXPECT_EQ(gs.score, 0);
            EXPECT_EQ(gs.wormsLeft, 3);
            EXPECT_EQ(gs.level, 5);  // whoever asks for a new game sets the picture
            EXPECT_EQ(gs.tempo, 3);
            // The delay has to match tempo 3 again, although setTempo(6) was called before the
            // reset.
            EXPECT_EQ(gs.stepDelay, 100);
            EXPECT_EQ(gs.extraAppleIndex, 10);
            EXPECT_EQ(gs.timeRanOut, 0);
            EXPECT_EQ(gs.bestListShown, 0);
            EXPECT_EQ(gs.bestOfAllShown, 0);
            EXPECT_EQ(keysWaiting(), 0);
            EXPECT_EQ(gs.newGame, 0);
            return 0;
        },
        {"--headless"});
}

TEST(GameScreen, EarnedBestListMessagesStandOnTheNewScreenTheSecondReplacingTheFirst) {
    // With both = 0 only the best-list flag is set, with both = 1 the best-of-all flag is set as
    // well.
    for (int both = 0; both <= 1; ++both) {
        initgraph();
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        gs = GameState{};
        gs.firstScreen = 0;
        gs.bestListShown = 1;
        gs.bestOfAllShown = static_cast<std::int16_t>(both);
        // Set beforehand so that the 0 expected after drawing proves that drawGameScreen clears
        // it.
        gs.enoughTimeShown = 1;
        drawGameScreen();
        // Comparing with a condition checks absence as well as presence: in each pass one message
        // must be there and the other, at the same place, must not.
        EXPECT_EQ(test::textShown(110, 430, " ! Du bist in der Bestenliste !", RED, SMALL_FONT, 4), both == 0);
        EXPECT_EQ(test::textShown(110, 430, " ! BESTER Spieler aller Zeiten !", RED, SMALL_FONT, 4), both == 1);
        EXPECT_EQ(gs.enoughTimeShown, 0);
    }
    gs = GameState{};
}

TEST(GameScreen, ClockRedrawsOnlyWhenTheMinuteChanges) {
    test::runEntry(
        [](int, char**) {
            initgraph();
            gs = GameState{};
            updateClock();
            EXPECT_EQ(std::string(panel.hourText) + ":" + panel.minuteText, "09:05");
            EXPECT_EQ(gs.lastMinuteShown, 5);
            // The marker shows whether the text is rebuilt: a rebuild would write 09 over it,
            // while a skipped one leaves xx standing.
            std::strcpy(panel.hourText, "xx");
            pauseMicros(30000000);  // same minute: nothing rebuilt
            updateClock();
            EXPECT_EQ(std::string(panel.hourText), "xx");
            // The two pauses add up to 60 seconds, so the minute becomes 6, no longer equals
            // lastMinuteShown, and the marker gives way to 09.
            pauseMicros(30000000);
            updateClock();
            EXPECT_EQ(std::string(panel.hourText) + ":" + panel.minuteText, "09:06");
            return 0;
        },
        {"--headless", "--clock", "2000-02-29T09:05:00"});
}

TEST(GameScreen, WarpBeginsTheFirstGameAtItsPictureAndEveryPictureIsPhotographed) {
    for (int level = 1; level <= 10; ++level) {
        std::string dir = test::freshDir("warp");
        std::string s = runAndState(dir, "1990-01-01T12:00:00", {"--warp", std::to_string(level)});
        EXPECT_EQ(test::jsonNumber(s, "level"), level);
        EXPECT_TRUE(test::textShown(220, 400, std::to_string(level).c_str(), LIGHTRED));
        // Copying the picture out under its own number keeps all ten, since each pass uses the
        // same directory name. Overwriting is allowed because copy_file would otherwise fail when
        // the tests are run again.
        std::filesystem::copy_file(dir + "/s.png", test::outputDir() + "/warp-picture-" + std::to_string(level) + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Zero, a word and a negative number must each end with code 2 and a message, before any game
    // is played.
    for (const char* bad : {"0", "x", "-1"}) {
        // Capturing has to begin before the run and is ended by GetCapturedStderr, once for each
        // value.
        testing::internal::CaptureStderr();
        EXPECT_EQ(test::runGame(test::freshDir("warp-bad"), "", {"--warp", bad}), 2);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("--warp takes a picture number"), std::string::npos);
    }
}

}  // namespace
