// Recordings: a run written as a script that replays it exactly, the golden recordings of
// whole games that must keep replaying to their outcomes, and replays that go otherwise.
//
// The golden recordings in tests/fixtures/recordings are written again by running
//   NELAVI_WRITE_RECORDINGS=1 build/tests/nelavi_tests --gtest_filter='Recording.*'
// after a change that is meant to change how the game plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bot.h"
#include "platform/internal/recording.h"
#include "platform/internal/script.h"
#include "platform/platform.h"
#include "platform/internal/png.h"
#include "program/program.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
    return std::string(NELAVI_SOURCE_DIR) + "/tests/fixtures/recordings/" + name;
}

// Replays a recording headless in a fresh data directory (the pictures of a screen that went
// otherwise go there too); the exit code and stderr.
int replay(const std::string& path, std::string* err = nullptr) {
    testing::internal::CaptureStderr();
    const std::string data = test::freshDir("replay-data");
    int code = test::runEntry(programEntry, {"--headless", "--replay", path, "--data", data, "--shots", data});
    std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return code;
}

// Records a headless run; returns the recording's path.
std::string record(const std::string& name, const std::string& script, std::vector<std::string> extra) {
    std::string dir = test::freshDir("record-" + name);
    std::string path = dir + "/" + name + ".rec";
    extra.insert(extra.end(), {"--record", path});
    test::runGame(dir, script, extra);
    if (std::getenv("NELAVI_WRITE_RECORDINGS")) fs::copy_file(path, fixture(name + ".rec"), fs::copy_options::overwrite_existing);
    return path;
}

std::string keys(std::initializer_list<const char*> names) {
    std::string s;
    for (const char* n : names) s += std::string("idle\nkey ") + n + "\n";
    return s;
}

}  // namespace

TEST(Recording, RunsRecordedHeadlessReplayToTheSameOutcome) {
    // The bot through all ten pictures; a game lost at picture 3; the menu, the manual, a save
    // and a load. Each recording made now replays, and so does its committed golden copy.
    bot::install();
    std::string full = record("full-game", "", {"--clock", "1991-06-15T10:20:30", "--max-seconds", "5000"});
    bot::remove();
    std::string lost = record("lost-at-picture-3", keys({"n", "n", "n", "n", "n", "n"}),
                              {"--warp", "3", "--max-seconds", "600"});
    std::string menu = record("menu-manual-save-load",
                              "polls 2\nkey F2\n" +
                                  keys({"Enter", "Down", "Down", "Enter", "s", "s", "Enter", "g", "o", "l", "d",
                                        "Enter"}) +
                                  "polls 5\nkey F2\n" + keys({"s", "l", "Enter", "Enter"}) + "polls 5\nkey Esc\n" +
                                  keys({"j"}),
                              {"--warp", "6", "--max-seconds", "600"});
    // A script that gives its keys just before key tests, as the window does.
    std::string before = record("before-key-tests", "polls 16\nbefore\nkey Up\npolls 8\nbefore\nkey Left\nwait 3000\n",
                                {"--name", "Tester", "--max-seconds", "20"});
    EXPECT_NE(test::readFile(before).find("\nbefore\n"), std::string::npos);
    for (const std::string& path : {full, lost, menu, before}) {
        plat::RecordingHeader h;
        std::string why;
        ASSERT_TRUE(plat::readRecordingHeader(path, h, why)) << why;
        EXPECT_GE(h.exitCode, 0) << path;
        std::string err;
        EXPECT_EQ(replay(path, &err), h.exitCode) << path << "\n" << err;
        EXPECT_EQ(err.find("otherwise"), std::string::npos) << err;
    }
    for (const char* name : {"full-game.rec", "lost-at-picture-3.rec", "menu-manual-save-load.rec"}) {
        plat::RecordingHeader h;
        std::string why;
        ASSERT_TRUE(plat::readRecordingHeader(fixture(name), h, why)) << why;
        std::string err;
        EXPECT_EQ(replay(fixture(name), &err), h.exitCode)
            << name << "\n"
            << err << "(after a deliberate change of what a screen shows: look at both pictures, then run "
            << "tools/restamp-recordings.sh)";
    }
    // What the golden games show: all ten pictures won, picture 3 lost, a game saved.
    plat::RecordingHeader h;
    std::string why;
    plat::readRecordingHeader(fixture("full-game.rec"), h, why);
    EXPECT_NE(h.outcome.find("picture 10"), std::string::npos) << h.outcome;
    plat::readRecordingHeader(fixture("lost-at-picture-3.rec"), h, why);
    EXPECT_NE(h.outcome.find("worms 0"), std::string::npos) << h.outcome;
    plat::readRecordingHeader(fixture("menu-manual-save-load.rec"), h, why);
    EXPECT_NE(h.outcome.find("picture 6, worms 3"), std::string::npos) << h.outcome;  // loaded, then left by ESC
    EXPECT_EQ(h.exitCode, 0);
}

TEST(Recording, AReplayThatGoesOtherwiseSaysWhatDiffersWithItsOwnExitCode) {
    std::string text = test::readFile(fixture("menu-manual-save-load.rec"));
    std::string dir = test::freshDir("tampered");
    // One key changed: ESC at the end becomes a steering key, so the game is not left.
    std::string tampered = text;
    size_t at = tampered.find("key Esc");
    ASSERT_NE(at, std::string::npos);
    tampered.replace(at, 7, "key Up");
    test::writeFile(dir + "/a.rec", tampered);
    std::string err;
    EXPECT_EQ(replay(dir + "/a.rec", &err), plat::kExitReplayDiffers);
    EXPECT_NE(err.find("ended otherwise than recorded"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The outcome edited, as a false claim of points would be.
    std::string claimed = text;
    at = claimed.find("# outcome score ");
    ASSERT_NE(at, std::string::npos);
    claimed = claimed.substr(0, at + 16) + "9" + claimed.substr(at + 16);
    test::writeFile(dir + "/b.rec", claimed);
    EXPECT_EQ(replay(dir + "/b.rec", &err), plat::kExitReplayDiffers);
    // Made by another version: said so.
    std::string older = tampered;
    older.replace(0, older.find('\n'), "# recorded by nelavi 0.0.9");
    test::writeFile(dir + "/c.rec", older);
    EXPECT_EQ(replay(dir + "/c.rec", &err), plat::kExitReplayDiffers);
    EXPECT_NE(err.find("recorded by nelavi 0.0.9"), std::string::npos) << err;
    // Cut short: no outcome to compare.
    test::writeFile(dir + "/d.rec", text.substr(0, text.find('\n', text.size() / 2) + 1));
    EXPECT_EQ(replay(dir + "/d.rec", &err), plat::kExitReplayDiffers);
    EXPECT_NE(err.find("no outcome"), std::string::npos) << err;
    // Not a recording at all.
    test::writeFile(dir + "/e.rec", "wait 100\n");
    EXPECT_EQ(replay(dir + "/e.rec", &err), plat::kExitUsage);
    EXPECT_NE(err.find("no recording"), std::string::npos) << err;
}

TEST(Recording, TheGoldenScreensLocateADrawingThatWentOtherwiseAtItsKey) {
    // Every key of a golden recording carries the checksum of the screen it met, so a drawing
    // that changes is found at the first key it reaches, with both pictures written.
    for (const char* name : {"full-game.rec", "lost-at-picture-3.rec", "menu-manual-save-load.rec"}) {
        const std::string text = test::readFile(fixture(name));
        size_t keys = 0, checked = 0;
        std::istringstream lines(text);
        std::string line, before;
        for (; std::getline(lines, line); before = line)
            if (line.rfind("key ", 0) == 0) {
                ++keys;
                checked += before.rfind("# screen ", 0) == 0;
            }
        EXPECT_GT(keys, 0u) << name;
        EXPECT_EQ(checked, keys) << name << ": a key without its screen";
    }
    // The 5th screen of the full game claimed otherwise: the replay names its line.
    std::string text = test::readFile(fixture("full-game.rec"));
    size_t at = 0;
    for (int i = 0; i < 5; ++i) at = text.find("# screen ", at + 1);
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    text[at + 9] = text[at + 9] == '0' ? '1' : '0';
    const std::string dir = test::freshDir("screen-differs");
    test::writeFile(dir + "/r.rec", text);
    std::string err;
    testing::internal::CaptureStderr();
    const int code = test::runEntry(programEntry, {"--headless", "--replay", dir + "/r.rec", "--data",
                                                   test::freshDir("screen-data"), "--shots", dir});
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, plat::kExitReplayDiffers);
    EXPECT_NE(err.find("went otherwise than recorded: the screen at line " + std::to_string(line) + " differs"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    int w = 0, h = 0;
    std::string rgb;
    EXPECT_TRUE(plat::readPng(dir + "/replay-line-" + std::to_string(line) + "-replayed.png", w, h, rgb)) << err;
    EXPECT_EQ(w, 640);
    const size_t alike = err.find("(line ");
    ASSERT_NE(alike, std::string::npos) << err;
    const int alikeLine = std::atoi(err.c_str() + alike + 6);
    EXPECT_LT(alikeLine, line);
    EXPECT_TRUE(plat::readPng(dir + "/replay-line-" + std::to_string(alikeLine) + "-alike.png", w, h, rgb)) << err;
}

TEST(Recording, AHeaderOptionIsCheckedAsOnTheCommandLine) {
    // A recording's options pass the same checks as the command line's: a bad one is one line
    // and exit code 2, never a run at picture 99 or under an empty name.
    const std::string text = test::readFile(fixture("lost-at-picture-3.rec"));
    const size_t afterFirst = text.find('\n') + 1;
    const std::string dir = test::freshDir("header-options");
    const struct {
        const char* line;
        const char* said;
    } kCases[] = {
        {"# option --warp 99", "--warp takes a picture number from 1 to 10"},
        {"# option --clock garbage", "--clock takes a local time"},
        {"# option --name Ä!", "--name takes 1 to 15 letters"},
        {"# option --max-seconds -5", "--max-seconds takes a positive whole number"},
        {"# option --data /etc", "a recording may set only"},
        {"# option --nonsense 1", "a recording may set only"},
        {"# resume 1 2 3", "its \"# resume\" line is not of the form this version writes"},
        {"# resume 0 2 1 15 15 0 1 0 0 0 0 1 0 0 1 z99999999.", "its \"# resume\" line holds no game state"},
        {"# resume 0 2 1 15 15 0 1 0 0 0 0 1 0 0 1 0g", "its \"# resume\" line holds no game state"},
    };
    for (const auto& c : kCases) {
        std::string edited = text;
        edited.insert(afterFirst, std::string(c.line) + "\n");
        test::writeFile(dir + "/r.rec", edited);
        std::string err;
        EXPECT_EQ(replay(dir + "/r.rec", &err), plat::kExitUsage) << c.line;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.line << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(Recording, ARecordingThatCannotBeWrittenIsExitCodeFour) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runGame(test::freshDir("record-fail"), "", {"--record", "/proc/x.rec"}), plat::kExitOutputFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write /proc/x.rec"), std::string::npos);
}

TEST(Recording, EveryDataFileIsCarriedWithinTheLineBoundItsReaderKeeps) {
    // A best list as a crash can leave it (all NUL bytes, each written as four), one line far
    // longer than a recording's line, backslashes where a long line is split: the recording
    // carries each byte for byte and replays; a file too large for a recording's header is
    // said to be unreadable, never carried cut.
    const std::string longLine(70000, 'a');
    std::string backslashes;
    for (int i = 0; i < 30000; ++i) backslashes += i % 7 ? "\\" : "\\\n";
    const struct {
        const char* what;
        std::string content;
        bool carried;
    } kCases[] = {
        {"20,000 NUL bytes", std::string(20000, '\0'), true},
        {"a line of 70,000 bytes without a line end", longLine, true},
        {"a line of 70,000 bytes with one", longLine + "\n", true},
        {"backslashes", backslashes, true},
        {"300 KiB", std::string(300 * 1024, '\x01'), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string dir = test::freshDir("long-data");
        test::writeFile(dir + "/besten.dat", c.content);
        test::runGame(dir, keys({"n", "n", "n", "n"}), {"--warp", "3", "--max-seconds", "600", "--record", dir + "/r.rec"});
        std::string line;
        std::ifstream in(dir + "/r.rec");
        size_t longest = 0;
        while (std::getline(in, line)) longest = std::max(longest, line.size());
        EXPECT_LE(longest, plat::kLongestInputLine);
        plat::RecordingHeader h;
        std::string why;
        ASSERT_TRUE(plat::readRecordingHeader(dir + "/r.rec", h, why)) << why;
        ASSERT_EQ(h.data.count("besten.dat"), 1u);
        const plat::RecordedDataFile& f = h.data.at("besten.dat");
        if (c.carried) {
            EXPECT_EQ(f.state, plat::RecordedDataFile::File);
            EXPECT_TRUE(f.content == c.content) << f.content.size() << " bytes carried of " << c.content.size();
            std::string err;
            EXPECT_EQ(replay(dir + "/r.rec", &err), h.exitCode) << err;
        } else {
            EXPECT_EQ(f.state, plat::RecordedDataFile::Unreadable);
        }
    }
}
