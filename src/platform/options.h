// The command line. Every option is declared once, in the table in options.cpp, which also
// prints --help.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plat {

struct Options {
    bool headless = false;
    std::string script;
    std::string shots = ".";
    std::string clock = "1990-01-01T12:00:00";
    int maxSeconds = 600;
    bool maxSecondsGiven = false;
    std::string wav;
    std::string record;  // write the run as a recording to this file
    std::string replay;  // run this recording and compare its outcome
    bool resultJson = false;   // with --replay: the replayed result as one JSON line on stdout
    bool verify = false;       // replay the recordings of the best list's entries
    int watch = 0;             // play the recording of this place of the best list in the window
    std::string watched;       // that place's entry as the window says it ("Platz 1, 226 Punkte, Anna")
    bool keepReplays = false;  // headless: keep the games' recordings in replays/ as the window does
    std::string server;        // the shared best list's address (http://...), or empty for none
    bool submit = false;       // send what waits in outbox/ (or submitFile) and exit
    std::string submitFile;
    std::string dataDir;
    bool fullscreen = false;
    int scale = 0;
    bool mute = false;
    int volume = 100;    // per cent
    bool soft = false;   // the speaker through a gentle low-pass
    bool pauseUnfocused = true;  // the window's clock stands while it has no keyboard focus
    // The gamepad's buttons and the keys they give, by the names a script gives keys (the
    // d-pad and the left stick always give the cursor keys).
    std::vector<std::pair<std::string, std::string>> gamepad = {
        {"a", "Enter"}, {"b", "Esc"}, {"y", "j"}, {"x", "n"}, {"start", "F2"}, {"back", "F1"}};
    // Keys of the keyboard that enter the game as other keys (lines "key FROM TO" of the
    // settings), FROM a character or key name, TO the game's key by the names a script gives.
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::string> given;  // the options the command line named
    bool noDisplay = false;
    int warp = 0;
    std::string name;  // the player's name, or empty for the title and the name entry
    bool help = false;
    bool version = false;
    bool man = false;
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is good
};

// The game takes options only: any other argument is an error.
ParseResult parseOptions(int argc, char** argv);
std::string usageText();
// Applies an option that a recording's header names, with the same checks as the command
// line's; the error text, or "" when it was taken. A recording may name only the options that
// shape a run (--warp, --name, --clock, --max-seconds).
std::string applyRecordedOption(Options& options, const std::string& name, const std::string& value);
// The manual page (roff, section 6) from the same tables as --help.
std::string manPage();
std::vector<std::string> optionNames();

// The local time "YYYY-MM-DDTHH:MM:SS" as seconds since 1970 counted as if it were UTC;
// false when malformed.
bool parseClock(const std::string& text, long long& seconds);

}  // namespace plat
