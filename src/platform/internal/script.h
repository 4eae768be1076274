// The automation script: one command a line, run against the program as it goes.
//
//   wait MS        let MS milliseconds of game time pass
//   idle           wait until the program waits for a key with an empty buffer
//   polls N        wait until the program has tested for a waiting key N more times
//   key NAME       put one key into the buffer (a character, or Up Down Left Right F1..F12
//                  Esc Enter Backspace Tab Space, or its BIOS code as 0xNNNN)
//   type TEXT      one key per character of the rest of the line after "type " (leading
//                  blanks included)
//   shot F.png     the screen as it is shown
//   text F.txt     the 80x25 text screen as UTF-8 lines
//   state F.json   the game state
//   at MICROS      let game time pass until MICROS microseconds since the start (recordings)
//   before         wait until the program is about to test for a key (recordings)
//   exit CODE      end the run here with that exit code (recordings)
//
// Lines starting with # are comments, but for "# screen HEX" of the recordings: the replay
// compares the checksum of the screen shown at that point with HEX.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct ScriptCommand {
    enum Kind { Wait, Idle, Polls, Key, Type, Shot, Text, State, At, Before, Exit, Screen } kind;
    long long number = 0;             // milliseconds or polls
    std::uint64_t checksum = 0;       // screen
    std::vector<std::uint16_t> keys;  // key and type
    std::string file;                 // shot, text and state
    int line = 0;
};

// Parses one line. False with `error` (naming the line) when it is malformed; true with
// `empty` set for a blank or comment line.
bool parseScriptLine(const std::string& raw, int lineNo, const std::string& name, ScriptCommand& out, bool& empty,
                     std::string& error);
// Parses a whole script; on a malformed line, `error` names the line and nothing is returned.
std::vector<ScriptCommand> parseScript(const std::string& text, const std::string& name, std::string& error);
// Reads a whole script once, line by line, to find the first malformed line (so a script of
// any length is checked in little memory); an empty result means it is good. A line longer
// than kLongestInputLine is an error too. In a recording (`recording`), a command that writes
// a file (shot, text, state) is an error: a recording is a stranger's file.
std::string checkScript(std::istream& in, const std::string& name, bool recording = false);

// The bounds on scripts and recordings: the longest line, and the most that is held in memory
// of a pipe or a device, which can be read only once.
constexpr std::size_t kLongestInputLine = 64 * 1024;
constexpr std::size_t kLargestInputHeld = 8 * 1024 * 1024;
enum class LineRead { Line, End, TooLong };
// The next line of `in` without its line end, at most kLongestInputLine bytes of it; a longer
// one is not read further.
LineRead readBoundedLine(std::istream& in, std::string& line);
// "NAME line N is longer than 65536 bytes".
std::string tooLongLine(const std::string& name, long lineNo);
// Reads all of `path` (a pipe or a device, say) into `text` within both bounds; empty, or the
// one line that says why not, with `what` ("script", "the recording") in it.
std::string readWholeInput(const std::string& path, const std::string& what, std::string& text);

// What the program is doing when the runner is asked to go on.
enum class ScriptEvent { Start, Time, Poll, Idle, BeforeTest };

class ScriptRunner {
public:
    // The commands are read from `in` one line at a time as the run reaches them; the script
    // has been checked before.
    void load(std::unique_ptr<std::istream> in, std::string name) {
        in_ = std::move(in);
        name_ = std::move(name);
        lineNo_ = 0;
        block_ = None;
        readNext();
    }
    // Runs commands until one has to wait.
    void advance(ScriptEvent event);
    bool finished() const { return block_ == None && !hasNext_; }
    // The virtual time the script waits for, or INT64_MAX.
    std::int64_t wakeTime() const { return block_ == Time ? wakeAt_ : INT64_MAX; }
    bool waitsForPolls() const { return block_ == Polls; }

private:
    enum Block { None, Time, IdleWait, Polls, BeforeTest };
    bool satisfied(ScriptEvent event) const;
    void execute(const ScriptCommand& c, ScriptEvent event);
    void readNext();

    std::unique_ptr<std::istream> in_;
    std::string name_;
    int lineNo_ = 0;
    ScriptCommand next_{};
    bool hasNext_ = false;
    Block block_ = None;
    std::int64_t wakeAt_ = 0;
    long long pollTarget_ = 0;
};

}  // namespace plat
