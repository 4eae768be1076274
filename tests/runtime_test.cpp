// Each run has a runtime of its own: whatever one run leaves in the platform (a limit a test
// set, a key in the buffer, a line said, the console, the drawing state, the drive) is gone
// when the next run begins.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/internal/keys.h"
#include "platform/internal/screen.h"
#include "platform/platform.h"
#include "support.h"

using namespace plat;

namespace {

struct Leftover {
    const char* what;
    std::function<void()> leave;  // in the first run
    std::function<bool()> fresh;  // in the second run: nothing of it is left
};

TEST(Runtime, ARunBeginsWithNothingOfTheRunBefore) {
    const std::string dir = test::freshDir("fresh-runtime");
    const Leftover cases[] = {
        {"image memory limit", [] { limitImageMemory(0); }, [] { return SavedArea(0, 0, 99, 99).ok(); }},
        {"full disk", [] { limitDiskSpace(0); }, [] { return writeDataFileAtomic("fresh.txt", "written"); }},
        {"key in the buffer", [] { pressKey(0x1E61); }, [] { return bioskey(1) == 0; }},
        {"drawing colour", [] { setcolor(RED); }, [] { return getcolor() == WHITE; }},
        {"text console", [] { cputs("left over"); }, [] { return consoleCell(0, 0).ch == ' ' && wherex() == 1; }},
        {"current drive", [] { setdisk(0); }, [] { return getdisk() == 2; }},
        {"line said once", [] { tellOnce("said in the first run"); },
         [] {
             testing::internal::CaptureStderr();
             tellOnce("said in the first run");
             return testing::internal::GetCapturedStderr() == "nelavi: said in the first run\n";
         }},
    };
    for (const Leftover& c : cases) {
        testing::internal::CaptureStderr();  // the first run's line
        test::runEntry(
            [&c](int, char**) {
                c.leave();
                return 0;
            },
            {"--headless", "--data", dir});
        testing::internal::GetCapturedStderr();
        bool fresh = false;
        test::runEntry(
            [&c, &fresh](int, char**) {
                fresh = c.fresh();
                return 0;
            },
            {"--headless", "--data", dir});
        EXPECT_TRUE(fresh) << c.what;
    }
}

}  // namespace
