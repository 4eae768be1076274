// What a replay may take from its recording, and where it plays. A recording is a stranger's
// file: it may carry the data files its run read, within bounds and only as plain names of the
// data directory, and the replay plays in a directory of its own under the temporary directory,
// never in the one it was given. Those directories go when the run ends, however it ends that
// the process survives (a signal, a lost display), and the ones of runs that died are removed
// at the next start: each holds a lock for as long as its run lives.
#pragma once

#include <cstddef>
#include <string>

#include "platform/internal/recording.h"

namespace plat {

// The most a recording may carry of data files: the game reads a handful (the best list, the
// saved games' list, a saved game, disk.dat), each of at most 256 KiB as recorded.
constexpr int kMostRecordedDataFiles = 64;
constexpr std::size_t kMostRecordedDataBytes = 4 * 1024 * 1024;

// Empty when the data files of `recorded` can be set up; else the one line that says why not.
std::string recordedDataRefused(const RecordingHeader& recorded, const std::string& path);

// A directory of the run's own, nelavi-play-XXXXXX under the temporary directory, removed with
// everything in it when this goes. While one lives, SIGINT, SIGTERM and SIGHUP ask the run to
// end (see endingSignal) instead of killing the process where it stands.
class ScratchDirectory {
public:
    ScratchDirectory() = default;
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() { remove(); }
    // False with `why` when it cannot be made.
    bool make(std::string& why);
    void remove();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int lock_ = -1;
};

// The data directory of a replay: the data files as the recorded run found them. False with
// `why` when it cannot be made.
bool setUpReplayData(const RecordingHeader& recorded, ScratchDirectory& dir, std::string& why);

// Removes the scratch directories of runs that no longer live (their lock is free).
void removeAbandonedScratchDirectories();
// Removes every scratch directory of this process now, for an end that does not unwind.
void removeScratchDirectoriesNow();

// The signal that asked the run to end, or 0. The run ends at its next key test or pause,
// its directories go, and the outermost run ends by the same signal.
int endingSignal();
// Called once the outermost run has cleaned up: dies by the signal that asked for the end.
void endBySignalIfAsked();

}  // namespace plat
