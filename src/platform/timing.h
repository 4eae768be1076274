// One virtual clock drives all time: pauses advance it, ticks, time of day, date and the
// random seed derive from it. In the window each pause sleeps until its deadline; headless it
// passes at once.
#pragma once

#include <cstdint>

namespace plat {

// Lets `micros` of game time pass; the basis of every pause of the game.
void pauseMicros(std::int64_t micros);
// Waits milliseconds.
void delay(unsigned milliseconds);

// Timer ticks since program start, 18.2 a second.
long clock();
std::int64_t clockMicros();

struct TimeOfDay {
    int hour, minute, second;
};
struct Date {
    int day, month, year;
};
TimeOfDay gettime();
Date getdate();
// Seconds of the calendar, the seed of the random numbers.
long calendarSeconds();

// A pseudo-random generator yielding 0..32767.
void seedRandom(unsigned seed);
int nextRandom();

}  // namespace plat
