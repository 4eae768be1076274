// Replaying a submitted recording in a child process of the game: a crash or a hang of a
// hostile recording ends that child, never the server. The child runs in a fresh temporary
// directory of its own (its working, data, shots and temporary directory), with limits on
// address space, CPU time, file size and open files, no core file, and is killed when it
// outlasts its wall-clock time.
#pragma once

#include <string>

namespace server {

struct ReplayLimits {
    std::string game;           // the game's program
    std::string workDir;        // where the temporary directories are made
    long memoryMb = 512;        // address space of the child; 0: none (sanitizer builds need terabytes)
    int cpuSeconds = 20;
    int wallSeconds = 30;
    long fileMb = 16;           // no file the child writes grows larger
};

struct ReplayRun {
    enum Ending { Finished, KilledByTime, Crashed, CouldNotStart } ending = CouldNotStart;
    int exitCode = -1;          // when Finished
    int signal = 0;             // when Crashed
    std::string resultLine;     // the last line the child printed on stdout
    std::string firstError;     // the first line on its stderr
    double seconds = 0;         // wall time
};

ReplayRun replayInChild(const std::string& recording, const ReplayLimits& limits);

}  // namespace server
