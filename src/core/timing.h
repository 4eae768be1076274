// The delays every screen and loop shares, in units of the current speed class, and the tempo.
#pragma once

#include <cstdint>

// Waits n delay units of the current speed class.
void calibratedDelay(std::int16_t n);
// The step pause and the bonus of tempo t for the current speed class.
void setTempo(std::int16_t t);
