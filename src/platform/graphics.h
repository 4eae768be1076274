// BGI-style drawing on an indexed 640x480 framebuffer of 16 colours.
//
// Every operation clips to the screen. The drawing state (colours, fill, line style, font,
// justification) is global and persists between calls, as the game expects of it.
#pragma once

#include <cstdint>

namespace plat {

enum Colour {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

enum { SOLID_LINE = 0 };
enum { NORM_WIDTH = 1, THICK_WIDTH = 3 };
enum { EMPTY_FILL = 0, SOLID_FILL = 1 };
enum { DEFAULT_FONT = 0, SMALL_FONT = 2, GOTHIC_FONT = 4 };
enum { HORIZ_DIR = 0, VERT_DIR = 1 };
enum { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2 };
enum { BOTTOM_TEXT = 0, TOP_TEXT = 2 };
enum { COPY_PUT = 0 };

struct Rgb {
    std::uint8_t r, g, b;
};

// The standard VGA colours of the 16 BGI colour numbers.
extern const Rgb kVgaPalette[16];

// Mode switches. initgraph clears the screen and resets every drawing setting to its default;
// restorecrtmode shows the text console again (see console.h).
void initgraph();
void restorecrtmode();
bool inGraphicsMode();

void cleardevice();
void setbkcolor(int colour);  // what palette entry 0 shows; pixel values stay as they are
int getbkcolor();
void setcolor(int colour);
int getcolor();
void setfillstyle(int pattern, int colour);  // only solid fills exist
void setlinestyle(int style, unsigned pattern, int thickness);
struct linesettingstype {
    int linestyle;
    unsigned upattern;
    int thickness;
};
void getlinesettings(linesettingstype* out);

void putpixel(int x, int y, int colour);
int getpixel(int x, int y);  // 0 outside the screen
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);

// A screen rectangle by its inclusive corners, for the places that are named once.
struct Rect {
    int left, top, right, bottom;
};
inline void rectangle(const Rect& r) { rectangle(r.left, r.top, r.right, r.bottom); }
inline void bar(const Rect& r) { bar(r.left, r.top, r.right, r.bottom); }
void bar3d(int left, int top, int right, int bottom, int depth, int topFlag);
void circle(int x, int y, int radius);
void arc(int x, int y, int startAngle, int endAngle, int radius);
void floodfill(int x, int y, int border);

unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* buffer);
void putimage(int left, int top, const void* buffer, int op);

// Text, given as UTF-8 and drawn with code page 437 glyphs.
void settextstyle(int font, int direction, int size);
void settextjustify(int horizontal, int vertical);
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
int textheight(const char* text);

}  // namespace plat
