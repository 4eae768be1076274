// Helpers of the tests: running the program (or a small entry of a test's own) in-process on
// the headless backend, and looking at its screen.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/internal/runtime.h"
#include "platform/platform.h"

namespace test {

// A scratch directory, made afresh for each call, inside this test process's own temporary
// directory (removed when the process ends).
std::string freshDir(const std::string& name);
std::string scratchRoot();
std::string writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Runs `entry` under plat::run with the given arguments (the program name is added) and
// `hooks`, every speaker change kept.
int runEntry(plat::EntryPoint entry, const std::vector<std::string>& args, const std::string& argv0 = "nelavi",
             plat::RunHooks hooks = {});
int runEntry(plat::EntryPoint entry, const std::vector<std::string>& args, plat::RunHooks hooks);
// Hooks with only an input hook.
plat::RunHooks onInput(std::function<void()> input);
// An input hook that every run gets besides its own until it is cleared (the bot's player).
void setStandingInput(std::function<void()> input);
// Runs the game headless with a script given as text; the shots go into `dir`. The player is
// "Tester" from the command line, so the title and the name entry are skipped, unless `extra`
// holds "--with-intro" (or a --name of its own).
int runGame(const std::string& dir, const std::string& script, std::vector<std::string> extra = {},
            plat::RunHooks hooks = {});

// A fresh screen and game state as play has them: graphics on, text justified left and
// bottom, the start values, speed class 20.
void freshPlay();

// A number field of the game's state JSON.
long long jsonNumber(const std::string& json, const std::string& name);

// Whether `text` stands at (x, y) in `colour`, drawn with the given font and size under left
// and bottom justification: every pixel the text would set has that colour.
bool textShown(int x, int y, const char* text, int colour, int font = plat::DEFAULT_FONT, int size = 1);

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
// The bounding box of all pixels of colour c in the given area of the screen.
Box boxOf(int colour, int left = 0, int top = 0, int right = plat::kScreenWidth - 1,
          int bottom = plat::kScreenHeight - 1);
int countColour(int colour, int left = 0, int top = 0, int right = plat::kScreenWidth - 1,
                int bottom = plat::kScreenHeight - 1);

// The whole screen as colour numbers.
std::vector<unsigned char> snapshot();
// Compares two screens; on a difference writes both as PNG (and their difference) under
// the test output directory for a person to open, and returns a message naming them.
std::string compareScreens(const std::vector<unsigned char>& expected, const std::vector<unsigned char>& actual,
                           const std::string& name);
std::string outputDir();

// Puts a recorded screen back on the screen, to look at it with the helpers above.
void showScreen(const std::vector<unsigned char>& screen);

// The screen whenever the program waited for a key with an empty buffer, and the virtual
// time then.
struct Frame {
    std::vector<unsigned char> screen;
    long long at;
    // The screen at the start of the longest pause of a second or more after this frame's
    // key was pressed (a pop-up standing, say); empty when there was none.
    std::vector<unsigned char> duringLongestPause;
};
// Runs `body` headless; at every wait for a key with an empty buffer the screen is recorded
// and the next of `keys` pressed. When the keys are used up, the run ends after a while of
// game time with nothing more recorded.
std::vector<Frame> feedKeys(std::vector<std::uint16_t> keys, void (*body)(), std::vector<std::string> args = {});
// How many times in a row the program tests for a key and finds none before feedKeys records
// the screen and presses the next key (1: at once).
extern int pollsBeforeEachKey;
// Called by feedKeys before each test for a key (empty: nothing), to look at what the
// program did between two tests.
extern std::function<void()> atEachKeyTest;
// Microseconds of game time between frame i and frame i + 1.
long long pauseBetween(const std::vector<Frame>& frames, size_t i);

}  // namespace test
