// The key bars at the bottom of the screen, and the pop-up for a key that is not accepted.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/game_state.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/screens.h"

using namespace plat;

namespace {

// Paints the dark grey bars, key names in yellow above their meanings in white, and registers
// touch zones from the same entries, so what is shown and what can be tapped stay in step. The
// bars of the single screens differ only in their entries and left edge and all end in drawKeyBar,
// which paints first and then calls nameKeyZones. The box, shadow and pop-up helpers draw at fixed
// places inside the areas named in layout.h; saving and restoring those areas is mostly left to
// the caller.
void drawBar(int left, std::initializer_list<KeyBarEntry> entries) { drawKeyBar(left, entries); }

// Sets the justification the text positions rely on. drawBar does not, so its callers must already
// have left and bottom in effect.
void drawMenuBar(std::initializer_list<KeyBarEntry> entries, bool typing = false) {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    drawKeyBar(10, entries, typing);
}

const char* panicLabel(int screen) {
    switch (screen) {
        case 1: return "(PASCAL)";
        case 2: return "(WORD)";
        case 3: return "(DOS)";
        default: return "";
    }
}

// The key a bar's label names; empty for labels that name no single key (the cursor keys
// as a whole, which are steered by swipes).
const char* keyOfLabel(const char* label) {
    // Labels are matched exactly, trailing blanks included, so rewording one in a bar without
    // changing it here loses its zone. "Any key" labels are answered by Enter.
    static constexpr struct {
        const char* label;
        const char* key;
    } kKeys[] = {{"F1", "F1"},
                 {"F2", "F2"},
                 {"F3", "F3"},
                 {"ESC", "Esc"},
                 {"RETURN", "Enter"},
                 {"J oder j", "j"},
                 {"N oder n", "n"},
                 {"SPACE-TASTE", "Space"},
                 {"CURSOR oben", "Up"},
                 {"CURSOR unten", "Down"},
                 {"BELIEBIGE TASTE DRÜCKEN", "Enter"}};
    for (const auto& k : kKeys)
        if (std::strcmp(label, k.label) == 0) return k.key;
    return "";
}

}  // namespace

// Entries must run from left to right, because each zone ends where the next label begins.
void nameKeyZones(const Rect& bar, int fill, std::initializer_list<KeyBarEntry> entries, bool typing) {
    std::vector<KeyZone> zones;
    // Each key's zone reaches from just before its label to just before the next label (or
    // the bar's end), over the bar's height: a finger need not hit the letters.
    for (auto e = entries.begin(); e != entries.end(); ++e) {
        const char* key = keyOfLabel(e->key);
        // An entry without a key gets no zone but still bounds its left neighbour: in the game bar
        // the empty entry at 555 ends the SPACE zone at 550.
        if (!*key) continue;
        // Zones meet without gap or overlap. In the game bar F1 at 10 and F2 at 90 give 7 to 85 (6
        // is raised to the bar's edge) and 86 onwards.
        const int right = std::next(e) != entries.end() ? std::next(e)->x - 5 : bar.right;
        zones.push_back({{std::max(bar.left, e->x - 4), bar.top, right, bar.bottom}, key});
    }
    setKeyZones(bar, fill, std::move(zones), typing);
}

void drawKeyBar(int left, std::initializer_list<KeyBarEntry> entries, bool typing) {
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(left, layout::kKeyBar.top, layout::kKeyBar.right, layout::kKeyBar.bottom);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    setcolor(YELLOW);
    for (const auto& e : entries) outtextxy(e.x, 459, e.key);
    setcolor(WHITE);
    for (const auto& e : entries) outtextxy(e.x, 471, e.meaning);
    nameKeyZones({left, layout::kKeyBar.top, layout::kKeyBar.right, layout::kKeyBar.bottom}, DARKGRAY, entries, typing);
}

// "Panik-Bild" is ten characters of 8 pixels from 475, so the panic label at 555 follows directly
// behind it. The cursor entry's meaning is left empty because its colour varies.
void drawGameKeyBar() {
    drawBar(7, {{10, "F1", "HILFE"},
                {90, "F2", "Hauptmenü"},
                {200, "ESC", "Spielabbruch"},
                {330, "CURSOR-TASTEN", ""},
                {475, "SPACE-TASTE", "Panik-Bild"},
                {555, "", panicLabel(gs.panicScreen)}});
    // The steering label comes last, in light red when the keys work the other way round.
    setcolor(gs.inverseSteering == 1 ? LIGHTRED : WHITE);
    // Uses the font drawKeyBar has set, and must follow it or the bar would be painted over this
    // text.
    outtextxy(330, 471, gs.inverseSteering == 1 ? "INVERSE Steuerung" : "Wurm-Steuerung");
}

void drawEscPromptKeyBar() { drawBar(10, {{20, "J oder j", "Spielabbruch"}, {150, "N oder n", "Zurück zum Spiel"}}); }

void drawNewGamePromptKeyBar() { drawBar(10, {{20, "J oder j", "Neues Spiel"}, {150, "N oder n", "Zurück zu DOS"}}); }

void drawMenuKeyBar() {
    drawMenuBar({{20, "CURSORTASTEN / ANFANGSBUCHSTABE", "Auswahl"}, {300, "RETURN", "Bearbeitung"}, {550, "F1", "Hilfe"}});
}

void drawSelectionKeyBar() {
    drawMenuBar({{20, "CURSORTASTEN ", "Auswahl"},
                 {140, "RETURN", "Bearbeitung"},
                 {265, "F3", "Zurück ohne Aktion"},
                 {430, "F1", "Hilfe"}});
}

void drawNameFieldKeyBar() {
    drawMenuBar({{10, "CURSORTASTEN ", "Auswahl"},
                 {130, "F2", "Löschen im Feld >>"},
                 {295, "RETURN", "Bearbeitung"},
                 {405, "F3", "Zurück ohne Aktion"},
                 {575, "F1", "Hilfe"}},
                true);
}

// The image is taken before the green box is painted and covers the shadow too, 208 by 69 pixels.
// The caller has to put it back at the corner of kQuestionArea.
std::vector<unsigned char> openQuestionBox() {
    const Rect& area = layout::kQuestionArea;
    std::vector<unsigned char> saved(imagesize(area.left, area.top, area.right, area.bottom));
    getimage(area.left, area.top, area.right, area.bottom, saved.data());
    setcolor(GREEN);
    setfillstyle(SOLID_FILL, GREEN);
    bar(layout::kQuestionBox);
    return saved;
}

void drawEscQuestion() {
    setcolor(YELLOW);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(490, 373, "ESC");
    // The top edge is drawn in two pieces, leaving 480 to 520 open for "ESC", which spans 490 to
    // 513.
    line(404, 367, 480, 367);
    line(520, 367, 596, 367);
    line(404, 367, 404, 413);
    line(596, 367, 596, 413);
    line(404, 413, 596, 413);
    outtextxy(450, 390, "ZURÜCK ZU DOS");
    outtextxy(480, 405, "(J/N)");
    drawQuestionShadow();
}

// The strips begin just past the box and end at 607 and 428, the corner of kQuestionArea. A larger
// shadow would outlive the restored image.
void drawQuestionShadow() {
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(410, 421, 607, 428);
    bar(601, 368, 607, 428);
}

void drawWindowShadow() {
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(108, 301, 528, 309);
    bar(521, 98, 528, 309);
}

// Keys pressed earlier, for instance during a pop-up's pause, are dropped. bioskey(1) only looks,
// bioskey(0) then takes the key and returns its whole code, with the character in the low byte.
unsigned readFreshKey() {
    flushKeyboard();
    while (!bioskey(1)) {
    }
    return bioskey(0);
}

// Leaves yellow as the drawing colour, which wrongKeyPopup relies on for its text. Box and shadow
// stay within kPopupArea, the area callers save.
void drawPopupBox(int fill) {
    setfillstyle(SOLID_FILL, fill);
    bar(layout::kPopupBox);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(90, 421, 282, 428);
    bar(276, 366, 282, 428);
    setcolor(YELLOW);
    rectangle(83, 363, 272, 417);
}

void wrongKeyPopup() {
    // Without memory for the covered area the pop-up is not drawn; its pause stays.
    SavedArea saved(layout::kPopupArea);
    if (!saved.ok()) {
        calibratedDelay(static_cast<std::int16_t>(gs.speedFactor * 250));
        return;
    }
    drawPopupBox(LIGHTRED);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(95, 380, "  !! Sie haben eine");
    outtextxy(95, 395, "    F A L S C H E ");
    outtextxy(95, 410, "  Taste gedrückt !!");
    calibratedDelay(static_cast<std::int16_t>(gs.speedFactor * 250));
    saved.restore();
}
