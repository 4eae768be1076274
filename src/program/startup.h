// Start-up: the calibration of the speed class, the drive, graphics on and the start values,
// and the `state` command of the automation script.
#pragma once

#include <cstddef>
#include <optional>

// The speed class a calibration loop of `ticks` timer ticks belongs to; none for a loop
// faster than the fastest class or one of 17 to 18 "measure".
std::optional<int> speedClassForTicks(long ticks);
void calibrateSpeed();

void selectDrive(const char* programPath);
void initProgram();
// Where the run replays a game that began within a run: the state it began in (`size` bytes
// into `state`), and true.
bool resumeProgram(void* state, std::size_t size);

// The `state` command of the automation script.
void registerStateWriter();

// Whether a saved game was loaded in this run: its games are not played from the first picture.
bool savedGameLoadedInRun();
