// Starting and ending the program: the command line's options, the display, the program's
// exit, and what the game gives the automation (its state, the outcome of a run).
#pragma once

#include <functional>
#include <string>

#include "platform/options.h"

namespace plat {

// Thrown to end the program with an exit code; `run` catches it.
struct ProgramExit {
    int code;
};
[[noreturn]] void exitProgram(int code);

// The program's entry point, given the command line.
using EntryPoint = std::function<int(int argc, char** argv)>;

// Parses the options, sets up the backend and the script, runs the entry point and returns
// the program's exit code (2 for a bad command line or script). Each run has a runtime of its
// own, made afresh; usable many times in one process, which is how the tests run the game.
int run(int argc, char** argv, EntryPoint entry);

const Options& options();
// Whether a 640x480 screen of 16 colours can be had, and if not, why.
bool displayAvailable();
std::string displayProblem();

// The `state` script command writes what this returns (JSON); given by the program in its run.
using StateWriter = std::function<std::string()>;
void setStateWriter(StateWriter writer);

// The game's outcome as one line ("score 120, picture 4, worms 2"), for the recordings.
using OutcomeReporter = std::function<std::string()>;
void setOutcomeReporter(OutcomeReporter reporter);

// The game's result as the members of a JSON object ("\"points\": 120, ..."), for
// --result-json; given by the program in its run.
using ResultReporter = std::function<std::string()>;
void setResultReporter(ResultReporter reporter);

// How many times the program has tested for a waiting key.
long long pollCount();

}  // namespace plat
