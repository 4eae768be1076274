// Automation: the script's files (shots, text, state), the script loaded for a run, and the
// replay's comparison with its recording.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics.h"
#include "platform/internal/backends.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/png.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/script.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/speaker.h"
#include "platform/timing.h"

namespace plat {

std::string shotPath(const std::string& file) { return rt.opts.shots + "/" + file; }

[[noreturn]] void shotFailed(const std::string& file, int line) {
    tellOnce("script line " + std::to_string(line) + ": cannot write " + shotPath(file) + " (" +
             std::strerror(errno ? errno : EIO) + ")");
    exitProgram(kExitOutputFailed);
}

std::FILE* createFileNoFollow(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

// Writes `content` whole into `path`; false when any part of it could not be written.
bool writeWhole(const std::string& path, const std::string& content) {
    errno = 0;
    std::FILE* f = createFileNoFollow(path);
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

void writeShot(const std::string& file, int line) {
    errno = 0;
    if (!writeScreenPng(shotPath(file))) shotFailed(file, line);
}

void writeTextShot(const std::string& file, int line) {
    if (!writeWhole(shotPath(file), consoleTextDump())) shotFailed(file, line);
}

void writeStateShot(const std::string& file, int line) {
    std::string json = rt.stateWriter ? rt.stateWriter()
                                      : "{\"clockMicros\": " + std::to_string(rt.vnow) + ", \"polls\": " +
                                            std::to_string(rt.polls) + "}\n";
    if (!writeWhole(shotPath(file), json)) shotFailed(file, line);
}

// The start clock as --clock takes it.
std::string clockText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// The exit code of a replay: the run's own when it ended as recorded, else one line naming
// what differs and its own code.
void checkScreen(std::uint64_t expected, int line) {
    if (rt.opts.replay.empty() || !rt.screenDiffers.empty()) return;
    if (screenChecksum() == expected) {
        // Kept, in the same memory each time, for the picture of a later difference.
        keepScreen(rt.lastAlikeScreen);
        rt.lastAlikeLine = line;
        return;
    }
    const ShownScreen now = captureScreen();
    // The first screen that went otherwise, and the last that did not, for a person to open.
    const std::string stem = "replay-line-" + std::to_string(line);
    std::string& said = rt.screenDiffers;
    said = "the screen at line " + std::to_string(line) + " differs from the recorded one (shown in " +
           shotPath(stem + "-replayed.png");
    errno = 0;
    if (!writeScreenPng(shotPath(stem + "-replayed.png"), now)) said += " (which could not be written)";
    if (rt.lastAlikeLine) {
        const std::string alike = shotPath("replay-line-" + std::to_string(rt.lastAlikeLine) + "-alike.png");
        said += ", the last screen as recorded (line " + std::to_string(rt.lastAlikeLine) + ") in " + alike;
        if (!writeScreenPng(alike, shownOf(rt.lastAlikeScreen))) said += " (which could not be written)";
    }
    said += ")";
}

int compareReplay(const RecordingHeader& recorded, int code) {
    std::string outcome = currentOutcome();
    // A recording kept for the best list also says what its game entered there.
    std::string recordedOutcome = recorded.outcome;
    if (!recorded.entered.empty()) {
        recordedOutcome += ", entered \"" + recorded.entered + "\"";
        outcome += lastEnteredLine().empty() ? ", entered nothing" : ", entered \"" + lastEnteredLine() + "\"";
    }
    const bool sameEnd = recordedOutcome == outcome && recorded.exitCode == code;
    if (sameEnd && rt.screenDiffers.empty()) return code;
    std::string line = "the replay of " + rt.opts.replay;
    if (sameEnd) {
        line += " went otherwise than recorded: " + rt.screenDiffers;
    } else {
        line += " ended otherwise than recorded: ";
        if (recorded.exitCode < 0) line += "the recording has no outcome (it was cut short); ";
        else line += "recorded " + recordedOutcome + ", exit code " + std::to_string(recorded.exitCode) + "; ";
        line += "replayed " + outcome + ", exit code " + std::to_string(code);
        if (!rt.screenDiffers.empty()) line += "; " + rt.screenDiffers;
    }
    if (recorded.version != NELAVI_VERSION)
        line += " (recorded by nelavi " + recorded.version + ", this is " NELAVI_VERSION ", which may play it otherwise)";
    tellOnce(line);
    return kExitReplayDiffers;
}

// Opens and checks the script; an error text when it cannot be used.
std::string loadScript(const std::string& path, bool recording) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return "cannot read script " + path + " (" + std::strerror(errno) + ")";
    if (S_ISDIR(st.st_mode)) return "cannot read script " + path + " (it is a directory)";
    std::unique_ptr<std::istream> in;
    if (S_ISREG(st.st_mode)) {
        // Checked in a first pass and read again as the run goes, line by line.
        std::ifstream check(path, std::ios::binary);
        if (!check) return "cannot read script " + path + " (" + std::strerror(errno) + ")";
        if (std::string error = checkScript(check, path, recording); !error.empty()) return error;
        in = std::make_unique<std::ifstream>(path, std::ios::binary);
    } else {
        // A pipe can be read only once: it is kept in memory, within bounds.
        std::string text;
        if (std::string error = readWholeInput(path, "script", text); !error.empty()) return error;
        auto held = std::make_unique<std::istringstream>(std::move(text));
        if (std::string error = checkScript(*held, path, recording); !error.empty()) return error;
        held->clear();
        held->seekg(0);
        in = std::move(held);
    }
    if (!*in) return "cannot read script " + path;
    rt.script.load(std::move(in), path);
    return "";
}

void setStateWriter(StateWriter writer) { rt.stateWriter = std::move(writer); }
void setInputHook(std::function<void()> hook) { rt.hooks.input = std::move(hook); }

}  // namespace plat
