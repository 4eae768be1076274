// Speed classes, calibrated pauses and the tempo.
#include <cmath>

#include "program/frame.h"
#include "core/game_state.h"
#include "platform/platform.h"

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

void calibratedDelay(std::int16_t n) {
    // A delay unit is 1/1300 s: 800 empty passes of a class-20 machine, whose calibration loop
    // takes 3.5 ticks. Class 6 halves the count and counts 350 passes, twice as long, per unit.
    std::int64_t units = n;
    std::int64_t micros;
    if (gs.speedFactor == 6) {
        units /= 2;
        micros = units * 2000000 / 1300;
    } else {
        micros = units * 1000000 / 1300;
    }
    if (units > 0) plat::pauseMicros(micros);
}

void setTempo(std::int16_t t) {
    const int sf = gs.speedFactor;
    int delay, bonus;
    switch (t) {
        case 2: delay = sf * 7; bonus = 2; break;
        case 3: delay = sf * 5; bonus = 4; break;
        case 4: delay = sf * 3; bonus = 6; break;
        case 5: delay = sf; bonus = 8; break;
        case 6: delay = sf / 2; bonus = 10; break;
        case 7: delay = 1; bonus = 12; break;
        default: delay = sf * 10; bonus = 0; break;
    }
    gs.stepDelay = static_cast<std::int16_t>(delay);
    gs.tempoBonus = static_cast<std::int16_t>(bonus);
}
