/*
 * Text passes from cputs, which converts it to code page 437, to putch, which acts on control
 * codes or stores a cell at the cursor. The window's edges are 1-based screen positions and the
 * cursor is 1-based within the window, while cells are indexed from 0, hence the repeated
 * subtraction of 1. Of the basic operations, clrscr and putch mark the screen dirty; a new colour,
 * window or cursor position does not.
 */
#include "platform/console.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/screen.h"

namespace plat {

namespace {

Console& con = rt.console;

int windowWidth() { return con.right - con.left + 1; }
int windowHeight() { return con.bottom - con.top + 1; }

void fillRow(int screenRow, int from, int to) {
    for (int c = from; c <= to; ++c)
        con.cells[screenRow][c] = {' ', static_cast<std::uint8_t>(con.fg), static_cast<std::uint8_t>(con.bg)};
}

// Rows are copied from the top down, so each is read before it is overwritten; the freed bottom
// row takes the current colours.
void scrollWindowUp() {
    for (int r = con.top - 1; r < con.bottom - 1; ++r)
        std::memcpy(&con.cells[r][con.left - 1], &con.cells[r + 1][con.left - 1], sizeof(ConsoleCell) * windowWidth());
    fillRow(con.bottom - 1, con.left - 1, con.right - 1);
}

void newLine() {
    if (con.y < windowHeight()) ++con.y;
    else scrollWindowUp();
}

}  // namespace

void textmode(int) {
    con.fg = LIGHTGRAY;
    con.bg = BLACK;
    con.left = con.top = 1;
    con.right = kConsoleColumns;
    con.bottom = kConsoleRows;
    clrscr();
}

// A rectangle that fails the test leaves window and cursor as they were, which keeps the cell
// indices inside the screen.
void window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > kConsoleColumns || bottom > kConsoleRows || left > right || top > bottom) return;
    con.left = left;
    con.top = top;
    con.right = right;
    con.bottom = bottom;
    con.x = con.y = 1;
}

void textcolor(int colour) { con.fg = colour & 15; }
void textbackground(int colour) { con.bg = colour & 7; }

void clrscr() {
    for (int r = con.top - 1; r < con.bottom; ++r) fillRow(r, con.left - 1, con.right - 1);
    con.x = con.y = 1;
    markScreenDirty();
}

void gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > windowWidth() || y > windowHeight()) return;
    con.x = x;
    con.y = y;
}

int wherex() { return con.x; }
int wherey() { return con.y; }

void putch(int c) {
    c &= 0xFF;
    markScreenDirty();
    switch (c) {
        case '\r': con.x = 1; return;
        // The column stays; starting at the left edge takes a '\r' as well.
        case '\n': newLine(); return;
        case '\a': return;
        case '\b': if (con.x > 1) --con.x; return;
        default: break;
    }
    con.cells[con.top - 1 + con.y - 1][con.left - 1 + con.x - 1] =
        {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(con.fg), static_cast<std::uint8_t>(con.bg)};
    // The wrap is immediate: a character in the last column of the bottom row scrolls the window
    // at once.
    if (++con.x > windowWidth()) {
        con.x = 1;
        newLine();
    }
}

void cputs(const char* utf8) {
    for (unsigned char c : toCp437(utf8)) putch(c);
}

const ConsoleCell& consoleCell(int column, int row) { return con.cells[row][column]; }
int consoleCursorColumn() { return con.left - 1 + con.x - 1; }
int consoleCursorRow() { return con.top - 1 + con.y - 1; }

std::string consoleRowUtf8(int row) {
    std::string s;
    for (int c = 0; c < kConsoleColumns; ++c) s += cp437ToUtf8(con.cells[row][c].ch);
    return s;
}

}  // namespace plat
