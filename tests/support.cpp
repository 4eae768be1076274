/*
 * Runs a program entry inside the test process with hooks attached, and reads back what it drew.
 * The run helpers build an argument list and pass through runEntry to plat::run, while the screen
 * helpers read or redraw the current framebuffer, so they need graphics started first. feedKeys
 * adds a recorder on top: its two hooks share file-level state that is reset before each run, and
 * turn every wait for a key into a Frame. Files go into a scratch directory, except the comparison
 * pictures.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

#include "core/game_state.h"
#include "platform/internal/keys.h"
#include "platform/internal/png.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/screen.h"
#include "platform/internal/tone.h"
#include "program/program.h"

namespace test {

namespace fs = std::filesystem;

namespace {

// Each test begins with a runtime of its own, whose speaker log the test can read: every tone
// the speaker played.
class FreshRuntimePerTest : public testing::EmptyTestEventListener {
    // googletest calls this before it constructs the test's fixture, so SetUp already finds the
    // new runtime.
    void OnTestStart(const testing::TestInfo&) override {
        plat::startFreshRuntime();
        plat::keepSpeakerLog(true);
    }
};
// Initialising this constant registers the listener before any test starts. The comma expression
// only supplies a value to initialise with, and googletest takes ownership of the listener.
const bool listening = (testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntimePerTest), true);

std::function<void()> standingInput;

}  // namespace

// Pictures a person should open (a failing screen test, the photographed pictures) go next to
// the build, so they outlive the run; everything else lives in a scratch directory of this test
// process, which is removed when the process ends. Each test runs in a process of its own, so two
// runs at once never share a directory.
std::string outputDir() {
    std::string d = std::string(NELAVI_BINARY_DIR) + "/test-output";
    fs::create_directories(d);
    return d;
}

namespace {
struct ScratchRoot {
    std::string path;
    ScratchRoot() {
        std::string pattern = (fs::temp_directory_path() / "nelavi-tests-XXXXXX").string();
        // mkdtemp replaces the X's in place, so after this call pattern holds the name of the
        // directory really made.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
        path = pattern;
    }
    ~ScratchRoot() {
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // at process exit must not do.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};
}  // namespace

std::string scratchRoot() {
    // Made on the first call and shared by all later ones; a process that never asks for it
    // creates no directory.
    static ScratchRoot root;
    return root.path;
}

std::string freshDir(const std::string& name) {
    fs::path p = fs::path(scratchRoot()) / name;
    // Asking twice for the same name discards what the first call's directory held. A missing
    // directory is no error here.
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::string writeFile(const std::string& path, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the path is handed on.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int runEntry(plat::EntryPoint entry, const std::vector<std::string>& args, const std::string& argv0,
             plat::RunHooks hooks) {
    std::vector<std::string> all = {argv0};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers refer into the strings of all, which must not grow or change hands until the
    // run is over. Two arguments give argc 3 and four entries, the last being the null that ends
    // argv.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    hooks.keepSpeakerLog = true;
    // The caller's hook is moved into the wrapper and runs after the standing one. The wrapper
    // reads standingInput at each call, so that must stay set until the run ends.
    if (standingInput)
        hooks.input = [own = std::move(hooks.input)] {
            standingInput();
            if (own) own();
        };
    return plat::run(static_cast<int>(all.size()), argv.data(), std::move(entry), std::move(hooks));
}

int runEntry(plat::EntryPoint entry, const std::vector<std::string>& args, plat::RunHooks hooks) {
    return runEntry(std::move(entry), args, "nelavi", std::move(hooks));
}

plat::RunHooks onInput(std::function<void()> input) {
    plat::RunHooks hooks;
    hooks.input = std::move(input);
    return hooks;
}

void setStandingInput(std::function<void()> input) { standingInput = std::move(input); }

int runGame(const std::string& dir, const std::string& script, std::vector<std::string> extra, plat::RunHooks hooks) {
    std::string path = writeFile(dir + "/script.txt", script);
    std::vector<std::string> args = {"--headless", "--script", path, "--shots", dir, "--data", dir};
    // Straight to the game unless the test asks for the title and the name entry.
    auto intro = std::find(extra.begin(), extra.end(), "--with-intro");
    // The program never sees --with-intro: it is a switch of this helper and is taken out here. A
    // --name in extra merely keeps the default "Tester" from being added.
    if (intro != extra.end()) extra.erase(intro);
    else if (std::find(extra.begin(), extra.end(), "--name") == extra.end()) args.insert(args.end(), {"--name", "Tester"});
    args.insert(args.end(), extra.begin(), extra.end());
    return runEntry(programEntry, args, std::move(hooks));
}

void freshPlay() {
    plat::initgraph();
    plat::settextjustify(plat::LEFT_TEXT, plat::BOTTOM_TEXT);
    gs = GameState{};
    gs.speedFactor = 20;
}

// Finds the first field of that name at any depth and returns -999999 when there is none. A value
// that does not start as a number makes stoll throw.
long long jsonNumber(const std::string& json, const std::string& name) {
    size_t p = json.find("\"" + name + "\": ");
    if (p == std::string::npos) return -999999;
    // The 4 counts the two quotes, the colon and the space: for "score" the value begins 9
    // characters after the match.
    return std::stoll(json.substr(p + name.size() + 4));
}

// Draws the text alone in colour 15 on black to learn which pixels it sets, then checks those in
// the earlier snapshot. The picture is put back, but colour, fill, font and justification stay as
// set here.
bool textShown(int x, int y, const char* text, int colour, int font, int size) {
    std::vector<unsigned char> actual = snapshot();
    std::vector<unsigned char> buf(plat::imagesize(0, 0, 639, 479));
    plat::getimage(0, 0, 639, 479, buf.data());
    plat::setfillstyle(plat::SOLID_FILL, 0);
    plat::bar(0, 0, 639, 479);
    plat::setcolor(15);
    plat::settextjustify(plat::LEFT_TEXT, plat::BOTTOM_TEXT);
    plat::settextstyle(font, plat::HORIZ_DIR, size);
    plat::outtextxy(x, y, text);
    std::vector<unsigned char> mask = snapshot();
    plat::putimage(0, 0, buf.data(), plat::COPY_PUT);
    int lit = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != 15) continue;
        ++lit;
        if (actual[i] != colour) return false;
    }
    // Text that sets no pixel, such as an empty string, counts as not shown.
    return lit > 0;
}

Box boxOf(int colour, int left, int top, int right, int bottom) {
    // Box starts inverted, so the first hit sets all four edges, and no hit leaves empty() true.
    // The edges are inclusive.
    Box b;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (plat::getpixel(x, y) == colour) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

int countColour(int colour, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) n += plat::getpixel(x, y) == colour;
    return n;
}

std::vector<unsigned char> snapshot() {
    const unsigned char* fb = plat::framebuffer();
    // Two pointers select the vector's range constructor, so this is a copy that later drawing
    // does not change.
    return {fb, fb + plat::kScreenWidth * plat::kScreenHeight};
}

namespace {
void savePng(const std::vector<unsigned char>& px, const std::string& path, const std::vector<bool>* mark) {
    std::vector<std::uint8_t> rgb(px.size() * 3);
    for (size_t i = 0; i < px.size(); ++i) {
        plat::Rgb c = plat::kVgaPalette[px[i] & 15];
        if (mark && (*mark)[i]) c = {255, 0, 255};
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    plat::writePng(path, plat::kScreenWidth, plat::kScreenHeight, rgb.data());
}
}  // namespace

// Both screens must be the same size, as expected's length drives the loop. On a 640-pixel-wide
// screen a first difference at index 1290 is reported as (10, 2).
std::string compareScreens(const std::vector<unsigned char>& expected, const std::vector<unsigned char>& actual,
                           const std::string& name) {
    std::vector<bool> diff(expected.size());
    int count = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i]) {
            diff[i] = true;
            if (count++ == 0) {
                firstX = static_cast<int>(i % plat::kScreenWidth);
                firstY = static_cast<int>(i / plat::kScreenWidth);
            }
        }
    if (count == 0) return "";
    std::string base = outputDir() + "/" + name;
    savePng(expected, base + "-expected.png", nullptr);
    savePng(actual, base + "-actual.png", nullptr);
    savePng(actual, base + "-diff.png", &diff);
    return std::to_string(count) + " pixels differ, first at (" + std::to_string(firstX) + ", " +
           std::to_string(firstY) + "); see " + base + "-{expected,actual,diff}.png";
}

void showScreen(const std::vector<unsigned char>& screen) {
    std::vector<unsigned char> image(plat::imagesize(0, 0, 639, 479));
    // getimage is called for the header it writes before the pixels; the pixels themselves are
    // then overwritten from the end of the buffer. The screen passed in must therefore be a whole
    // one.
    plat::getimage(0, 0, 639, 479, image.data());
    std::memcpy(image.data() + image.size() - screen.size(), screen.data(), screen.size());
    plat::putimage(0, 0, image.data(), plat::COPY_PUT);
}

extern int pollsBeforeEachKey;

namespace {
std::vector<std::uint16_t> feed;
size_t fed;
std::vector<Frame> recorded;
void (*feedBody)();

std::int64_t longestPause;

int emptyPolls;

void feedNextKey() {
    if (atEachKeyTest) atEachKeyTest();
    // Frames and pressed keys are equal in number until the last key is used up. The next wait
    // still records a frame but presses nothing, so two keys give up to three frames and then this
    // test stops further recording.
    if (plat::keysWaiting() != 0 || recorded.size() != fed) {
        emptyPolls = 0;
        return;
    }
    // With pollsBeforeEachKey at 3, two empty polls return here and the third records. A waiting
    // key resets the count, so the polls must come in a row.
    if (++emptyPolls < pollsBeforeEachKey) return;
    emptyPolls = 0;
    // The screen is taken before the key is pressed, so it shows the program's answer to the
    // previous key.
    recorded.push_back({snapshot(), plat::clockMicros(), {}});
    // One microsecond under a second, so notePause first accepts a pause of 1000000. Each frame
    // starts its own search.
    longestPause = 999999;
    if (fed < feed.size()) plat::pressKey(feed[fed++]);
}

void notePause(std::int64_t micros) {
    // Pauses before the first frame belong to no key and are dropped. Of equal pauses the earlier
    // keeps its picture.
    if (recorded.empty() || micros <= longestPause) return;
    longestPause = micros;
    recorded.back().duringLongestPause = snapshot();
}
}  // namespace

int pollsBeforeEachKey = 1;
std::function<void()> atEachKeyTest;

std::vector<Frame> feedKeys(std::vector<std::uint16_t> keys, void (*body)(), std::vector<std::string> args) {
    emptyPolls = 0;
    feed = std::move(keys);
    fed = 0;
    recorded.clear();
    feedBody = body;
    std::string dir = freshDir("fed");
    // For two keys held back 3 polls each, the script below reads "polls 39": (3 + 10) * (2 + 1),
    // ten spare polls for each possible frame.
    std::vector<std::string> all = {"--headless", "--max-seconds", "300", "--data", dir};
    // A run without a script ends after a few tests find no key; a script that waits for
    // polls keeps it going while the keys are held back.
    if (pollsBeforeEachKey > 1)
        all.insert(all.end(), {"--script", writeFile(dir + "/hold.txt", "polls " + std::to_string(
                                                                          (pollsBeforeEachKey + 10) * (feed.size() + 1)) +
                                                                          "\n")});
    all.insert(all.end(), args.begin(), args.end());
    plat::RunHooks hooks;
    hooks.input = feedNextKey;
    hooks.pause = notePause;
    // The entry captures nothing and reaches the body through feedBody, which must be set before
    // this call.
    runEntry(
        [](int, char**) {
            feedBody();
            return 0;
        },
        all, std::move(hooks));
    // Without the move, returning this file-level vector would copy every screen. The next call
    // clears it before use.
    return std::move(recorded);
}

// Needs a frame after i, so i may be at most frames.size() - 2.
long long pauseBetween(const std::vector<Frame>& frames, size_t i) { return frames[i + 1].at - frames[i].at; }

}  // namespace test
