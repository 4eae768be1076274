// What the program tells the person or script that runs it: the exit codes, and single lines
// on stderr. Nothing fails silently, and nothing is said twice.
#pragma once

#include <string>

namespace plat {

// The program's exit codes.
enum ExitCode {
    kExitOk = 0,            // the exit screen, or no screen to play on
    kExitOutOfWorms = 1,    // the main loop ran out of worms
    kExitUsage = 2,         // a bad command line, script or data directory
    kExitScriptDone = 3,    // headless: the script was used up, or the time limit passed
    kExitOutputFailed = 4,  // a file the automation asked for (shot, text, state, wav, recording) could not be written
    kExitReplayDiffers = 5, // a replay ended otherwise than its recording
    kExitNotProved = 6,     // --verify: an entry of the best list has no recording to prove it
};

// One line "nelavi: TEXT" on stderr, unless the same line was said before in this run.
void tellOnce(const std::string& text);
// A line said when the program has ended, after whatever it leaves on the terminal.
void tellAtExit(const std::string& text);
// Prints the lines kept for the end and forgets them.
void flushExitLines();
// `text` with control bytes and bytes that are no valid UTF-8 shown as \xNN, so a message
// that quotes outside input never sends raw control bytes to a terminal.
std::string printable(const std::string& text);

}  // namespace plat
