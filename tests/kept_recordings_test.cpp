// The recordings kept in replays/ of the data directory: every game recorded as it is played,
// a result of the best list kept with its recording and tied to it by replays/index, --verify
// replaying each entry, --watch playing one without changing the data directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

#include "bot.h"
#include "core/game_state.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/platform.h"
#include "program/program.h"
#include "screens/store_windows.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file of a directory tree with its content.
std::map<std::string, std::string> treeOf(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        tree[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? test::readFile(e.path().string()) : "<dir>";
    return tree;
}

struct Verified {
    int code;
    std::string out, err;
};
Verified verify(const std::string& dir) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Verified v;
    v.code = test::runEntry(programEntry, {"--verify", "--data", dir});
    v.out = testing::internal::GetCapturedStdout();
    v.err = testing::internal::GetCapturedStderr();
    return v;
}

// A best list of ten results of -5 points: a game of no points at all enters it, so the
// short games of the keys below make entries.
std::string negativeList() {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "-5 Alt 1 1 1990\n";
    return s;
}

// Picture 3 with worms that run into the wall: the question "NOCH EIN SPIEL" comes at once;
// J plays another game (its result enters), N goes to the exit screen (the second enters).
const char* kTwoGames = "idle\nkey j\nidle\nkey n\n";

std::string twoGamesDir(const std::string& name) {
    std::string dir = test::freshDir(name);
    test::writeFile(dir + "/besten.dat", negativeList());
    test::runGame(dir, kTwoGames, {"--keep-replays", "--warp", "3", "--name", "Anna"});
    return dir;
}

// The bot through pictures 9 and 10: a result of some hundred points, entered at the exit.
std::string botGameDir(const std::string& name) {
    std::string dir = test::freshDir(name);
    bot::install();
    test::runGame(dir, "", {"--keep-replays", "--warp", "9", "--max-seconds", "5000", "--name", "Bert"});
    bot::remove();
    return dir;
}

}  // namespace

TEST(KeptRecordings, AResultOfTheBestListIsKeptWithItsRecordingAndProved) {
    const std::string dir = botGameDir("bot");
    const auto list = lines(test::readFile(dir + "/besten.dat"));
    ASSERT_EQ(list.size(), 10u);
    const auto fields = plat::entryFields(list[0]);
    ASSERT_EQ(fields.size(), 5u);
    ASSERT_GT(std::stoi(fields[0]), 100) << list[0];
    // One recording named after the entry, the index line tying them, and no stream left over.
    const std::string file = fields[0] + "-Bert-1990-01-01.rec";
    EXPECT_EQ(filesIn(dir + "/replays"), (std::vector<std::string>{file, "index"}));
    const std::string recording = test::readFile(dir + "/replays/" + file);
    EXPECT_EQ(test::readFile(dir + "/replays/index"),
              fields[0] + " Bert 1 1 1990 " + file + " " + plat::recordingChecksum(recording) + "\n");
    // It carries what the run read from the data directory, and where it ends.
    EXPECT_NE(recording.find("\n# data besten.dat missing\n"), std::string::npos);
    EXPECT_NE(recording.find("\n# ends at game end 1\n# entered " + fields[0] + "  Bert "), std::string::npos);
    const Verified v = verify(dir);
    EXPECT_EQ(v.code, 0) << v.out << v.err;
    EXPECT_EQ(v.out, "1. " + fields[0] + " Bert 1.1.1990: proved by " + dir + "/replays/" + file + "\n");
    EXPECT_EQ(v.err, "");
}

TEST(KeptRecordings, VerifyCatchesAnEditedListOrRecordingAndNamesAMissingOne) {
    const std::string made = twoGamesDir("two-games");
    // Both games entered: two recordings of the same entry, the second numbered.
    EXPECT_EQ(filesIn(made + "/replays"),
              (std::vector<std::string>{"0-Anna-1990-01-01-2.rec", "0-Anna-1990-01-01.rec", "index"}));
    const Verified good = verify(made);
    // Not all of the list is proved: the places the run found have no recording.
    EXPECT_EQ(good.code, plat::kExitNotProved) << good.out;
    // The two entries proved, the eight places of the list the run found named without one.
    EXPECT_EQ(std::count(good.out.begin(), good.out.end(), '\n'), 10) << good.out;
    EXPECT_NE(good.out.find("\n3. -5 Alt 1.1.1990: no recording\n"), std::string::npos) << good.out;
    EXPECT_EQ(good.out.find("differs"), std::string::npos) << good.out;

    auto replaceFirst = [](std::string& text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> edit;
        int code;
        std::vector<std::string> said;  // in the lines of --verify
    };
    const std::vector<Case> cases = {
        {"one point more in besten.dat",
         [&](const std::string& d) {
             std::string t = test::readFile(d + "/besten.dat");
             replaceFirst(t, "0 Anna", "1 Anna");
             test::writeFile(d + "/besten.dat", t);
         },
         5, {"1. 1 Anna 1.1.1990: differs: the list says 1 Anna 1.1.1990, the replay of", "gives 0 Anna 1.1.1990"}},
        {"another name in besten.dat",
         [&](const std::string& d) {
             std::string t = test::readFile(d + "/besten.dat");
             replaceFirst(t, "Anna", "Cleo");
             test::writeFile(d + "/besten.dat", t);
         },
         5, {"differs: the list says 0 Cleo 1.1.1990", "gives 0 Anna 1.1.1990"}},
        {"one key of a recording that changes the game",
         [&](const std::string& d) {
             std::string t = test::readFile(d + "/replays/0-Anna-1990-01-01.rec");
             replaceFirst(t, "key j", "key n");  // the first game leaves instead of playing on
             test::writeFile(d + "/replays/0-Anna-1990-01-01.rec", t);
         },
         5, {"0-Anna-1990-01-01.rec", "the recording was changed after it was kept"}},
        {"one key of a recording that changes nothing the game shows",
         [&](const std::string& d) {
             std::string t = test::readFile(d + "/replays/0-Anna-1990-01-01-2.rec");
             replaceFirst(t, "key n", "key N");
             test::writeFile(d + "/replays/0-Anna-1990-01-01-2.rec", t);
         },
         5, {"0-Anna-1990-01-01-2.rec", "gives 0 Anna 1.1.1990; the recording was changed after it was kept"}},
        {"a recording removed",
         [&](const std::string& d) { fs::remove(d + "/replays/0-Anna-1990-01-01-2.rec"); },
         plat::kExitNotProved, {"no recording (" , "0-Anna-1990-01-01-2.rec is missing)", "proved by"}},
        {"the index removed",
         [&](const std::string& d) { fs::remove(d + "/replays/index"); },
         plat::kExitNotProved, {"1. 0 Anna 1.1.1990: no recording\n2. 0 Anna 1.1.1990: no recording\n"}},
    };
    for (const Case& c : cases) {
        const std::string dir = test::freshDir("edited");
        fs::remove_all(dir);
        fs::copy(made, dir, fs::copy_options::recursive);
        c.edit(dir);
        const Verified v = verify(dir);
        EXPECT_EQ(v.code, c.code) << c.what << "\n" << v.out;
        EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 10) << c.what << "\n" << v.out;
        for (const std::string& s : c.said) EXPECT_NE(v.out.find(s), std::string::npos) << c.what << ": " << s << "\n" << v.out;
        EXPECT_EQ(v.err, "") << c.what;
    }
}

TEST(KeptRecordings, AReplayNeedsTheDataFilesItsRecordingCarries) {
    // The entries of the two games exist only because of the -5 list the run found: the
    // recording's own data lines set up its replay; without them it goes otherwise.
    const std::string dir = twoGamesDir("carries");
    const std::string recording = dir + "/replays/0-Anna-1990-01-01.rec";
    std::string stripped;
    for (const std::string& l : lines(test::readFile(recording)))
        if (l.rfind("# data besten.dat", 0) != 0) stripped += l + "\n";
    const std::string bare = test::writeFile(test::freshDir("bare") + "/bare.rec", stripped);
    const std::string elsewhere = test::freshDir("elsewhere");
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--replay", recording, "--data", elsewhere}), 0);
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--replay", bare, "--data", elsewhere}), 5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ended otherwise than recorded"), std::string::npos) << err;
    EXPECT_NE(err.find("entered nothing"), std::string::npos) << err;
    // Both replays set up a data directory of their own and left the one given alone.
    EXPECT_EQ(filesIn(elsewhere), std::vector<std::string>{});
    // The data directories a replay makes for itself are gone when it ends, also when its
    // recording turns out to be bad after its data lines.
    const std::string temp = test::freshDir("temp");
    setenv("TMPDIR", temp.c_str(), 1);
    const std::string broken = test::writeFile(temp + "/../broken.rec", test::readFile(recording) + "jump 3\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--replay", recording, "--data", elsewhere}), 0);
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--replay", broken, "--data", elsewhere}), 2);
    testing::internal::GetCapturedStderr();
    unsetenv("TMPDIR");
    EXPECT_EQ(filesIn(temp), std::vector<std::string>{});
}

TEST(KeptRecordings, DataFilesComeBackByteForByte) {
    // Line ends of both kinds, control bytes, backslashes, a long line and no line end at the
    // end: the replay's data directory holds the file as the run found it.
    const std::vector<std::string> contents = {
        "",
        "100 Anna 1 1 1990",
        "100 Anna 1 1 1990\r\n90 B\\x41 2 2 1991\n",
        std::string("a\x01\x1b\x7f") + "\\\\b\n\n\n" + std::string(300, 'z') + "\n\\",
    };
    for (const std::string& content : contents) {
        const std::string dir = test::freshDir("bytes");
        test::writeFile(dir + "/besten.dat", content);
        test::runGame(dir, "idle\nkey n\n", {"--warp", "3", "--record", dir + "/run.rec"});
        plat::RecordingHeader h;
        std::string why;
        ASSERT_TRUE(plat::readRecordingHeader(dir + "/run.rec", h, why)) << why;
        ASSERT_EQ(h.data.count("besten.dat"), 1u);
        EXPECT_EQ(h.data["besten.dat"].state, plat::RecordedDataFile::File);
        EXPECT_EQ(h.data["besten.dat"].content, content);
        // Only the first read counts: the list is read again at the exit, after the run wrote it.
        const std::string text = test::readFile(dir + "/run.rec");
        size_t heads = 0;
        for (size_t at = 0; (at = text.find("# data besten.dat file\n", at)) != std::string::npos; ++at) ++heads;
        EXPECT_EQ(heads, 1u);
    }
}

TEST(KeptRecordings, GamesThatEnterNothingKeepOnlyTheLastThree) {
    const std::string dir = test::freshDir("last");
    // Each run: picture 3 lost at once, N; nothing enters the default list with 0 points.
    for (int run = 1; run <= 4; ++run)
        test::runGame(dir, "idle\nkey n\n", {"--keep-replays", "--warp", "3", "--clock",
                                             "1991-0" + std::to_string(run) + "-01T10:00:00"});
    EXPECT_EQ(filesIn(dir + "/replays"), (std::vector<std::string>{"last-1.rec", "last-2.rec", "last-3.rec"}));
    // The newest is last-1; the first run's is gone.
    EXPECT_NE(test::readFile(dir + "/replays/last-1.rec").find("--clock 1991-04-01"), std::string::npos);
    EXPECT_NE(test::readFile(dir + "/replays/last-3.rec").find("--clock 1991-02-01"), std::string::npos);
    // Each of them replays to its end.
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--replay", dir + "/replays/last-2.rec", "--data",
                                            test::freshDir("elsewhere")}),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(KeptRecordings, ARecordingThatCannotBeWrittenIsLostWithOneLineAndTheResultKept) {
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> prepare;
        const char* said;
    };
    static long long diskLeft;
    const std::vector<Case> cases = {
        // replays/ cannot be made: a file stands in its way, as a read-only place would.
        {"no folder", [](const std::string& d) { test::writeFile(d + "/replays", "x"); }, "cannot record the games in"},
        // The disk fills while the game runs: the list still fits, the recording does not.
        {"full disk", [](const std::string&) { diskLeft = 400; }, "cannot keep the recording of 0 Tester 1.1.1990"},
    };
    for (const Case& c : cases) {
        const std::string dir = test::freshDir("lost");
        test::writeFile(dir + "/besten.dat", negativeList());
        diskLeft = -1;
        c.prepare(dir);
        const auto fillTheDisk = [] {
            if (diskLeft >= 0) plat::limitDiskSpace(diskLeft);
            diskLeft = -1;
        };
        testing::internal::CaptureStderr();
        const int code =
            test::runGame(dir, "idle\nkey n\n", {"--keep-replays", "--warp", "3"}, test::onInput(fillTheDisk));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(lines(test::readFile(dir + "/besten.dat"))[0], "0  Tester          1 1 1990") << c.what;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << "\n" << err;
        const Verified v = verify(dir);
        EXPECT_EQ(v.code, plat::kExitNotProved) << c.what;
        EXPECT_NE(v.out.find("1. 0 Tester 1.1.1990: no recording"), std::string::npos) << c.what << "\n" << v.out;
    }
}

TEST(KeptRecordings, WatchingAnEntryPlaysItAndChangesNoFileOfTheDataDirectory) {
    const std::string dir = twoGamesDir("watch");
    const auto before = treeOf(dir);
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--watch", "2", "--data", dir}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(treeOf(dir), before);
    // A place without a recording, and a data directory without a best list, are named.
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--watch", "3", "--data", dir}), 2);
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--watch", "1", "--data", test::freshDir("empty")}), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("place 3 of the best list (-5 Alt 1.1.1990) has no recording"), std::string::npos) << err;
    EXPECT_NE(err.find("the best list in " + test::scratchRoot() + "/empty/besten.dat has no place 1"), std::string::npos)
        << err;
}

TEST(KeptRecordings, TheIndexFollowsTheBestList) {
    // Erasing the list (main menu, LÖSCHEN) removes the recordings with their entries.
    const std::string dir = twoGamesDir("erase");
    EXPECT_EQ(test::runEntry(
                  [](int, char**) {
                      test::freshPlay();
                      eraseBestList();
                      return 0;
                  },
                  {"--headless", "--data", dir}),
              0);
    EXPECT_EQ(lines(test::readFile(dir + "/besten.dat"))[0], "0 Wurmfreund_Nr1. 24 12 1989");
    EXPECT_EQ(filesIn(dir + "/replays"), (std::vector<std::string>{"index"}));
    EXPECT_EQ(test::readFile(dir + "/replays/index"), "");
}

TEST(KeptRecordings, AFreshDataDirectoryHoldsNoResultsToVerify) {
    // No best list yet is an empty one, not a bad data directory.
    const Verified v = verify(test::freshDir("verify-fresh"));
    EXPECT_EQ(v.code, 0) << v.err;
    EXPECT_NE(v.out.find("the best list holds no results"), std::string::npos) << v.out;
    EXPECT_EQ(v.err, "");
}

TEST(KeptRecordings, TheIndexNamesOnlyRecordingsOfItsOwnAndABadOneIsMadeAgainFromThem) {
    // Index files as a stranger could leave them: lines that name the index itself, the kept
    // last game, another entry's recording or a path; a line far too long; a file of 3 GB
    // that holds nothing. The next game end keeps every recording, tells of a bad index in one
    // line and writes it again from the recordings, so every entry is still proved.
    const std::string made = twoGamesDir("hostile-index");
    const std::string good = test::readFile(made + "/replays/index");
    const struct {
        const char* what;
        std::function<void(const std::string& index)> spoil;
    } kCases[] = {
        {"the index itself", [&](const std::string& i) { test::writeFile(i, good + "7 Eve 1 1 1990 index 0000000000000000\n"); }},
        {"the last game", [&](const std::string& i) { test::writeFile(i, good + "7 Eve 1 1 1990 last-1.rec 0000000000000000\n"); }},
        {"another entry's recording",
         [&](const std::string& i) { test::writeFile(i, good + "7 Eve 1 1 1990 0-Anna-1990-01-01-2.rec 0000000000000000\n"); }},
        {"a path", [&](const std::string& i) { test::writeFile(i, good + "7 Eve 1 1 1990 ../../besten.dat 0000000000000000\n"); }},
        {"a line of 1 MiB", [&](const std::string& i) { test::writeFile(i, good + std::string(1 << 20, 'x') + "\n"); }},
        {"3 GB of nothing",
         [&](const std::string& i) {
             test::writeFile(i, good);
             fs::resize_file(i, 3ull << 30);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string dir = test::freshDir("hostile");
        fs::remove_all(dir);
        fs::copy(made, dir, fs::copy_options::recursive);
        test::writeFile(dir + "/replays/last-1.rec", "# recorded by nelavi 1\n");
        test::writeFile(dir + "/besten.dat.keep", "the list");
        c.spoil(dir + "/replays/index");
        testing::internal::CaptureStderr();
        EXPECT_EQ(test::runGame(dir, "idle\nkey n\n", {"--keep-replays", "--warp", "3", "--name", "Anna"}), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("replays/index is no index of kept recordings"), std::string::npos) << err;
        const auto files = filesIn(dir + "/replays");
        for (const char* kept : {"0-Anna-1990-01-01.rec", "0-Anna-1990-01-01-2.rec", "0-Anna-1990-01-01-3.rec", "index"})
            EXPECT_NE(std::find(files.begin(), files.end(), kept), files.end()) << kept << " in " << testing::PrintToString(files);
        EXPECT_TRUE(fs::exists(dir + "/besten.dat.keep"));
        EXPECT_LT(fs::file_size(dir + "/replays/index"), 1000u);
        const Verified v = verify(dir);
        EXPECT_EQ(v.err, "");
        for (const char* place : {"1. 0 Anna 1.1.1990: proved by", "2. 0 Anna 1.1.1990: proved by", "3. 0 Anna 1.1.1990: proved by"})
            EXPECT_NE(v.out.find(place), std::string::npos) << place << "\n" << v.out;
    }
}

TEST(KeptRecordings, TheRecordingOfAnEditedEntryIsKeptAsUnmatchedUntilTheEntryIsGone) {
    // The first result edited by hand: the games after it keep its recording (as unmatched-…)
    // so that --verify goes on saying that the entry differs from its game.
    const std::string dir = twoGamesDir("edited-kept");
    std::string list = test::readFile(dir + "/besten.dat");
    list.replace(list.find("0 Anna"), 6, "9 Anna");
    test::writeFile(dir + "/besten.dat", list);
    for (int game = 0; game < 2; ++game)
        test::runGame(dir, "idle\nkey n\n", {"--keep-replays", "--warp", "3", "--name", "Anna"});
    const auto files = filesIn(dir + "/replays");
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.rfind("unmatched-", 0) == 0; }), 1)
        << testing::PrintToString(files);
    const Verified v = verify(dir);
    EXPECT_EQ(v.code, 5) << v.out;
    EXPECT_NE(v.out.find("1. 9 Anna 1.1.1990: differs: the list says 9 Anna 1.1.1990, the replay of"), std::string::npos)
        << v.out;
    // Once the entry is gone, so is its recording.
    EXPECT_EQ(test::runEntry(
                  [](int, char**) {
                      test::freshPlay();
                      eraseBestList();
                      return 0;
                  },
                  {"--headless", "--data", dir}),
              0);
    EXPECT_EQ(filesIn(dir + "/replays"), (std::vector<std::string>{"index"}));
}

TEST(KeptRecordings, AStartRemovesTheStreamsOfDeadGamesAndNeverOneALiveGameHolds) {
    // Two streams under names whose numbers name no process here: one a killed game left, one
    // of a game that plays on in another PID namespace (a container sharing the directory),
    // which holds its stream's lock. The next start removes only the first.
    const std::string dir = test::freshDir("streams");
    fs::create_directories(dir + "/replays");
    const std::string dead = test::writeFile(dir + "/replays/.playing-999999991.rec", "# recorded by nelavi 1\n");
    const std::string live = test::writeFile(dir + "/replays/.playing-999999992.rec", "# recorded by nelavi 1\n");
    for (const std::string& f : {dead, live}) fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    test::runGame(dir, "idle\nkey n\n", {"--keep-replays", "--warp", "3"});
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    ::close(held);
}

TEST(KeptRecordings, EachKeptRecordingHoldsItsOwnGameAlone) {
    // Five games in one run, each answered J but the last: each result is kept with a recording
    // of its own game only (the later ones resume where their game began), none grows with the
    // games before it, each is proved, and watching one starts with its game.
    const std::string dir = test::freshDir("own-games");
    test::writeFile(dir + "/besten.dat", negativeList());
    test::runGame(dir, "idle\nkey j\nidle\nkey j\nidle\nkey j\nidle\nkey j\nidle\nkey n\n",
                  {"--keep-replays", "--warp", "3", "--name", "Anna"});
    std::vector<size_t> sizes;
    for (const std::string& file : {std::string("0-Anna-1990-01-01.rec"), std::string("0-Anna-1990-01-01-2.rec"),
                                    std::string("0-Anna-1990-01-01-3.rec"), std::string("0-Anna-1990-01-01-4.rec"),
                                    std::string("0-Anna-1990-01-01-5.rec")}) {
        SCOPED_TRACE(file);
        const std::string text = test::readFile(dir + "/replays/" + file);
        size_t ends = 0, keys = 0;
        for (const std::string& l : lines(text)) {
            ends += l.rfind("# ends at game end ", 0) == 0;
            keys += l.rfind("key ", 0) == 0;
        }
        EXPECT_NE(text.find("\n# ends at game end 1\n"), std::string::npos);
        EXPECT_EQ(ends, 1u);
        EXPECT_EQ(keys, 1u);  // the J or N that answered its own question
        EXPECT_EQ(text.find("\n# resume ") != std::string::npos, file != "0-Anna-1990-01-01.rec");
        if (file != "0-Anna-1990-01-01.rec") sizes.push_back(text.size());
    }
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), *std::min_element(sizes.begin(), sizes.end()) + 64);
    const Verified v = verify(dir);
    EXPECT_EQ(v.code, plat::kExitNotProved) << v.out << v.err;  // the five places of the old list have none
    EXPECT_EQ(v.out.find("differs"), std::string::npos) << v.out;
    size_t proved = 0;
    for (size_t at = 0; (at = v.out.find("proved by", at)) != std::string::npos; ++at) ++proved;
    EXPECT_EQ(proved, 5u) << v.out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--watch", "3", "--data", dir}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(KeptRecordings, AResumeLineMayBeginOnlyANewGameAtTheFirstPicture) {
    // The state a resume line carries is a stranger's: one that is no new game's beginning (at
    // another picture, a saved game loaded, a speed class no machine has) would let a recording
    // begin its game anywhere, and the replay "prove" it. The same state written back unchanged
    // (every byte as two hex digits) still proves its game, so the test can tell the two apart.
    const std::string dir = test::freshDir("resume-forged");
    test::writeFile(dir + "/besten.dat", negativeList());
    test::runGame(dir, "idle\nkey j\nidle\nkey n\n", {"--keep-replays", "--name", "Anna"});
    const std::string kept = test::readFile(dir + "/replays/0-Anna-1990-01-01-2.rec");
    const size_t line = kept.find("\n# resume ");
    ASSERT_NE(line, std::string::npos);
    const size_t end = kept.find('\n', line + 1), state = kept.rfind(' ', end) + 1;
    std::vector<unsigned char> bytes;  // the carried state, its zero runs written out
    for (size_t i = state; i < end;) {
        if (kept[i] == 'z') {
            const size_t dot = kept.find('.', i);
            bytes.insert(bytes.end(), std::stoul(kept.substr(i + 1, dot - i - 1)), 0);
            i = dot + 1;
        } else {
            bytes.push_back(static_cast<unsigned char>(std::stoul(kept.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    ASSERT_GE(bytes.size(), sizeof(GameState));
    struct Case {
        const char* what;
        void (*forge)(GameState&);
        int code;
    };
    const Case cases[] = {
        {"unchanged", [](GameState&) {}, 0},
        {"at picture 5", [](GameState& g) { g.level = 5; }, plat::kExitUsage},
        {"a saved game loaded", [](GameState& g) { g.gameLoaded = 1; }, plat::kExitUsage},
        {"no new game", [](GameState& g) { g.newGame = 0; }, plat::kExitUsage},
        {"speed class 7", [](GameState& g) { g.speedFactor = 7; }, plat::kExitUsage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameState g;
        std::memcpy(&g, bytes.data(), sizeof g);
        c.forge(g);
        std::vector<unsigned char> forged = bytes;
        std::memcpy(forged.data(), &g, sizeof g);
        std::string hex;
        for (unsigned char b : forged) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        const std::string file = dir + "/forged.rec";
        test::writeFile(file, kept.substr(0, state) + hex + kept.substr(end));
        testing::internal::CaptureStderr();
        EXPECT_EQ(test::runEntry(programEntry, {"--headless", "--replay", file}), c.code);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.code) {
            EXPECT_NE(err.find("resume"), std::string::npos) << err;
        }
    }
}
