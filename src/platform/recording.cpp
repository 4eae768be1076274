#include "platform/recording.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/timing.h"

namespace plat {

namespace {

OutcomeReporter outcomeReporter = nullptr;
std::deque<std::uint16_t> held;
std::FILE* file = nullptr;
bool writeFailed = false;
long long pollsAtLastKey = 0;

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

void line(const std::string& text) {
    if (!file) return;
    if (std::fputs((text + "\n").c_str(), file) < 0 || std::fflush(file) != 0) writeFailed = true;
}

void noteMoment(bool beforeTest) {
    const long long polls = pollCount();
    if (polls > pollsAtLastKey) line("polls " + std::to_string(polls - pollsAtLastKey));
    pollsAtLastKey = polls;
    line(beforeTest ? "before" : "at " + std::to_string(clockMicros()));
}

}  // namespace

void setOutcomeReporter(OutcomeReporter reporter) { outcomeReporter = reporter; }

std::string currentOutcome() { return outcomeReporter ? outcomeReporter() : ""; }

void holdKey(std::uint16_t code) { held.push_back(code); }

void releaseHeldKeys(bool beforeTest) {
    while (!held.empty()) {
        const std::uint16_t code = held.front();
        held.pop_front();
        if (!pressKey(code)) continue;  // a full buffer drops it, then and in a replay
        if (file) {
            noteMoment(beforeTest);
            // The screen the key meets, so that a replay finds a drawing that went otherwise at
            // the key where it begins.
            char sum[32];
            std::snprintf(sum, sizeof sum, "# screen %016llx",
                          static_cast<unsigned long long>(screenChecksum(captureScreen())));
            line(sum);
            line("key " + keyText(code));
        }
    }
}

bool startRecording(const std::string& path, const std::vector<std::pair<std::string, std::string>>& options) {
    file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    writeFailed = false;
    pollsAtLastKey = 0;
    line("# recorded by nelavi " NELAVI_VERSION);
    for (const auto& [name, value] : options) line("# option " + name + " " + value);
    return !writeFailed;
}

bool finishRecording(int exitCode) {
    if (!file) return true;
    noteMoment(false);
    line("exit " + std::to_string(exitCode));
    line("# outcome " + currentOutcome());
    line("# exit code " + std::to_string(exitCode));
    const bool ok = !writeFailed && std::fclose(file) == 0;
    file = nullptr;
    return ok;
}

void resetRecording() {
    held.clear();
    if (file) std::fclose(file);
    file = nullptr;
    pollsAtLastKey = 0;
}

bool readRecordingHeader(const std::string& path, RecordingHeader& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read the recording " + path;
        return false;
    }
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
        }
    }
    if (first) {
        why = path + " is empty";
        return false;
    }
    return true;
}

}  // namespace plat
