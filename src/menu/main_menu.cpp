// The pull-down main menu over the top of the game screen. The game stands still while it is
// open; options change in the game state at once; only the four items of SPIELABLAUF close it.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/sounds.h"
#include "core/timing.h"
#include "manual/manual.h"
#include "menu/menu.h"
#include "menu/menu_layout.h"
#include "platform/platform.h"
#include "screens/panel.h"
#include "screens/screens.h"
#include "screens/store_windows.h"

using namespace plat;
using namespace menu;

namespace {

struct MenuState {
    int column = 0;  // 0 only until the first column opens
    int previousColumn = 0;
    int row = 1;
    int previousRow = 1;
    std::int16_t action = 0;  // of the item highlighted last
};

// The speaker keeps sounding until nosound, so the delay between the two calls is the length of
// the tone.
void tone(int frequency) {
    sound(frequency);
    calibratedDelay(100);
    nosound();
}

// Null for the items without a value beside them, which is why drawOption and drawItemPlain test
// the result.
const OptionValue* optionOf(const Item& item) {
    for (const OptionValue& v : kOptionValues)
        if (v.action == item.action) return &v;
    return nullptr;
}

void drawOption(const Item& item, int colour) {
    if (const OptionValue* v = optionOf(item)) {
        setcolor(colour);
        outtextxy(v->x, v->y, optionText(item.action));
    }
}

// Also the single place that sets m.action, so whatever was highlighted last is what RETURN
// carries out.
void highlightItem(MenuState& m, const Item& item) {
    const int x = kDropDowns[item.column - 1].itemX;
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(item.highlight);
    setcolor(RED);
    outtextxy(x, item.baseline, item.full);
    drawOption(item, RED);
    m.action = item.action;
}

void drawItemPlain(const Item& item) {
    if (item.column == 1) return;  // ANLEITUNG stays highlighted
    const int x = kDropDowns[item.column - 1].itemX;
    setfillstyle(SOLID_FILL, BLUE);
    bar(item.highlight);
    setcolor(LIGHTRED);
    // The letter and the rest are separate strings drawn at the same x; the rest begins with a
    // blank where the letter stands.
    outtextxy(x, item.baseline, item.first);
    setcolor(YELLOW);
    outtextxy(x, item.baseline, item.rest);
    if (const OptionValue* v = optionOf(item)) drawOption(item, v->plainColour);
}

void highlightTitle(int column) {
    const Title& t = kTitles[column - 1];
    setfillstyle(SOLID_FILL, LIGHTBLUE);
    bar(t.inner);
    setcolor(LIGHTRED);
    outtextxy(t.textX, kTitleBaseline, t.restRedrawn);
    outtextxy(t.textX, kTitleBaseline, t.first);
    setcolor(YELLOW);
}

void drawTitlePlain(int column) {
    const Title& t = kTitles[column - 1];
    setfillstyle(SOLID_FILL, BLUE);
    setcolor(YELLOW);
    bar(t.inner);
    outtextxy(t.textX, kTitleBaseline, t.restRedrawn);
    setcolor(LIGHTRED);
    outtextxy(t.textX, kTitleBaseline, t.first);
    setcolor(YELLOW);
}

// The distinct items of a column, in the order of their first row slot.
template <typename F>
void forEachItemOf(int column, F f) {
    // Walks the items, not the row slots, so an item that fills several slots is visited once:
    // column 4 has four slots but gives two visits.
    for (const Item& item : kItems)
        if (item.column == column) f(item);
}

void openDropDown(int column) {
    const DropDown& d = kDropDowns[column - 1];
    setcolor(YELLOW);
    setfillstyle(SOLID_FILL, BLUE);
    bar3d(d.box.left, d.box.top, d.box.right, d.box.bottom, 0, 0);
    // Meant for the shadow bars at the end; the text drawn in between uses the drawing colour, not
    // the fill style.
    setfillstyle(SOLID_FILL, DARKGRAY);
    setcolor(YELLOW);
    forEachItemOf(column, [&](const Item& item) { outtextxy(d.itemX, item.baseline, item.rest); });
    forEachItemOf(column, [&](const Item& item) { drawOption(item, LIGHTGREEN); });
    setcolor(LIGHTRED);
    forEachItemOf(column, [&](const Item& item) { outtextxy(d.itemX, item.baseline, item.first); });
    for (const Rect& s : d.shadows) bar(s);
}

// Call save() first and run() only if it succeeded, because run() restores from the saved areas.
// run() feeds keys to dispatch(), which moves the highlight or carries out the highlighted item,
// and close() puts the screen back.
class MainMenu {
public:
    // Saves the five areas; false when there is no memory for them.
    bool save() {
        // All areas are taken before anything of the menu is drawn, so each holds the screen as it
        // was. On failure the areas already taken are released together with the MainMenu object.
        for (int c = 0; c < kColumns; ++c) {
            const Rect& r = kDropDowns[c].saved;
            columns_[c] = std::make_unique<SavedArea>(r.left, r.top, r.right, r.bottom);
            if (!columns_[c]->ok()) return false;
        }
        titleBar_ = std::make_unique<SavedArea>(1, 1, 639, 31);
        return titleBar_->ok();
    }

    void drawTitleBar() {
        setcolor(YELLOW);
        setfillstyle(SOLID_FILL, BLUE);
        setlinestyle(SOLID_LINE, 3, NORM_WIDTH);  // stays in effect after the menu closes
        for (const Title& t : kTitles) bar3d(t.box.left, t.box.top, t.box.right, t.box.bottom, 0, 1);
        setcolor(YELLOW);
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        for (const Title& t : kTitles) outtextxy(t.textX, kTitleBaseline, t.restFirst);
        setcolor(LIGHTRED);
        for (const Title& t : kTitles) outtextxy(t.textX, kTitleBaseline, t.first);
    }

    void run() {
        drawTitleBar();
        drawMenuKeyBar();
        // Opening acts as a cursor-right key: column 1 opens with ANLEITUNG highlighted.
        std::uint16_t key = KEY_RIGHT;
        gs.lastKey = key;
        gs.lastChar = 0;
        // Dispatching comes before reading, so the made-up first key opens column 1. From then on
        // m_.column is 1 to 4, which namePicks and close rely on when they index with column - 1.
        for (;;) {
            const int handledChar = key & 0xFF;
            dispatch(key);
            // Both conditions are needed: merely moving the highlight onto NEUES SPIEL already
            // sets the action to 3, and RETURN on TON has action 6, which keeps the menu open. The
            // range test relies on the four closing actions being consecutive, 2 to 5.
            if (m_.action >= kBackToGame && m_.action <= kLoadGame && handledChar == kCharEnter) break;
            key = readValidKey();
        }
        close();
    }

private:
    // Cursor keys and F1 are compared by their whole code, the others by the character byte.
    // Capital letters do not match here, so they bring up the wrong-key popup.
    static bool valid(std::uint16_t key) {
        if (key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT || key == KEY_F1) return true;
        const int c = key & 0xFF;
        if (c == kCharEnter) return true;
        // The first letter of a title or an item, small as the menu takes them.
        auto isLetter = [c](const char* first) { return c == first[0] - 'A' + 'a'; };
        for (const Title& t : kTitles)
            if (isLetter(t.first)) return true;
        for (const Item& item : kItems)
            if (isLetter(item.first)) return true;
        return false;
    }

    std::uint16_t readValidKey() {
        for (;;) {
            namePicks();
            gs.lastKey = static_cast<std::uint16_t>(readFreshKey());
            clearPickZones();  // what the key leads to may draw over the menu
            gs.lastChar = static_cast<std::int16_t>(gs.lastKey & 0xFF);
            if (valid(gs.lastKey)) return gs.lastKey;
            wrongKeyPopup();
        }
    }

    // What a tap on the menu gives, from where it stands now: the letter of a closed column's
    // title, the letter of an item of the open column, RETURN on the item highlighted. The open
    // column's own title gives nothing (its letter may mean an item of it).
    void namePicks() const {
        auto small = [](const char* first) { return std::string(1, static_cast<char>(first[0] - 'A' + 'a')); };
        std::vector<KeyZone> picks;
        for (int c = 1; c <= kColumns; ++c)
            if (c != m_.column) picks.push_back({kTitles[c - 1].inner, small(kTitles[c - 1].first)});
        // An item's place is its row of the drop-down, the width of the box inside its frame.
        const DropDown& d = kDropDowns[m_.column - 1];
        forEachItemOf(m_.column, [&](const Item& item) {
            // Baselines lie 16 apart and a row reaches from 13 above to 2 below, so rows meet
            // without overlapping: 43 to 58 for baseline 56, 59 to 74 for baseline 72.
            const Rect row{d.box.left + 2, item.baseline - 13, d.box.right - 2, item.baseline + 2};
            picks.push_back({row, item.action == m_.action ? std::string("Enter") : small(item.first)});
        });
        setPickZones(std::move(picks));
    }

    void changeRow(int row) {
        m_.previousRow = m_.row;
        m_.row = row;
        // Plain first, then highlighted: when both rows mean the same item, or the row has not
        // changed, the highlight has to win.
        drawItemPlain(itemAt(m_.column, m_.previousRow));
        highlightItem(m_, itemAt(m_.column, m_.row));
    }

    void changeColumn(int column) {
        m_.previousColumn = m_.column;
        m_.column = column;
        highlightTitle(m_.column);
        // Zero on the first opening, when there is no earlier column to close. Otherwise the old
        // area must be restored before the new box opens, because neighbours overlap: column 1's
        // saved area reaches x 185, while column 2's box starts at 173.
        if (m_.previousColumn >= 1) {
            drawTitlePlain(m_.previousColumn);
            columns_[m_.previousColumn - 1]->restore();
        }
        openDropDown(m_.column);
        m_.row = 1;
        highlightItem(m_, itemAt(m_.column, 1));
    }

    void goToColumn(int column) {
        // Staying in the open column keeps its row; changeColumn would go back to row 1.
        if (column != m_.column) changeColumn(column);
    }

    // A letter that picks a row only in its own column.
    void rowInColumn(int column, int row) {
        if (m_.column == column) changeRow(row);
    }

    void dispatch(std::uint16_t key) {
        int c = key & 0xFF;
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (key == KEY_UP) return changeRow(m_.row == 1 ? 4 : m_.row - 1);
        if (key == KEY_DOWN) return changeRow(m_.row == 4 ? 1 : m_.row + 1);
        if (key == KEY_LEFT) return changeColumn(m_.column <= 1 ? 4 : m_.column - 1);
        if (key == KEY_RIGHT) return changeColumn(m_.column >= 4 ? 1 : m_.column + 1);
        if (key == KEY_F1) return showMenuHelp(1);
        switch (c) {
            case 'A': return goToColumn(1);
            // S begins both the title SPIELABLAUF and the item SPEICH. SPIELSTAND: inside column 2
            // it picks row 3, elsewhere it opens column 2.
            case 'S': return m_.column == 2 ? changeRow(3) : goToColumn(2);
            case 'D': return goToColumn(3);
            case 'B': return goToColumn(4);
            // L picks LADEN in column 2 and LÖSCHEN in column 4; elsewhere the current row is just
            // drawn again.
            case 'L': return changeRow(m_.column == 2 ? 4 : m_.column == 4 ? 2 : m_.row);
            case 'P': return changeRow(m_.column == 3 ? 4 : m_.row);
            case 'Z': return rowInColumn(2, 1);
            case 'N': return rowInColumn(2, 2);
            case 'T': return rowInColumn(3, 1);
            case 'W': return rowInColumn(3, 2);
            case 'V': return rowInColumn(3, 3);
            case 'E': return rowInColumn(4, 1);
            case kCharEnter: return carryOut();
            default: return;
        }
    }

    // Called after an option has changed, so that the value beside the item is drawn anew from gs.
    void rehighlight(Action action) {
        for (const Item& item : kItems)
            if (item.action == action) highlightItem(m_, item);
    }

    void carryOut() {
        switch (m_.action) {
            case kManual:
                showManual();
                // The manual sets a small font; the menu's texts need the default one again.
                settextjustify(LEFT_TEXT, BOTTOM_TEXT);
                settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
                drawMenuKeyBar();
                return;
            case kBackToGame: return;
            case kNewGame:
                gs.wormsLeft = 3;
                gs.roundOver = 1;
                gs.level = 1;
                gs.newGame = 1;
                return;
            case kSaveGame: return saveGame();
            case kLoadGame: return loadSavedGame();
            case kSound:
                // Toggled before rehighlight, which reads gs for the EIN or AUS text.
                gs.soundOn = gs.soundOn == 0 ? 1 : 0;
                rehighlight(kSound);
                if (gs.soundOn == 1) {
                    tone(1000);
                    gs.wormNoiseFreq = wormNoiseFrequency(gs.speedFactor);
                } else {
                    tone(500);
                    gs.wormNoiseFreq = 0;
                }
                return;
            case kTempo:
                // Runs from 1 to 7 and then back to 1; the tone rises with it, from 500 at tempo 1
                // to 1100 at tempo 7.
                gs.tempo = static_cast<std::int16_t>(gs.tempo + 1 == 8 ? 1 : gs.tempo + 1);
                setTempo(gs.tempo);
                tone(400 + 100 * gs.tempo);
                setfillstyle(SOLID_FILL, LIGHTGREEN);
                plat::bar(220, 405, 230, 420);
                setcolor(LIGHTRED);
                panel.tempoText[0] = static_cast<char>('0' + gs.tempo);  // 1 to 7
                panel.tempoText[1] = '\0';
                outtextxy(220, 415, panel.tempoText);
                return;
            case kViewBestList:
                viewBestList();
                drawMenuKeyBar();
                return;
            case kEraseBestList:
                eraseBestList();
                drawMenuKeyBar();
                return;
            case kInverse:
                gs.inverseSteering = gs.inverseSteering == 0 ? 1 : 0;
                rehighlight(kInverse);
                tone(gs.inverseSteering == 1 ? 1000 : 500);
                return;
            case kPanic:
                // Goes 1, 2, 3 and then 1 again; a value of 0 also becomes 1. The tones are 500,
                // 1000 and 1500.
                gs.panicScreen = static_cast<std::int16_t>(gs.panicScreen + 1 > 3 ? 1 : gs.panicScreen + 1);
                rehighlight(kPanic);
                tone(500 * gs.panicScreen);
                return;
            default: return;
        }
    }

    void close() {
        // One drop-down is open at a time, so restoring its area and the title bar is enough.
        columns_[m_.column - 1]->restore();
        titleBar_->restore();
        // The action is still that of the item RETURN closed the menu with. The wipe has to follow
        // the restores, which would otherwise paint over it.
        if (m_.action == kLoadGame && gs.gameLoaded == 1) screenWipe(LIGHTCYAN);
    }

    MenuState m_;
    std::array<std::unique_ptr<SavedArea>, kColumns> columns_;
    std::unique_ptr<SavedArea> titleBar_;
};

}  // namespace

// The MainMenu object lives for one opening, so its saved areas are released on return and the
// next opening starts in column 1 again.
void runMainMenu() {
    MainMenu menu;
    // Without memory for all five areas the menu does not open; the game goes on untouched.
    if (!menu.save()) {
        tellOnce("not enough memory for the main menu");
        return;
    }
    menu.run();
}
