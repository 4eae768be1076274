// The game screen: title, framed field, the light-green panel with its labels and values, and
// the two resets that run before every round.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/game_state.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/panel.h"
#include "screens/screens.h"

using namespace plat;

// The texts last converted, not live values: a change in gs shows only after convertPanelValues
// and a redraw. updateClock fills the hour and minute.
PanelTexts panel;

namespace {

struct Label {
    int x, y;
    const char* text;
};
// The values are drawn at fixed places of their own, at x 80, 220 and 375 or 380, so a label that
// moves needs its value moved too.
constexpr Label kPanelLabels[] = {
    {20, 400, "PUNKTE:"}, {20, 415, "WÜRMER:"},  {20, 430, "ÄPFEL :"},   {170, 400, "BILD :"},
    {170, 415, "TEMPO:"}, {310, 400, "ZEIT   :"}, {310, 415, "SPIELER:"}, {310, 430, "UHRZEIT:"},
};

// The standard integer-to-decimal conversion into a buffer that keeps its terminating zero;
// the values of play always fit.
template <size_t N>
void toText(char (&buffer)[N], int value) {
    // Room for the longest 32-bit value, -2147483648, and its zero.
    char text[12];
    std::snprintf(text, sizeof text, "%d", value);
    // A longer number would keep its leading characters: 12345 in a buffer of 4 becomes 123.
    size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// The step, the probe and the heading must agree: all three point right here.
void resetWormStart() {
    gs.headX = 320;
    gs.headY = 300;
    gs.stepDx = 9;
    gs.stepDy = 0;
    gs.probeDx = 9;
    gs.probeDy = 0;
    gs.heading = Heading::Right;
    gs.segmentColour = GREEN;
    gs.eyeColour = YELLOW;
    // playRound loops until this is 1; left at 1 from the round before, the new round could end
    // after a single tick.
    gs.roundOver = 0;
    // The left edge of the time frame that drawGameScreen draws from 380 to 510; playRound adds 1
    // per tick.
    gs.timeBarX = 380;
}

}  // namespace

void convertPanelValues() {
    toText(panel.scoreText, gs.score);
    toText(panel.wormsText, gs.wormsLeft);
    toText(panel.applesText, gs.applesLeft);
    toText(panel.pictureText, gs.level);
    toText(panel.tempoText, gs.tempo);
}

// Clears the flags along with the text, or the next drawGameScreen would draw the message again.
void clearBestListMessage() {
    gs.bestOfAllShown = 0;
    gs.bestListShown = 0;
    setfillstyle(SOLID_FILL, LIGHTGREEN);
    bar(layout::kBestListMessage);
}

// Paints over any earlier message first. It leaves the flags alone, and the small font and red
// stay in effect.
void drawBestListMessage(const char* text) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setfillstyle(SOLID_FILL, LIGHTGREEN);
    bar(layout::kBestListMessage);
    setcolor(RED);
    outtextxy(110, 430, text);
}

void drawGameScreen() {
    // playRound sets firstScreen to 0 after the first call, so every later round starts from a
    // cleared screen.
    if (gs.firstScreen == 0) cleardevice();
    setbkcolor(LIGHTCYAN);
    // The frames are drawn one pixel wide, whatever width an earlier screen left in effect.
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(BLUE);
    rectangle(7, 25, 620, 377);
    rectangle(7, 377, 620, 440);
    setfillstyle(SOLID_FILL, LIGHTGREEN);
    // The fill runs up to blue, so the closed blue frame must be there already and the blue labels
    // must come afterwards; otherwise they would act as borders too.
    floodfill(300, 420, BLUE);
    drawGameKeyBar();
    setcolor(LIGHTRED);
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 1);
    outtextxy(11, 20, "Nelavi, das Apfelwürmchen");
    setcolor(BLUE);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    for (const auto& l : kPanelLabels) outtextxy(l.x, l.y, l.text);
    setcolor(LIGHTRED);
    rectangle(380, 390, 510, 400);
    outtextxy(375, 415, gs.playerName);
    if (gs.bestListShown == 1) drawBestListMessage(kBestListMessage);
    // With both flags set this message is the one that stays, as it paints over the other.
    if (gs.bestOfAllShown == 1) drawBestListMessage(kBestOfAllMessage);
    gs.enoughTimeShown = 0;
}

// Erases nothing beneath the digits, so it relies on a freshly filled panel, as drawGameScreen
// leaves it before the two resets.
void drawPanelNumbers() {
    setcolor(LIGHTRED);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(80, 400, panel.scoreText);
    outtextxy(80, 415, panel.wormsText);
    outtextxy(80, 430, panel.applesText);
    outtextxy(220, 400, panel.pictureText);
    outtextxy(220, 415, panel.tempoText);
}

// The order matters: drawClockText sets no colour or font and takes those of drawPanelNumbers.
void drawPanelValues() {
    drawPanelNumbers();
    drawClockText();
}

void drawClockText() {
    outtextxy(380, 430, panel.hourText);
    outtextxy(395, 430, ":");
    outtextxy(403, 430, panel.minuteText);
}

void startNewGame() {
    resetWormStart();
    updateClock();
    gs.applesLeft = 9;
    gs.extraAppleIndex = 10;
    gs.timeRanOut = 0;
    gs.score = 0;
    gs.tempo = 3;
    setTempo(gs.tempo);
    gs.wormsLeft = 3;
    // playRound tests this again straight afterwards, so startNewRound also runs in the first
    // round of a new game.
    gs.newGame = 0;
    // Converted only after all values are set, since drawPanelValues shows the texts and not gs.
    convertPanelValues();
    drawPanelValues();
    clearBestListMessage();
    flushKeyboard();
}

// Score, tempo, worms and extraAppleIndex carry over from the round before. A loaded game comes
// through here too and so begins with 9 apples.
void startNewRound() {
    resetWormStart();
    updateClock();
    gs.applesLeft = 9;
    gs.newGame = 0;
    convertPanelValues();
    drawPanelValues();
    flushKeyboard();
}

// Renews the texts and clears their place only when the minute has changed; drawing them is left
// to the caller.
void updateClock() {
    TimeOfDay t = gettime();
    if (t.minute != gs.lastMinuteShown) {
        setfillstyle(SOLID_FILL, LIGHTGREEN);
        bar(380, 420, 420, 430);
        for (auto [buffer, value] : {std::pair{panel.hourText, t.hour}, std::pair{panel.minuteText, t.minute}}) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", value);
            // Pads to two digits, 7 to 07, because the copy below always takes two characters.
            if (std::strlen(text) < 2) std::snprintf(text, sizeof text, "0%d", value);
            std::memcpy(buffer, text, 2);
            buffer[2] = '\0';
        }
    }
    gs.lastMinuteShown = static_cast<std::uint8_t>(t.minute);
}
