// The program frame: speed classes, delays and tempo, disk.dat, sounds, the display check,
// the diskette check, and the start of the whole program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/game_state.h"
#include "core/sounds.h"
#include "core/timing.h"
#include "platform/internal/png.h"
#include "platform/internal/runtime.h"
#include "platform/internal/screen.h"
#include "platform/internal/tone.h"
#include "platform/platform.h"
#include "program/program.h"
#include "program/startup.h"
#include "screens/screens.h"
#include "support.h"
#include "wav.h"

using namespace plat;

namespace {

// A tick count without a class counts as 0 here, which is what the table expects for 0 to 2 ticks.
TEST(SpeedClass, TicksSortIntoTheClassesOfTheTable) {
    const std::pair<long, int> table[] = {{0, 0},  {1, 0},  {2, 0},   {3, 20},  {4, 20}, {5, 16},
                                          {6, 16}, {7, 14}, {8, 12},  {9, 12},  {10, 10}, {11, 10},
                                          {12, 8}, {16, 8}, {17, 6},  {40, 6}};
    for (auto [ticks, cls] : table) EXPECT_EQ(speedClassForTicks(ticks).value_or(0), cls) << ticks;
}

// Measures calibratedDelay(n) at a class in virtual time.
std::int64_t measured[8];
// The entry lambda captures nothing, so the class goes in and the measured time comes out through
// variables that outlive the call.
int measureClass;
// 1300 units last one second. At class 6 an odd unit is dropped: 7 units count as 3 pairs, 3 *
// 2000000 / 1300 = 4615 microseconds, and 1 unit lasts no time. A negative count does not wait
// either.
TEST(SpeedClass, DelayUnitsLastTheirTimeAtEveryClass) {
    struct Case {
        int speedClass, units;
        std::int64_t micros;
    } cases[] = {{20, 1300, 1000000}, {8, 13, 10000}, {6, 1, 0}, {6, 7, 3 * 2000000 / 1300}, {6, 8, 4 * 2000000 / 1300},
                 {0, 1300, 1000000},  {99, 13, 10000}, {16, -5, 0}};
    for (const auto& c : cases) {
        measureClass = c.speedClass;
        // Static, so that the lambda can use it without a capture. The value is assigned
        // separately because a static initialiser would run for the first case only.
        static int units;
        units = c.units;
        test::runEntry(
            [](int, char**) {
                gs.speedFactor = static_cast<std::int16_t>(measureClass);
                std::int64_t t0 = clockMicros();
                calibratedDelay(static_cast<std::int16_t>(units));
                measured[0] = clockMicros() - t0;
                return 0;
            },
            {"--headless"});
        EXPECT_EQ(measured[0], c.micros) << c.speedClass << " " << c.units;
    }
}

// Tempos 1 to 5 give a step delay of 10, 7, 5, 3 and 1 times the class, tempo 6 half the class and
// tempo 7 a fixed 1. The bonus grows by 2 per tempo. Tempos 0 and 8 give the values of tempo 1.
// Class 5000 at tempo 1 shows the 16-bit wrap: 50000 - 65536 = -15536.
TEST(SpeedClass, TempoGivesStepDelayAndBonus) {
    struct Case {
        int sf, t, delay, bonus;
    } cases[] = {{20, 1, 200, 0}, {20, 2, 140, 2}, {20, 3, 100, 4}, {20, 4, 60, 6}, {20, 5, 20, 8},
                 {20, 6, 10, 10}, {20, 7, 1, 12},  {6, 6, 3, 10},   {6, 0, 60, 0},  {6, 8, 60, 0},
                 {0, 3, 0, 4},    {0, 7, 1, 12},   {8, 3, 40, 4},   {5000, 1, -15536, 0}};
    for (const auto& c : cases) {
        // The class has to be set first, because setTempo works the step delay out from it.
        gs.speedFactor = static_cast<std::int16_t>(c.sf);
        setTempo(static_cast<std::int16_t>(c.t));
        EXPECT_EQ(gs.stepDelay, c.delay) << c.sf << "/" << c.t;
        EXPECT_EQ(gs.tempoBonus, c.bonus) << c.sf << "/" << c.t;
    }
    // The frequency is three times the class, for example 3 * 20 = 60, except that classes 6 and 0
    // give 80.
    const std::pair<int, int> noise[] = {{6, 80}, {8, 24}, {10, 30}, {12, 36}, {14, 42}, {16, 48}, {20, 60}, {0, 80}};
    for (auto [sf, f] : noise) EXPECT_EQ(wormNoiseFrequency(static_cast<std::int16_t>(sf)), f);
}

// Runs the game for 100 ms of scripted time, has the script write the state as JSON into the data
// directory, and returns that text for jsonNumber to search.
std::string startState(const std::string& dir, const std::vector<std::string>& extra = {}) {
    test::runGame(dir, "wait 100\nstate s.json\n", extra);
    return test::readFile(dir + "/s.json");
}

// The first number is the override, the second the class. Numbers follow C prefixes, so 0x10 is 16
// and 010 is 8, and line breaks between them do not matter. With "1 junk" the override holds and
// the class becomes 0; without a readable first number both stay 0 and the class is 20.
TEST(Startup, DiskDatOverridesTheSpeedClassOnlyWithFirstNumberOne) {
    struct Case {
        const char* content;  // nullptr: no file
        int speedFactor, override, configured;
    } cases[] = {{"1 8\n", 8, 1, 8},    {"0 20\n", 20, 0, 20}, {"2 20\n", 20, 2, 20}, {"1 0x10\n", 16, 1, 16},
                 {"1 010\n", 8, 1, 8},  {"junk\n", 20, 0, 0},  {"1 junk\n", 0, 1, 0}, {"", 20, 0, 0},
                 {nullptr, 20, 0, 0},   {"  1\n\n 12", 12, 1, 12}};
    for (const auto& c : cases) {
        std::string dir = test::freshDir("diskdat");
        // A null content leaves the file out, while an empty string writes an empty file; both
        // cases are in the table.
        if (c.content) test::writeFile(dir + "/disk.dat", c.content);
        std::string s = startState(dir);
        EXPECT_EQ(test::jsonNumber(s, "speedFactor"), c.speedFactor) << (c.content ? c.content : "(missing)");
        EXPECT_EQ(test::jsonNumber(s, "configOverride"), c.override);
        EXPECT_EQ(test::jsonNumber(s, "configSpeedFactor"), c.configured);
    }
}

TEST(Startup, TheWholeProgramReachesTheMainLoopWithTheStartValues) {
    std::string dir = test::freshDir("start");
    std::string s = startState(dir);
    EXPECT_EQ(test::jsonNumber(s, "level"), 1);
    EXPECT_EQ(test::jsonNumber(s, "score"), 0);
    EXPECT_EQ(test::jsonNumber(s, "wormsLeft"), 3);
    EXPECT_EQ(test::jsonNumber(s, "tempo"), 3);
    EXPECT_EQ(test::jsonNumber(s, "speedFactor"), 20);
    // This and the next two values follow from class 20 and tempo 3: delay 5 * 20 = 100, bonus 4,
    // worm noise 3 * 20 = 60.
    EXPECT_EQ(test::jsonNumber(s, "stepDelay"), 100);
    EXPECT_EQ(test::jsonNumber(s, "tempoBonus"), 4);
    EXPECT_EQ(test::jsonNumber(s, "wormNoiseFreq"), 60);
    EXPECT_EQ(test::jsonNumber(s, "newGame"), 0);
    EXPECT_EQ(test::jsonNumber(s, "firstScreen"), 0);
    EXPECT_EQ(test::jsonNumber(s, "extraAppleIndex"), 10);
    // The name is stored with a blank before it and blanks after it, so the quotes are part of the
    // search.
    EXPECT_NE(s.find("\"playerName\": \" Tester         \""), std::string::npos);  // from --name
    EXPECT_NE(s.find("\"heading\": \"r\""), std::string::npos);
    // A lower bound only, as the start itself may take time before the script's wait of 100 ms.
    EXPECT_GE(test::jsonNumber(s, "clockMicros"), 100000);
    // The best list was read, and written as the default list since there was none.
    EXPECT_EQ(test::readFile(dir + "/besten.dat").substr(0, 30), "0 Wurmfreund_Nr1. 24 12 1989\n0");
}

TEST(Startup, ARoundEndingWithoutWormsEndsTheProgramInTextModeWithExitCodeOne) {
    // In play the last worm always leads to the question; here the round is ended with none
    // left, as only a fault could, to see the outer loop run out.
    const auto endWithoutWorms = [] {
        // The hook can be called many times, so it acts only while a round is running and the head
        // has reached index 10. Setting roundOver makes the condition false for the following
        // calls.
        if (gs.roundOver == 0 && gs.headIndex == 10) {
            gs.wormsLeft = 0;
            gs.roundOver = 1;
        }
    };
    // The time limit ends the run if the outer loop should fail to stop.
    int code = test::runGame(test::freshDir("no-worms"), "", {"--max-seconds", "60"}, test::onInput(endWithoutWorms));
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(inGraphicsMode());
}

TEST(Startup, WithoutAScreenTheFourLinesAndExitCodeZero) {
    std::string dir = test::freshDir("novga");
    // Both captures have to start before the run, as the console text is expected on stdout and
    // the reason on stderr.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = test::runGame(dir, "", {"--no-display"});
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(consoleRowUtf8(9).substr(0, 49), "         Ihr System besitzt K E I N E  VGA-Karte.");
    EXPECT_EQ(consoleRowUtf8(11).substr(9, 38), "Das Spiel kann nicht gestartet werden.");
    // The lengths count UTF-8 bytes, not characters: this text has 38 characters, but the ä takes
    // two bytes, hence 39.
    EXPECT_EQ(consoleRowUtf8(14).substr(9, 39), "Nächste Anschaffung -> V G A  -  Karte");
    EXPECT_EQ(consoleRowUtf8(15).substr(9, 27), "       !! es lohnt sich  !!");
    EXPECT_NE(out.find("Das Spiel kann nicht gestartet werden."), std::string::npos);
    EXPECT_NE(err.find("cannot start"), std::string::npos);
    EXPECT_FALSE(inGraphicsMode());
}

// The sounds follow each other in virtual time: the chirp's 500 and 600 Hz from 0 to 40 ms,
// silence up to 60 ms, then the rising run. The speaker log gives exact divisors and times, the
// WAV file what is heard.
TEST(Sounds, ChirpAndToneRunAsHeard) {
    std::string dir = test::freshDir("sounds");
    test::runEntry(
        [](int, char**) {
            gs.speedFactor = 20;
            chirp(500, 26);  // 20 ms each
            toneRun(2000, 100, 50, 5);  // start above end: nothing
            // At class 20, 26 units last 26 * 1000000 / 1300 = 20000 microseconds. This pause is
            // the silent stretch measured below.
            calibratedDelay(26);
            toneRun(100, 2000, 50, 1);
            return 0;
        },
        {"--headless", "--wav", dir + "/s.wav"});
    const auto& log = speakerLog();
    // Stops the test here if the log is too short, since entries 0 and 2 are read next.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].divisor, kTimerHz / 500);
    EXPECT_EQ(log[2].divisor, kTimerHz / 600);
    EXPECT_EQ(log[2].at - log[0].at, 20000);
    test::Wav w = test::readWav(dir + "/s.wav");
    // The windows start and end 1 to 2 ms inside each sound, so that the neighbouring one is not
    // counted.
    EXPECT_NEAR(test::frequencyBetween(w, 2000, 18000), 500, 25);
    EXPECT_NEAR(test::frequencyBetween(w, 22000, 38000), 600, 25);
    EXPECT_NEAR(test::frequencyBetween(w, 41000, 59000), 0, 1);  // the run from 2000 down played nothing
    std::vector<int> run;
    // The first four entries belong to the chirp. A divisor of 0 carries no tone, and skipping it
    // also avoids dividing by zero.
    for (size_t i = 4; i < log.size(); ++i)
        if (log[i].divisor) run.push_back(kTimerHz / log[i].divisor);
    // The run goes from 100 to 2000 in steps of 50, which is 39 steps, and each plays its
    // frequency and then one 100 higher: 100, 200, 150 and so on up to 2100. That makes 78 tones.
    ASSERT_EQ(run.size(), 78u);
    EXPECT_NEAR(run.front(), 100, 1);
    EXPECT_NEAR(run[1], 200, 1);
    EXPECT_NEAR(run[2], 150, 1);
    EXPECT_NEAR(run.back(), 2100, 2);
}

// The diskette check runs only from drive A; the probe changes nothing in the directory.
TEST(Diskette, WritableDriveShowsOnlyTheWaitingWindow) {
    std::string dir = test::freshDir("disk-ok");
    test::writeFile(dir + "/besten.dat", "keep me");
    int code = test::runEntry(
        [](int, char** argv) {
            // The drive comes from the program path given as the last argument of runEntry, so the
            // path on A: is what turns the check on.
            selectDrive(argv[0]);
            initgraph();
            checkDiskette();
            return 5;
        },
        {"--headless", "--data", dir}, "A:\\NELAVI.EXE");
    EXPECT_EQ(code, 5);
    EXPECT_EQ(getdisk(), 0);
    EXPECT_EQ(getpixel(101, 91), GREEN);
    EXPECT_EQ(getpixel(102, 150), YELLOW);
    EXPECT_EQ(getpixel(525, 305), DARKGRAY);
    EXPECT_TRUE(test::textShown(120, 199, "           B I T T E     W A R T E N ", YELLOW));
    EXPECT_TRUE(test::textShown(120, 223, "     Ihr Rechnerconfiguration wird überprüft", YELLOW));
    // The request to change the diskette is drawn in red, as the next test shows, so no red pixel
    // means it did not appear.
    EXPECT_EQ(test::countColour(RED), 0);
    int files = 0;
    // Counts each entry except the best list, so a file left behind by the probe would be found.
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.path().filename() != "besten.dat";
    EXPECT_EQ(files, 0);
    EXPECT_EQ(test::readFile(dir + "/besten.dat"), "keep me");
}

TEST(Diskette, WriteProtectedDriveAsksUntilTheProtectionIsGone) {
    std::string dir = test::freshDir("disk-ro");
    // A directory nobody may write to: as root, a kernel file system that refuses new files.
    std::string ro = dir + "/ro";
    mkdir(ro.c_str(), 0555);
    // Root is not held back by mode 0555, so the check would find the directory writable.
    if (geteuid() == 0) ro = "/sys/kernel";
    // The request waits for a key; after it the check runs again and asks again.
    test::writeFile(dir + "/s.txt", "idle\nkey x\nwait 200\nshot again.png\nidle\n");
    // The hook overwrites this at each call, so what remains is the time of the last one.
    std::int64_t askedAgainAt = 0;
    int code = test::runEntry(
        [](int, char** argv) {
            selectDrive(argv[0]);
            initgraph();
            checkDiskette();
            return 0;
        },
        {"--headless", "--script", dir + "/s.txt", "--data", ro, "--shots", dir}, "a:nelavi.exe",
        test::onInput([&askedAgainAt] { askedAgainAt = clockMicros(); }));
    EXPECT_EQ(code, 3);  // still asking when the script ran out
    EXPECT_GE(askedAgainAt, 500000);  // the green window stood half a second in between
    // The same three points as in the writable case; only the first differs, red here instead of
    // green.
    EXPECT_EQ(getpixel(101, 91), RED);
    EXPECT_EQ(getpixel(102, 150), YELLOW);
    EXPECT_EQ(getpixel(525, 305), DARKGRAY);
    EXPECT_EQ(getpixel(15, 450), DARKGRAY);
    EXPECT_TRUE(test::textShown(120, 163, "* Bitte nehmen Sie die Programmdiskette aus dem ", YELLOW));
    EXPECT_TRUE(test::textShown(120, 283, "                                Vielen Dank", YELLOW));
    EXPECT_TRUE(test::textShown(20, 460, "BELIEBIGE TASTE DRÜCKEN", YELLOW, DEFAULT_FONT, 0));
    EXPECT_TRUE(test::textShown(20, 472, "Das Spiel beginnt", WHITE, DEFAULT_FONT, 0));
    // Between the two requests the green waiting window was shown.
    int w, h;
    std::string rgb;
    // The shot is taken 200 ms after the key, while the green window still stands. Without the
    // picture the pixel reads below would go past the end of the string, so a failure stops the
    // test.
    ASSERT_TRUE(readPng(dir + "/again.png", w, h, rgb));
    // Three bytes per pixel, row by row: (150 * 640 + 300) * 3 = 288900 is the red byte, and the
    // next one is green. The cast matters where char is signed, as 0xAA would compare as a
    // negative number.
    EXPECT_EQ(static_cast<unsigned char>(rgb[(150 * 640 + 300) * 3 + 1]), 0xAA);  // green
    EXPECT_EQ(static_cast<unsigned char>(rgb[(150 * 640 + 300) * 3]), 0x00);
}

// The data directory refuses new files, so a check that did run would show its windows; a green
// count of 0 therefore means that it was skipped.
TEST(Diskette, OtherDrivesAreNotChecked) {
    std::string dir = test::freshDir("disk-c");
    static int green;
    test::runEntry(
        [](int, char** argv) {
            selectDrive(argv[0]);
            initgraph();
            checkDiskette();
            // Counted inside the entry, while the screen is still as checkDiskette left it.
            green = test::countColour(GREEN);
            return 0;
        },
        {"--headless", "--data", "/sys/kernel"}, "B:\\NELAVI.EXE");
    EXPECT_EQ(green, 0);
    // Drives count from 0 for A, so a start from B: ends up with 2, which is C.
    EXPECT_EQ(getdisk(), 2);
}

}  // namespace
