// The 80x25 colour text console: cells of a code page 437 character and an attribute
// (foreground 0..15, background 0..7), with a text window, a cursor, wrapping and scrolling.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

constexpr int kConsoleColumns = 80;
constexpr int kConsoleRows = 25;

struct ConsoleCell {
    std::uint8_t ch;
    std::uint8_t fg;
    std::uint8_t bg;
};

void textmode(int mode);  // 80x25 colour: cleared, whole-screen window, LIGHTGRAY on BLACK
void window(int left, int top, int right, int bottom);
void textcolor(int colour);
void textbackground(int colour);
void clrscr();
void gotoxy(int x, int y);
int wherex();
int wherey();
void cputs(const char* utf8);
void putch(int cp437Char);

}  // namespace plat
