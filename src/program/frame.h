// The program frame: start-up, speed classes and calibrated pauses, the sound figures, and the
// diskette check.
#pragma once

#include <cstdint>
#include <optional>

// The speed class a calibration loop of `ticks` timer ticks belongs to; none for a loop
// faster than the fastest class or one of 17 to 18 "measure".
std::optional<int> speedClassForTicks(long ticks);
void calibrateSpeed();
// Waits n delay units of the current speed class.
void calibratedDelay(std::int16_t n);
void setTempo(std::int16_t t);

void selectDrive(const char* programPath);
void initProgram();
// The two numbers of disk.dat, as "%i%i" reads them (missing or unreadable ones are 0).
void readDiskDat();

// A pair of tones f and f + 100, each n delay units.
void chirp(std::int16_t f, std::int16_t n);
// chirp for f from `start` while f <= `end`, f rising by `step`.
void toneRun(std::int16_t start, std::int16_t end, std::int16_t step, std::int16_t n);
// The worm noise of a speed class: three times the class, or 80 where that is below 20.
std::int16_t wormNoiseFrequency(std::int16_t speedFactor);

void checkDiskette();

// The wipe that ends several screens: 480 lines from the top down in one colour, slowed on
// the faster classes.
void screenWipe(int colour);

// The `state` command of the automation script.
void registerStateWriter();
