// What the parts of the platform's core share: the run's state and the few steps one part
// takes for another. Internal to src/platform; the game sees platform.h only.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/internal/script.h"
#include "platform/internal/tone.h"
#include "platform/options.h"
#include "platform/speaker.h"

namespace plat {

// A stall longer than this moves the pause deadlines to now instead of racing to catch up.
constexpr std::int64_t kStallMicros = 250000;
// Empty key tests in a row after which a loop counts as waiting for a key.
constexpr int kIdleTests = 4;
// How far the game time of a loop that waits for a key may run ahead of the real clock in
// the window before the loop sleeps.
constexpr std::int64_t kIdleAheadMicros = 250000;

struct Runtime {
    Options opts;
    std::unique_ptr<Backend> backend;
    ScriptRunner script;
    std::int64_t vnow = 0;  // virtual microseconds since program start
    std::int64_t realBase = 0, virtBase = 0;
    int speed = 1;  // virtual microseconds per real one
    std::int64_t lastPresent = -1000000000;
    bool needsPresent = true;
    long long polls = 0;
    int emptyTests = 0;
    // In the window: a loop waits for a key, and its game time may run ahead of the real clock.
    bool idling = false;
    long long startSeconds = 0;  // the local time at start, counted as if it were UTC
    unsigned randomState = 1;
    StateWriter stateWriter = nullptr;
    InputHook inputHook = nullptr;
    PauseHook pauseHook = nullptr;
    std::unique_ptr<WavStream> wav;
    // A replay's screen checks: the last screen that was as recorded, and what the first that
    // was not is told as (empty while all were alike).
    ShownScreen lastAlikeScreen;
    int lastAlikeLine = 0;
    std::string screenDiffers;
    std::string replayDataDir;  // the data directory a replay set up from its recording, removed at the end
    bool watchEnded = false;    // the player ended the watching of a recording (ESC)
    bool quitAsked = false;       // the player closed the window
    bool away = false;            // the window is away: the clock stands
    std::int64_t awaySince = 0;   // the real time it went away
    // The framebuffer as last shown, and the rows found changed for the frame being shown.
    std::vector<std::uint8_t> shownPixels;
    RowSet frameRows;
};
extern Runtime rt;

// The clock (clock.cpp).
bool realTime();
void checkTimeLimit();
std::int64_t realToVirtual(std::int64_t real);
std::int64_t virtualToReal(std::int64_t v);
// Lets virtual time pass up to `target`; in the window it sleeps until the real deadline.
void advanceTo(std::int64_t target);
std::tm timeNow();
// What the backend reports (runtime.cpp hands it on): the window away or back.
void noteAway(bool away);
// Ends a wait's run ahead of the real clock: the clock goes on from the game time reached.
void endIdling();

// The screen shown (presentation.cpp).
void maybePresent(std::int64_t now);
// Every drawn row that differs from the picture last shown goes into `changed` and is taken
// as shown; the marks of drawn rows are cleared.
void takeChangedRows(RowSet& changed);
// Whether the picture differs from the one last shown: the drawn rows compared, nothing
// taken as shown.
bool pictureChanged();
void dumpConsoleToTerminal();

// Automation (automation.cpp): script, shots, state, recordings.
std::string shotPath(const std::string& file);
bool writeWhole(const std::string& path, const std::string& content);
std::string clockText(long long seconds);
int compareReplay(const RecordingHeader& recorded, int code);
std::string loadScript(const std::string& path);

}  // namespace plat
