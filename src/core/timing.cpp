// Calibrated pauses and the tempo.
#include "core/timing.h"

#include "core/game_state.h"
#include "platform/platform.h"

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
