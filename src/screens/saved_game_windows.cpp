// The save window (a game kept under a typed or a listed name) and the load window (a kept
// game chosen), over the names of gesamt.spl.
#include <algorithm>
#include <string>

#include "core/game_state.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "screens/store_windows.h"
#include "store/store.h"

using namespace plat;

namespace {

constexpr int kField = 10;       // the save window's name field
constexpr int kZurueck = 10;     // the load window's ZURÜCK

// What the list shows for a name: a name that cannot be used is shown with its other
// characters as "?", cut to eight, so a hand-edited list never prints control bytes.
std::string shownName(const std::string& raw) {
    std::string s = raw.substr(0, kLongestGameName);
    for (char& c : s)
        if (!gameNameCharacter(c)) c = '?';
    return s;
}

int listY(int i) { return 180 + 14 * i; }

void drawEntry(const SavedGameNames& names, int i, bool highlighted) {
    setfillstyle(SOLID_FILL, highlighted ? LIGHTGRAY : BLUE);
    bar(330, 170 + 14 * i, 397, 181 + 14 * i);
    setcolor(highlighted ? RED : YELLOW);
    outtextxy(332, listY(i), shownName(names.raw[i]).c_str());
}

void drawWindow(const SavedGameNames& names, bool saving) {
    setfillstyle(SOLID_FILL, BLUE);
    setcolor(YELLOW);
    bar3d(300, 120, 420, 158, 0, 1);
    bar3d(300, 160, 420, saving ? 334 : 320, 0, 1);
    outtextxy(310, 138, " SPIELSTAND");
    outtextxy(310, 152, saving ? " ABSPEICHERN" : " AUSWÄHLEN");
    for (int i = 0; i < kSavedGames; ++i) {
        const char digit[2] = {static_cast<char>('0' + i), '\0'};
        outtextxy(310, listY(i), digit);
        outtextxy(332, listY(i), shownName(names.raw[i]).c_str());
    }
    setfillstyle(SOLID_FILL, DARKGRAY);
    const int bottom = saving ? 345 : 331;
    bar(310, bottom - 10, 430, bottom);
    bar(421, 170, 431, bottom);
    bar(421, 130, 431, 168);
}

void drawZurueck(bool highlighted) {
    setfillstyle(SOLID_FILL, highlighted ? LIGHTGRAY : BLUE);
    bar(330, 312, 397, highlighted ? 322 : 324);
    setcolor(highlighted ? RED : WHITE);
    outtextxy(332, 322, "ZURÜCK");
}

void drawLoadSelection(const SavedGameNames& names, int i, bool highlighted) {
    if (i == kZurueck) drawZurueck(highlighted);
    else drawEntry(names, i, highlighted);
}

void readKey() {
    gs.lastKey = static_cast<std::uint16_t>(bioskey(0));
    gs.lastChar = static_cast<std::int16_t>(gs.lastKey & 0xFF);
}

// The name field of the save window and its blinking cursor. The cursor's colour follows the
// count of empty key tests; it is drawn only when its colour or place changes, since the
// window waits through about a thousand key tests a second and the same glyph over itself
// changes no pixel.
struct NameField {
    std::string typed;
    int cursor = 1, lastCursor = 1, blink = 1;
    int shownAt = 0, shownColour = -1;  // the cursor as it was last drawn (-1: not since a key)

    void drawEmpty() {
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(332, 314, 396, 326);
    }
    void drawCursor() {
        if (cursor >= 9) return;
        if (cursor > lastCursor) blink = 101;
        if (blink != 100) {
            const int colour = blink < 100 ? DARKGRAY : WHITE;
            if (colour != shownColour || cursor != shownAt) {
                setcolor(colour);
                outtextxy(324 + 8 * cursor, 325, "▓");
                shownColour = colour;
                shownAt = cursor;
            }
        }
        lastCursor = cursor;
    }
    // A key's answer may draw over the field (a typed letter, a pop-up, the help): the cursor
    // is drawn afresh after it.
    void forgetShown() { shownColour = -1; }
    void type(char c) {
        typed += c;
        setcolor(RED);
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(324 + 8 * cursor, 317, 332 + 8 * cursor, 326);
        const char text[2] = {c, '\0'};
        outtextxy(324 + 8 * cursor, 325, text);
        ++cursor;
    }
};

}  // namespace

void loadSavedGame() {
    int selection = 0, previous = 1;
    bool loaded = false;
    drawSelectionKeyBar();
    SavedArea window(299, 119, 431, 345);
    if (!window.ok()) return;  // no memory for what the window covers: no window
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    const SavedGameNames names = readSavedGameNames();
    drawWindow(names, false);
    drawEntry(names, previous, false);
    drawEntry(names, selection, true);
    for (bool done = false; !done;) {
        readKey();
        const unsigned k = gs.lastKey;
        const int a = gs.lastChar;
        if (k == KEY_UP) {
            previous = selection;
            selection = selection == kZurueck || selection == 0 ? 9 : selection - 1;
        } else if (k == KEY_DOWN) {
            previous = selection;
            selection = selection == kZurueck || selection == 9 ? 0 : selection + 1;
        } else if (a >= '0' && a <= '9') {
            previous = selection;
            selection = a - '0';
        } else if (a == 'Z') {
            previous = selection;
            selection = kZurueck;
        } else if (a == kCharEnter) {
            // An empty position, or a name that cannot be used, loads nothing; a game file
            // that cannot be read leaves the window as F3 would.
            if (selection == kZurueck) done = true;
            else if (names.usable[selection]) {
                loaded = loadGameFile(names.raw[selection]);
                done = true;
            }
        } else if (k == KEY_F1) {
            showMenuHelp(2);
        } else if (k == KEY_F3) {
            done = true;
        }
        if (done) break;
        drawLoadSelection(names, previous, false);
        drawLoadSelection(names, selection, true);
    }
    window.restore();
    if (loaded) {
        gs.gameLoaded = 1;
        gs.roundOver = 1;
    }
}

void saveGame() {
    drawNameFieldKeyBar();
    SavedArea window(299, 119, 431, 345);
    if (!window.ok()) return;
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    NameField field;
    const SavedGameNames names = readSavedGameNames();
    const int savedCount = names.count;
    drawWindow(names, true);
    field.drawEmpty();
    setcolor(YELLOW);
    outtextxy(308, 325, ">>   ");
    int selection = kField, previous = kField;
    for (;;) {
        flushKeyboard();
        while (!bioskey(1)) {
            ++field.blink;
            field.drawCursor();
            if (field.blink > 200) field.blink = 1;
        }
        field.forgetShown();
        readKey();
        const unsigned k = gs.lastKey;
        const int a = gs.lastChar;
        const bool valid = gameNameCharacter(static_cast<char>(a)) || k == KEY_UP || k == KEY_DOWN || a == kCharEnter ||
                           k == KEY_F1 || k == KEY_F2 || k == KEY_F3;
        if (!valid) {
            wrongKeyPopup();
            continue;
        }
        if (gameNameCharacter(static_cast<char>(a)) && a != 0) {
            if (selection == kField && field.typed.size() < kLongestGameName) field.type(static_cast<char>(a));
            continue;
        }
        if (k == KEY_UP || k == KEY_DOWN) {
            // With no name in use the field stays selected.
            if (savedCount == 0) continue;
            previous = selection;
            if (k == KEY_UP) selection = selection == kField ? std::min(9, savedCount - 1) : selection == 0 ? kField : selection - 1;
            else selection = selection == savedCount - 1 ? kField : selection == kField ? 0 : selection + 1;
            if (selection == kField) {
                drawEntry(names, previous, false);
                field.cursor = 1;
                field.drawEmpty();
            } else {
                if (previous != kField) drawEntry(names, previous, false);
                drawEntry(names, selection, true);
                setfillstyle(SOLID_FILL, BLUE);
                bar(324, 311, 396, 326);
                field.cursor = 15;
            }
            field.typed.clear();
            continue;
        }
        if (a == kCharEnter) {
            const std::string target = selection == kField ? field.typed : names.raw[selection];
            if (!usableGameName(target)) continue;  // an empty field, "gesamt", or a name that cannot be used
            keepGame(target);  // a typed name already in the list (in any case) saves over that entry's game
            break;
        }
        if (k == KEY_F1) showMenuHelp(3);
        if (k == KEY_F2 && selection == kField) {
            field.drawEmpty();
            field.cursor = field.lastCursor = 1;
            field.typed.clear();
        }
        if (k == KEY_F3) break;
    }
    window.restore();
}
