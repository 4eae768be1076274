// Random keys at random moments, game after game: whatever a player hammers in, the program
// must neither crash nor hang, and must end with one of its documented exit codes. Run it in
// the sanitizer build to catch undefined behaviour and memory faults on the way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "support.h"

namespace {
// The resident memory of this process, in bytes.
long long residentBytes() {
    long long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4096;
}
}  // namespace

// NELAVI_SOAK_GAMES=1000 runs the long soak (docs/reliability.md).
TEST(Smoke, ThreeHundredGamesOfRandomKeysEndCleanly) {
    static const char* kKeys[] = {"Up", "Down", "Left", "Right", "Up", "Down", "Left", "Right", "Esc", "Enter",
                                  "F1", "F2", "F3", "Space", "Backspace", "Tab", "j", "J", "n", "N",
                                  "a", "z", "1", "ä", "ß", "Ü", "#", "?"};
    const int kGames = std::getenv("NELAVI_SOAK_GAMES") ? std::atoi(std::getenv("NELAVI_SOAK_GAMES")) : 300;
    long long memoryAfterFirst = 0;
    int ended[5] = {};
    std::string dir = test::freshDir("smoke");
    for (int game = 0; game < kGames; ++game) {
        std::mt19937 random(static_cast<unsigned>(game) * 7919u + 17u);
        std::ostringstream script;
        for (int step = 0; step < 80; ++step) {
            switch (random() % 4) {
                case 0: script << "wait " << random() % 3000 << "\n"; break;
                case 1: script << "polls " << 1 + random() % 40 << "\n"; break;
                default: script << "key " << kKeys[random() % std::size(kKeys)] << "\n"; break;
            }
        }
        testing::internal::CaptureStderr();
        // Every other game goes through the title and the name entry.
        std::vector<std::string> extra = {"--max-seconds", "900"};
        if (game % 2) extra.push_back("--with-intro");
        int code = test::runGame(dir, script.str(), extra);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(code == 0 || code == 1 || code == 3) << "game " << game << " ended with " << code << "\n"
                                                         << err << script.str();
        ++ended[code];
        if (game == 0) memoryAfterFirst = residentBytes();
    }
    // Nothing grows from game to game (under AddressSanitizer freed memory is held back on
    // purpose, so there the figure says nothing).
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(residentBytes() - memoryAfterFirst, 1 << 20);
#endif
    std::printf("memory after the first game %lld KiB, after the last %lld KiB\n", memoryAfterFirst / 1024,
                residentBytes() / 1024);
    // The seeds reach both common ways out: the exit screen and the script used up.
    EXPECT_GT(ended[0], 0);
    EXPECT_GT(ended[3], 0);
    std::printf("exit codes: 0 x%d, 1 x%d, 3 x%d\n", ended[0], ended[1], ended[3]);
}
