// Recording a run as a script that reproduces it, and checking a replay against what was
// recorded. A recording is a script of the automation language: a header of comment lines
// (the version, the options that shape the run, the start clock), for every key the number of
// key tests since the key before ("polls N"), the game time it entered the buffer ("at T") and
// a comment line with a checksum of the screen the key meets ("# screen HEX"; a replay
// compares it), the key itself, and at the end the moment the run ended and comment lines with its outcome.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The game's outcome as one line ("score 120, picture 4, worms 2"), for the recordings.
using OutcomeReporter = std::string (*)();
void setOutcomeReporter(OutcomeReporter reporter);

// Keys from a backend or a player of the tests are held until the program reaches a point
// where a replay can give them again exactly: just before a key test, the end of a key test
// or of a pause, a wait for a key.
void holdKey(std::uint16_t code);
// Puts the held keys into the buffer, each noted in the recording when one is made;
// `beforeTest` when the program is about to test for a key.
void releaseHeldKeys(bool beforeTest = false);

struct RecordingHeader {
    std::string version;
    std::vector<std::pair<std::string, std::string>> options;  // option name and its value
    std::string outcome;                                       // empty when the file has none
    int exitCode = -1;
};
// Reads the header and footer lines of a recording; false with `why` when it is none.
bool readRecordingHeader(const std::string& path, RecordingHeader& out, std::string& why);

bool startRecording(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options);
// Notes the end of the run; false when the file could not be written whole.
bool finishRecording(int exitCode);
void resetRecording();

std::string currentOutcome();

}  // namespace plat
