// Recordings come from strangers: a replay, a watch and --verify may play one, but nothing in it
// may write a file, reach the data directory it was given, or make a failure look like success;
// and a script's own files stay inside --shots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/internal/recording.h"
#include "platform/internal/replay_data.h"
#include "platform/platform.h"
#include "program/program.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
    return std::string(NELAVI_SOURCE_DIR) + "/tests/fixtures/recordings/" + name;
}

struct Ran {
    int code;
    std::string out, err;
};
Ran runProgram(const std::vector<std::string>& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Ran r;
    r.code = test::runEntry(programEntry, args);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

long linesOf(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Every file of a directory tree with its content ("<dir>" for a directory, "<link>" for a link).
std::map<std::string, std::string> treeOf(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        tree[e.path().lexically_relative(dir).string()] = e.is_symlink()        ? "<link>"
                                                     : e.is_regular_file() ? test::readFile(e.path().string())
                                                                           : "<dir>";
    return tree;
}

// `text` with `extra` put in after its first line (the recording's header mark).
std::string afterFirstLine(const std::string& text, const std::string& extra) {
    std::string edited = text;
    edited.insert(text.find('\n') + 1, extra);
    return edited;
}

// The temporary directory of the runs that follow is a fresh one of the test's own, so what
// the runs leave there can be counted.
struct OwnTemporaryDirectory {
    std::string path = test::freshDir("tmp");
    OwnTemporaryDirectory() { setenv("TMPDIR", path.c_str(), 1); }
    ~OwnTemporaryDirectory() { unsetenv("TMPDIR"); }
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
        return names;
    }
};

}  // namespace

TEST(UntrustedRecordings, ACommandThatWritesIsRefusedInEveryKindOfReplay) {
    // A recording holds keys, moments and screen checksums; one that would write a file is
    // refused before it plays, with one line and exit code 2, and nothing is written: not in
    // --shots, not in the working directory, not through a link planted there.
    const std::string shots = test::freshDir("refused-shots");
    const std::string outside = test::writeFile(test::freshDir("refused-outside") + "/precious.txt", "keep me\n");
    fs::create_symlink(outside, shots + "/notes.txt");
    const auto before = treeOf(shots);
    const char* kLines[] = {"text notes.txt\n", "state notes.json\n", "shot notes.png\n"};
    for (const char* l : kLines) {
        const std::string rec = test::writeFile(test::freshDir("refused") + "/r.rec",
                                                afterFirstLine(test::readFile(fixture("lost-at-picture-3.rec")), l));
        const Ran r = runProgram({"--headless", "--replay", rec, "--shots", shots});
        EXPECT_EQ(r.code, plat::kExitUsage) << l << r.err;
        EXPECT_NE(r.err.find("a recording may not write files"), std::string::npos) << l << r.err;
        EXPECT_EQ(linesOf(r.err), 1) << r.err;
        EXPECT_EQ(treeOf(shots), before) << l;
        EXPECT_EQ(test::readFile(outside), "keep me\n");
    }
}

TEST(UntrustedRecordings, AScriptWritesOnlyPlainFilesBelowItsShotsDirectory) {
    // Names that reach elsewhere are a bad script (exit 2); a link in the shots directory is
    // not followed: the write fails with one line (exit 4) and the link's target is unchanged.
    const std::string shots = test::freshDir("script-shots");
    const std::string outside = test::writeFile(test::freshDir("script-outside") + "/precious.txt", "keep me\n");
    fs::create_symlink(outside, shots + "/notes.txt");
    fs::create_symlink(outside, shots + "/state.json");
    const struct {
        const char* script;
        int code;
        const char* said;
    } kCases[] = {
        {"text ../notes.txt\n", plat::kExitUsage, "a plain file name"},
        {"text sub/notes.txt\n", plat::kExitUsage, "a plain file name"},
        {"state ..state.json\n", plat::kExitUsage, "a plain file name"},
        {"idle\ntext notes.txt\n", plat::kExitOutputFailed, "cannot write " },
        {"idle\nstate state.json\n", plat::kExitOutputFailed, "cannot write "},
    };
    for (const auto& c : kCases) {
        const std::string script = test::writeFile(test::freshDir("script") + "/s.txt", c.script);
        const Ran r = runProgram({"--headless", "--name", "Tester", "--script", script, "--shots", shots, "--data",
                                  test::freshDir("script-data")});
        EXPECT_EQ(r.code, c.code) << c.script << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.script << r.err;
        EXPECT_EQ(linesOf(r.err), 1) << r.err;
        EXPECT_EQ(test::readFile(outside), "keep me\n") << c.script;
        EXPECT_TRUE(fs::is_symlink(shots + "/notes.txt"));
    }
    // A plain name still writes there.
    const std::string script = test::writeFile(test::freshDir("script") + "/s.txt", "idle\ntext fine.txt\n");
    const Ran r = runProgram({"--headless", "--name", "Tester", "--script", script, "--shots", shots, "--data",
                              test::freshDir("script-data")});
    EXPECT_EQ(r.code, plat::kExitScriptDone) << r.err;
    EXPECT_TRUE(fs::is_regular_file(shots + "/fine.txt"));
}

TEST(UntrustedRecordings, AReplayPlaysInADataDirectoryOfItsOwnAndLeavesTheGivenOneAlone) {
    // Recordings without data lines (older ones, or cut by hand): each replay starts from an
    // empty data directory, so the same replay gives the same result every time, and the data
    // directory named on the command line is neither read nor changed.
    for (const char* name : {"full-game.rec", "menu-manual-save-load.rec"}) {
        const std::string data = test::freshDir("given-data");
        test::writeFile(data + "/besten.dat", "999 Fremd 1 1 1990\n");
        const auto before = treeOf(data);
        OwnTemporaryDirectory temp;
        for (int i = 0; i < 3; ++i) {
            const Ran r = runProgram({"--headless", "--replay", fixture(name), "--data", data, "--shots",
                                      test::freshDir("given-shots")});
            EXPECT_EQ(r.code, 0) << name << " replay " << i + 1 << ": " << r.err;
        }
        EXPECT_EQ(treeOf(data), before) << name;
        EXPECT_EQ(temp.left(), std::vector<std::string>{}) << name;
    }
    // Without --data the current directory is the given one: the same holds for it, also for
    // what looks like the leftover of a killed run.
    const std::string here = test::freshDir("current");
    test::writeFile(here + "/besten.dat.tmp999999999", "half a list");
    const auto before = treeOf(here);
    const fs::path was = fs::current_path();
    fs::current_path(here);
    const Ran r = runProgram({"--headless", "--replay", fixture("full-game.rec")});
    fs::current_path(was);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(treeOf(here), before);
}

TEST(UntrustedRecordings, AReplayWithoutAScreenIsCheckedHeadless) {
    // No screen to show it on is no reason to call a tampered recording good.
    const std::string text = test::readFile(fixture("lost-at-picture-3.rec"));
    std::string tampered = text;
    tampered.replace(tampered.find("score 0"), 7, "score 9");
    const std::string rec = test::writeFile(test::freshDir("no-screen") + "/r.rec", tampered);
    const Ran bad = runProgram({"--no-display", "--replay", rec, "--data", test::freshDir("no-screen-data")});
    EXPECT_EQ(bad.code, plat::kExitReplayDiffers) << bad.err;
    EXPECT_NE(bad.err.find("checked headless"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("ended otherwise than recorded"), std::string::npos) << bad.err;
    const Ran good = runProgram({"--no-display", "--replay", fixture("lost-at-picture-3.rec")});
    EXPECT_EQ(good.code, 0) << good.err;
    EXPECT_EQ(linesOf(good.err), 1) << good.err;
}

TEST(UntrustedRecordings, TheDataARecordingCarriesIsBoundedAndNamesOnlyPlainFiles) {
    // Beyond the bounds, or a name that reaches out of the directory: one line, exit 2, and
    // nothing made in the temporary directory.
    const std::string text = test::readFile(fixture("lost-at-picture-3.rec"));
    std::string manyFiles, manyBytes;
    for (int i = 0; i <= plat::kMostRecordedDataFiles; ++i)
        manyFiles += "# data f" + std::to_string(i) + ".spl file\n# data f" + std::to_string(i) + ".spl:x\n";
    const std::string line60k(60 * 1024, 'x');
    for (size_t b = 0; b <= plat::kMostRecordedDataBytes; b += line60k.size() + 1)
        manyBytes += "# data besten.dat:" + line60k + "\n";
    const struct {
        const char* what;
        std::string lines;
        const char* said;
    } kCases[] = {
        {"too many files", manyFiles, "more than 64 data files"},
        {"too many bytes", "# data besten.dat file\n" + manyBytes, "more than 4 MiB of data files"},
        {"a path upwards", "# data ../besten.dat file\n# data ../besten.dat:1 A 1 1 1990\n", "names no file"},
        {"a path below", "# data replays/index file\n# data replays/index:x\n", "names no file"},
        {"a hidden name", "# data .besten.dat missing\n", "names no file"},
    };
    for (const auto& c : kCases) {
        OwnTemporaryDirectory temp;
        const std::string rec = test::writeFile(test::freshDir("bounded") + "/r.rec", afterFirstLine(text, c.lines));
        const Ran r = runProgram({"--headless", "--replay", rec});
        EXPECT_EQ(r.code, plat::kExitUsage) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(linesOf(r.err), 1) << r.err;
        EXPECT_EQ(temp.left(), std::vector<std::string>{}) << c.what;
    }
}

TEST(UntrustedRecordings, TheDirectoriesOfDeadRunsGoAtTheNextStartAndThoseOfLiveOnesStay) {
    // A run killed while it replayed leaves its directory; the lock it held went with it, so
    // the next start removes the directory. One whose lock is still held belongs to a live run.
    OwnTemporaryDirectory temp;
    const std::string dead = temp.path + "/nelavi-play-dead01";
    const std::string live = temp.path + "/nelavi-play-live01";
    for (const std::string& d : {dead, live}) {
        fs::create_directories(d + "/replays");
        test::writeFile(d + "/besten.dat", "1 A 1 1 1990\n");
        test::writeFile(d + "/.held", "");
    }
    const int held = ::open((live + "/.held").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string other = test::writeFile(temp.path + "/someone-else.txt", "not ours\n");
    const Ran r = runProgram({"--headless", "--replay", fixture("lost-at-picture-3.rec")});
    EXPECT_EQ(r.code, 0) << r.err;
    ::close(held);
    std::vector<std::string> left = temp.left();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"nelavi-play-live01", "someone-else.txt"}));
}

namespace {

std::vector<std::string> linesOfText(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Two games of picture 3 entered into a list of -5 points, each kept with its recording.
std::string twoKeptGames(const std::string& name) {
    std::string dir = test::freshDir(name);
    std::string list;
    for (int i = 0; i < 10; ++i) list += "-5 Alt 1 1 1990\n";
    test::writeFile(dir + "/besten.dat", list);
    test::runGame(dir, "idle\nkey j\nidle\nkey n\n", {"--keep-replays", "--warp", "3", "--name", "Anna"});
    return dir;
}

}  // namespace

TEST(UntrustedRecordings, VerifyGivesEachEntryItsOwnDirectoryAndZeroOnlyWhenAllAreProved) {
    // The recordings cut of their data lines (their checksums made to fit): each replays from
    // an empty directory, so the two entries, made alike, fare alike; the first one's replay
    // never leaves a best list for the second to read.
    const std::string dir = twoKeptGames("verify-own");
    std::string index;
    for (const std::string& l : linesOfText(test::readFile(dir + "/replays/index"))) {
        std::vector<std::string> f = plat::entryFields(l);
        ASSERT_EQ(f.size(), 7u) << l;
        std::string cut;
        for (const std::string& r : linesOfText(test::readFile(dir + "/replays/" + f[5])))
            if (r.rfind("# data ", 0) != 0) cut += r + "\n";
        test::writeFile(dir + "/replays/" + f[5], cut);
        f[6] = plat::recordingChecksum(cut);
        for (size_t i = 0; i < f.size(); ++i) index += (i ? " " : "") + f[i];
        index += "\n";
    }
    test::writeFile(dir + "/replays/index", index);
    OwnTemporaryDirectory temp;
    const Ran v = runProgram({"--verify", "--data", dir});
    const std::vector<std::string> said = linesOfText(v.out);
    ASSERT_GE(said.size(), 2u) << v.out;
    auto afterPath = [](const std::string& l) {
        const size_t rec = l.find(".rec");
        return rec == std::string::npos ? l : l.substr(rec + 4);
    };
    EXPECT_EQ(afterPath(said[0]), afterPath(said[1])) << v.out;
    EXPECT_EQ(temp.left(), std::vector<std::string>{});

    // The outcomes: all proved 0, one that differs 5, an entry with no recording (none in the
    // index, or its file gone) 6, and an empty list 0.
    const std::string proved = twoKeptGames("verify-codes");
    std::string list;
    for (int i = 0; i < 2; ++i) list += "0 Anna 1 1 1990\n";
    const std::string onlyProved = test::freshDir("verify-only-proved");
    fs::copy(proved, onlyProved, fs::copy_options::recursive);
    test::writeFile(onlyProved + "/besten.dat", list);
    const std::string missing = test::freshDir("verify-missing");
    fs::copy(onlyProved, missing, fs::copy_options::recursive);
    fs::remove(missing + "/replays/0-Anna-1990-01-01-2.rec");
    const struct {
        std::string dir;
        int code;
        const char* said;
    } kCases[] = {
        {onlyProved, plat::kExitOk, "proved by"},
        {proved, plat::kExitNotProved, "3. -5 Alt 1.1.1990: no recording"},
        {missing, plat::kExitNotProved, "0-Anna-1990-01-01-2.rec is missing"},
        {test::freshDir("verify-empty"), plat::kExitOk, "the best list holds no results"},
    };
    for (const auto& c : kCases) {
        const Ran r = runProgram({"--verify", "--data", c.dir});
        EXPECT_EQ(r.code, c.code) << c.dir << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
}
