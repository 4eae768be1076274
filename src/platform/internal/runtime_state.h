// What the parts of the platform's core share: the run's state and the few steps one part
// takes for another. Internal to src/platform; the game sees platform.h only.
//
// Everything the platform keeps lives in one Runtime, made afresh for each run (and for each
// test): nothing of one run survives into the next, and there is no list of things to reset.
#pragma once

#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/internal/backend.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/internal/script.h"
#include "platform/internal/tone.h"
#include "platform/key_zones.h"
#include "platform/keyboard.h"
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

// The keyboard buffer (keyboard.cpp).
struct KeyBuffer {
    std::uint16_t keys[kKeyBufferSize] = {};
    int head = 0, count = 0;
    int pendingScan = -1;  // getch: the scan code still to give for a key without a character
};

// The 80x25 text console (console.cpp): cleared to blanks, light grey on black.
struct Console {
    ConsoleCell cells[kConsoleRows][kConsoleColumns];
    int left = 1, top = 1, right = kConsoleColumns, bottom = kConsoleRows;  // window, 1-based
    int x = 1, y = 1;                                                        // cursor in the window
    int fg = LIGHTGRAY, bg = BLACK;
    Console() {
        for (auto& row : cells)
            for (auto& cell : row) cell = {' ', static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)};
    }
};

// The speaker (speaker.cpp): its divisor now, and every change where a test asked for them.
struct SpeakerState {
    std::vector<SpeakerChange> log;
    bool logKept = false;
    int divisor = 0;
};

// What was said (messages.cpp).
struct MessageState {
    std::set<std::string> said;
    std::vector<std::string> atExit;
    bool muted = false;
};

// Drives and data files (drives.cpp).
struct DriveState {
    int current = 2;
    // Set when the start-up check has already told the player that nothing will be kept; the
    // writes that then fail say nothing more.
    bool unwritableToldAtStart = false;
    // For tests: the disk holds only this many more bytes of data files (negative: no limit).
    long long diskSpace = -1;
    // The lock files this run holds now, so that a nested take does not wait for itself.
    std::vector<std::string> locksHeld;
    // Frees room on the disk for a result that does not fit (the recording of the game in play
    // gives way); true when it freed some. Unset while no game is recorded.
    std::function<bool()> makeRoom;
};

// The image memory of the saved areas (saved_area.cpp).
struct ImageMemory {
    long long limit = -1;  // for tests: no more than this in all live areas together
    long long inUse = 0;
};

// The recording of the run (recording.cpp): the keys held for the next moment a replay can
// give them again, and where the run is written as it goes (the file of --record and the
// stream of the game kept in the data directory; every line goes to both).
struct RecordingState {
    struct Sink {
        std::FILE* file = nullptr;
        bool failed = false;
        int error = 0;
    };
    OutcomeReporter outcomeReporter;
    std::deque<std::uint16_t> held;
    long long pollsAtLastKey = 0;
    Sink explicitSink, streamSink;
    // The data files this run has read or written so far: only the first read of each, before
    // the run changed it, says what the data directory held.
    std::set<std::string> dataSeen;
    size_t dataCarried = 0;  // bytes of the data lines written so far
    bool endNoted = false;  // the moment the run ended is written once, to both files
    int gameEnds = 0;
    int gameEndsBeforeStream = 0;  // the game ends of the run before the stream began
    int endAtGameEnd = 0;
    std::string lastEntered;
    RecordingState() = default;
    RecordingState(const RecordingState&) = delete;
    RecordingState& operator=(const RecordingState&) = delete;
    ~RecordingState() {
        for (Sink* s : {&explicitSink, &streamSink})
            if (s->file) std::fclose(s->file);
    }
};

// The screen hashed last, and the hash's state after each of its rows.

struct Runtime {
    RunHooks hooks;  // what the caller of run gave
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
    StateWriter stateWriter;
    ResultReporter resultReporter;
    std::unique_ptr<WavStream> wav;
    // A replay's screen checks: the last screen that was as recorded, and what the first that
    // was not is told as (empty while all were alike).
    KeptScreen lastAlikeScreen;
    int lastAlikeLine = 0;
    std::string screenDiffers;
    std::string replayVerdict;  // the line that says how a replay went otherwise, or empty
    std::string replayDataDir;  // the data directory a replay set up from its recording, removed at the end
    std::string resume;  // the state a replay resumes a game with ("# resume ..."), or empty
    bool replayRefused = false;  // the recording was refused as it began to play (exit code 2, nothing compared)
    std::string dataDirectoryFallback;  // why the window game's data directory is the current one, or empty
    std::string screenshotDir;  // where the window's screenshots go: the data directory given
    bool watchEnded = false;    // the player ended the watching of a recording (ESC, or the window closed)
    bool quitAsked = false;       // the player closed the window
    bool away = false;            // the window is away: the clock stands
    std::int64_t awaySince = 0;   // the real time it went away
    // The framebuffer as last shown, and the rows found changed for the frame being shown.
    std::vector<std::uint8_t> shownPixels;
    RowSet frameRows;
    bool keepingGames = false;    // the game is written into replays/ as it goes (replays.cpp)
    // The key bar drawn last and the places of its keys (key_zones.cpp).
    struct KeyBar {
        Rect bar{0, 0, -1, -1};
        int fill = 0;
        std::vector<KeyZone> zones;
        bool typing = false;
    } keyBar;
    // The places of a menu open over the picture, each with the key that selects it (key_zones.cpp).
    std::vector<KeyZone> pickZones;
    // The thread that sends queued results to the shared best list, while the run has one
    // (shared_list_http.cpp); it shares nothing else of the runtime.
    std::shared_ptr<class SharedListSender> sender;

    detail::GraphicsState graphics;
    Console console;
    KeyBuffer keyboard;
    SpeakerState speaker;
    MessageState messages;
    DriveState drives;
    ImageMemory imageMemory;
    RecordingState recording;
};
// The runtime of the run going on, or of the test.
extern Runtime rt;
// Ends the runtime there is and makes a new one in its place.
void startFreshRuntime();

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
// Opens `path` to be written afresh, never through a symbolic link at its place (a link
// planted in the shots directory is no way out of it); null with errno when it cannot.
std::FILE* createFileNoFollow(const std::string& path);
std::string clockText(long long seconds);
int compareReplay(const RecordingHeader& recorded, int code);
// A recording (`recording`) may hold no command that writes a file.
std::string loadScript(const std::string& path, bool recording = false);

}  // namespace plat
