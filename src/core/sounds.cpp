// The sound figures: chirps, runs of them, and the worm noise.
#include "core/sounds.h"

#include "core/timing.h"
#include "platform/platform.h"

// Plays tones by starting one, waiting in calibratedDelay and stopping it, so a run of chirps
// holds its caller until the last tone ends.
void chirp(std::int16_t f, std::int16_t n) {
    for (int i = 0; i < 2; ++i) {
        plat::sound(f);
        calibratedDelay(n);
        plat::nosound();
        f = static_cast<std::int16_t>(f + 100);
    }
}

void toneRun(std::int16_t start, std::int16_t end, std::int16_t step, std::int16_t n) {
    // A step of zero or less would never carry f past end.
    if (step <= 0) return;
    for (int f = start; f <= end; f += step) chirp(static_cast<std::int16_t>(f), n);
}

std::int16_t wormNoiseFrequency(std::int16_t speedFactor) {
    int f = speedFactor * 3;
    return static_cast<std::int16_t>(f < 20 ? 80 : f);
}
