/*
 * Turns script text into commands and plays them as the program runs. parseScriptLine judges one
 * line; parseScript collects the commands of a whole text, while checkScript goes through a stream
 * only to find the first line it must refuse. ScriptRunner keeps one command read ahead: advance
 * is given an event, runs commands until one sets a block the event does not satisfy, and leaves
 * the rest for a later call. The runner ends without a message at a line that does not parse, so
 * it relies on the script having been checked beforehand.
 */
#include "platform/internal/script.h"

#include "platform/internal/recording.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/cp437.h"
#include "platform/internal/keys.h"
#include "platform/internal/runtime.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/timing.h"

namespace plat {

namespace {

// A name in the shots directory itself: no path, nothing that reads as one.
bool plainFileName(const std::string& f, const char* ext) {
    // Two dots in a row are refused wherever they stand, so "a..png" fails too.
    if (f.empty() || f.find('/') != std::string::npos || f.find('\\') != std::string::npos ||
        f.find("..") != std::string::npos)
        return false;
    std::string e = ext;
    // The name must be longer than the ending, so ".png" alone is refused; the case of the letters
    // counts.
    return f.size() > e.size() && f.compare(f.size() - e.size(), e.size(), e) == 0;
}

bool toNumber(const std::string& s, long long& out) {
    // Twelve digits keep stoll in range, and even 999999999999 milliseconds times 1000 in advance
    // still fits a long long.
    if (s.empty() || s.size() > 12) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = std::stoll(s);
    return true;
}

}  // namespace

// False comes with a message in error. True with empty set means a blank line or a comment, and c
// is then left untouched.
bool parseScriptLine(const std::string& line, int lineNo, const std::string& name, ScriptCommand& c, bool& empty,
                     std::string& error) {
    std::string raw = line;
    // Lines are split at the newline only, so one ending in CR LF still carries its CR, which
    // "type" would otherwise take as text.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    empty = false;
    auto fail = [&](const std::string& why) {
        std::string shown = raw.size() > 60 ? raw.substr(0, 60) + "..." : raw;
        error = name + " line " + std::to_string(lineNo) + ": " + why + " (\"" + printable(shown) + "\")";
        return false;
    };
    size_t b = raw.find_first_not_of(" \t");
    // This test comes before the one for comments, which would swallow the line because of its
    // '#'. It matches only at the very start: with a blank before the '#', the line is a plain
    // comment.
    if (constexpr const char* kScreen = "# screen "; raw.rfind(kScreen, 0) == 0) {
        const std::string hex = raw.substr(9);
        // Sixteen hexadecimal digits fill 64 bits, so stoull below cannot overflow. Capitals and
        // trailing blanks are refused.
        if (hex.empty() || hex.size() > 16 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
            return fail("a screen checksum is up to 16 hexadecimal digits");
        c = ScriptCommand{};
        c.kind = ScriptCommand::Screen;
        c.line = lineNo;
        c.checksum = std::stoull(hex, nullptr, 16);
        return true;
    }
    if (b == std::string::npos || raw[b] == '#') {
        empty = true;
        return true;
    }
    size_t e = raw.find_first_of(" \t", b);
    std::string word = raw.substr(b, e == std::string::npos ? std::string::npos : e - b);
    std::string arg;
    if (e != std::string::npos) {
        size_t a = raw.find_first_not_of(" \t", e);
        if (a != std::string::npos) arg = raw.substr(a);
    }
    // Blanks at the end are dropped for the other commands; "type" goes back to raw, where they
    // count.
    std::string trimmed = arg;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
    c = ScriptCommand{};
    c.line = lineNo;
    if (word == "wait") {
        c.kind = ScriptCommand::Wait;
        if (!toNumber(trimmed, c.number)) return fail("wait takes milliseconds");
    } else if (word == "idle") {
        c.kind = ScriptCommand::Idle;
        if (!trimmed.empty()) return fail("idle takes nothing");
    } else if (word == "polls") {
        c.kind = ScriptCommand::Polls;
        if (!toNumber(trimmed, c.number) || c.number < 1) return fail("polls takes a positive count");
    } else if (word == "at") {
        c.kind = ScriptCommand::At;
        if (!toNumber(trimmed, c.number)) return fail("at takes microseconds since the start");
    } else if (word == "before") {
        c.kind = ScriptCommand::Before;
        if (!trimmed.empty()) return fail("before takes nothing");
    } else if (word == "exit") {
        c.kind = ScriptCommand::Exit;
        // Only digits get through toNumber, so there is no negative value to test for.
        if (!toNumber(trimmed, c.number) || c.number > 255) return fail("exit takes an exit code");
    } else if (word == "key") {
        c.kind = ScriptCommand::Key;
        // A key name is tried first, then "0x" with exactly four digits, then a single character.
        // A lone digit such as "7" is therefore never read as a code.
        std::optional<std::uint16_t> code = keyCodeForName(trimmed);
        if (!code && trimmed.size() == 6 && trimmed.rfind("0x", 0) == 0 &&
            trimmed.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
            code = static_cast<std::uint16_t>(std::stoul(trimmed, nullptr, 16));
        std::string cp = toCp437(trimmed);
        // A "?" from the conversion counts only if the script itself says "?", so a character that
        // merely turned into one is not typed as a question mark.
        if (!code && cp.size() == 1 && (cp != "?" || trimmed == "?"))
            code = keyCodeForChar(static_cast<unsigned char>(cp[0]));
        if (!code) return fail("unknown key");
        c.keys.push_back(*code);
    } else if (word == "type") {
        c.kind = ScriptCommand::Type;
        // The text is everything after the one blank that follows the word, blanks included.
        std::string text = e == std::string::npos ? "" : raw.substr(e + 1);
        if (text.empty()) return fail("type takes text");
        // Going character by character lets the message show the one that no key types, and keeps
        // the codes in the order of the text.
        for (const std::string& ch : utf8Characters(text)) {
            std::string cp = toCp437(ch);
            std::optional<std::uint16_t> code;
            if (cp.size() == 1 && (cp != "?" || ch == "?")) code = keyCodeForChar(static_cast<unsigned char>(cp[0]));
            if (!code) return fail("no key types the character \"" + printable(ch) + "\"");
            c.keys.push_back(*code);
        }
    } else if (word == "shot" || word == "text" || word == "state") {
        c.kind = word == "shot" ? ScriptCommand::Shot : word == "text" ? ScriptCommand::Text : ScriptCommand::State;
        const char* ext = word == "shot" ? ".png" : word == "text" ? ".txt" : ".json";
        if (!plainFileName(trimmed, ext)) return fail(word + " takes a plain file name ending in " + ext);
        c.file = trimmed;
    } else {
        return fail("unknown command");
    }
    return true;
}

// One bad line discards the commands before it. A text without commands gives an empty list as
// well, so the caller must look at error to tell the two apart.
std::vector<ScriptCommand> parseScript(const std::string& text, const std::string& name, std::string& error) {
    std::vector<ScriptCommand> out;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ScriptCommand c;
        bool empty;
        if (!parseScriptLine(raw, ++lineNo, name, c, empty, error)) return {};
        if (!empty) out.push_back(std::move(c));
    }
    return out;
}

// Reads byte by byte from the buffer so that a line without an end cannot grow past the limit. A
// last line lacking its newline still comes back as Line, and the next call gives End.
LineRead readBoundedLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    if (!buf) return LineRead::End;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return line.empty() ? LineRead::End : LineRead::Line;
        }
        if (c == '\n') return LineRead::Line;
        // Tested before the byte is added, so a line of exactly kLongestInputLine bytes passes.
        if (line.size() >= kLongestInputLine) return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
}

std::string tooLongLine(const std::string& name, long lineNo) {
    return printable(name) + " line " + std::to_string(lineNo) + " is longer than " + std::to_string(kLongestInputLine) +
           " bytes";
}

// Returns an empty string on success and otherwise the message, with text emptied so that no
// partial input is used.
std::string readWholeInput(const std::string& path, const std::string& what, std::string& text) {
    text.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "cannot read " + what + " " + printable(path) + " (" + std::strerror(errno) + ")";
    char chunk[1 << 16];
    long lineNo = 1;
    size_t lineStart = 0;
    std::string error;
    for (size_t n; error.empty() && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        for (size_t i = 0; i < n && error.empty(); ++i) {
            if (chunk[i] == '\n') {
                ++lineNo;
                // The newline itself is not in text yet, hence the one: after "ab" the size is 2
                // and the next line starts at 3.
                lineStart = text.size() + 1;
            } else if (text.size() - lineStart >= kLongestInputLine) {
                error = tooLongLine(path, lineNo);
                break;
            }
            if (text.size() >= kLargestInputHeld) {
                error = what + " " + printable(path) + " is larger than " + std::to_string(kLargestInputHeld >> 20) +
                        " MiB";
                break;
            }
            text.push_back(chunk[i]);
        }
    }
    // fread gives 0 at the end of the file and on an error alike; ferror tells them apart.
    if (error.empty() && std::ferror(f)) error = "cannot read " + what + " " + printable(path);
    std::fclose(f);
    if (!error.empty()) text.clear();
    return error;
}

std::string checkScript(std::istream& in, const std::string& name, bool recording) {
    std::string raw, error;
    int lineNo = 0;
    for (LineRead r; (r = readBoundedLine(in, raw)) != LineRead::End;) {
        if (r == LineRead::TooLong) return tooLongLine(name, lineNo + 1);
        ScriptCommand c;
        bool empty;
        if (!parseScriptLine(raw, ++lineNo, name, c, empty, error)) return error;
        if (recording && !empty &&
            (c.kind == ScriptCommand::Shot || c.kind == ScriptCommand::Text || c.kind == ScriptCommand::State))
            return printable(name) + " line " + std::to_string(lineNo) +
                   ": a recording may not write files; it is refused (\"" + printable(raw.substr(0, 60)) + "\")";
    }
    if (in.bad()) return "cannot read " + printable(name);
    return "";
}

void ScriptRunner::readNext() {
    // Cleared first, so that the end of the stream or a refused line leaves no command to run.
    hasNext_ = false;
    std::string raw, error;
    while (in_ && std::getline(*in_, raw)) {
        bool empty;
        if (!parseScriptLine(raw, ++lineNo_, name_, next_, empty, error)) return;  // checked before
        if (empty) continue;
        hasNext_ = true;
        return;
    }
}

// Time and Polls compare against a running clock or count and can be met at whichever event comes
// next. IdleWait and BeforeTest depend on the event passed in.
bool ScriptRunner::satisfied(ScriptEvent event) const {
    switch (block_) {
        case None: return true;
        case Time: return clockMicros() >= wakeAt_;
        case IdleWait: return event == ScriptEvent::Idle && keysWaiting() == 0;
        case Polls: return pollCount() >= pollTarget_;
        case BeforeTest: return event == ScriptEvent::BeforeTest;
    }
    return false;
}

void ScriptRunner::advance(ScriptEvent event) {
    while (true) {
        // A block set by the last command is tested at once against the same event, so "before"
        // reached during a BeforeTest event does not hold up the key after it.
        if (!satisfied(event)) return;
        block_ = None;
        if (!hasNext_) return;
        // Taken out before readNext, which parses the following command into next_.
        const ScriptCommand c = std::move(next_);
        readNext();
        switch (c.kind) {
            case ScriptCommand::Wait:
                block_ = Time;
                // Milliseconds become microseconds, counted from when the command is reached:
                // "wait 250" ends 250000 after now.
                wakeAt_ = clockMicros() + c.number * 1000;
                break;
            case ScriptCommand::Idle: block_ = IdleWait; break;
            case ScriptCommand::Polls:
                block_ = Polls;
                // The count is relative too: with 40 polls so far, "polls 3" waits for 43.
                pollTarget_ = pollCount() + c.number;
                break;
            case ScriptCommand::At:
                // The time is absolute, so one already past does not block and the next command
                // follows immediately.
                if (c.number > clockMicros()) {
                    block_ = Time;
                    wakeAt_ = c.number;
                }
                break;
            case ScriptCommand::Before: block_ = BeforeTest; break;
            case ScriptCommand::Exit: exitProgram(static_cast<int>(c.number));
            default: execute(c, event); break;
        }
    }
}

void ScriptRunner::execute(const ScriptCommand& c, ScriptEvent event) {
    switch (c.kind) {
        case ScriptCommand::Key:
        case ScriptCommand::Type:
            // Given at this very moment, and noted in a recording like a key typed in the window:
            // one given just before a key test is noted as such, so the replay gives it there too.
            for (auto k : c.keys) holdKey(k);
            // One call after the loop covers all keys of the command, so a whole "type" text
            // shares the same flag.
            releaseHeldKeys(event == ScriptEvent::BeforeTest);
            break;
        case ScriptCommand::Shot: writeShot(c.file, c.line); break;
        case ScriptCommand::Text: writeTextShot(c.file, c.line); break;
        case ScriptCommand::State: writeStateShot(c.file, c.line); break;
        case ScriptCommand::Screen: checkScreen(c.checksum, c.line); break;
        default: break;
    }
}

}  // namespace plat
