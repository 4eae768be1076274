// What the script runner, the backends and the tests share with the rest of the platform
// layer: the hooks of a run, the key tests, the script's files and the screen as shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/backend.h"
#include "platform/run.h"

namespace plat {

// What the caller of a run gives it besides the command line, for that run only: the tests'
// hooks and backend, and the quiet of a replay run inside another run.
using BackendMaker = std::function<std::unique_ptr<Backend>(const Options&, BackendEvents&)>;
struct RunHooks {
    // Called before every test for a waiting key and every wait for one: an in-process player
    // of the tests looks at the screen there and presses its keys.
    std::function<void()> input = {};
    // Called at the start of every pause with its length: a test looks at what stands on the
    // screen while the program waits (a pop-up, say).
    std::function<void(std::int64_t micros)> pause = {};
    // Makes the backend in place of the headless or the window backend.
    BackendMaker backend = {};
    // Every speaker change kept for speakerLog().
    bool keepSpeakerLog = false;
    // Nothing said on stderr (the replays of --verify).
    bool quiet = false;
};
int run(int argc, char** argv, EntryPoint entry, RunHooks hooks);

// Changes the input hook of the run going on (empty: none).
void setInputHook(std::function<void()> hook);

// Hooks of the keyboard: before and after a test for a waiting key, and a wait for one.
void beforeKeyTest();
void afterKeyTest(bool keyWaiting);
void waitForKeyPress();

// Script commands that write files into the shots directory.
void writeShot(const std::string& file, int line);
void writeTextShot(const std::string& file, int line);
void writeStateShot(const std::string& file, int line);
// A recording's "# screen HEX": the first screen that differs is kept for the replay's verdict.
void checkScreen(std::uint64_t expected, int line);

// The screen as RGB pixels, as it is shown: 640x480 in graphics mode, 640x400 in text mode.
void renderScreen(std::uint32_t* argb, int pitchPixels, bool showCursor);
// Where the window saves a screenshot of this name: the data directory given, never the one a
// replay made for itself.
std::string screenshotPath(const std::string& name);
// The screen as it is shown, as a PNG file; false when it could not be written.
bool writeScreenPng(const std::string& path);
// The screen as it is shown, kept for a PNG written later.
struct ShownScreen {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};
ShownScreen captureScreen();
// A screen kept at little cost (graphics mode: its colour numbers and palette), turned into
// pixels only when a picture of it is wanted.
struct KeptScreen {
    bool graphics = false;
    std::vector<std::uint8_t> pixels;
    Rgb palette[16] = {};
    ShownScreen shown;  // text mode
};
void keepScreen(KeptScreen& kept);
ShownScreen shownOf(const KeptScreen& kept);
// Into `screen`, reusing its memory.
void captureScreenInto(ShownScreen& screen);
// A checksum of what decides the screen shown: alike screens, alike sums.
std::uint64_t screenChecksum();
bool writeScreenPng(const std::string& path, const ShownScreen& screen);
// Rows first..last of the graphics screen only (graphics mode), into rows of `argb` by the
// same numbers.
void renderGraphicsRows(std::uint32_t* argb, int pitchPixels, int first, int last);
// The graphics rows that differ from the picture of the frame before, found by the present
// among the rows drawn on since: valid while a backend presents.
struct RowSet;
const RowSet& rowsChangedForThisFrame();
// The palette lookup of one row of n pixels (n a multiple of 32) by each path; the portable
// one exists everywhere, the vector ones where the processor has them.
enum class LookupPath { Portable, Ssse3, Avx2 };
bool lookupPathAvailable(LookupPath path);
void lookupRow(LookupPath path, const std::uint8_t* src, std::uint32_t* dst, int n, const std::uint32_t lut[16]);
int shownWidth();
int shownHeight();
std::string consoleTextDump();

}  // namespace plat
