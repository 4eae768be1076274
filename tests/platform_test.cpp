// The keyboard buffer, the text console, the speaker, the clock and the script runner, each
// driven the way the game drives them: through plat::run on the headless backend.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/internal/keys.h"
#include "platform/internal/png.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/screen.h"
#include "platform/internal/script.h"
#include "platform/internal/key_remap.h"
#include "platform/internal/settings.h"
#include "platform/internal/tone.h"
#include "platform/options.h"
#include "platform/platform.h"
#include "support.h"
#include "wav.h"

using namespace plat;

namespace {

// What the entries of these tests saw, for the test to look at afterwards.
std::vector<unsigned> seenKeys;
std::vector<long long> seenPolls;

TEST(Keyboard, FifteenKeysFirstInFirstOutAndTheSixteenthIsDropped) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pressKey(static_cast<std::uint16_t>(0x1E61 + i)), i < 15);
    EXPECT_EQ(keysWaiting(), 15);
    test::runEntry(
        [](int, char**) {
            seenKeys.clear();
            return 0;
        },
        {"--headless"});
    // run() starts from an empty buffer
    EXPECT_EQ(keysWaiting(), 0);
}

TEST(Keyboard, TestDoesNotTakeReadTakesFlushEmptiesGetchSplitsExtendedKeys) {
    std::string dir = test::freshDir("keyboard");
    test::writeFile(dir + "/s.txt", "key a\nkey Up\nkey ß\nkey F2\nkey Esc\ntype Zq!\n");
    int code = test::runEntry(
        [](int, char**) {
            seenKeys.clear();
            seenKeys.push_back(bioskey(1));
            seenKeys.push_back(bioskey(1));
            seenKeys.push_back(bioskey(0));
            seenKeys.push_back(bioskey(0));
            seenKeys.push_back(static_cast<unsigned>(getch()));
            seenKeys.push_back(static_cast<unsigned>(getch()));
            seenKeys.push_back(static_cast<unsigned>(getch()));
            seenKeys.push_back(bioskey(0));
            flushKeyboard();
            seenKeys.push_back(static_cast<unsigned>(keysWaiting()));
            return 7;
        },
        {"--headless", "--script", dir + "/s.txt"});
    EXPECT_EQ(code, 7);
    std::vector<unsigned> want = {0x1E61, 0x1E61, 0x1E61, 0x4800, 0xE1, 0, 0x3C, 0x011B, 0};
    EXPECT_EQ(seenKeys, want);
}

TEST(Keyboard, NamedKeysAndCharactersHaveTheirBiosCodes) {
    struct Case {
        const char* name;
        std::uint16_t code;
    } cases[] = {{"Down", 0x5000}, {"Left", 0x4B00}, {"Right", 0x4D00}, {"F1", 0x3B00}, {"F3", 0x3D00},
                 {"F12", 0x8600}, {"Enter", 0x1C0D}, {"Backspace", 0x0E08}, {"Space", 0x3920}, {"Tab", 0x0F09}};
    for (const auto& c : cases) EXPECT_EQ(keyCodeForName(c.name).value_or(0), c.code) << c.name;
    EXPECT_EQ(keyCodeForChar('J').value_or(0), 0x244A);
    EXPECT_EQ(keyCodeForChar('n').value_or(0), 0x316E);
    EXPECT_EQ(keyCodeForChar('7').value_or(0), 0x0837);
    EXPECT_EQ(keyCodeForChar(0x84).value_or(0), 0x2884);  // ä on its German key
    EXPECT_EQ(keyCodeForChar(0x9A).value_or(0), 0x1A9A);  // Ü
}

TEST(Console, WindowCursorWrapAndScrollRules) {
    textmode(3);
    EXPECT_EQ(consoleCell(0, 0).fg, LIGHTGRAY);
    window(11, 3, 13, 4);  // a window of 3 x 2 cells
    textcolor(YELLOW);
    textbackground(15);  // only the low three bits count
    clrscr();
    EXPECT_EQ(consoleCell(10, 2).bg, LIGHTGRAY);
    cputs("abcdefg");  // wraps after the third column and scrolls on the last row
    EXPECT_EQ(consoleRowUtf8(2).substr(10, 3), "def");
    EXPECT_EQ(consoleRowUtf8(3).substr(10, 3), "g  ");
    EXPECT_EQ(consoleRowUtf8(2).substr(13, 1), " ");
    gotoxy(4, 1);  // outside the window: ignored
    EXPECT_EQ(wherex(), 2);
    EXPECT_EQ(wherey(), 2);
    gotoxy(3, 1);
    putch(0xE3);
    EXPECT_EQ(consoleCell(12, 2).ch, 0xE3);
    EXPECT_EQ(consoleCell(12, 2).fg, YELLOW);
    window(0, 1, 80, 25);  // off the screen: ignored
    gotoxy(3, 2);
    EXPECT_EQ(consoleCursorColumn(), 12);
    EXPECT_EQ(consoleCursorRow(), 3);
    textmode(3);
    EXPECT_EQ(consoleRowUtf8(2).substr(10, 3), "   ");
    EXPECT_EQ(consoleCursorColumn(), 0);
}

TEST(Speaker, ToneRunKeepsOrderAndLengthsInTheWav) {
    std::string dir = test::freshDir("speaker");
    int code = test::runEntry(
        [](int, char**) {
            sound(18);  // ignored
            pauseMicros(10000);
            for (int f = 500; f <= 900; f += 100) {
                sound(f);
                pauseMicros(40000);
            }
            nosound();
            pauseMicros(20000);
            for (int i = 0; i < 20; ++i) {  // tones of one delay unit each
                sound(1000 + 100 * i);
                pauseMicros(769);
            }
            nosound();
            return 0;
        },
        {"--headless", "--wav", dir + "/out.wav"});
    EXPECT_EQ(code, 0);
    const auto& log = speakerLog();
    ASSERT_EQ(log.size(), 5u + 1u + 20u + 1u);
    EXPECT_EQ(log[0].at, 10000);
    EXPECT_EQ(log[0].divisor, kTimerHz / 500);
    EXPECT_EQ(log[5].at, 210000);
    EXPECT_EQ(log[5].divisor, 0);
    EXPECT_EQ(log[7].at - log[6].at, 769);
    test::Wav w = test::readWav(dir + "/out.wav");
    ASSERT_EQ(w.rate, 44100);
    for (int i = 0; i < 5; ++i) {
        double f = test::frequencyBetween(w, 10000 + 40000 * i + 3000, 10000 + 40000 * (i + 1) - 3000);
        EXPECT_NEAR(f, 500 + 100 * i, 30) << i;
    }
    EXPECT_NEAR(test::frequencyBetween(w, 212000, 229000), 0, 1);
    EXPECT_NEAR(static_cast<double>(test::soundingMicros(w)), 200000 + 20 * 769, 6000);
}

TEST(Clock, TicksTimeOfDayDateAndSeedComeFromTheVirtualClock) {
    static long ticks[3];
    static TimeOfDay tod;
    static Date date;
    static long secs[2];
    test::runEntry(
        [](int, char**) {
            ticks[0] = plat::clock();
            pauseMicros(1000000);
            ticks[1] = plat::clock();
            secs[0] = calendarSeconds();
            delay(3600000);
            ticks[2] = plat::clock();
            tod = gettime();
            date = getdate();
            secs[1] = calendarSeconds();
            return 0;
        },
        {"--headless", "--clock", "1999-12-31T23:30:05", "--max-seconds", "5000"});
    EXPECT_EQ(ticks[0], 0);
    EXPECT_EQ(ticks[1], 18);
    EXPECT_EQ(ticks[2], 65538);  // 3601 s at 18.2 a second
    EXPECT_EQ(tod.hour, 0);
    EXPECT_EQ(tod.minute, 30);
    EXPECT_EQ(tod.second, 6);
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(date.month, 1);
    EXPECT_EQ(date.year, 2000);
    EXPECT_EQ(secs[1] - secs[0], 3600);
    seedRandom(42);
    int a = nextRandom(), b = nextRandom();
    seedRandom(42);
    EXPECT_EQ(nextRandom(), a);
    EXPECT_EQ(nextRandom(), b);
    for (int i = 0; i < 1000; ++i) {
        int r = nextRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(Script, MalformedLinesAndUnknownOptionsAreClearErrors) {
    std::string error;
    EXPECT_TRUE(parseScript("# fine\nwait 10\nidle\npolls 3\nkey Up\ntype ab c\nshot a.png\n", "s", error).size() == 6);
    EXPECT_EQ(error, "");
    const char* bad[] = {"wait x", "wait", "polls 0", "key Nope", "shot ../x.png", "shot a.jpg", "frobnicate",
                         "idle now", "type ", "type 20€"};
    for (const char* b : bad) {
        error.clear();
        parseScript(std::string("idle\n") + b + "\n", "s.txt", error);
        EXPECT_NE(error.find("s.txt line 2"), std::string::npos) << b << ": " << error;
    }
    // Leading blanks of "type" are typed; the text starts after the one blank that follows it.
    auto typed = parseScript("type   a b\n", "s", error);
    ASSERT_EQ(typed.size(), 1u) << error;
    EXPECT_EQ(typed[0].keys.size(), 5u);  // "  a b"
    EXPECT_EQ(typed[0].keys[0] & 0xFF, ' ');
    EXPECT_EQ(typed[0].keys[2] & 0xFF, 'a');
    // A line that cannot be used is named with its control bytes made visible, and long
    // lines shortened, so the terminal shows the error and nothing else.
    parseScript("key \x1b[2J\x07" + std::string(500, 'x') + "\n", "s", error);
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    EXPECT_EQ(error.find('\x07'), std::string::npos) << error;
    EXPECT_LT(error.size(), 120u) << error;
    std::string dir = test::freshDir("script-errors");
    test::writeFile(dir + "/bad.txt", "idle\nwait soon\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry([](int, char**) { return 0; }, {"--headless", "--script", dir + "/bad.txt"}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("line 2"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry([](int, char**) { return 0; }, {"--frobnicate", "stray-argument"}), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unknown option '--frobnicate'"), std::string::npos);
    EXPECT_NE(err.find("(try nelavi --help)"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry([](int, char**) { return 0; }, {"--warp", "11"}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--warp"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(test::runEntry([](int, char**) { return 5; }, {"--help"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--max-seconds"), std::string::npos);
}

TEST(Script, IdlePollsAndWaitFollowTheProgram) {
    std::string dir = test::freshDir("script-follow");
    // The key after "polls 3" is first seen by the fourth test; "idle" is reached in the
    // polling loop, "wait" lets game time pass while the program blocks.
    test::writeFile(dir + "/s.txt", "polls 3\nkey x\nidle\nwait 2000\nkey y\n");
    static long long firstSeen;
    static std::int64_t readAt;
    int code = test::runEntry(
        [](int, char**) {
            firstSeen = 0;
            while (!bioskey(1)) {
            }
            firstSeen = pollCount();
            bioskey(0);
            while (!bioskey(1)) {
            }
            bioskey(0);
            readAt = clockMicros();
            bioskey(0);  // the script is used up: the program ends here with exit code 3
            return 0;
        },
        {"--headless", "--script", dir + "/s.txt"});
    EXPECT_EQ(code, 3);
    EXPECT_EQ(firstSeen, 4);
    EXPECT_GE(readAt, 2000000);
    EXPECT_LT(readAt, 2100000);
}

TEST(Script, ShotsTextAndTheTimeLimit) {
    std::string dir = test::freshDir("script-shots");
    test::writeFile(dir + "/s.txt", "wait 100\nshot g.png\nidle\ntext t.txt\nshot t.png\nkey a\n");
    int code = test::runEntry(
        [](int, char**) -> int {
            initgraph();
            setfillstyle(SOLID_FILL, YELLOW);
            bar(0, 0, 9, 9);
            pauseMicros(200000);
            restorecrtmode();
            textmode(3);
            cputs("Grüße ▓");
            bioskey(0);
            for (;;) pauseMicros(1000000);  // runs into --max-seconds
        },
        {"--headless", "--script", dir + "/s.txt", "--shots", dir, "--max-seconds", "10"});
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(std::filesystem::exists(dir + "/g.png"));
    EXPECT_EQ(test::readFile(dir + "/t.txt").substr(0, 12), "Grüße ▓\n");
    int w, h;
    std::string rgb;
    ASSERT_TRUE(readPng(dir + "/t.png", w, h, rgb));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    ASSERT_TRUE(readPng(dir + "/g.png", w, h, rgb));
    EXPECT_EQ(h, 480);
    EXPECT_EQ(static_cast<unsigned char>(rgb[0]), 0xFF);  // yellow
    EXPECT_EQ(static_cast<unsigned char>(rgb[2]), 0x55);
}

}  // namespace

TEST(Options, EveryOptionIsInTheHelpAndInTheManualPage) {
    const std::string help = plat::usageText(), man = plat::manPage();
    for (std::string name : plat::optionNames()) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
        std::string roffName;
        for (char c : name) roffName += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(roffName), std::string::npos) << name;
    }
    for (const char* section : {".SH OPTIONS", ".SH KEYS", ".SH EXIT STATUS", "F12"}) EXPECT_NE(man.find(section), std::string::npos);
}

TEST(Settings, RememberedChoicesApplyWhereTheCommandLineIsSilentAndAMalformedFileIsPassedOver) {
    std::string dir = test::freshDir("settings");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/share").c_str(), 1);
    plat::Options o;
    o.volume = 60;
    o.fullscreen = true;
    ASSERT_TRUE(plat::saveSettings(o));
    EXPECT_EQ(test::readFile(dir + "/nelavi/settings"),
              "scale 0\nfullscreen 1\nvolume 60\nmute 0\nsoft 0\ngamepad a Enter\ngamepad b Esc\ngamepad y j\n"
              "gamepad x n\ngamepad start F2\ngamepad back F1\n");
    char a0[] = "nelavi", a1[] = "--volume", a2[] = "30";
    char* argv[] = {a0, a1, a2, nullptr};
    plat::Options given = plat::parseOptions(3, argv).options;
    plat::applySettings(given);
    EXPECT_EQ(given.volume, 30);  // the command line wins
    EXPECT_TRUE(given.fullscreen);
    test::writeFile(dir + "/nelavi/settings", "volume 60\nloudness 11\n");
    plat::Options fresh;
    testing::internal::CaptureStderr();
    plat::applySettings(fresh);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fresh.volume, 100);  // nothing taken from a malformed file
    EXPECT_NE(err.find("ignoring the settings"), std::string::npos) << err;
    EXPECT_EQ(test::readFile(dir + "/nelavi/settings"), "volume 60\nloudness 11\n");  // and it is left alone
    EXPECT_EQ(plat::defaultDataDirectory(), dir + "/share/nelavi");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/share/nelavi"));
    // The gamepad's buttons: a line names a button and a key; anything else spoils the file.
    const struct {
        const char* line;
        const char* button;
        const char* key;  // nullptr: the file is passed over
    } pads[] = {
        {"gamepad a Space", "a", "Space"}, {"gamepad start q", "start", "q"}, {"gamepad x F10", "x", "F10"},
        {"gamepad z Enter", "z", nullptr}, {"gamepad a Enterr", "a", nullptr}, {"gamepad b", "b", nullptr},
        {"gamepad b Esc j", "b", nullptr},
    };
    for (const auto& p : pads) {
        test::writeFile(dir + "/nelavi/settings", std::string("volume 40\n") + p.line + "\n");
        plat::Options read;
        plat::startFreshRuntime();  // nothing said yet: each file's complaint is said anew
        testing::internal::CaptureStderr();
        plat::applySettings(read);
        const std::string said = testing::internal::GetCapturedStderr();
        std::string key = "(none)";
        for (const auto& [b, k] : read.gamepad)
            if (b == p.button) key = k;
        if (p.key) {
            EXPECT_EQ(key, p.key) << p.line;
            EXPECT_EQ(read.volume, 40) << p.line;
            EXPECT_EQ(said, "") << p.line;
        } else {
            EXPECT_EQ(read.volume, 100) << p.line;
            EXPECT_NE(said.find("ignoring the settings"), std::string::npos) << p.line;
        }
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

// Keys remapped in the settings file: each line names a key of the keyboard (a character,
// either case for a letter, or a key name) and the game's key it enters as; a window key
// (F6 to F12) or an unknown key spoils the file as any other bad line does. The lines stay in
// the file when a setting changes.
TEST(Settings, KeyLinesRemapKeysOfTheKeyboardToTheGamesKeys) {
    std::string dir = test::freshDir("keys");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::filesystem::create_directories(dir + "/nelavi");
    const struct {
        const char* line;
        char typed;          // the key pressed: its character, or 0
        const char* name;    // or its key name
        int code;            // what enters the game; -1: not remapped; 0: the file is passed over
    } cases[] = {
        {"key w Up", 'w', "", 0x4800},       {"key W Up", 'w', "", 0x4800},
        {"key a Left", 'a', "", 0x4B00},     {"key a Left", 'b', "", -1},
        {"key Space Enter", 0, "Space", 0x1C0D}, {"key Tab Esc", 0, "Tab", 0x011B},
        {"key , j", ',', "", 0x246A},        {"key F1 F2", 0, "F1", 0x3C00},
        {"key F9 Up", 0, "F9", 0},           {"key F12 Up", 0, "F12", 0},
        {"key w Upp", 'w', "", 0},           {"key ww Up", 'w', "", 0},
        {"key w", 'w', "", 0},               {"key w Up Down", 'w', "", 0},
    };
    for (const auto& c : cases) {
        test::writeFile(dir + "/nelavi/settings", std::string("volume 40\n") + c.line + "\n");
        plat::Options read;
        plat::startFreshRuntime();
        testing::internal::CaptureStderr();
        plat::applySettings(read);
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.code == 0) {
            EXPECT_EQ(read.volume, 100) << c.line;
            EXPECT_TRUE(read.keys.empty()) << c.line;
            EXPECT_NE(said.find("ignoring the settings"), std::string::npos) << c.line;
            continue;
        }
        EXPECT_EQ(said, "") << c.line;
        const auto code = plat::remappedKey(read.keys, c.typed, c.name);
        EXPECT_EQ(code ? static_cast<int>(*code) : -1, c.code) << c.line;
    }
    // A later line for the same key wins; the lines are kept when the volume is written.
    test::writeFile(dir + "/nelavi/settings", "key w Up\nkey d Right\nkey w Down\n");
    plat::Options read;
    plat::startFreshRuntime();
    plat::applySettings(read);
    EXPECT_EQ(plat::remappedKey(read.keys, 'w', "").value_or(0), 0x5000);
    EXPECT_EQ(plat::remappedKey(read.keys, 'd', "").value_or(0), 0x4D00);
    read.volume = 70;
    ASSERT_TRUE(plat::saveSettings(read));
    EXPECT_EQ(test::readFile(dir + "/nelavi/settings"), "key w Up\nkey d Right\nkey w Down\nvolume 70\n");
    unsetenv("XDG_CONFIG_HOME");
}

// The settings file: only a regular file is read (a FIFO or a directory of that name is one
// line and is never replaced); a rewrite changes only the lines of the settings that changed
// and keeps every other line as it was; a directory that cannot be made is one line.
TEST(Settings, ARewriteKeepsEveryOtherLineAndAFileThatCannotBeReadIsNeverReplaced) {
    const std::string dir = test::freshDir("settings-lines");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::filesystem::create_directories(dir + "/nelavi");
    const std::string path = dir + "/nelavi/settings";
    struct Case {
        const char* before;
        void (*change)(plat::Options&);
        const char* after;
    } cases[] = {
        {"scale 2\nvolume 40\n", [](plat::Options& o) { o.fullscreen = true; }, "scale 2\nvolume 40\nfullscreen 1\n"},
        {"# mine\nscale 2\n\nvolume 40\nmute 0\n", [](plat::Options& o) { o.volume = 50; },
         "# mine\nscale 2\n\nvolume 50\nmute 0\n"},
        {"scale 2\nloudness 11\nvolume 40\n", [](plat::Options& o) { o.scale = 1; },
         "scale 1\nloudness 11\nvolume 40\n"},
    };
    for (const Case& c : cases) {
        test::writeFile(path, c.before);
        plat::startFreshRuntime();
        plat::Options o;
        testing::internal::CaptureStderr();
        plat::applySettings(o);
        c.change(o);
        plat::saveSettings(o);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(test::readFile(path), c.after) << c.before;
    }
    // A directory named settings: one line, the defaults, and it stays a directory.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    plat::startFreshRuntime();
    plat::Options o;
    testing::internal::CaptureStderr();
    plat::applySettings(o);
    o.volume = 30;
    plat::saveSettings(o);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // A config directory that cannot be made: one line.
    setenv("XDG_CONFIG_HOME", "/proc/no-such", 1);
    plat::startFreshRuntime();
    testing::internal::CaptureStderr();
    plat::Options p;
    p.volume = 20;
    EXPECT_FALSE(plat::saveSettings(p));
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("/proc/no-such/nelavi"), std::string::npos) << err;
    unsetenv("XDG_CONFIG_HOME");
}

// The settings file as a link (into a folder of the player's own dotfiles, say) stays a link:
// the file it names is rewritten. Two windows sharing the file keep each other's changes: a
// change is merged into the file as it is now, not as the window read it at its start.
TEST(Settings, ALinkStaysALinkAndTwoWindowsKeepEachOthersChanges) {
    const std::string dir = test::freshDir("settings-shared");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::filesystem::create_directories(dir + "/nelavi");
    std::filesystem::create_directories(dir + "/dotfiles");
    const std::string real = test::writeFile(dir + "/dotfiles/settings", "scale 2\nvolume 100\nmute 0\n");
    std::filesystem::create_symlink(real, dir + "/nelavi/settings");
    // Window A starts and reads the file; window B, a process of its own, mutes meanwhile.
    plat::startFreshRuntime();
    plat::Options a;
    plat::applySettings(a);
    const pid_t b = fork();
    if (b == 0) {
        plat::Options o;
        plat::applySettings(o);
        o.mute = true;
        _exit(plat::saveSettings(o) ? 0 : 1);
    }
    int status = 0;
    waitpid(b, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    a.volume = 40;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(plat::saveSettings(a));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/nelavi/settings"));
    EXPECT_EQ(test::readFile(real), "scale 2\nvolume 40\nmute 1\n");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(Settings, ADataDirectoryThatFallsBackToTheCurrentOneIsSaidInOneLine) {
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const struct {
        const char* xdg;
        const char* home;
        const char* said;
    } kCases[] = {
        {"/proc/no-such", "/proc/no-such", "cannot make the data directory /proc/no-such/nelavi ("},
        {nullptr, nullptr, "neither XDG_DATA_HOME nor HOME is set"},
    };
    for (const auto& c : kCases) {
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        if (c.home) setenv("HOME", c.home, 1);
        else unsetenv("HOME");
        plat::startFreshRuntime();
        testing::internal::CaptureStderr();
        EXPECT_EQ(plat::defaultDataDirectory(), ".");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_NE(err.find("kept in the current directory"), std::string::npos) << err;
    }
    unsetenv("XDG_DATA_HOME");
    if (home) setenv("HOME", savedHome.c_str(), 1);
}
