// The playable game, driven through its keyboard: collisions and their causes, steering, the
// wrong-key beep, the ESC question, scoring, the time bar, the bonus, the best-list messages,
// the round outcomes, and a player that finishes all ten pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "bot.h"
#include "core/game_state.h"
#include "core/timing.h"
#include "field/apples.h"
#include "field/field.h"
#include "platform/internal/keys.h"
#include "platform/internal/runtime.h"
#include "platform/internal/tone.h"
#include "platform/platform.h"
#include "program/program.h"
#include "screens/screens.h"
#include "support.h"
#include "worm/worm.h"

using namespace plat;

namespace {

// The first lost worm's cause, as the collision test left it in probeColour.
int firstCause;
// Handed to test::onInput, so it looks at the state while the game runs. 0 in firstCause means no
// loss yet; once a cause is stored, probeColour values from later losses can't replace it.
void recordFirstLoss() {
    if (firstCause == 0 && gs.wormsLeft < 3) firstCause = gs.probeColour;
}

// Clears firstCause first, since it is shared by the calls and a cause left from the last one
// would block recording. The result stays 0 if no worm is lost within the 60 seconds.
int causeOf(const std::string& script) {
    firstCause = 0;
    test::runGame(test::freshDir("cause"), script, {"--max-seconds", "60"}, test::onInput(recordFirstLoss));
    return firstCause;
}

// Each script is a separate game that starts heading right. With no key at all the worm runs
// straight on, which gives cause 1.
TEST(Worm, EachKindOfObstacleCostsAWormWithItsCause) {
    EXPECT_EQ(causeOf(""), 1);                                                  // runs out on the right
    EXPECT_EQ(causeOf("polls 1\nkey Up\n"), 6);                                 // up into picture 1's wall
    // Three quarter turns, one poll apart, lead up, left and down again by one cell each, which
    // brings the head back onto cells the body still covers.
    EXPECT_EQ(causeOf("polls 1\nkey Up\npolls 1\nkey Left\npolls 1\nkey Down\n"), 2);  // into its own body
}

// Calls the message functions directly with a cause number. The numbers are those the collision
// test expects: 6 for the wall, hence the text about the Mauer.
TEST(Worm, MessagesOfALostWormAndOfTheLastOne) {
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            wormLostMessage(6);
            return 0;
        },
        {"--headless"});
    // The screen, the speaker log and gs stay readable after runEntry returns. These checks
    // therefore have to come before the second runEntry below, which starts another run.
    EXPECT_EQ(getpixel(101, 91), LIGHTRED);
    EXPECT_EQ(getpixel(103, 150), YELLOW);
    EXPECT_EQ(getpixel(484, 229), DARKGRAY);
    EXPECT_TRUE(test::textShown(120, 120, "Es ist doch nicht zu fassen, unser", YELLOW));
    EXPECT_TRUE(test::textShown(120, 140, "Würmchen hat's an die Mauer rangelassen.", YELLOW));
    EXPECT_TRUE(test::textShown(120, 180, "!! Du hast nun leider einen Wurm weniger !!", YELLOW));
    // Its sweep: 15 tones from 100 to 800 Hz, 50 units each; then 7000 units of pause.
    const auto& log = speakerLog();
    // Each tone leaves two entries, its start and its end, so 15 tones make 30. The last tone
    // starts at index 2 * 14 = 28, and steps of 50 Hz take it from 100 to 100 + 14 * 50 = 800 Hz.
    ASSERT_EQ(log.size(), 30u);
    EXPECT_EQ(log[0].divisor, kTimerHz / 100);
    EXPECT_EQ(log[28].divisor, kTimerHz / 800);
    // A unit is 1/1300 second, so 50 units are 50000000 / 1300 = 38461 microseconds after integer
    // division.
    EXPECT_EQ(log[1].at - log[0].at, 50LL * 1000000 / 1300);
    // The last worm: the other box, then the question; N ends the program through the exit.
    std::string dir = test::freshDir("last-worm");
    test::writeFile(dir + "/s.txt", "idle\nkey x\nidle\nkey n\n");
    int code = test::runEntry(
        [](int, char**) {
            test::freshPlay();
            gs.wormsLeft = 0;
            lastWormLostMessage(1);
            return 0;
        },
        {"--headless", "--script", dir + "/s.txt", "--data", dir});
    EXPECT_EQ(code, 0);  // the exit screen ends the program
}

// The script ends with the screenshot and gives no answer, so the box and the question are still
// on the screen when the checks read it. Cause 2, the worm's own body, selects the text.
TEST(Worm, LastWormBoxAndTheQuestion) {
    std::string dir = test::freshDir("last-box");
    test::writeFile(dir + "/s.txt", "idle\nshot q.png\n");
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            lastWormLostMessage(2);
            return 0;
        },
        {"--headless", "--script", dir + "/s.txt", "--data", dir, "--shots", dir});
    EXPECT_TRUE(test::textShown(115, 120, "Es ist doch nicht zu fassen, unser LETZTES", YELLOW));
    EXPECT_TRUE(test::textShown(115, 140, "Würmchen hat sich selber aufgefressen", YELLOW));
    EXPECT_TRUE(test::textShown(115, 180, "    !! DAS SPIEL IST AUS !!", YELLOW));
    EXPECT_TRUE(test::textShown(450, 390, "NOCH EIN SPIEL", YELLOW));
    EXPECT_TRUE(test::textShown(480, 405, "(J/N)", YELLOW));
    EXPECT_TRUE(test::textShown(20, 459, "J oder j", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(150, 471, "Zurück zu DOS", WHITE, DEFAULT_FONT, 0));
    EXPECT_EQ(getpixel(401, 361), GREEN);
}

// Plays the script, then has the game state written as JSON and returns it. The state command
// comes last, so it shows the effect of the keys and polls before it; a script must end in a
// newline for the command to be appended as its own line.
std::string stateAfter(const std::string& script) {
    std::string dir = test::freshDir("steer");
    test::runGame(dir, script + "state s.json\n", {"--max-seconds", "20"});
    return test::readFile(dir + "/s.json");
}

// Left against the starting heading 'r' changes nothing. Down is a side turn and gives 'u' with
// stepDy 9, as y grows downwards; Up after that is the reverse of 'u' and is ignored in turn.
TEST(Worm, SteeringIgnoresTheReverseKey) {
    std::string s = stateAfter("polls 1\nkey Left\npolls 2\n");
    EXPECT_NE(s.find("\"heading\": \"r\""), std::string::npos);
    EXPECT_EQ(test::jsonNumber(s, "stepDx"), 9);
    s = stateAfter("polls 1\nkey Down\npolls 2\n");
    EXPECT_NE(s.find("\"heading\": \"u\""), std::string::npos);
    EXPECT_EQ(test::jsonNumber(s, "stepDy"), 9);
    EXPECT_EQ(test::jsonNumber(s, "probeDy"), 9);
    s = stateAfter("polls 1\nkey Down\npolls 1\nkey Up\npolls 2\n");
    EXPECT_NE(s.find("\"heading\": \"u\""), std::string::npos);
}

// One game tick with a key in the buffer, on an empty field.
std::uint16_t tickKey;
// The entry function passed to runEntry captures nothing, so the key, the steering mode and the
// heading reach it through these globals. Set all three before each oneTick.
int tickInverse;
char tickHeading;
// The head is put at (300, 300), well away from the border, so that one step of 9 meets nothing.
// The key goes into the buffer before gameTick, which would otherwise find none to act on.
void oneTick() {
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            gs.headX = 300;
            gs.headY = 300;
            gs.heading = static_cast<Heading>(tickHeading);
            gs.inverseSteering = static_cast<std::int16_t>(tickInverse);
            pressKey(tickKey);
            gameTick();
            return 0;
        },
        {"--headless"});
}

// With inverse 1, Up acts as Down: from 'r' it turns to 'u' with dy 9, but from 'o' it has become
// the reverse key and is ignored. Left acts as Right, so 'o' becomes 'r' with dx 9.
TEST(Worm, InverseSteeringSwapsTheArrowKeys) {
    struct Case {
        std::uint16_t key;
        int inverse;
        char heading, after;
        int dx, dy;
    } cases[] = {{KEY_UP, 1, 'r', 'u', 0, 9},   {KEY_LEFT, 1, 'o', 'r', 9, 0}, {KEY_UP, 1, 'o', 'o', 0, 0},
                 {KEY_DOWN, 0, 'r', 'u', 0, 9}, {KEY_UP, 0, 'u', 'u', 0, 0}};
    for (const auto& c : cases) {
        tickKey = c.key;
        tickInverse = c.inverse;
        tickHeading = c.heading;
        oneTick();
        EXPECT_EQ(static_cast<char>(gs.heading), c.after) << c.key << " " << c.inverse;
        // dx and dy both 0 mark a case where the key is ignored. oneTick sets the heading but not
        // the steps, so there the steps need not fit the heading and are not compared.
        if (c.dx || c.dy) {
            EXPECT_EQ(gs.stepDx, c.dx);
            EXPECT_EQ(gs.stepDy, c.dy);
        }
    }
}

// 100 units at five times the speed class means a class of 20 here. The log holds the start of the
// tone and its end, where divisor 0 stands for silence; between them lie 100000000 / 1300 = 76923
// microseconds.
TEST(Worm, AWrongKeyBeepsAtOneKilohertzForFiveTimesTheSpeedClass) {
    // A BIOS key code has the scan code in the high byte and the character in the low one: 0x78 is
    // the letter x.
    tickKey = 0x2D78;  // x
    tickInverse = 0;
    tickHeading = 'r';
    oneTick();
    const auto& log = speakerLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].divisor, kTimerHz / 1000);
    EXPECT_EQ(log[1].divisor, 0);
    EXPECT_EQ(log[1].at - log[0].at, 100LL * 1000000 / 1300);
    EXPECT_EQ(gs.headX, 309);  // and the worm goes on
}

std::vector<unsigned char> beforeEsc;
// The first key, y, is no answer and must leave the question standing; N then closes it. The
// snapshot is taken after the drawing and before the question, so any pixel the box fails to give
// back shows up in the comparison.
TEST(Worm, EscThenNRestoresTheBoxPixelsExactly) {
    std::string dir = test::freshDir("esc");
    test::writeFile(dir + "/s.txt", "idle\nshot question.png\nkey y\nidle\nkey N\n");
    int code = test::runEntry(
        [](int, char**) {
            test::freshPlay();
            drawGameScreen();
            drawPictureLayout(3);
            beforeEsc = test::snapshot();
            askQuitGame();
            // 4 is a mark of this test: it comes back only if askQuitGame returns to its caller,
            // whereas leaving through the exit screen ends the program with 0.
            return 4;
        },
        {"--headless", "--script", dir + "/s.txt", "--shots", dir, "--data", dir});
    EXPECT_EQ(code, 4);
    EXPECT_EQ(test::compareScreens(beforeEsc, test::snapshot(), "esc-then-n"), "");
}

std::vector<unsigned char> beforeHelp;
// The window has to be checked while it is open, because afterwards the field covers it again. The
// hook does that during the run, and the snapshots before and after prove that the field came
// back.
TEST(Worm, HelpWindowStandsUntilAnyKeyAndGivesBackTheField) {
    std::string dir = test::freshDir("help");
    test::writeFile(dir + "/s.txt", "idle\nshot help.png\nkey q\n");
    bool shownWhileOpen = false;
    const auto look = [&shownWhileOpen] {
        // The blue pixel tells that the window is up, and an empty key buffer that the closing key
        // has not arrived yet. Without this condition a later call, with the window gone, would
        // overwrite the result with false.
        if (keysWaiting() == 0 && getpixel(110, 100) == BLUE)
            shownWhileOpen = test::textShown(280, 102, "HILFE", YELLOW, DEFAULT_FONT, 0) &&
                             test::textShown(20, 459, "BELIEBIGE TASTE DRÜCKEN", YELLOW, DEFAULT_FONT, 0) &&
                             test::textShown(20, 471, "Zurück zum Spiel", WHITE, DEFAULT_FONT, 0) &&
                             test::textShown(110, 288, "         ausgewählt werden.", YELLOW, SMALL_FONT, 4);
    };
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            drawGameScreen();
            drawPictureLayout(10);
            beforeHelp = test::snapshot();
            showGameHelp();
            return 0;
        },
        {"--headless", "--script", dir + "/s.txt", "--shots", dir}, test::onInput(look));
    EXPECT_TRUE(shownWhileOpen);
    EXPECT_EQ(test::compareScreens(beforeHelp, test::snapshot(), "help-window"), "");
}

TEST(Worm, PanicKeyShowsThePanicScreenAndThenRestartsTheSamePictureWithScoreAndWormsKept) {
    // A game under way: 77 points and two worms when SPACE comes.
    const auto underWay = [] {
        // Done at the first poll alone, before the script sends SPACE after its second. The values
        // differ from those of a new game, so the kept 77 points and two worms, and the apples
        // going from 4 back to 9, can be told from a full reset.
        if (pollCount() == 1) {
            gs.score = 77;
            gs.wormsLeft = 2;
            gs.applesLeft = 4;
        }
    };
    std::string dir = test::freshDir("panic");
    test::runGame(dir, "polls 2\nkey Space\nidle\ntext panic.txt\nkey Esc\npolls 3\nstate s.json\n",
                  {"--warp", "4", "--max-seconds", "30"}, test::onInput(underWay));
    EXPECT_NE(test::readFile(dir + "/panic.txt").find("program test;"), std::string::npos);
    std::string after = test::readFile(dir + "/s.json");
    EXPECT_EQ(test::jsonNumber(after, "level"), 4);
    EXPECT_EQ(test::jsonNumber(after, "wormsLeft"), 2);
    EXPECT_EQ(test::jsonNumber(after, "score"), 77);
    EXPECT_EQ(test::jsonNumber(after, "newGame"), 0);
    EXPECT_EQ(test::jsonNumber(after, "roundOver"), 0);
    EXPECT_EQ(test::jsonNumber(after, "applesLeft"), 9);  // nine new apples
    EXPECT_EQ(test::jsonNumber(after, "headIndex"), 10);  // a fresh worm
}

// An apple right in front of the head.
int appleInverse;
// Like the tick globals above, these carry the case into an entry function that captures nothing.
std::int16_t appleTempo;
int applesBefore;
// Puts the apple at x 309, one step of 9 before the head, and runs the collision check without a
// whole tick. Both best scores are set to 1000, out of reach of one apple's points, so no
// best-list message gets in between.
void eatOne() {
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            gs.tempo = appleTempo;
            setTempo(appleTempo);
            gs.inverseSteering = static_cast<std::int16_t>(appleInverse);
            gs.applesLeft = static_cast<std::int16_t>(applesBefore);
            gs.headX = 300;
            gs.headY = 300;
            gs.headIndex = 10;
            gs.tenthScore = 1000;
            gs.topScore = 1000;
            drawApple(309, 300, LIGHTRED);
            checkNextCell();
            return 0;
        },
        {"--headless"});
}

// The points are 10 + 2 * (tempo - 1), plus 10 with inverse steering. Tempo 3 gives 10 + 4 = 14,
// and tempo 7 inverse gives 10 + 12 + 10 = 32.
TEST(Scoring, AnAppleIsWorthTenPlusTheTempoBonusAndTenMoreInverse) {
    struct Case {
        int tempo, inverse, points;
    } cases[] = {{3, 0, 14}, {3, 1, 24}, {1, 0, 10}, {7, 0, 22}, {7, 1, 32}, {5, 0, 18}};
    for (const auto& c : cases) {
        appleTempo = static_cast<std::int16_t>(c.tempo);
        appleInverse = c.inverse;
        applesBefore = 9;
        eatOne();
        EXPECT_EQ(gs.score, c.points) << c.tempo << " " << c.inverse;
        EXPECT_EQ(gs.applesLeft, 8);
        // Eating adds three segments, so the head index goes from 10 to 13 and the head from x 300
        // to 300 + 3 * 9 = 327. The pixel at 318 is the second of these new cells.
        EXPECT_EQ(gs.headIndex, 13);
        EXPECT_EQ(gs.timeBarX, 381);
        EXPECT_EQ(gs.headX, 327);  // three growth steps past the head
        EXPECT_EQ(getpixel(318, 300), BROWN);
    }
    // The last apple opens the exit.
    applesBefore = 1;
    // Tempo and steering stay as the last case of the loop left them; they don't matter here, as
    // the checks look at the apple count and the exit.
    eatOne();
    EXPECT_EQ(gs.applesLeft, 0);
    EXPECT_EQ(getpixel(620, 174), LIGHTCYAN);
    EXPECT_GT(test::countColour(YELLOW, 621, 105, 633, 155), 40);  // the label on the upper post
}

// Steering away during the growth leaves the apple on the field, so the same apple can be eaten
// again and again; the body must take every segment that adds (run it in the sanitizer build
// to see an out-of-bounds write), and nothing may land outside the field.
TEST(Growth, TheSameAppleEatenFortyTimesGrowsTheBodyInBounds) {
    // Static, because the entry function captures nothing yet has to fill them for the checks
    // after the run. Index 0 of heads is the value before the first helping.
    static int heads[41];
    static bool bodyKeepsHead;
    static int panelDiscs;
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            setTempo(3);
            gs.headIndex = 10;
            drawApple(309, 300, LIGHTRED);
            bodyKeepsHead = true;
            heads[0] = gs.headIndex;
            for (int helping = 1; helping <= 40; ++helping) {
                // Every helping starts from the same cell, heading right. Heading, step and probe
                // offsets have to be set together, since the turn in the helping before changed
                // them; the head index is left alone so that the body keeps growing.
                gs.headX = 300;
                gs.headY = 300;
                gs.heading = Heading::Right;
                gs.stepDx = gs.probeDx = 9;
                gs.stepDy = gs.probeDy = 0;
                // Odd helpings turn up and even ones down, so the worm leaves the row before it
                // runs over the apple at (309, 300), which is drawn just once.
                pressKey(helping % 2 ? KEY_UP : KEY_DOWN);
                checkNextCell();
                heads[helping] = gs.headIndex;
                // Stays false once a helping fails, so a single mismatch between the head and the
                // last body entry can't be hidden by later helpings.
                bodyKeepsHead = bodyKeepsHead && gs.bodyX[gs.headIndex] == gs.headX &&
                                gs.bodyY[gs.headIndex] == gs.headY;
                // Clear the column the worm grew into, so the next helping does not meet it.
                setfillstyle(SOLID_FILL, LIGHTCYAN);
                // Three steps of 9 reach 27 pixels above or below y 300, so rows 260 to 340 cover
                // them with room for the discs. The right edge at 304 stops short of the apple,
                // whose centre is at 309.
                bar(295, 260, 304, 340);
            }
            // Counts field and body colour from row 380 down, across the whole width. One such
            // pixel there means that a segment or its background was drawn below the field.
            panelDiscs = test::countColour(LIGHTCYAN, 0, 380, 639, 479) + test::countColour(BROWN, 0, 380, 639, 479);
            return 0;
        },
        {"--headless"});
    for (int helping = 1; helping <= 40; ++helping) EXPECT_EQ(heads[helping], 10 + 3 * helping) << helping;
    EXPECT_TRUE(bodyKeepsHead);
    EXPECT_EQ(gs.wormsLeft, GameState{}.wormsLeft);
    EXPECT_EQ(panelDiscs, 0);
}

// Calls the time bar as the main loop does, from the value after a reset.
TEST(TimeBar, RunsOutInThe133rdStepAfterAResetAndThe132ndAfterAnApple) {
    // The bar starts at 380 after a reset and at 381 after an apple, and runs out at 512. That
    // makes 133 steps (380 to 512) in the first case and 132 (381 to 512) in the second.
    static int firstOut, secondOut, tempoRaisedAt, applesAtMost;
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            gs.extraAppleIndex = 10;
            setTempo(3);
            std::fill(pickedPositions, pickedPositions + 16, 5);
            firstOut = secondOut = tempoRaisedAt = 0;
            applesAtMost = 0;
            int timeouts = 0;
            // 133 * 9 = 1197 steps are enough for the seventh time-out: the first two come at 133
            // and 331, and five more at intervals of 133 end at 996.
            for (int step = 1; step <= 133 * 9; ++step) {
                int extraBefore = gs.extraAppleIndex;
                if (step == 200) gs.timeBarX = 381;  // an apple in this step
                timeBarStep(gs.timeBarX);
                // Moving the bar on is the caller's task, after timeBarStep. The order matters: a
                // reset made inside the step is also advanced by one here.
                gs.timeBarX = static_cast<std::int16_t>(gs.timeBarX + 1);
                // A time-out is recognised by the change of extraAppleIndex. This also holds for
                // the seventh, which raises the tempo instead of adding an apple.
                if (gs.extraAppleIndex != extraBefore) {
                    ++timeouts;
                    if (timeouts == 1) firstOut = step;
                    if (timeouts == 2) secondOut = step;
                    if (gs.tempo == 4 && !tempoRaisedAt) tempoRaisedAt = timeouts;
                }
                applesAtMost = std::max<int>(applesAtMost, gs.applesLeft);
            }
            return 0;
        },
        {"--headless", "--max-seconds", "100000"});
    EXPECT_EQ(firstOut, 133);
    EXPECT_EQ(secondOut, 200 + 131);  // the apple's own step is the first of 132
    EXPECT_EQ(tempoRaisedAt, 7);      // six extra apples, then the tempo rises
    // The nine apples of the picture and six extra ones; the time-outs after that add no more.
    EXPECT_EQ(applesAtMost, 15);
}

TEST(TimeBar, NoTimeOutOnceTheLastAppleIsEatenAndEnoughTimeIsShown) {
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            gs.applesLeft = 0;
            // Goes far beyond 512, where the bar would run out if apples were left, so a time-out
            // that ignored applesLeft would be noticed.
            for (int x = 380; x < 700; ++x) timeBarStep(static_cast<std::int16_t>(x));
            EXPECT_EQ(gs.timeRanOut, 0);
            EXPECT_EQ(gs.enoughTimeShown, 1);
            EXPECT_TRUE(test::textShown(386, 398, "Du hast genügend Zeit", YELLOW, SMALL_FONT, 4));
            return 0;
        },
        {"--headless"});
}

// Equal scores don't count: 50 against 50 and 200 against 200 show nothing, while 51 and 201 do.
// The steps share one run, because the flags that keep a message from coming twice live in gs.
TEST(Scoring, BestListMessagesAreStrictAndShownOnce) {
    static int shown[4];
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            gs.tenthScore = 50;
            gs.topScore = 200;
            gs.score = 50;
            refreshPanel();
            shown[0] = gs.bestListShown;
            gs.score = 51;
            refreshPanel();
            // Packs both flags into one number: 1 means the first message alone, 3 would mean that
            // the second had come as well.
            shown[1] = gs.bestListShown + 2 * gs.bestOfAllShown;
            gs.score = 200;
            refreshPanel();
            shown[2] = gs.bestOfAllShown;
            gs.score = 201;
            refreshPanel();
            shown[3] = gs.bestOfAllShown;
            return 0;
        },
        {"--headless"});
    EXPECT_EQ(shown[0], 0);
    EXPECT_EQ(shown[1], 1);
    EXPECT_EQ(shown[2], 0);
    EXPECT_EQ(shown[3], 1);
    EXPECT_TRUE(test::textShown(110, 430, " ! BESTER Spieler aller Zeiten !", RED, SMALL_FONT, 4));
    // Six tone runs in all: three for each message.
    int runs = 0;
    // Each tone run is counted by its 100 Hz start. If the first message were shown again in a
    // later refresh, the count would be above six.
    for (const auto& c : speakerLog()) runs += c.divisor == kTimerHz / 100;
    EXPECT_EQ(runs, 6);
}

TEST(Scoring, TheBonusOnlyBeforeTheFirstTimeOutOfTheGame) {
    static int scores[2];
    static std::int64_t took[2];
    for (int ranOut = 0; ranOut <= 1; ++ranOut) {
        static int r;
        // Assigned on each pass and not in the declaration, because a static is initialised only
        // once and the second pass would otherwise still see 0.
        r = ranOut;
        test::runEntry(
            [](int, char**) {
                test::freshPlay();
                // Keeps both best scores far above the bonus of 100; a best-list message would
                // play tones and spoil the measured time.
                gs.topScore = gs.tenthScore = 30000;
                gs.level = 4;
                gs.applesLeft = 0;
                gs.headX = 624;
                gs.headY = 174;
                gs.timeRanOut = static_cast<std::int16_t>(r);
                std::int64_t t0 = clockMicros();
                pictureExitCheck();
                took[r] = clockMicros() - t0;
                scores[r] = gs.score;
                return 0;
            },
            {"--headless"});
    }
    EXPECT_EQ(scores[0], 100);
    EXPECT_EQ(scores[1], 0);
    EXPECT_EQ(gs.level, 5);
    EXPECT_EQ(gs.roundOver, 1);
    EXPECT_EQ(gs.newGame, 0);
    // Rounds down for each pause separately, so the sum has to be built from single pauses: 15 *
    // units(50) is 576915, while units(750) would be 576923 and break the exact comparison.
    auto units = [](long long n) { return n * 1000000 / 1300; };
    EXPECT_EQ(took[1], 15 * units(50) + units(1000) + units(5000));  // sweep, message, then 5000 units
    EXPECT_GT(took[0], took[1]);  // eight blinks
}

// A won game raises the tempo by one, up to 7, and goes on with newGame 0; a lost one keeps the
// tempo and sets newGame to 1. Level, worms and score are reset in both cases.
TEST(Outcomes, AnotherGameAfterALostOrAWonGame) {
    struct Case {
        GameEnd end;
        int tempo, expectTempo, expectNewGame;
    } cases[] = {{GameEnd::Won, 5, 6, 0}, {GameEnd::Won, 7, 7, 0}, {GameEnd::Lost, 5, 5, 1}};
    for (const auto& c : cases) {
        static GameEnd end;
        static int tempo;
        end = c.end;
        tempo = c.tempo;
        std::string dir = test::freshDir("again");
        test::writeFile(dir + "/s.txt", "key j\nidle\nkey q\nidle\nkey j\n");
        test::runEntry(
            [](int, char**) {
                test::freshPlay();
                gs.tempo = static_cast<std::int16_t>(tempo);
                gs.level = 10;
                gs.score = 500;
                gs.wormsLeft = 1;
                gs.newGame = 0;
                gs.timeRanOut = 1;
                gs.extraAppleIndex = 13;
                askAnotherGame(end);
                return 0;
            },
            {"--headless", "--script", dir + "/s.txt", "--data", dir});
        EXPECT_EQ(gs.tempo, c.expectTempo);
        EXPECT_EQ(gs.level, 1);
        EXPECT_EQ(gs.wormsLeft, 3);
        EXPECT_EQ(gs.score, 0);
        EXPECT_EQ(gs.newGame, c.expectNewGame);
        // askAnotherGame itself does not touch these two, whichever way the game ended, so they
        // still hold the values set before the call.
        EXPECT_EQ(gs.timeRanOut, 1);
        EXPECT_EQ(gs.extraAppleIndex, 13);
        // The space belongs to the check: it ends the number, so that a score such as 5000 would
        // not pass.
        EXPECT_EQ(test::readFile(dir + "/besten.dat").substr(0, 4), "500 ");  // the result entered
        EXPECT_EQ(getpixel(300, 300), LIGHTCYAN);                          // the wipe
    }
}

TEST(Outcomes, AfterALostGameJStartsANewGameAtPictureOne) {
    // The whole program from picture 5: three worms lost by running out on the right, then J.
    int answered = 0, newGameSeen = 0;
    // Answers from inside the run, as the moment of the question depends on how long the three
    // worms last. The test for an empty buffer keeps further calls from piling up more keys.
    const auto answer = [&answered, &newGameSeen] {
        if (gs.roundOver == 1 && gs.wormsLeft == 0 && keysWaiting() == 0) {
            pressKey(0x246A);  // j
            answered = 1;
        }
        // The values have to hold together at one moment after the answer. Level 1 is telling
        // here, since the program was started at picture 5.
        if (answered && gs.roundOver == 0 && gs.level == 1 && gs.wormsLeft == 3 && gs.score == 0 &&
            gs.tempo == 3 && gs.extraAppleIndex == 10)
            newGameSeen = 1;
    };
    test::runGame(test::freshDir("new-after-lost"), "", {"--warp", "5", "--max-seconds", "200"}, test::onInput(answer));
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(newGameSeen, 1);
}

// Both runs get the same clock setting and the same player, so differing scores would mean that
// something outside the game's own state has crept in.
TEST(Bot, APlayerReadingTheScreenFinishesAllTenPicturesTheSameWayTwice) {
    int scores[2];
    for (int run = 0; run < 2; ++run) {
        std::string dir = test::freshDir("bot");
        // Installed before the game and removed right after it, so that the player doesn't press
        // keys in runs of other tests.
        bot::install();
        const auto wallStart = std::chrono::steady_clock::now();
        int code = test::runGame(dir, "", {"--clock", "1991-06-15T10:20:30", "--max-seconds", "5000"});
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        bot::remove();
        // How much faster than real time a whole game runs headless (a figure, not a check).
        std::printf("a whole game of %.0f s of game time in %.3f s: %.0f times real time\n",
                    static_cast<double>(clockMicros()) / 1e6, wall, static_cast<double>(clockMicros()) / 1e6 / wall);
        const bot::Result& r = bot::result();
        EXPECT_EQ(code, 0);
        // Nine, not ten: the tenth picture is reported by wonTheGame instead.
        EXPECT_EQ(r.picturesCompleted, 9) << "run " << run;
        EXPECT_TRUE(r.wonTheGame) << "run " << run;
        scores[run] = r.finalScore;
        // A lower bound: nine apples in each of ten pictures at 14 points, the value at tempo 3,
        // make 1260.
        EXPECT_GT(r.finalScore, 9 * 10 * 14);
        RecordProperty("score" + std::to_string(run), r.finalScore);
        RecordProperty("wormsLost" + std::to_string(run), r.wormsLost);
    }
    EXPECT_EQ(scores[0], scores[1]);
}

}  // namespace
