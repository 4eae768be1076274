// Files the game keeps survive a kill at any instant and a full disk; the keyboard stays
// bounded under a burst of keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "core/game_state.h"
#include "platform/platform.h"
#include "screens/store_windows.h"
#include "store/store.h"
#include "support.h"

namespace fs = std::filesystem;
using namespace plat;

namespace {

pid_t startProbe(const std::string& dir, const std::string& name, bool once) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(NELAVI_WRITE_PROBE, "write_probe", dir.c_str(), name.c_str(), once ? "once" : nullptr, nullptr);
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
        int sawOld = 0;
        for (int trial = 0; trial < 34; ++trial) {
            test::writeFile(dir + "/" + name, a);
            pid_t pid = startProbe(dir, name, false);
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
        }
        EXPECT_GT(sawOld, 0) << name;  // some kills came after the writer had moved on to A again
        // The next start writes once and removes what the killed runs left behind.
        pid_t pid = startProbe(dir, name, true);
        int status;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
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
