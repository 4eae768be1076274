// The speed class of this machine, from a counting loop timed by the clock.
#include "core/game_state.h"
#include "platform/platform.h"
#include "program/startup.h"

std::optional<int> speedClassForTicks(long ticks) {
    float seconds = static_cast<float>(ticks / 18.2);
    float measure = static_cast<float>(1.0 / seconds * 4.5);
    struct Range {
        float from, to;
        int speedClass;
    };
    static constexpr Range kRanges[] = {{0, 5, 6},    {5, 7, 8},    {7, 9, 10}, {9, 11, 12},
                                        {11, 13, 14}, {13, 17, 16}, {18, 35, 20}};
    for (const auto& r : kRanges)
        if (measure >= r.from && measure < r.to) return r.speedClass;
    return std::nullopt;
}

void calibrateSpeed() {
    long t0 = plat::clock();
    volatile long counter = 0;
    for (int outer = 1; outer <= 10000; ++outer)
        for (int inner = 1; inner <= 20; ++inner) counter = counter + 1;
    long ticks = plat::clock() - t0;
    if (auto c = speedClassForTicks(ticks)) gs.speedFactor = static_cast<std::int16_t>(*c);
    // Every machine of today runs this loop within a tick, faster than the fastest class,
    // which would leave speedFactor at 0 and every step pause at 0: such a machine gets the
    // fastest class instead. disk.dat can still set any class.
    else if (ticks < 3) gs.speedFactor = 20;
}
