#include "platform/internal/recording.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/internal/keys.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/script.h"
#include "platform/keyboard.h"
#include "platform/timing.h"

namespace plat {

namespace {

OutcomeReporter& outcomeReporter = rt.recording.outcomeReporter;
std::deque<std::uint16_t>& held = rt.recording.held;
long long& pollsAtLastKey = rt.recording.pollsAtLastKey;

// Where the run is written as it goes: the file of --record and the stream of the game kept
// in the data directory. Every line goes to both.
using Sink = RecordingState::Sink;
Sink& explicitSink = rt.recording.explicitSink;
Sink& streamSink = rt.recording.streamSink;

// The data files this run has read or written so far: only the first read of each, before the
// run changed it, says what the data directory held.
std::set<std::string>& dataSeen = rt.recording.dataSeen;
// The largest data file a recording carries, and the most of all its data lines together: a
// replay reads every line within its line bound and the header within its bound, so a file
// beyond these is recorded as unreadable (never carried cut, which would replay otherwise).
constexpr size_t kLongestNotedFile = 256 * 1024;
constexpr size_t kMostDataCarried = kLargestInputHeld * 3 / 4;
// The longest piece of a file's line on one line of the recording, well within the reader's
// line bound with the "# data NAME:" before it.
constexpr size_t kLongestDataPiece = 16 * 1024;
size_t& dataCarried = rt.recording.dataCarried;

bool& endNoted = rt.recording.endNoted;
int& gameEnds = rt.recording.gameEnds;
int& endAtGameEnd = rt.recording.endAtGameEnd;
std::string& lastEntered = rt.recording.lastEntered;

// The name a script gives the key, or its code when no name or character gives exactly it.
std::string keyText(std::uint16_t code) {
    static const char* const kNames[] = {"Up", "Down", "Left", "Right", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
                                         "F8", "F9", "F10", "F11", "F12", "Esc", "Enter", "Backspace", "Tab", "Space"};
    for (const char* n : kNames)
        if (keyCodeForName(n) == code) return n;
    const unsigned ch = code & 0xFF;
    if (ch > 32 && ch != 0x7F && keyCodeForChar(static_cast<unsigned char>(ch)) == code)
        return cp437ToUtf8(static_cast<unsigned char>(ch));
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", code);
    return hex;
}

void lineTo(Sink& sink, const std::string& text) {
    if (!sink.file || sink.failed) return;
    errno = 0;
    if (std::fputs(text.c_str(), sink.file) < 0 || std::fputc('\n', sink.file) < 0 || std::fflush(sink.file) != 0) {
        sink.failed = true;
        sink.error = errno ? errno : EIO;
    }
}

void line(const std::string& text) {
    lineTo(explicitSink, text);
    lineTo(streamSink, text);
}

void noteMoment(bool beforeTest) {
    const long long polls = pollCount();
    if (polls > pollsAtLastKey) line("polls " + std::to_string(polls - pollsAtLastKey));
    pollsAtLastKey = polls;
    line(beforeTest ? "before" : "at " + std::to_string(clockMicros()));
}

void noteEnd() {
    if (!endNoted) noteMoment(false);
    endNoted = true;
}

void header(Sink& sink, const std::vector<std::pair<std::string, std::string>>& options) {
    lineTo(sink, "# recorded by nelavi " NELAVI_VERSION);
    for (const auto& [name, value] : options) lineTo(sink, "# option " + name + " " + value);
}

void footer(Sink& sink, int exitCode) {
    lineTo(sink, "exit " + std::to_string(exitCode));
    lineTo(sink, "# outcome " + currentOutcome());
    lineTo(sink, "# exit code " + std::to_string(exitCode));
}

bool closeSink(Sink& sink) {
    bool ok = !sink.failed;
    if (sink.file && std::fclose(sink.file) != 0 && ok) {
        ok = false;
        sink.error = errno ? errno : EIO;
    }
    sink.file = nullptr;
    return ok;
}

// A data file's line in comments: backslashes doubled, control bytes as \xNN; a lone
// backslash at the end of a piece says that no line end follows it (the last line of a file
// without one, or a piece of a line too long for one line of the recording).
std::vector<std::string> escapedDataLine(const std::string& text, bool lineEnd) {
    std::vector<std::string> pieces;
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= kLongestDataPiece) {
            pieces.push_back(out + '\\');
            out.clear();
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (!lineEnd) out += '\\';
    pieces.push_back(out);
    return pieces;
}

// The reverse of escapedDataLine: the text, and whether a line end follows it.
std::string unescapedDataLine(const std::string& text, bool& lineEnd) {
    std::string out;
    lineEnd = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 == text.size()) {
            lineEnd = false;
        } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += text[i + 1];
            ++i;
        }
    }
    return out;
}

}  // namespace

void setOutcomeReporter(OutcomeReporter reporter) { outcomeReporter = std::move(reporter); }

std::string currentOutcome() { return outcomeReporter ? outcomeReporter() : ""; }

void holdKey(std::uint16_t code) { held.push_back(code); }

bool keysHeld() { return !held.empty(); }

void releaseHeldKeys(bool beforeTest) {
    while (!held.empty()) {
        const std::uint16_t code = held.front();
        held.pop_front();
        if (!pressKey(code)) continue;  // a full buffer drops it, then and in a replay
        if (explicitSink.file || streamSink.file) {
            noteMoment(beforeTest);
            // The screen the key meets, so that a replay finds a drawing that went otherwise at
            // the key where it begins.
            char sum[32];
            std::snprintf(sum, sizeof sum, "# screen %016llx",
                          static_cast<unsigned long long>(screenChecksum()));
            line(sum);
            line("key " + keyText(code));
        }
    }
}

std::vector<std::pair<std::string, std::string>> shapingOptions(long long startSeconds) {
    std::vector<std::pair<std::string, std::string>> shaping;
    const Options& o = options();
    if (o.warp > 0) shaping.push_back({"--warp", std::to_string(o.warp)});
    if (!o.name.empty()) shaping.push_back({"--name", o.name});
    if (o.maxSecondsGiven) shaping.push_back({"--max-seconds", std::to_string(o.maxSeconds)});
    shaping.push_back({"--clock", clockText(startSeconds)});
    return shaping;
}

bool startRecording(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options) {
    explicitSink = Sink{};
    explicitSink.file = std::fopen(path.c_str(), "w");
    if (!explicitSink.file) return false;
    header(explicitSink, options);
    return !explicitSink.failed;
}

bool finishRecording(int exitCode) {
    if (!explicitSink.file) return true;
    noteEnd();
    footer(explicitSink, exitCode);
    return closeSink(explicitSink);
}

bool startStream(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options,
                 std::string& why) {
    streamSink = Sink{};
    errno = 0;
    streamSink.file = std::fopen(path.c_str(), "w");
    if (!streamSink.file) {
        why = std::strerror(errno ? errno : EIO);
        return false;
    }
    // Held while the game plays, so that another start sharing the directory can tell a live
    // stream from one a killed game left, whatever process numbers either of them sees.
    ::flock(::fileno(streamSink.file), LOCK_EX | LOCK_NB);
    header(streamSink, options);
    return streamWhole(why);
}

bool streaming() { return streamSink.file != nullptr; }

bool restartStream(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options,
                   const std::string& resume, std::string& why) {
    abandonStream();
    // What the new stream says of the data files and the key tests starts from here.
    dataSeen.clear();
    dataCarried = 0;
    pollsAtLastKey = pollCount();
    endNoted = false;
    rt.recording.gameEndsBeforeStream = gameEnds;
    if (!startStream(path, options, why)) return false;
    lineTo(streamSink, "# resume " + resume);
    return streamWhole(why);
}

int streamGameEnds() { return gameEnds - rt.recording.gameEndsBeforeStream; }

void abandonStream() {
    if (streamSink.file) std::fclose(streamSink.file);
    streamSink = Sink{};
}

bool streamWhole(std::string& why) {
    if (!streamSink.failed) return true;
    why = std::strerror(streamSink.error);
    return false;
}

bool finishStream(int exitCode, std::string& why) {
    if (!streamSink.file) return true;
    noteEnd();
    footer(streamSink, exitCode);
    const bool ok = closeSink(streamSink);
    if (!ok) why = std::strerror(streamSink.error);
    return ok;
}

void noteDataRead(const std::string& name) {
    if (!explicitSink.file && !streamSink.file) return;
    if (!dataSeen.insert(name).second) return;
    std::FILE* f = openDataFile(name);
    if (!f) {
        line("# data " + name + (errno == ENOENT ? " missing" : " unreadable"));
        return;
    }
    std::string content;
    char buf[4096];
    size_t n;
    while (content.size() <= kLongestNotedFile && (n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || content.size() > kLongestNotedFile) {
        line("# data " + name + " unreadable");
        return;
    }
    std::vector<std::string> lines;
    size_t size = 0;
    for (size_t start = 0; start < content.size();) {
        const size_t end = content.find('\n', start);
        const bool lineEnd = end != std::string::npos;
        for (std::string& piece : escapedDataLine(content.substr(start, lineEnd ? end - start : std::string::npos), lineEnd)) {
            lines.push_back("# data " + name + ":" + piece);
            size += lines.back().size() + 1;
        }
        start = lineEnd ? end + 1 : content.size();
    }
    if (dataCarried + size > kMostDataCarried) {
        line("# data " + name + " unreadable");
        return;
    }
    dataCarried += size;
    line("# data " + name + " file");
    for (const std::string& l : lines) line(l);
}

void noteDataWritten(const std::string& name) { dataSeen.insert(name); }

int noteGameEnd(const std::string& entered) {
    ++gameEnds;
    lastEntered = entered;
    if (endAtGameEnd > 0 && gameEnds == endAtGameEnd) exitProgram(0);
    return gameEnds;
}

void endReplayAtGameEnd(int number) { endAtGameEnd = number; }
int gameEndCount() { return gameEnds; }

std::string lastEnteredLine() { return lastEntered; }

std::string gameEndFooter(int number, const std::string& entered) {
    std::string s = "# ends at game end " + std::to_string(number) + "\n";
    if (!entered.empty()) s += "# entered " + entered + "\n";
    s += "# outcome " + currentOutcome() + "\n";
    s += "# exit code 0\n";
    return s;
}

bool parseRecordingHeader(const std::string& text, const std::string& path, RecordingHeader& out, std::string& why) {
    std::istringstream in(text);
    out = RecordingHeader{};
    std::string l;
    bool first = true;
    while (std::getline(in, l)) {
        if (first) {
            const std::string mark = "# recorded by nelavi ";
            if (l.rfind(mark, 0) != 0) {
                why = path + " is no recording of this game (its first line is not \"" + mark + "VERSION\")";
                return false;
            }
            out.version = l.substr(mark.size());
            first = false;
        } else if (l.rfind("# option ", 0) == 0) {
            const std::string rest = l.substr(9);
            const size_t blank = rest.find(' ');
            out.options.push_back({rest.substr(0, blank), blank == std::string::npos ? "" : rest.substr(blank + 1)});
        } else if (l.rfind("# outcome ", 0) == 0) {
            out.outcome = l.substr(10);
        } else if (l.rfind("# exit code ", 0) == 0) {
            out.exitCode = std::atoi(l.substr(12).c_str());
        } else if (l.rfind("# ends at game end ", 0) == 0) {
            out.endsAtGameEnd = std::atoi(l.substr(19).c_str());
        } else if (l.rfind("# entered ", 0) == 0) {
            out.entered = l.substr(10);
        } else if (l.rfind("# resume ", 0) == 0) {
            out.resume = l.substr(9);
        } else if (l.rfind("# data ", 0) == 0) {
            const std::string rest = l.substr(7);
            const size_t colon = rest.find(':'), blank = rest.find(' ');
            if (colon != std::string::npos && (blank == std::string::npos || colon < blank)) {
                RecordedDataFile& f = out.data[rest.substr(0, colon)];
                bool lineEnd = true;
                f.content += unescapedDataLine(rest.substr(colon + 1), lineEnd);
                if (lineEnd) f.content += '\n';
            } else if (blank != std::string::npos) {
                const std::string name = rest.substr(0, blank), state = rest.substr(blank + 1);
                RecordedDataFile& f = out.data[name];
                f.state = state == "file" ? RecordedDataFile::File
                          : state == "missing" ? RecordedDataFile::Missing
                                               : RecordedDataFile::Unreadable;
            }
        }
    }
    if (first) {
        why = path + " is empty";
        return false;
    }
    return true;
}

bool readRecordingHeader(const std::string& path, RecordingHeader& out, std::string& why) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        why = "cannot read the recording " + path + " (" + std::strerror(errno) + ")";
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "cannot read the recording " + path + " (it is a directory)";
        return false;
    }
    std::string text;
    if (!S_ISREG(st.st_mode)) {
        // A pipe or a device: held in memory within bounds.
        why = readWholeInput(path, "the recording", text);
        if (!why.empty()) return false;
        return parseRecordingHeader(text, path, out, why);
    }
    // A file: line by line within the line bound, keeping only the comment lines the header
    // is made of (no screen checksums), so a long recording costs little memory.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read the recording " + path + " (" + std::strerror(errno) + ")";
        return false;
    }
    std::string line;
    long lineNo = 0;
    for (LineRead r; (r = readBoundedLine(in, line)) != LineRead::End;) {
        ++lineNo;
        if (r == LineRead::TooLong) {
            why = tooLongLine(path, lineNo);
            return false;
        }
        if (lineNo > 1 && (line.rfind("# ", 0) != 0 || line.rfind("# screen ", 0) == 0)) continue;
        if (text.size() + line.size() >= kLargestInputHeld) {
            why = "the recording " + path + " has more than " + std::to_string(kLargestInputHeld >> 20) + " MiB of header";
            return false;
        }
        text += line;
        text += '\n';
    }
    return parseRecordingHeader(text, path, out, why);
}

}  // namespace plat
