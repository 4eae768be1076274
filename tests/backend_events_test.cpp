// What a backend may tell the platform (a key, a closed window, the window away and back), told
// by a backend of the test's own whose real clock moves only while the program sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/internal/runtime.h"
#include "platform/platform.h"
#include "program/program.h"
#include "support.h"

using namespace plat;

namespace {

class ScriptedBackend : public Backend {
public:
    // `onPump` runs at every pumpEvents, `onTime` whenever the real clock moved.
    ScriptedBackend(BackendEvents& events, bool followsRealTime) : events_(events), realTime_(followsRealTime) {}
    std::function<void(BackendEvents&, int pumps)> onPump;
    std::function<void(BackendEvents&, std::int64_t now)> onTime;

    bool hasDisplay() const override { return true; }
    void present() override {}
    void pumpEvents() override {
        ++pumps_;
        if (onPump) onPump(events_, pumps_);
    }
    void playSpeaker(const SpeakerChange& c, std::int64_t due) override { played.push_back({c.at, due, now_}); }
    struct Played {
        std::int64_t at, due, handedAt;
    };
    std::vector<Played> played;
    std::int64_t lateMicros = 0;
    // Sleeps in steps of 10 ms, as a window's sleep brings in its events meanwhile, and ends
    // `lateMicros` after the time asked for, as a loaded machine wakes a thread late.
    void sleepUntil(std::int64_t micros, bool) override {
        micros += lateMicros;
        do {
            now_ = std::min(micros, now_ + 10000);
            pumpEvents();
            if (onTime) onTime(events_, now_);
        } while (now_ < micros);
    }
    std::int64_t realMicros() override { return now_; }
    bool realTime() const override { return realTime_; }

private:
    BackendEvents& events_;
    bool realTime_;
    int pumps_ = 0;
    std::int64_t now_ = 0;
};

// What the entries below saw.
struct Seen {
    unsigned key = 0;
    long long clockAfter = -1;
    int pumpsAtQuit = 0;
    bool handlerReturned = false;
};

RunHooks withBackend(std::function<void(ScriptedBackend&)> script, bool followsRealTime) {
    RunHooks hooks;
    hooks.backend = [script = std::move(script), followsRealTime](const Options&, BackendEvents& events) {
        auto b = std::make_unique<ScriptedBackend>(events, followsRealTime);
        script(*b);
        return b;
    };
    return hooks;
}

TEST(BackendEvents, AClosedWindowEndsTheProgramWithCodeZeroOnceTheBackendHasReturned) {
    Seen seen;
    auto hooks = withBackend(
        [&seen](ScriptedBackend& b) {
            b.onPump = [&seen](BackendEvents& e, int pumps) {
                if (pumps == 1) e.pushKey(0x1E61);
                if (pumps == 3) {
                    e.requestQuit(BackendEvents::Quit::WindowClosed);
                    seen.pumpsAtQuit = pumps;
                    seen.handlerReturned = true;  // asking to quit does not unwind the backend
                }
            };
        },
        false);
    const int code = test::runEntry(
        [&seen](int, char**) {
            for (int i = 0; i < 100; ++i) seen.key = std::max(seen.key, bioskey(1));
            return 9;  // the request to quit was passed over
        },
        {"--headless"}, std::move(hooks));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(seen.handlerReturned);
    EXPECT_EQ(seen.pumpsAtQuit, 3);
    EXPECT_EQ(seen.key, 0x1E61u);  // a pushed key reaches the buffer
}

// Real time runs from 0; the window is away from `awayAt` to `backAt`, a key comes at `keyAt`
// (all real microseconds).
struct AwayCase {
    const char* what;
    std::int64_t awayAt, backAt, keyAt;
    long long gameTimeAtKey;  // the game clock when the key was read
};

TEST(BackendEvents, WhileTheWindowIsAwayTheClockStandsAndGoesOnFromThereWhenItIsBack) {
    const AwayCase cases[] = {
        {"never away", -1, -1, 3000000, 3000000},
        {"away 5 s before the key", 1000000, 6000000, 8000000, 3000000},
        {"away at once, back after 2 s", 0, 2000000, 2500000, 500000},
    };
    for (const auto& c : cases) {
        Seen seen;
        auto hooks = withBackend(
            [c](ScriptedBackend& b) {
                b.onTime = [c, away = false, back = false, keyed = false](BackendEvents& e, std::int64_t now) mutable {
                    if (c.awayAt >= 0 && !away && now >= c.awayAt) e.reportPause(away = true);
                    if (c.backAt >= 0 && away && !back && now >= c.backAt) e.reportPause(!(back = true));
                    if (!keyed && now >= c.keyAt) {
                        e.pushKey(0x1C0D);
                        keyed = true;
                    }
                };
            },
            true);
        const int code = test::runEntry(
            [&seen](int, char**) {
                seen.key = bioskey(0);
                seen.clockAfter = clockMicros();
                return 0;
            },
            {"--headless"}, std::move(hooks));
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(seen.key, 0x1C0Du) << c.what;
        // The clock follows the real one in steps of the program's naps (at most 50 ms).
        EXPECT_NEAR(seen.clockAfter, c.gameTimeAtKey, 60000) << c.what;
    }
}

TEST(BackendEvents, APauseSpanningTimeAwayLastsItsGameTimeOnceTheWindowIsBack) {
    // The window is away from 0.2 s to 5.2 s of real time, in the middle of a pause of 1 s.
    long long clockAfter = -1;
    std::int64_t realLast = 0;
    auto hooks = withBackend(
        [&realLast](ScriptedBackend& b) {
            b.onTime = [&realLast, away = false, back = false](BackendEvents& e, std::int64_t now) mutable {
                realLast = now;
                if (!away && now >= 200000) e.reportPause(away = true);
                if (away && !back && now >= 5200000) e.reportPause(!(back = true));
            };
        },
        true);
    const int code = test::runEntry(
        [&clockAfter](int, char**) {
            pauseMicros(1000000);
            clockAfter = clockMicros();
            return 0;
        },
        {"--headless"}, std::move(hooks));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(clockAfter, 1000000);
    // 1 s of game time and 5 s away, the last look by at most one nap late.
    EXPECT_GE(realLast, 6000000);
    EXPECT_LE(realLast, 6060000);
}

// The speaker's changes reach the backend with the real time their clock stamps are due at:
// the program's sleeps may end late, and a change handed over late must
// still be placed where its stamp says, so the tones keep their spacing. Each sleep of this
// backend ends 2.5 ms late.
TEST(BackendEvents, ASpeakerChangeComesWithTheRealTimeItsClockStampIsDueAt) {
    std::vector<ScriptedBackend::Played> played;
    ScriptedBackend* backend = nullptr;
    auto hooks = withBackend(
        [&backend](ScriptedBackend& b) {
            backend = &b;
            b.lateMicros = 2500;
        },
        true);
    const int code = test::runEntry(
        [&backend, &played](int, char**) {
            for (int i = 0; i < 6; ++i) {
                sound(440 + 100 * i);
                delay(static_cast<unsigned>(3 + 7 * i));  // 3 to 38 ms: most sleeps end late
                nosound();
                delay(4);
            }
            played = backend->played;
            return 0;
        },
        {"--headless"}, std::move(hooks));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(played.size(), 12u);
    bool handedLate = false;
    for (const auto& p : played) {
        EXPECT_EQ(p.due - played[0].due, p.at - played[0].at) << "the change stamped " << p.at;
        handedLate = handedLate || p.handedAt - played[0].handedAt != p.at - played[0].at;
    }
    EXPECT_TRUE(handedLate) << "every sleep ended on time, so the case proves nothing";
}

}  // namespace

TEST(BackendEvents, ClosingTheWindowOfAReplayEndsItWithCodeZeroAndNothingCompared) {
    // The player who closes the window that plays a recording ends the watching: the replay
    // went no otherwise than recorded, it was only not played to its end.
    auto hooks = withBackend(
        [](ScriptedBackend& b) {
            b.onPump = [](BackendEvents& e, int pumps) {
                if (pumps == 20) e.requestQuit(BackendEvents::Quit::WindowClosed);
            };
        },
        false);
    testing::internal::CaptureStderr();
    const int code = test::runEntry(programEntry,
                                    {"--replay", std::string(NELAVI_SOURCE_DIR) + "/tests/fixtures/recordings/full-game.rec",
                                     "--data", test::freshDir("closed-replay")},
                                    std::move(hooks));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("otherwise"), std::string::npos) << err;
}
