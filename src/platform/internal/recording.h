// Recording a run as a script that reproduces it, and checking a replay against what was
// recorded. A recording is a script of the automation language: a header of comment lines
// (the version, the options that shape the run, the start clock), for every key the number of
// key tests since the key before ("polls N"), the game time it entered the buffer ("at T") and
// a comment line with a checksum of the screen the key meets ("# screen HEX"; a replay
// compares it), the key itself, and at the end the moment the run ended and comment lines with its outcome.
// Comment lines also carry each data file as the run first read it ("# data NAME ..."), so a
// replay can set up a data directory of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/run.h"

namespace plat {

// Keys from a backend or a player of the tests are held until the program reaches a point
// where a replay can give them again exactly: just before a key test, the end of a key test
// or of a pause, a wait for a key.
void holdKey(std::uint16_t code);
// Puts the held keys into the buffer, each noted in the recording when one is made;
// `beforeTest` when the program is about to test for a key.
void releaseHeldKeys(bool beforeTest = false);
// Whether a key is held, not yet in the buffer: a sleep that waits for input ends then.
bool keysHeld();

// A data file as the recording says the run found it.
struct RecordedDataFile {
    enum State { Missing, Unreadable, File } state = Missing;
    std::string content;
};

struct RecordingHeader {
    std::string version;
    std::vector<std::pair<std::string, std::string>> options;  // option name and its value
    std::string outcome;                                       // empty when the file has none
    int exitCode = -1;
    std::map<std::string, RecordedDataFile> data;  // the data files the run read, by name
    int endsAtGameEnd = 0;  // the replay ends at this game end (kept for the best list); 0: its own end
    std::string entered;    // the best-list line that game end entered, or empty
    std::string resume;     // where the recording begins within a run: the state then ("# resume ..."), or empty
};
// Reads the header and footer lines of a recording; false with `why` when it is none.
bool readRecordingHeader(const std::string& path, RecordingHeader& out, std::string& why);
bool parseRecordingHeader(const std::string& text, const std::string& path, RecordingHeader& out, std::string& why);

// The options that shape a run, as a recording's header gives them.
std::vector<std::pair<std::string, std::string>> shapingOptions(long long startSeconds);

// The file of --record: false when it cannot be opened.
bool startRecording(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options);
// Notes the end of the run; false when the file could not be written whole.
bool finishRecording(int exitCode);
// The stream of the game kept in the data directory: the same lines as --record writes.
bool startStream(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options,
                 std::string& why);
// Notes the end of the run in the stream and closes it; false (and `why`) when it was not
// written whole.
bool finishStream(int exitCode, std::string& why);
bool streaming();
// Closes the stream where it stands, to write no more of it (its file is the caller's).
void abandonStream();
// Begins the stream afresh at `path` where a game begins within the run: the header, then
// "# resume RESUME"; the data files are noted anew from here. False (and `why`) when it
// cannot be written.
bool restartStream(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options,
                   const std::string& resume, std::string& why);
// The game ends since the stream began.
int streamGameEnds();
// Whether the stream has been written whole so far; `why` when not.
bool streamWhole(std::string& why);

// Called before the program reads a data file and when it replaces or removes one: the first
// read of each file, before the run itself changed it, is noted in the recording.
void noteDataRead(const std::string& name);
void noteDataWritten(const std::string& name);

// A game ended (the point where its result enters the best list or not): `entered` is the
// best-list line it entered, or empty. Returns the number of this game end in the run. In a
// replay that ends at this game end, the run ends here (exit code 0).
int noteGameEnd(const std::string& entered);
void endReplayAtGameEnd(int number);
int gameEndCount();
// The best-list line the run's last game end entered (empty for none), also after the run.
std::string lastEnteredLine();

// The footer of a recording kept at a game end: where its replay ends and what it showed.
std::string gameEndFooter(int number, const std::string& entered);

std::string currentOutcome();

}  // namespace plat
