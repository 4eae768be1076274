// The platform's core: the virtual clock and its pauses, the hooks through which the script
// follows the program, and the program's start and end.
#include "platform/runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/backends.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics.h"
#include "platform/graphics_state.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/png.h"
#include "platform/script.h"
#include "platform/speaker.h"
#include "platform/timing.h"

namespace plat {

void resetDrives();

namespace {

// A stall longer than this moves the pause deadlines to now instead of racing to catch up.
constexpr std::int64_t kStallMicros = 250000;
// Empty key tests in a row after which a loop counts as waiting for a key.
constexpr int kIdleTests = 4;

struct Runtime {
    Options opts;
    std::unique_ptr<Backend> backend;
    ScriptRunner script;
    std::int64_t vnow = 0;  // virtual microseconds since program start
    std::int64_t realBase = 0, virtBase = 0;
    std::int64_t lastPresent = -1000000000;
    bool needsPresent = true;
    long long polls = 0;
    int emptyTests = 0;
    long long startSeconds = 0;  // the local time at start, counted as if it were UTC
    unsigned randomState = 1;
    StateWriter stateWriter = nullptr;
    InputHook inputHook = nullptr;
    PauseHook pauseHook = nullptr;
    std::unique_ptr<WavStream> wav;
} rt;

bool realTime() { return rt.backend && rt.backend->realTime(); }

void checkTimeLimit() {
    bool limited = !realTime() || rt.opts.maxSecondsGiven;
    if (limited && rt.vnow > static_cast<std::int64_t>(rt.opts.maxSeconds) * 1000000) exitProgram(kExitScriptDone);
}

std::int64_t realToVirtual(std::int64_t real) { return rt.virtBase + (real - rt.realBase); }
std::int64_t virtualToReal(std::int64_t v) { return rt.realBase + (v - rt.virtBase); }

void maybePresent(std::int64_t now) {
    if (takeScreenDirty()) rt.needsPresent = true;
    if (rt.needsPresent && now - rt.lastPresent >= rt.backend->refreshMicros()) {
        rt.backend->present();
        rt.needsPresent = false;
        rt.lastPresent = now;
    }
}

// Lets virtual time pass up to `target`. In the window it sleeps until the matching real
// deadline, presenting the screen once it changed and a refresh interval has passed.
void advanceTo(std::int64_t target) {
    if (target <= rt.vnow) return;
    if (!realTime()) {
        rt.vnow = target;
        checkTimeLimit();
        return;
    }
    std::int64_t now = rt.backend->realMicros();
    std::int64_t deadline = virtualToReal(target);
    if (now > deadline + kStallMicros) {
        rt.realBase = now;
        rt.virtBase = target;
        deadline = now;
    }
    for (;;) {
        maybePresent(now);
        if (now >= deadline) break;
        std::int64_t wake = deadline;
        if (rt.needsPresent) wake = std::min(wake, rt.lastPresent + rt.backend->refreshMicros());
        rt.backend->sleepUntil(std::max(wake, now), false);
        now = rt.backend->realMicros();
    }
    rt.vnow = target;
    checkTimeLimit();
}

std::tm timeNow() {
    std::time_t t = static_cast<std::time_t>(rt.startSeconds + rt.vnow / 1000000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::string shotPath(const std::string& file) { return rt.opts.shots + "/" + file; }

[[noreturn]] void shotFailed(const std::string& file, int line) {
    tellOnce("script line " + std::to_string(line) + ": cannot write " + shotPath(file) + " (" +
             std::strerror(errno ? errno : EIO) + ")");
    exitProgram(kExitOutputFailed);
}

// Writes `content` whole into `path`; false when any part of it could not be written.
bool writeWhole(const std::string& path, const std::string& content) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

void resetAll() {
    detail::gfx.graphicsMode = false;
    std::memset(detail::gfx.pixels, 0, sizeof detail::gfx.pixels);
    detail::resetDrawingState();
    resetConsole();
    resetKeyboard();
    resetDrives();
    resetMessages();
    StateWriter keepWriter = rt.stateWriter;
    InputHook keepHook = rt.inputHook;
    PauseHook keepPauseHook = rt.pauseHook;
    rt = Runtime();
    rt.stateWriter = keepWriter;
    rt.inputHook = keepHook;
    rt.pauseHook = keepPauseHook;
}

void dumpConsoleToTerminal() {
    std::string text = consoleTextDump();
    if (text.find_first_not_of("\n ") == std::string::npos) return;
    if (isatty(STDOUT_FILENO)) {
        // Put each written row at its own row of the terminal.
        std::printf("\x1b[2J");
        for (int r = 0; r < kConsoleRows; ++r) {
            std::string row = consoleRowUtf8(r);
            if (row.find_first_not_of(' ') == std::string::npos) continue;
            std::printf("\x1b[%d;1H%s", r + 1, row.c_str());
        }
        std::printf("\x1b[%d;1H", kConsoleRows);
    } else {
        std::fputs(text.c_str(), stdout);
    }
    std::fflush(stdout);
}

}  // namespace

[[noreturn]] void exitProgram(int code) { throw ProgramExit{code}; }

const Options& options() { return rt.opts; }
bool displayAvailable() { return rt.backend && rt.backend->hasDisplay(); }
std::string displayProblem() { return rt.backend ? rt.backend->displayProblem() : "no backend"; }
void setStateWriter(StateWriter writer) { rt.stateWriter = writer; }
void setInputHook(InputHook hook) { rt.inputHook = hook; }
void setPauseHook(PauseHook hook) { rt.pauseHook = hook; }
long long pollCount() { return rt.polls; }

// ---- time ----

void pauseMicros(std::int64_t micros) {
    rt.emptyTests = 0;
    if (micros <= 0) return;
    if (rt.pauseHook) rt.pauseHook(micros);
    const std::int64_t target = rt.vnow + micros;
    while (rt.vnow < target) {
        advanceTo(std::min(target, rt.script.wakeTime()));
        rt.script.advance(ScriptEvent::Time);
    }
}

void delay(unsigned milliseconds) { pauseMicros(static_cast<std::int64_t>(milliseconds) * 1000); }

long clock() { return static_cast<long>(rt.vnow * 182 / 10000000); }
std::int64_t clockMicros() { return rt.vnow; }

TimeOfDay gettime() {
    std::tm tm = timeNow();
    return {tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Date getdate() {
    std::tm tm = timeNow();
    return {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
}

long calendarSeconds() { return static_cast<long>(rt.startSeconds + rt.vnow / 1000000); }

// The linear congruential generator of the C standard's example.
void seedRandom(unsigned seed) { rt.randomState = seed; }
int nextRandom() {
    rt.randomState = rt.randomState * 1103515245u + 12345u;
    return static_cast<int>((rt.randomState / 65536u) % 32768u);
}

// ---- keyboard hooks ----

void beforeKeyTest() {
    rt.backend->pumpEvents();
    if (rt.inputHook) rt.inputHook();
}

void afterKeyTest(bool keyWaiting) {
    ++rt.polls;
    rt.script.advance(ScriptEvent::Poll);
    if (keyWaiting) {
        rt.emptyTests = 0;
        return;
    }
    if (++rt.emptyTests < kIdleTests) return;
    // A loop that tests again and again without a pause waits for a key: it must not spin
    // the processor, and it takes game time like any wait.
    rt.script.advance(ScriptEvent::Idle);
    if (keysWaiting() > 0) return;
    if (!realTime() && rt.script.finished()) exitProgram(kExitScriptDone);
    advanceTo(rt.vnow + 1000);
    rt.script.advance(ScriptEvent::Time);
}

void waitForKeyPress() {
    rt.emptyTests = 0;
    if (keysWaiting() > 0) return;  // a read of a waiting key is no test
    ++rt.polls;
    for (;;) {
        rt.backend->pumpEvents();
        if (rt.inputHook) rt.inputHook();
        if (keysWaiting() > 0) return;
        rt.script.advance(ScriptEvent::Idle);
        if (keysWaiting() > 0) return;
        if (!realTime()) {
            if (std::int64_t wake = rt.script.wakeTime(); wake != INT64_MAX) {
                advanceTo(wake);
                rt.script.advance(ScriptEvent::Time);
            } else if (rt.script.waitsForPolls()) {
                ++rt.polls;
                advanceTo(rt.vnow + 1000);
                rt.script.advance(ScriptEvent::Poll);
            } else {
                exitProgram(kExitScriptDone);
            }
            continue;
        }
        // In the window the virtual clock follows the real one while the program waits.
        std::int64_t now = rt.backend->realMicros();
        rt.vnow = std::max(rt.vnow, realToVirtual(now));
        checkTimeLimit();
        maybePresent(now);
        rt.script.advance(ScriptEvent::Time);
        if (keysWaiting() > 0) return;
        std::int64_t wake = now + 50000;
        if (std::int64_t w = rt.script.wakeTime(); w != INT64_MAX) wake = std::min(wake, virtualToReal(w));
        if (rt.needsPresent) wake = std::min(wake, rt.lastPresent + rt.backend->refreshMicros());
        rt.backend->sleepUntil(std::max(wake, now), true);
        rt.vnow = std::max(rt.vnow, realToVirtual(rt.backend->realMicros()));
    }
}

// ---- speaker ----

namespace {
std::vector<SpeakerChange> speakerChanges;
bool speakerLogKept = false;
int speakerDivisor = 0;

void speakerChange(int divisor) {
    if (divisor == speakerDivisor && divisor == 0) return;
    speakerDivisor = divisor;
    SpeakerChange c{rt.vnow, divisor};
    if (speakerLogKept) speakerChanges.push_back(c);
    if (rt.wav) rt.wav->change(c);
    if (rt.backend) rt.backend->playSpeaker(c);
}
}  // namespace

void sound(int frequency) {
    if (frequency <= 18) return;
    speakerChange(std::max(1, kTimerHz / frequency));
}

void nosound() { speakerChange(0); }

const std::vector<SpeakerChange>& speakerLog() { return speakerChanges; }

void keepSpeakerLog(bool keep) { speakerLogKept = keep; }

void resetSpeaker() {
    speakerChanges.clear();
    speakerDivisor = 0;
}

// ---- screen capture ----

int shownWidth() { return kScreenWidth; }
int shownHeight() { return inGraphicsMode() ? kScreenHeight : kConsoleRows * 16; }

void renderGraphicsRows(std::uint32_t* argb, int pitch, int first, int last) {
    Rgb pal[16];
    currentPalette(pal);
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i) lut[i] = 0xFF000000u | pal[i].r << 16 | pal[i].g << 8 | pal[i].b;
    // Two pixels a lookup: a table of the 256 pairs, each the two 32-bit colours at once.
    std::uint64_t pairs[256];
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t two[2] = {lut[i & 15], lut[i >> 4]};
        std::memcpy(&pairs[i], two, 8);
    }
    const std::uint8_t* fb = framebuffer();
    for (int y = first; y <= last; ++y) {
        std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(y) * pitch;
        const std::uint8_t* src = fb + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; x += 2) {
            const std::uint64_t two = pairs[src[x] | src[x + 1] << 4];
            std::memcpy(row + x, &two, 8);
        }
    }
}

void renderScreen(std::uint32_t* argb, int pitch, bool showCursor) {
    if (inGraphicsMode()) {
        renderGraphicsRows(argb, pitch, 0, kScreenHeight - 1);
        return;
    }
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i)
        lut[i] = 0xFF000000u | kVgaPalette[i].r << 16 | kVgaPalette[i].g << 8 | kVgaPalette[i].b;
    for (int r = 0; r < kConsoleRows; ++r)
        for (int c = 0; c < kConsoleColumns; ++c) {
            const ConsoleCell& cell = consoleCell(c, r);
            bool cursor = showCursor && r == consoleCursorRow() && c == consoleCursorColumn();
            for (int gy = 0; gy < 16; ++gy) {
                unsigned bits = fonts::kBitmap8x16[cell.ch][gy];
                if (cursor && gy >= 14) bits = 0xFF;
                std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(r * 16 + gy) * pitch + c * 8;
                for (int gx = 0; gx < 8; ++gx) row[gx] = lut[(bits & (0x80u >> gx)) ? cell.fg : cell.bg];
            }
        }
}

std::string consoleTextDump() {
    std::string out;
    for (int r = 0; r < kConsoleRows; ++r) {
        std::string row = consoleRowUtf8(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row + "\n";
    }
    return out;
}

void writeShot(const std::string& file, int line) {
    int w = shownWidth(), h = shownHeight();
    std::vector<std::uint32_t> argb(static_cast<size_t>(w) * h);
    renderScreen(argb.data(), w, false);
    std::vector<std::uint8_t> rgb(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
    }
    errno = 0;
    if (!writePng(shotPath(file), w, h, rgb.data())) shotFailed(file, line);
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

// ---- start and end ----

namespace {

// Opens and checks the script; an error text when it cannot be used.
std::string loadScript(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return "cannot read script " + path + " (" + std::strerror(errno) + ")";
    if (S_ISDIR(st.st_mode)) return "cannot read script " + path + " (it is a directory)";
    std::unique_ptr<std::istream> in;
    if (S_ISREG(st.st_mode)) {
        // Checked in a first pass and read again as the run goes, line by line.
        std::ifstream check(path, std::ios::binary);
        if (!check) return "cannot read script " + path + " (" + std::strerror(errno) + ")";
        if (std::string error = checkScript(check, path); !error.empty()) return error;
        in = std::make_unique<std::ifstream>(path, std::ios::binary);
    } else {
        // A pipe can be read only once: it is kept in memory.
        std::ifstream pipe(path, std::ios::binary);
        if (!pipe) return "cannot read script " + path + " (" + std::strerror(errno) + ")";
        std::stringstream text;
        text << pipe.rdbuf();
        std::istringstream check(text.str());
        if (std::string error = checkScript(check, path); !error.empty()) return error;
        in = std::make_unique<std::istringstream>(text.str());
    }
    if (!*in) return "cannot read script " + path;
    rt.script.load(std::move(in), path);
    return "";
}

}  // namespace

int run(int argc, char** argv, EntryPoint entry) {
    resetAll();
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
    if (rt.opts.version) {
        std::cout << "nelavi " << NELAVI_VERSION << "\n";
        return kExitOk;
    }
    if (std::string why; !checkDataDirectory(why)) {
        std::cerr << "nelavi: " << printable(why) << "\n";
        return kExitUsage;
    }
    if (!rt.opts.script.empty()) {
        if (std::string error = loadScript(rt.opts.script); !error.empty()) {
            std::cerr << "nelavi: " << printable(error) << "\n";
            return kExitUsage;
        }
    }
    if (rt.opts.headless) {
        parseClock(rt.opts.clock, rt.startSeconds);
    } else {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        rt.startSeconds = static_cast<long long>(timegm(&local));
    }
    resetSpeaker();
    if (!rt.opts.wav.empty()) {
        rt.wav = std::make_unique<WavStream>(rt.opts.wav);
        if (!rt.wav->ok()) {
            std::cerr << "nelavi: cannot write " << printable(rt.opts.wav) << " (" << std::strerror(errno) << ")\n";
            rt.wav.reset();
            return kExitOutputFailed;
        }
    }
    rt.backend = rt.opts.headless ? makeHeadlessBackend(rt.opts) : makeWindowBackend(rt.opts);
    rt.realBase = rt.backend->realMicros();

    int code = 0;
    try {
        rt.script.advance(ScriptEvent::Start);
        code = entry(argc, argv);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    nosound();
    if (rt.wav && !rt.wav->finish(rt.vnow)) {
        tellOnce("cannot write " + rt.opts.wav + " (" + std::strerror(errno ? errno : EIO) + ")");
        code = kExitOutputFailed;
    }
    rt.wav.reset();
    if (!rt.backend->hasDisplay()) dumpConsoleToTerminal();
    flushExitLines();
    rt.backend.reset();
    return code;
}

}  // namespace plat
