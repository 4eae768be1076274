// Files the game keeps survive a kill at any instant and a full disk; the keyboard stays
// bounded under a burst of keys.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "core/game_state.h"
#include "platform/internal/keys.h"
#include "platform/internal/recording.h"
#include "platform/platform.h"
#include "screens/store_windows.h"
#include "store/store.h"
#include "bot.h"
#include "support.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

pid_t startProbe(const std::string& dir, const std::string& name, const char* mode) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(NELAVI_WRITE_PROBE, "write_probe", dir.c_str(), name.c_str(), mode, nullptr);
        _exit(127);
    }
    return pid;
}

}  // namespace

TEST(KillTrials, EveryWriteLeavesTheOldOrTheNewFileWholeAndNoTemporaryAfterTheNextStart) {
    const std::string a(65536, 'A'), b(65536, 'B');
    std::mt19937 random(99);
    for (const char* name : {"besten.dat", "gesamt.spl", "game.spl"}) {
        std::string dir = test::freshDir(std::string("kill-") + name);
        test::writeFile(dir + "/" + name, a);
        int sawOld = 0, leftTemporary = 0;
        for (int trial = 0; trial < 34; ++trial) {
            test::writeFile(dir + "/" + name, a);
            pid_t pid = startProbe(dir, name, nullptr);
            // Once the writer is under way (its first B is in place), a kill at a random instant.
            for (int wait = 0; wait < 5000 && test::readFile(dir + "/" + name) != b; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            kill(pid, SIGKILL);
            int status;
            waitpid(pid, &status, 0);
            const std::string now = test::readFile(dir + "/" + name);
            ASSERT_TRUE(now == a || now == b) << name << " trial " << trial << ": " << now.size() << " bytes";
            sawOld += now == a;
            for (const auto& e : fs::directory_iterator(dir))
                leftTemporary += e.path().filename().string().find(".tmp") != std::string::npos;
        }
        EXPECT_GT(sawOld, 0) << name;  // some kills came after the writer had moved on to A again
        // The next start writes nothing and still removes what the killed runs left behind.
        const std::string before = test::readFile(dir + "/" + name);
        pid_t pid = startProbe(dir, name, "start");
        int status;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        int left = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
            left += e.path().filename().string().find(".tmp") != std::string::npos;
        }
        EXPECT_EQ(test::readFile(dir + "/" + name), before) << "the next start wrote " << name;
        std::printf("%s: 34 kills, %d temporaries seen after a kill, %d left after the next start\n", name,
                    leftTemporary, left);
    }
}

TEST(FullDisk, AWriteThatDoesNotFitLeavesTheOldFilesAndIsSaidOnce) {
    std::string dir = test::freshDir("full-disk");
    const std::string list = "900 Anna 01 02 1991\n";
    test::writeFile(dir + "/besten.dat", list);
    test::writeFile(dir + "/gesamt.spl", "Otto\n");
    test::writeFile(dir + "/Otto.spl", "10 3 9 3 1 Otto\n ");
    testing::internal::CaptureStderr();
    test::runEntry(
        [](int, char**) {
            limitDiskSpace(8);
            test::freshPlay();
            gs.score = 1000;
            recordBestListEntry();
            recordBestListEntry();
            return 0;
        },
        {"--headless", "--data", dir});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readFile(dir + "/besten.dat"), list);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    // A game saved under a new name onto the full disk: neither file changes.
    testing::internal::CaptureStderr();
    test::feedKeys({*keyCodeForChar('n'), *keyCodeForChar('e'), *keyCodeForChar('u'), KEY_ENTER},
                   [] {
                       limitDiskSpace(8);
                       test::freshPlay();
                       saveGame();
                   },
                   {"--data", dir});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readFile(dir + "/gesamt.spl"), "Otto\n");
    EXPECT_FALSE(fs::exists(dir + "/neu.spl"));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

namespace {

// Runs `work` in a child process that sees a file system of `kib` KiB of its own at `dir` (a
// tmpfs in a mount namespace of the child's, so nothing of it outlives the child: as root
// directly, otherwise in a user namespace of its own); `work` copies out what is to be looked
// at. The child's exit code, or 77 when no such file system could be made.
int onSmallFileSystem(const std::string& dir, int kib, const std::function<int()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWNS) != 0) {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
            test::writeFile("/proc/self/setgroups", "deny");
            test::writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            test::writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        if (mount("nelavi-test", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(kib) + "k").c_str()) != 0) _exit(77);
        _exit(work());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A game recorded as it is played, on a disk with little room left (8 to 32 KiB): its
// recording outgrows the room, and when the result is written the recording gives way
// (dropped with one line); the result is in the best list. (With one page of 4 KiB free the
// start's best list takes it, and no new list fits beside the old one: that disk is full for
// the result too, and the old list is kept, as the test above shows.)
TEST(FullDisk, TheRecordingOfAGameGivesWayToItsResult) {
    int kept = 0, trials = 0;
    for (const int freeKib : {8, 12, 16, 24, 32}) {
        SCOPED_TRACE(std::to_string(freeKib) + " KiB free");
        const std::string dir = test::freshDir("small-disk"), out = test::freshDir("small-disk-out");
        const int code = onSmallFileSystem(dir, 256, [&] {
            struct statvfs fs{};
            statvfs(dir.c_str(), &fs);
            const long long free = static_cast<long long>(fs.f_bavail) * fs.f_frsize;
            test::writeFile(dir + "/filler", std::string(static_cast<size_t>(free - freeKib * 1024), 'f'));
            if (!std::freopen((out + "/err").c_str(), "w", stderr)) return 1;
            bot::install();
            const int game = test::runGame(dir, "", {"--keep-replays", "--warp", "9", "--max-seconds", "5000", "--name", "Bert"});
            bot::remove();
            std::fflush(stderr);
            test::writeFile(out + "/code", std::to_string(game));
            fs::copy(dir, out + "/data", fs::copy_options::recursive);
            return 0;
        });
        if (code == 77) GTEST_SKIP() << "no file system of its own can be made here (no mount namespace)";
        ASSERT_EQ(code, 0);
        ++trials;
        EXPECT_EQ(test::readFile(out + "/code"), "0");
        const std::string err = test::readFile(out + "/err");
        const bool resultKept = test::readFile(out + "/data/besten.dat").find(" Bert ") != std::string::npos;
        kept += resultKept;
        EXPECT_TRUE(resultKept) << err;
        // The recording is kept whole, or dropped in one line; nothing of it is left to fill the disk.
        EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
        for (const auto& e : fs::directory_iterator(out + "/data/replays"))
            EXPECT_EQ(e.path().filename().string().rfind(".playing-", 0), std::string::npos) << e.path();
    }
    std::printf("small disk: %d of %d results kept\n", kept, trials);
}

// A disk with no room at all: the recording cannot start, which is said, and it leaves no
// empty file of the game's stream behind.
TEST(FullDisk, ARecordingThatCannotStartLeavesNoFile) {
    const std::string dir = test::freshDir("no-room"), out = test::freshDir("no-room-out");
    const int code = onSmallFileSystem(dir, 64, [&] {
        fs::create_directories(dir + "/replays");
        struct statvfs fs{};
        statvfs(dir.c_str(), &fs);
        test::writeFile(dir + "/filler", std::string(static_cast<size_t>(fs.f_bavail * fs.f_frsize), 'f'));
        if (!std::freopen((out + "/err").c_str(), "w", stderr)) return 1;
        test::runGame(dir, "idle\nkey n\n", {"--keep-replays", "--warp", "3"});
        std::fflush(stderr);
        fs::copy(dir + "/replays", out + "/replays");
        return 0;
    });
    if (code == 77) GTEST_SKIP() << "no file system of its own can be made here (no mount namespace)";
    ASSERT_EQ(code, 0);
    const std::string err = test::readFile(out + "/err");
    EXPECT_NE(err.find("cannot record the games in"), std::string::npos) << err;
    for (const auto& e : fs::directory_iterator(out + "/replays")) ADD_FAILURE() << "left " << e.path();
}

namespace {

// Starts `program` with `args` and its output into `log`; returns the pid.
pid_t startProgram(const char* program, const std::vector<std::string>& args, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A list whose best result no game here reaches, so every game starts seeing the same best and
// tenth points however many results the others have entered before it.
const std::string kSeedList = "9999 Meister 01 01 1990\n";

// A scored game recorded by the bot under `name` from two pictures before the end, against the
// seed list; the recording's path. A recording is a script: run as one (with the options of
// its header given again), it plays the same game into the data directory it is given, which
// a replay never touches.
std::string scoredRecording(const std::string& name) {
    const std::string dir = test::freshDir("recorded-" + name);
    test::writeFile(dir + "/besten.dat", kSeedList);
    bot::install();
    test::runGame(dir, "", {"--name", name, "--warp", "9", "--clock", "1991-06-15T10:20:30", "--max-seconds", "3000",
                            "--record", dir + "/scored.rec"});
    bot::remove();
    EXPECT_GT(bot::result().finalScore, 0);
    std::istringstream in(test::readFile(dir + "/scored.rec"));
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("# data ", 0) != 0) kept += line + "\n";
    return test::writeFile(dir + "/scored.rec", kept);
}

constexpr int kAtOnce = 8, kRounds = 25;

// The lock file as games make it, and one that cannot be opened: a link to nothing, left by a
// cleaner that removed its target. Where the lock cannot be taken each game says so once and
// the games still take turns.
const struct {
    const char* what;
    bool dangling;
} kLockFiles[] = {{"a lock file", false}, {"a link to nothing as the lock file", true}};

void checkSaidOnce(const std::string& log, bool dangling) {
    size_t said = 0;
    for (size_t at = 0; (at = log.find("cannot lock ", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, dangling ? 1u : 0u) << log;
}

}  // namespace

// Eight games end at the same moment in one data directory, 25 times: every result is in the
// list afterwards (eight results fit the ten places, so none may push another out).
TEST(GamesAtOnce, EightResultsWrittenAtOnceAreAllKeptInTheBestList) {
    std::vector<std::string> recordings;
    for (int p = 0; p < kAtOnce; ++p) recordings.push_back(scoredRecording("Spieler" + std::to_string(p)));
    for (const auto& lockFile : kLockFiles) {
        SCOPED_TRACE(lockFile.what);
        const std::string dir = test::freshDir("at-once-best");
        fs::create_directories(dir + "/data");
        if (lockFile.dangling) fs::create_symlink(dir + "/gone", dir + "/data/besten.dat.lock");
        int kept = 0;
        for (int round = 0; round < kRounds; ++round) {
            test::writeFile(dir + "/data/besten.dat", kSeedList);
            std::vector<pid_t> pids;
            for (int p = 0; p < kAtOnce; ++p)
                pids.push_back(startProgram(NELAVI_EXECUTABLE,
                                            {"--headless", "--data", dir + "/data", "--script", recordings[p], "--shots", dir,
                                             "--name", "Spieler" + std::to_string(p), "--warp", "9", "--clock",
                                             "1991-06-15T10:20:30", "--max-seconds", "3000"},
                                            dir + "/log" + std::to_string(p)));
            for (int p = 0; p < kAtOnce; ++p) {
                const std::string log = test::readFile(dir + "/log" + std::to_string(p));
                EXPECT_EQ(waitFor(pids[p]), 0) << log;
                if (round == 0) checkSaidOnce(test::readFile(dir + "/log" + std::to_string(p)), lockFile.dangling);
            }
            const std::string list = test::readFile(dir + "/data/besten.dat");
            EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 10) << list;
            for (int p = 0; p < kAtOnce; ++p) kept += list.find("Spieler" + std::to_string(p) + " ") != std::string::npos;
        }
        EXPECT_EQ(kept, kAtOnce * kRounds) << "results kept of " << kAtOnce * kRounds;
        std::printf("best list, %s: %d of %d results kept, %d games at once\n", lockFile.what, kept, kAtOnce * kRounds,
                    kAtOnce);
        std::fflush(stdout);  // before the next games are forked
    }
}

// Eight games saved under new names at the same moment: each name is in gesamt.spl and each
// game file is there.
TEST(GamesAtOnce, EightGamesSavedAtOnceAreAllInTheListOfSavedGames) {
    for (const auto& lockFile : kLockFiles) {
        SCOPED_TRACE(lockFile.what);
        const std::string dir = test::freshDir("at-once-saved");
        fs::create_directories(dir + "/data");
        if (lockFile.dangling) fs::create_symlink(dir + "/gone", dir + "/data/gesamt.spl.lock");
        int kept = 0;
        for (int round = 0; round < kRounds; ++round) {
            fs::remove(dir + "/data/gesamt.spl");
            std::vector<pid_t> pids;
            for (int p = 0; p < kAtOnce; ++p)
                pids.push_back(startProgram(NELAVI_WRITE_PROBE, {dir + "/data", "Spiel" + std::to_string(p), "keep"},
                                            dir + "/log" + std::to_string(p)));
            for (int p = 0; p < kAtOnce; ++p) {
                EXPECT_EQ(waitFor(pids[p]), 0);
                if (round == 0) checkSaidOnce(test::readFile(dir + "/log" + std::to_string(p)), lockFile.dangling);
            }
            const std::string list = test::readFile(dir + "/data/gesamt.spl");
            for (int p = 0; p < kAtOnce; ++p) {
                const std::string name = "Spiel" + std::to_string(p);
                const bool listed = list.find(name + "\n") != std::string::npos;
                kept += listed;
                if (listed) {
                    EXPECT_TRUE(fs::exists(dir + "/data/" + name + ".spl")) << name;
                }
            }
        }
        EXPECT_EQ(kept, kAtOnce * kRounds) << "saved games kept of " << kAtOnce * kRounds;
        std::printf("saved games, %s: %d of %d kept, %d at once\n", lockFile.what, kept, kAtOnce * kRounds, kAtOnce);
        std::fflush(stdout);
    }
}

// besten.dat as a link: one to a regular file is followed and its target replaced whole in the
// target's own directory (the link stays); one to anything else is refused in one line, which
// says the old file is kept only where there is one.
TEST(Links, ABestListThatIsALinkToARegularFileIsFollowed) {
    struct Case {
        const char* name;
        const char* target;  // relative to the data directory
        bool makeFile, makeDir, written;
    } cases[] = {
        {"to a file", "../elsewhere/besten.dat", true, false, true},
        {"to a directory", "../elsewhere", false, true, false},
        {"to nothing", "../elsewhere/none.dat", false, false, false},
    };
    const std::string old = "900 Anna 01 02 1991\n";
    for (const Case& c : cases) {
        const std::string root = test::freshDir("link"), dir = root + "/data";
        fs::create_directories(dir);
        fs::create_directories(root + "/elsewhere");
        if (c.makeFile) test::writeFile(root + "/elsewhere/besten.dat", old);
        fs::create_symlink(c.target, dir + "/besten.dat");
        testing::internal::CaptureStderr();
        test::runEntry(
            [](int, char**) {
                test::freshPlay();
                readBestList();
                gs.score = 1000;
                recordBestListEntry();
                return 0;
            },
            {"--headless", "--data", dir});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fs::is_symlink(dir + "/besten.dat")) << c.name;
        if (c.written) {
            const std::string now = test::readFile(root + "/elsewhere/besten.dat");
            EXPECT_EQ(now.rfind("1000 ", 0), 0u) << c.name << ": " << now;
            EXPECT_NE(now.find("900 Anna"), std::string::npos) << c.name << ": " << now;
            EXPECT_EQ(err, "") << c.name;
        } else {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
            EXPECT_NE(err.find("besten.dat"), std::string::npos) << c.name << ": " << err;
            EXPECT_EQ(err.find("old file is kept"), std::string::npos) << c.name << ": " << err;
        }
        for (const std::string& d : {dir, root + "/elsewhere"})
            for (const auto& e : fs::directory_iterator(d))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << c.name << e.path();
    }
}

TEST(KeyBurst, AThousandKeysAtOnceStayWithinTheBuffer) {
    static int waiting;
    test::runEntry(
        [](int, char**) {
            for (int i = 0; i < 1000; ++i) holdKey(KEY_UP);
            releaseHeldKeys();
            waiting = keysWaiting();
            return 0;
        },
        {"--headless"});
    EXPECT_EQ(waiting, kKeyBufferSize);
}

// Where neither the lock file nor the file to take turns by can be had, the write is refused
// in one line and the old best list kept: never a write without turns.
TEST(Links, ALockThatCannotBeTakenInAnyWayRefusesTheWrite) {
    const std::string dir = test::freshDir("no-lock");
    const std::string list = "900 Anna 01 02 1991\n";
    test::writeFile(dir + "/besten.dat", list);
    fs::create_symlink(dir + "/gone", dir + "/besten.dat.lock");
    fs::create_directories(dir + "/besten.dat.lock.turn");
    testing::internal::CaptureStderr();
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            gs.score = 1000;
            recordBestListEntry();
            return 0;
        },
        {"--headless", "--data", dir});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readFile(dir + "/besten.dat"), list);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("cannot lock " + dir + "/besten.dat.lock"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot write " + dir + "/besten.dat (cannot make " + dir + "/besten.dat.lock.turn: something else has that name); the old file is kept"), std::string::npos) << err;
}
