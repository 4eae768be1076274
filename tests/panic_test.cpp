// The panic screens: text-mode imitations driven through the keyboard, compared with text
// dumps of the 80x25 screen written by hand from their descriptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/game_state.h"
#include "panic/panic.h"
#include "platform/cp437.h"
#include "platform/internal/runtime.h"
#include "platform/internal/screen.h"
#include "platform/platform.h"
#include "support.h"

using namespace plat;

namespace {

// Plays key scripts through the panic screens on the headless backend and checks the dumped
// characters, the cell colours and the return to graphics mode. A test lists its steps, runPanic
// writes them as a script and runs the screen, and the test then reads the dumps from the returned
// directory. The entry lambdas capture nothing, so the screen number goes in and the graphics flag
// comes out through these globals. The flag is written only once showPanicScreen has returned, so
// a script that checks it must end with a key that leaves the screen.
int screenNumber;
bool graphicsAfter;

// Runs panic screen `n` with a script of keys: each entry of `keys` is given when the
// screen waits for a key; "text NAME" entries dump the screen there.
std::string runPanic(int n, const std::vector<std::string>& steps, const std::string& name) {
    screenNumber = n;
    std::string dir = test::freshDir(name);
    std::ostringstream script;
    for (const std::string& s : steps) {
        // The "idle" before each step holds it back until the screen polls for input, so a dump
        // shows the effect of the key before it. {"a", "text x.txt"} becomes "idle, key a, idle,
        // text x.txt", one command to a line.
        if (s.rfind("text ", 0) == 0 || s.rfind("shot ", 0) == 0) script << "idle\n" << s << "\n";
        else script << "idle\nkey " << s << "\n";
    }
    test::writeFile(dir + "/s.txt", script.str());
    test::runEntry(
        [](int, char**) {
            test::freshPlay();
            gs.panicScreen = static_cast<std::int16_t>(screenNumber);
            showPanicScreen();
            graphicsAfter = inGraphicsMode();
            return 0;
        },
        {"--headless", "--script", dir + "/s.txt", "--shots", dir});
    return dir;
}

// Blank rows stay as empty strings, so screen row r is at index r - 1; a final newline adds no
// extra row.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The characters of a dumped row from column `from` (1-based), `n` of them.
std::string cells(const std::string& dump, int row, int from, int n) {
    // Columns are counted in characters, not bytes: a frame character such as │ takes three bytes
    // in UTF-8. A missing row makes at() throw.
    std::vector<std::string> chars = utf8Characters(lines(dump).at(static_cast<size_t>(row - 1)));
    std::string s;
    // A dumped row may be shorter than 80 characters; columns past its end read as blanks.
    for (int c = from; c < from + n; ++c) s += c <= static_cast<int>(chars.size()) ? chars[c - 1] : " ";
    return s;
}

std::string fixture(const std::string& name) { return test::readFile(std::string(NELAVI_SOURCE_DIR) + "/tests/fixtures/" + name); }

}  // namespace

TEST(PanicScreens, EachFirstFrameAsDescribedAndEscAtOnceGoesBackToGraphics) {
    const char* fixtures[] = {"panic-editor.txt", "panic-word.txt", "panic-prompt.txt"};
    for (int n = 1; n <= 3; ++n) {
        std::string dir = runPanic(n, {"text first.txt", "shot first.png", "Esc"}, "panic-first");
        EXPECT_EQ(test::readFile(dir + "/first.txt"), fixture(fixtures[n - 1])) << fixtures[n - 1];
        EXPECT_TRUE(graphicsAfter) << n;
        // All three screens use the same directory name, so each picture is copied out under its
        // own number; without overwrite_existing a copy left by an earlier run would be an error.
        std::filesystem::copy_file(dir + "/first.png", test::outputDir() + "/panic-screen-" + std::to_string(n) + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST(PanicScreens, CellColoursFollowTheirSteps) {
    struct Case {
        int screen, column, row, ch, fg, bg;  // 1-based screen positions
    } cases[] = {
        {1, 4, 1, 'F', RED, LIGHTGRAY},  {1, 5, 1, 'i', BLACK, LIGHTGRAY}, {1, 3, 4, 'p', YELLOW, BLUE},
        {1, 38, 2, 'E', WHITE, BLUE},    {1, 6, 3, 'L', LIGHTGRAY, BLUE},  {1, 2, 25, 'F', RED, LIGHTGRAY},
        {1, 70, 25, 'N', WHITE, BLUE},   {2, 1, 1, 'l', BLACK, LIGHTGRAY}, {2, 4, 2, 'S', LIGHTGRAY, BLUE},
        {2, 1, 22, 'B', WHITE, BLACK},   {3, 1, 1, 'B', BLACK, LIGHTGRAY}, {3, 1, 25, ' ', LIGHTGRAY, BLACK},
    };
    for (const Case& c : cases) {
        static Case now;
        static ConsoleCell cell;
        now = c;
        screenNumber = c.screen;
        std::string dir = test::freshDir("panic-colours");
        // No key follows, so the script is used up while the screen waits and the run ends there.
        test::writeFile(dir + "/s.txt", "idle\n");
        const auto look = [&c] {
            // Samples only in text mode, so the graphics screen before it does not count. The
            // table is 1-based and consoleCell 0-based: column 38, row 2 is read as (37, 1).
            if (!inGraphicsMode()) cell = consoleCell(c.column - 1, c.row - 1);
        };
        test::runEntry(
            [](int, char**) {
                test::freshPlay();
                gs.panicScreen = static_cast<std::int16_t>(screenNumber);
                showPanicScreen();
                return 0;
            },
            {"--headless", "--script", dir + "/s.txt"}, test::onInput(look));
        EXPECT_EQ(cell.ch, c.ch) << c.screen << " " << c.column << "," << c.row;
        EXPECT_EQ(cell.fg, c.fg) << c.screen << " " << c.column << "," << c.row;
        EXPECT_EQ(cell.bg, c.bg) << c.screen << " " << c.column << "," << c.row;
    }
}

TEST(PanicScreens, TheEditorKeepsItsCursorInsideTheProgramAndShowsLineAndColumn) {
    std::vector<std::string> steps = {"Backspace", "text bs.txt"};
    // More presses than the window has columns (75), so the cursor must stop at the edge; the 25
    // Downs below likewise exceed the 18 program rows.
    for (int i = 0; i < 80; ++i) steps.push_back("Right");
    steps.insert(steps.end(), {"a", "b", "text right.txt", "Up", "text up.txt"});
    for (int i = 0; i < 25; ++i) steps.push_back("Down");
    steps.insert(steps.end(), {"text down.txt", "~", "Tab", "Enter", "F1", "ä", "text other.txt", "Esc"});
    std::string dir = runPanic(1, steps, "panic-editor-keys");
    std::string bs = test::readFile(dir + "/bs.txt");
    EXPECT_EQ(cells(bs, 4, 3, 13), " rogram test;");  // column 1 blanked
    // Row 3 shows the column number from screen column 11 and the line number from 20. Three cells
    // are compared so that a digit left over from a longer number would show.
    EXPECT_EQ(cells(bs, 3, 11, 3), "1  ");
    EXPECT_EQ(cells(bs, 3, 20, 3), "1  ");
    std::string right = test::readFile(dir + "/right.txt");
    EXPECT_EQ(cells(right, 4, 76, 5), " b  │");  // column 75 of the window (screen 77), typed over again
    EXPECT_EQ(cells(right, 3, 11, 3), "75 ");
    std::string up = test::readFile(dir + "/up.txt");
    EXPECT_EQ(cells(up, 3, 1, 20), cells(right, 3, 1, 20));  // up from the first program row stays
    EXPECT_EQ(cells(up, 3, 20, 3), "1  ");
    std::string down = test::readFile(dir + "/down.txt");
    EXPECT_EQ(cells(down, 3, 20, 3), "18 ");  // the last program row
    // Keys of 126 and more, or below 32, change nothing but write the numbers again.
    EXPECT_EQ(test::readFile(dir + "/other.txt"), down);
    EXPECT_TRUE(graphicsAfter);
}

TEST(PanicScreens, TheWordProcessorMovesOverTheWholeTextArea) {
    std::vector<std::string> steps;
    for (int i = 0; i < 100; ++i) steps.push_back("Right");
    for (int i = 0; i < 30; ++i) steps.push_back("Down");
    steps.insert(steps.end(), {"x", "y", "text corner.txt"});
    for (int i = 0; i < 100; ++i) steps.push_back("Left");
    for (int i = 0; i < 30; ++i) steps.push_back("Up");
    steps.insert(steps.end(), {"Backspace", "text home.txt", "Esc"});
    std::string dir = runPanic(2, steps, "panic-word-keys");
    std::string corner = test::readFile(dir + "/corner.txt");
    EXPECT_EQ(cells(corner, 25, 1, 10), "Se76 Sp19 ");
    // Window column 76 is screen column 79 and window row 19 is screen row 20, just inside the
    // frame; "y" has replaced "x" there.
    EXPECT_EQ(cells(corner, 20, 78, 3), " y║");  // column 76 of the window, typed over again
    std::string home = test::readFile(dir + "/home.txt");
    EXPECT_EQ(cells(home, 25, 1, 10), "Se1  Sp1  ");
    EXPECT_EQ(cells(home, 2, 1, 6), "║   PE");  // backspace at column 1 blanks it
}

TEST(PanicScreens, ThePromptCannotBeErased) {
    std::vector<std::string> steps;
    // More presses than the prompt has characters.
    for (int i = 0; i < 10; ++i) steps.push_back("Backspace");
    steps.insert(steps.end(), {"text erased.txt", "c", "d", "Up", "Left", "text typed.txt", "Esc"});
    std::string dir = runPanic(3, steps, "panic-prompt-keys");
    // Index 13 is screen row 14. The whole row is compared, so nothing may follow the prompt.
    EXPECT_EQ(lines(test::readFile(dir + "/erased.txt")).at(13), "C:>");
    EXPECT_EQ(lines(test::readFile(dir + "/typed.txt")).at(13), "C:>  cd");
}

TEST(PanicScreens, AnyOtherNumberDoesNothing) {
    // The numbers next to the valid range 1 to 3, and a negative one. The script is empty, as no
    // key should be asked for.
    for (int n : {0, 4, -1}) {
        std::string dir = runPanic(n, {}, "panic-none");
        EXPECT_TRUE(graphicsAfter) << n;
        EXPECT_EQ(test::countColour(LIGHTCYAN), 0);  // nothing drawn; the screen as freshPlay left it
    }
}
