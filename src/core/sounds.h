// The sound figures the screens and the game share.
#pragma once

#include <cstdint>

// A pair of tones f and f + 100, each n delay units.
void chirp(std::int16_t f, std::int16_t n);
// chirp for f from `start` while f <= `end`, f rising by `step`.
void toneRun(std::int16_t start, std::int16_t end, std::int16_t step, std::int16_t n);
// The worm noise of a speed class: three times the class, or 80 where that is below 20.
std::int16_t wormNoiseFrequency(std::int16_t speedFactor);
