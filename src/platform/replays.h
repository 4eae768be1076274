// The recordings kept in replays/ of the data directory. Every game played in the window is
// written there as it goes; when its result enters the best list the recording is kept under
// a name made from the entry, and replays/index ties the entries to their recordings (one
// line an entry: the entry's fields as besten.dat holds them, the recording's file name and
// its checksum). The recordings of the last three games that entered nothing are kept as
// last-1.rec (the newest) to last-3.rec.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/run.h"

namespace plat {

// The game calls these where a game ends and its result enters the best list or not, with
// the entered line (empty for none) and the best list's text as now written; and when the
// best list is replaced whole (erased). A recording or an index that cannot be written is
// lost with one line on stderr; the best list is never touched here.
void gameEnded(const std::string& enteredLine, const std::string& bestListText);
void bestListReplaced(const std::string& bestListText);

// Where a game begins after another in the same run (the question after a game answered yes,
// a new game from the menu), the program gives the state it carries into it: the recording of
// the game kept in replays/ begins here, with that state, the clock and the drawing state, so
// that it holds this game alone. `resumeGame` is the other half, at the start of a replay of
// such a recording: true (the state filled in, the clock and the drawing set as they were)
// when the run resumes a game there, false for a run from the start.
void gameBegins(const void* state, size_t size);
bool resumeGame(void* state, size_t size);
// A resumed state the program finds no beginning of a game: one line naming the recording,
// and the run ends with exit code 2, nothing compared.
[[noreturn]] void refuseResume(const std::string& why);

// The fields of a best-list line, separated by white space.
std::vector<std::string> entryFields(const std::string& line);

// The run's own part (runtime.cpp): the stream of the game is begun when a game is played in
// the window (or headless with --keep-replays), and ended with the run.
void startKeepingGames(long long startSeconds);
void finishKeepingGames(int exitCode);

// --verify: replays the recording of every entry of the best list and prints one line an
// entry. Exit code 0 when every entry is proved (or the list is empty), 5 when one differs,
// 6 when none differs but one has no recording.
int verifyBestList(EntryPoint entry);
// The kept recording of place N of the best list, or empty with `why`.
std::string recordingOfPlace(int place, std::string& why, std::string* entry = nullptr);

// The checksum the index keeps of a recording (64-bit FNV-1a, 16 hex digits).
std::string recordingChecksum(const std::string& text);

}  // namespace plat
