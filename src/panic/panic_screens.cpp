// The panic screens: text-mode imitations of other programs (an editor of a programming
// environment, a word processor, a command prompt) that answer typing until ESC. Each screen
// is a table of steps drawn by one routine, and a description of how it is edited.
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "panic/panic.h"
#include "platform/cp437.h"
#include "platform/platform.h"

using namespace plat;

namespace {

// Columns and rows count from 1 and both ends belong to the rectangle, as window() takes them: {1,
// 25, 80, 25} is the whole bottom row of an 80x25 screen.
struct Rect {
    int left, top, right, bottom;
};

// One step of a screen: an optional new window (which is then cleared), optional colours,
// and a text at a position of the window. `keep` leaves a setting as the step before set it.
constexpr int keep = -1;
struct Step {
    Rect window;  // left keep: no new window
    int fg, bg;
    // Counted from the top left corner of the window opened last, which may be the work of a much
    // earlier step.
    int x, y;  // 0: no text
    std::string text;
};

// The piece is a string, not a char, because a box-drawing character takes several bytes in UTF-8.
// A count of 0 or less gives an empty string.
std::string times(const char* piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

// "left", the text, blanks up to `width` characters in all, "right".
std::string framed(const char* left, const std::string& text, int width, const char* right) {
    // Width is counted in characters, not bytes, and `right` counts as one. `left` and `text`
    // together must therefore have at most width - 1 characters, or the blank count turns negative
    // and becomes huge as a size_t. With "║", "  π" and 80, 4 are used, 75 blanks follow and the
    // right edge lands in column 80.
    std::string s = left + text;
    const int used = static_cast<int>(utf8Characters(s).size());
    return s + std::string(static_cast<size_t>(width - 1 - used), ' ') + right;
}

// Only `left` is tested by draw(), so the zeros behind it have no meaning.
constexpr Rect kNoWindow = {keep, 0, 0, 0};

Step clearWindow(Rect r, int fg, int bg) { return {r, fg, bg, 0, 0, ""}; }
Step colours(int fg, int bg) { return {kNoWindow, fg, bg, 0, 0, ""}; }
Step text(int x, int y, std::string s) { return {kNoWindow, keep, keep, x, y, std::move(s)}; }

// Texts at their columns of one row, in the colours in force (initials drawn again in red).
void textsInRow(std::vector<Step>& s, int row, std::initializer_list<std::pair<int, const char*>> texts) {
    for (const auto& [x, t] : texts) s.push_back(text(x, row, t));
}

// Eighteen lines, a count repeated as the loop bound in editorScreen(): they fill rows 3 to 20 of
// the frame's window, and row 21 is the rule above the watch area.
const char* const kProgram[] = {
    "program test;",
    "USES crt,dos,graph;",
    "VAR  k,graphdriver,graphmode,gewaehlt:integer;",
    "     errorcode:word;",
    "begin",
    "graphdriver:=detect;",
    "initgraph(graphdriver,graphmode,'');",
    "errorcode:=graphresult;",
    "if errorcode<>0 then",
    " begin",
    "  writeln('Grafikfehler');",
    "  readln;",
    " end;",
    "setlinestyle(0,1,3);",
    "setbkcolor(cyan);",
    "rectangle(100,100,500,410);",
    "regs.ax:=0;         {setzt Maussoftware zurück}",
    "intr(51,regs);",
};

// Later steps draw over earlier ones, so the order matters: frame first, then titles and program
// text, then the bottom bar in its own window.
std::vector<Step> editorScreen() {
    std::vector<Step> s;
    s.push_back(clearWindow({1, 1, 80, 1}, BLACK, LIGHTGRAY));
    s.push_back(text(1, 1, "   File   Edit   Run   Compile   Project   Options   Debug   Break/watch"));
    s.push_back(colours(RED, LIGHTGRAY));
    // The columns must match the menu text above: three blanks put the F of File in column 4, and
    // File plus three more blanks put the E of Edit in column 11.
    textsInRow(s, 1, {{4, "F"}, {11, "E"}, {18, "R"}, {24, "C"}, {34, "P"}, {44, "O"}, {54, "D"}, {62, "B"}});
    s.push_back(clearWindow({1, 2, 80, 25}, LIGHTGRAY, BLUE));
    // Each line is 80 characters wide and so ends in the window's last column. The window has 24
    // rows and the frame stops at 23, since the last one is screen row 25, which the bottom bar
    // takes over.
    for (int row = 1; row <= 23; ++row) {
        std::string line;
        if (row == 1) line = "╒" + times("═", 35) + std::string(6, ' ') + times("═", 37) + "╕";
        else if (row == 21) line = "├" + times("─", 78) + "┤";
        else if (row == 23) line = "└" + times("─", 78) + "┘";
        else line = "│" + std::string(78, ' ') + "│";
        s.push_back(text(1, row, line));
    }
    s.push_back(text(37, 21, " Watch "));
    // The two 1s land in columns 11 and 20 of screen row 3, exactly where this screen's xField and
    // yField begin, so edit() later writes over them.
    s.push_back(text(2, 2, "    Line 1    Col 1     Insert Ident Tab Fill Unident  C:TEST.PAS"));
    s.push_back(colours(WHITE, BLUE));
    // Six characters for the gap of six blanks left in the top line, columns 37 to 42.
    s.push_back(text(37, 1, " Edit "));
    s.push_back(colours(YELLOW, BLUE));
    for (int i = 0; i < 18; ++i) s.push_back(text(3, 3 + i, kProgram[i]));
    s.push_back(clearWindow({1, 25, 80, 25}, BLACK, LIGHTGRAY));
    s.push_back(text(1, 1, " F1-Help  F5-Zoom  F6-Switch  F7-Trace  F8-Step  F9-Make  F10-Menu"));
    s.push_back(colours(RED, LIGHTGRAY));
    textsInRow(s, 1, {{2, "F1"}, {11, "F5"}, {20, "F6"}, {31, "F7"}, {41, "F8"}, {50, "F9"}, {59, "F10"}});
    s.push_back(colours(WHITE, BLUE));
    s.push_back(text(69, 1, " NUM "));
    return s;
}

const char* const kWordText[] = {
    "SPEZIELLER HINWEIS FÜR OS/2 BENUTZERπ",
    "-------------------------------------",
    "π",
    "Falls Sie auf Schwierigkeiten (zum Beispiel auf allgemeineπ",
    "Schutzfehler) stoßen, wenn Sie gleichzeitig mehrere Word-π",
    "Arbeitssitzungen unter OS/2 ausführen, oder wenn Sie Word imπ",
    "Hintergrund ausführen, ist es vielleicht nötig, die OS/2 Dateiπ",
    "MOUSECALLS.DDL zu korregieren, um die Probleme zu beheben. Daπ",
    "MOUSECALLS.DDL von OS/2 ständig geladen ist und andere Anwendungenπ",
    "jederzeit darauf zugreifen können, ist es bei der Korrektur besondersπ",
    "Vorsicht geboden.π",
    "π",
    "Erstellen Sie ein Verzeichnis C:NEUMAUS, indem Sie folgendesπ",
    "eingeben:π",
    "MD C:NEUMAUS <EINGABETASTE>π",
    "π",
    "2.Erstellen Sie eine Sicherheitskopie Ihrer CONFIG.SYS-Datei,π",
    "indem Sie folgendes eingeben:π",
    "COPY C:CONFIG.SYS C:CONFIG.MAU <EINGABETASTE>π",
};

// The text window reaches down to screen row 22, which the command area opened afterwards clears
// again for itself. Colours passed as `keep` are set by the step that follows, before any text is
// drawn.
std::vector<Step> wordScreen() {
    std::vector<Step> s;
    s.push_back(clearWindow({1, 1, 80, 22}, keep, BLUE));
    s.push_back(colours(LIGHTGRAY, BLUE));
    // Starts in column 2 because the corner cell is filled by the "l" drawn below in other
    // colours.
    s.push_back(text(2, 1, times("═", 78) + "╗"));
    // Nineteen lines, the length of kWordText, in rows 2 to 20. The edge and two blanks put the
    // text in column 4, the left side of this screen's editing window.
    for (int i = 0; i < 19; ++i) s.push_back(text(1, 2 + i, framed("║", std::string("  ") + kWordText[i], 80, "║")));
    s.push_back(text(1, 21, "╚" + times("═", 65) + "OS2_INFO.TXT" + "═" + "╝"));
    s.push_back(colours(BLACK, LIGHTGRAY));
    s.push_back(text(1, 1, "l"));
    s.push_back(clearWindow({1, 22, 80, 25}, keep, BLACK));
    s.push_back(colours(WHITE, BLACK));
    s.push_back(text(1, 1, "BEFEHL: Ausschnitt Bibliothek Druck Einfügen Format Gehezu Hilfe Kopie"));
    s.push_back(text(1, 2, "        Löschen Muster Quitt Rückgängig Suchen Übertragen Wechseln Zusätze"));
    s.push_back(text(1, 3, "3128 Zeichen"));
    // The 1s after Se and Sp stand in columns 3 and 8 of screen row 25, where the two number
    // fields begin.
    s.push_back(text(1, 4, "Se1  Sp1" + std::string(10, ' ') + "()" + std::string(13, ' ') + "?" + std::string(17, ' ') +
                               "ZA" + std::string(13, ' ')));
    return s;
}

const char* const kListing[] = {
    "BACKUP   EXE    23684   24.10.86    1.04", "FDISK    EXE    17394   23.10.86    1.03",
    "RESTORE  EXE    22088   23.10.86    1.04", "FC       EXE    14626   23.10.86    1.03",
    "SHARE    EXE     8560   20.08.86    1.01", "SORT     EXE     1930   20.08.86    1.01",
    "SUBST    EXE     9944   20.08.86    1.01", "JOIN     EXE     9058    2.09.86    1.02",
    "FIND     EXE     6434   20.08.86    1.01", "REPLACE  EXE     5074   20.08.86    1.01",
    "MOUSE        <DIR>      05.08.89   12.12",
};

std::vector<Step> promptScreen() {
    std::vector<Step> s;
    s.push_back(clearWindow({1, 1, 80, 24}, BLACK, 15));  // asked for as 15, shown as light grey
    for (int i = 0; i < 11; ++i) s.push_back(text(1, 1 + i, kListing[i]));
    s.push_back(text(8, 12, "90 Datei(en) 4513792 Bytes frei"));
    // The typed part starts in column 6 and ends in column 12. Hence this screen's startX of 13
    // and its minX and backspaceMinX of 6; change the text and those must follow.
    s.push_back(text(1, 14, "C:>  dir *.*"));
    return s;
}

struct Editing {
    Rect window;
    int fg, bg;
    int startX, startY;
    // Limits for the cursor, both ends included, relative to the editing window like startX and
    // startY.
    int minX, maxX, minY, maxY;
    bool cursorKeys;
    int backspaceMinX;             // 0: none
    // Needed wherever `numbers` is set, because showing a number leaves its small window and its
    // colours active.
    bool reopenEachPass;           // make the window active and place the cursor at every pass
    bool numbers;  // the cursor position shown after every key
    int numbersFg, numbersBg;
    Rect xField, yField;
    int yOffset;  // the y field shows y minus this
};

struct PanicScreen {
    // A function rather than a finished table, so the steps are built only when the screen is
    // shown.
    std::vector<Step> (*steps)();
    Editing editing;
};

// In the order of gs.panicScreen, which counts from 1. In the editor, row 2 of the editing window
// is screen row 4, the first program line, and yOffset 1 makes it show as 1.
const PanicScreen kScreens[] = {
    {editorScreen,
     {.window = {3, 3, 79, 21}, .fg = YELLOW, .bg = BLUE, .startX = 1, .startY = 2,
      .minX = 1, .maxX = 75, .minY = 2, .maxY = 19, .cursorKeys = true, .backspaceMinX = 0,
      .reopenEachPass = true, .numbers = true, .numbersFg = LIGHTGRAY, .numbersBg = BLUE,
      .xField = {11, 3, 13, 3}, .yField = {20, 3, 22, 3}, .yOffset = 1}},
    {wordScreen,
     {.window = {4, 2, 79, 21}, .fg = LIGHTGRAY, .bg = BLUE, .startX = 1, .startY = 1,
      .minX = 1, .maxX = 76, .minY = 1, .maxY = 19, .cursorKeys = true, .backspaceMinX = 0,
      .reopenEachPass = true, .numbers = true, .numbersFg = WHITE, .numbersBg = BLACK,
      .xField = {3, 25, 5, 25}, .yField = {8, 25, 10, 25}, .yOffset = 0}},
    {promptScreen,
     {.window = {1, 1, 80, 24}, .fg = BLACK, .bg = 15, .startX = 13, .startY = 14,
      .minX = 6, .maxX = 79, .minY = 14, .maxY = 14, .cursorKeys = false, .backspaceMinX = 6,
      .reopenEachPass = false, .numbers = false, .numbersFg = 0, .numbersBg = 0,
      .xField = {}, .yField = {}, .yOffset = 0}},
};

void useWindow(const Rect& r) { window(r.left, r.top, r.right, r.bottom); }

void draw(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        // Colours come before the window because clrscr() fills with the background in force; the
        // other way round the window would be cleared in the colour of the step before.
        if (s.fg != keep) textcolor(s.fg);
        if (s.bg != keep) textbackground(s.bg);
        if (s.window.left != keep) {
            useWindow(s.window);
            clrscr();
        }
        if (s.x == 0) continue;
        gotoxy(s.x, s.y);
        cputs(s.text.c_str());
    }
}

// Clearing the field first removes the old digits, so going from 10 to 9 leaves no stray 0. The
// field stays the active window afterwards.
void showNumber(const Rect& field, int value) {
    useWindow(field);
    clrscr();
    cputs(std::to_string(value).c_str());
}

// Runs until ESC, with x and y as the true position; the console's own cursor is set from them
// again and again. The screen must already be drawn, since a screen without reopenEachPass types
// into the window and colours draw() left behind.
void edit(const Editing& e) {
    int x = e.startX, y = e.startY;
    gotoxy(x, y);
    for (bool done = false; !done;) {
        if (e.reopenEachPass) {
            useWindow(e.window);
            textcolor(e.fg);
            textbackground(e.bg);
            gotoxy(x, y);
        }
        // bioskey(1) only looks whether a key waits; bioskey(0) below takes it out of the buffer.
        while (!bioskey(1)) {
        }
        const unsigned k = bioskey(0);
        // The low byte holds the character: 0x011B for ESC gives 0x1B. Cursor keys have no
        // character there, so they are compared by the whole code.
        const int a = static_cast<int>(k & 0xFF);
        // The pass still runs to its end, but ESC is below 32 and prints nothing.
        if (a == kCharEsc) done = true;
        if (e.cursorKeys) {
            const int dx = k == KEY_RIGHT ? 1 : k == KEY_LEFT ? -1 : 0;
            const int dy = k == KEY_DOWN ? 1 : k == KEY_UP ? -1 : 0;
            if (dx || dy) {
                x += dx;
                y += dy;
                gotoxy(x, y);
            }
        }
        if (a == kCharBackspace) {
            --x;
            // At the prompt, column 13 goes back to 12 and blanks it, while column 6 stays 6, so
            // the "C:>" before it survives.
            if (e.backspaceMinX && x < e.backspaceMinX) x = e.backspaceMinX;
            gotoxy(x, y);
            putch(' ');
            gotoxy(x, y);
        }
        // Accepts codes 32 to 125; other keys type nothing.
        if (a > 31 && a < 126) {
            putch(a);
            ++x;
            gotoxy(x, y);
        }
        // Clamped after the key has acted. In the editor, a character typed in column 75 moves x
        // to 76 and back to 75, so the next one overwrites it.
        x = std::max(e.minX, std::min(e.maxX, x));
        y = std::max(e.minY, std::min(e.maxY, y));
        if (e.numbers) {
            textcolor(e.numbersFg);
            textbackground(e.numbersBg);
            showNumber(e.xField, x);
            showNumber(e.yField, y - e.yOffset);
        }
    }
}

}  // namespace

void showPanicScreen() {
    // Any other number returns before the graphics mode is touched. The upper bound must equal the
    // number of entries in kScreens.
    if (gs.panicScreen < 1 || gs.panicScreen > 3) return;
    const PanicScreen& screen = kScreens[gs.panicScreen - 1];
    // The console calls need text mode, so graphics mode is left first and entered again only when
    // edit() returns after ESC.
    restorecrtmode();
    textmode(3);
    draw(screen.steps());
    edit(screen.editing);
    initgraph();
    // In BGI, initgraph() puts text justification back to its default, so it is set again here for
    // the drawing that follows.
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
}
