// The program's start and end: the command line, the data directory, the script or the
// recording, the backend, and what is said and written when the run is over.
#include "platform/internal/runtime.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/console.h"
#include "platform/drives.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics.h"
#include "platform/internal/backends.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/keys.h"
#include "platform/internal/png.h"
#include "platform/internal/recording.h"
#include "platform/internal/replay_data.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/script.h"
#include "platform/internal/settings.h"
#include "platform/internal/shared_list.h"
#include "platform/internal/tone.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/internal/png.h"
#include "platform/internal/script.h"
#include "platform/replays.h"
#include "platform/speaker.h"
#include "platform/timing.h"

namespace plat {

Runtime rt;

void startFreshRuntime() {
    // In place: the runtime holds the screen, too large to be made on the stack and copied.
    rt.~Runtime();
    ::new (&rt) Runtime();
}

namespace {

// What the backend tells the run.
class RunEvents : public BackendEvents {
public:
    void pushKey(std::uint16_t code) override { holdKey(code); }
    // Closing the window that plays a recording ends its watching as ESC does: the replay was
    // only not played to its end, which is nothing to compare.
    void requestQuit(Quit) override {
        rt.quitAsked = true;
        rt.watchEnded = true;
    }
    void reportPause(bool away) override { noteAway(away); }
    [[noreturn]] void displayLost() override;
};
RunEvents runEvents;
// The recording the run replays, for an end that does not come back to run().
const RecordingHeader* replayed = nullptr;

}  // namespace

[[noreturn]] void exitProgram(int code) { throw ProgramExit{code}; }

namespace {

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out + "\"";
}

// The replayed result as one JSON line on stdout (--result-json): what a server ranks. It says
// what the replay gave, never what the recording claims; `proved` only when the replay ended
// as recorded and met every recorded screen.
void printResultJson(const RecordingHeader& recorded, int code, bool proved) {
    int warp = 0;
    for (const auto& [name, value] : recorded.options)
        if (name == "--warp") warp = rt.opts.warp;
    const Date d = getdate();
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year, d.month, d.day);
    std::string line = "{\"proved\": " + std::string(proved ? "true" : "false") + ", \"exit\": " +
                       std::to_string(code) + ", \"version\": " + jsonText(NELAVI_VERSION) +
                       ", \"recorded_version\": " + jsonText(recorded.version) + ", \"warp\": " +
                       std::to_string(warp) + ", \"date\": " + jsonText(date) +
                       ", \"outcome\": " + jsonText(currentOutcome()) + ", \"entered\": " +
                       jsonText(lastEnteredLine()) + ", \"game_ends\": " + std::to_string(gameEndCount()) +
                       ", \"differs\": " + jsonText(rt.replayVerdict);
    if (rt.resultReporter) line += ", " + rt.resultReporter();
    std::fprintf(stdout, "%s}\n", line.c_str());
    std::fflush(stdout);
}

// What the end of a run writes and says, whichever way it ended; the exit code.
int finishRun(int code, const RecordingHeader& recorded) {
    nosound();
    finishKeepingGames(code);
    stopSending();
    if (!rt.opts.record.empty() && !finishRecording(code)) {
        tellOnce("cannot write " + rt.opts.record + " whole");
        code = kExitOutputFailed;
    }
    // A replay ended by a signal or by the watcher never came to its end: nothing to compare.
    if (const int s = endingSignal()) code = 128 + s;
    // A recording refused as it began to play (its resume line) is no replay to compare either.
    else if (!rt.opts.replay.empty() && !rt.watchEnded && !rt.replayRefused) {
        const int played = code;
        code = compareReplay(recorded, code);
        if (rt.opts.resultJson) printResultJson(recorded, played, rt.replayVerdict.empty());
    }
    if (rt.wav && !rt.wav->finish(rt.vnow)) {
        tellOnce("cannot write " + rt.opts.wav + " (" + std::strerror(errno ? errno : EIO) + ")");
        code = kExitOutputFailed;
    }
    rt.wav.reset();
    if (!rt.backend->hasDisplay()) dumpConsoleToTerminal();
    flushExitLines();
    return code;
}

}  // namespace

void RunEvents::displayLost() {
    std::fprintf(stderr, "nelavi: the display went away; the game ends as after a close\n");
    const RecordingHeader none;
    const int code = finishRun(kExitOk, replayed ? *replayed : none);
    // No unwinding from here: what the run made under the temporary directory goes now.
    removeScratchDirectoriesNow();
    std::_Exit(code);
}

const Options& options() { return rt.opts; }
std::string screenshotPath(const std::string& name) { return rt.screenshotDir + "/" + name; }
bool displayAvailable() { return rt.backend && rt.backend->hasDisplay(); }
std::string displayProblem() { return rt.backend ? rt.backend->displayProblem() : "no backend"; }
long long pollCount() { return rt.polls; }

int run(int argc, char** argv, EntryPoint entry) { return run(argc, argv, std::move(entry), RunHooks{}); }

namespace {

int runOnce(int argc, char** argv, EntryPoint entry, RunHooks hooks) {
    // The data directory a replay makes for itself goes when the run ends, however it ends.
    ScratchDirectory replayData;
    startFreshRuntime();
    removeAbandonedScratchDirectories();
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, told like a full disk,
    // instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    rt.hooks = std::move(hooks);
    rt.speaker.logKept = rt.hooks.keepSpeakerLog;
    rt.messages.muted = rt.hooks.quiet;
    ParseResult parsed = parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::cerr << "nelavi: " << printable(parsed.error) << " (try nelavi --help)\n";
        return kExitUsage;
    }
    rt.opts = parsed.options;
    if (rt.opts.help) {
        std::cout << usageText();
        return kExitOk;
    }
    if (rt.opts.man) {
        std::cout << manPage();
        return kExitOk;
    }
    if (rt.opts.version) {
        std::cout << "nelavi " << NELAVI_VERSION << "\n";
        return kExitOk;
    }
    if (!rt.opts.headless && rt.opts.replay.empty()) {
        // The window game: the player's settings, and the player's data directory.
        applySettings(rt.opts);
        // A fallback to the current directory is said once there is a screen to play on.
        if (rt.opts.dataDir.empty()) rt.opts.dataDir = defaultDataDirectory(&rt.dataDirectoryFallback);
    }
    if ((rt.opts.verify || rt.opts.submit) && rt.opts.dataDir.empty()) rt.opts.dataDir = defaultDataDirectory();
    // A replay plays in a directory of its own, checked once it is made: the one given (or
    // the current directory) is not even looked at.
    if (std::string why; rt.opts.replay.empty() && !checkDataDirectory(why)) {
        std::cerr << "nelavi: " << printable(why) << "\n";
        return kExitUsage;
    }
    // Pictures the player saves go to the data directory given, also while a replay plays in
    // a data directory of its own that goes when it ends.
    rt.screenshotDir = rt.opts.dataDir.empty() ? "." : rt.opts.dataDir;
    if (rt.opts.verify) return verifyBestList(entry);
    if (rt.opts.submit) return submitCommand();
    if (rt.opts.watch > 0) {
        std::string why;
        rt.opts.replay = recordingOfPlace(rt.opts.watch, why, &rt.opts.watched);
        if (rt.opts.replay.empty()) {
            std::cerr << "nelavi: " << printable(why) << "\n";
            return kExitUsage;
        }
    }
    RecordingHeader recorded;
    replayed = &recorded;
    if (!rt.opts.replay.empty()) {
        std::string why;
        if (!rt.opts.script.empty()) why = "--replay runs a recording in place of a script (no --script)";
        else if (readRecordingHeader(rt.opts.replay, recorded, why)) {
            // The recording shapes the run: its options stand in for the command line's, and
            // its own last line ends it, so no time limit applies but a recorded one.
            rt.opts.maxSeconds = 100000000;
            for (const auto& [name, value] : recorded.options)
                if (std::string e = applyRecordedOption(rt.opts, name, value); !e.empty() && why.empty())
                    why = rt.opts.replay + ": " + e;
            rt.opts.script = rt.opts.replay;
            rt.resume = recorded.resume;
            endReplayAtGameEnd(recorded.endsAtGameEnd);
            // Every replay plays in a data directory of its own, holding the data files the
            // recording carries (none when it carries none): the one given is neither read nor
            // changed, and one replay never reads what another wrote.
            if (why.empty()) why = recordedDataRefused(recorded, rt.opts.replay);
            if (why.empty() && setUpReplayData(recorded, replayData, why)) {
                rt.replayDataDir = replayData.path();
                rt.opts.dataDir = rt.replayDataDir;
                checkDataDirectory(why);
            }
        }
        if (!why.empty()) {
            std::cerr << "nelavi: " << printable(why) << "\n";
            return kExitUsage;
        }
    }
    if (!rt.opts.script.empty()) {
        if (std::string error = loadScript(rt.opts.script, !rt.opts.replay.empty()); !error.empty()) {
            std::cerr << "nelavi: " << printable(error) << "\n";
            return kExitUsage;
        }
    }
    if (rt.opts.headless || !rt.opts.replay.empty()) {
        parseClock(rt.opts.clock, rt.startSeconds);
    } else {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        rt.startSeconds = static_cast<long long>(timegm(&local));
    }
    if (!rt.opts.wav.empty()) {
        rt.wav = std::make_unique<WavStream>(rt.opts.wav, OutputSettings{rt.opts.volume, rt.opts.soft});
        if (!rt.wav->ok()) {
            std::cerr << "nelavi: cannot write " << printable(rt.opts.wav) << " (" << std::strerror(errno) << ")\n";
            rt.wav.reset();
            return kExitOutputFailed;
        }
    }
    if (!rt.opts.record.empty()) {
        if (!startRecording(rt.opts.record, shapingOptions(rt.startSeconds))) {
            std::cerr << "nelavi: cannot write " << printable(rt.opts.record) << " (" << std::strerror(errno) << ")\n";
            return kExitOutputFailed;
        }
    }
    rt.backend = rt.hooks.backend ? rt.hooks.backend(rt.opts, runEvents)
                 : rt.opts.headless  ? makeHeadlessBackend(rt.opts, runEvents)
                                     : makeWindowBackend(rt.opts, runEvents);
    if (!rt.opts.replay.empty() && !rt.backend->hasDisplay()) {
        // A replay is there to check its recording: with no screen to watch it on, it is
        // checked as --headless checks it, never passed unseen.
        tellOnce("no screen to show the replay on (" + rt.backend->displayProblem() + "): it is checked headless");
        rt.opts.headless = true;
        rt.opts.noDisplay = false;
        rt.backend = makeHeadlessBackend(rt.opts, runEvents);
    }
    rt.realBase = rt.backend->realMicros();
    if (!rt.dataDirectoryFallback.empty() && rt.backend->hasDisplay()) tellOnce(rt.dataDirectoryFallback);
    // Every game played is recorded into the data directory as it goes.
    if (rt.opts.replay.empty() && (!rt.opts.headless || rt.opts.keepReplays) && rt.backend->hasDisplay()) {
        startKeepingGames(rt.startSeconds);
        // Results go to the shared best list only from games kept here, and headless only
        // with --server on the command line (the settings file is the window's).
        if (rt.keepingGames) startSending();
    }

    int code = 0;
    try {
        rt.script.advance(ScriptEvent::Start);
        code = entry(argc, argv);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    code = finishRun(code, recorded);
    replayed = nullptr;
    rt.backend.reset();
    return code;
}

int runDepth = 0;

}  // namespace

int run(int argc, char** argv, EntryPoint entry, RunHooks hooks) {
    ++runDepth;
    const int code = runOnce(argc, argv, std::move(entry), std::move(hooks));
    // A run asked to end by a signal ends by it, once everything it made is gone; a run inside
    // another (--verify's replays) leaves that to the outer one.
    if (--runDepth == 0) endBySignalIfAsked();
    return code;
}

}  // namespace plat
