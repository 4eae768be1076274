// The intro and name entry: the worm's rhyme, then the player's name, 1 to 15 letters, digits
// or blanks, with F1 help, F2 erase and ESC to leave the program.
#include <cstring>
#include <iterator>

#include "core/game_state.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/screens.h"

using namespace plat;

namespace {

// Paints the rhyme and the name box, then takes keys one at a time until ENTER closes a name of at
// least one character. Each accepted character goes straight into gs.playerName and is drawn at
// once, so there is no separate input buffer; the loop's counter alone knows how long the name is.
// Help and the leave question repaint the entry's key bar when they end, because both replace it.
// The other way in, skipTitleAndNameEntry, takes no keys for the name: it sets up the same drawing
// state and stores a ready name through setPlayerName.
constexpr GothicLine kRhyme[] = {
    {60, 70, RED, 5, "H"},
    {90, 70, DARKGRAY, 2, "allo Leute, hier bin ich."},
    {60, 100, DARKGRAY, 2, "Man nennt mich Nelavi; Nelavi, das gefräßige"},
    {60, 130, DARKGRAY, 2, "Apfelwürmchen."},
    {60, 160, DARKGRAY, 2, "Nenn mir nun deinen Namen schnell,"},
    {60, 190, DARKGRAY, 2, "damit ich nicht vergeß',"},
    {60, 220, DARKGRAY, 2, "von wem die saftigen Äpfel sind,"},
    {60, 250, DARKGRAY, 2, "die ich so gerne freß'."},
    {60, 280, DARKGRAY, 2, "Ich wünsche Dir viel Spaß und Glück -"},
    {60, 310, DARKGRAY, 2, "- und ziehe mich ins Spiel zurück."},
};

// The first number is the text's y. Rows 120 to 280 fit the page inside the window's frame, which
// ends at 292.
constexpr TextLine kNameHelp[] = {
    {120, "* Bitte geben Sie Ihren Namen ein. Es sind nur die Buchstaben"},
    {130, "  des Alphabetes, die Ziffern von 0 bis 9 sowie das "},
    {140, "  Leerzeichen zulässig."},
    {150, "  Ihr eingegebener Name darf aus maximal 15 Zeichen bestehen."},
    {170, "* ENTER: Schließen Sie Ihre Namenseingabe durch Drücken der"},
    {180, "         ENTER-Taste ab."},
    {200, "* F2:    Haben Sie sich bei der Namenseingabe vertippt, können "},
    {210, "         Sie dur Drücken der F2-Taste die bisherige Eingabe "},
    {220, "         löschen und Ihren Namen erneut eingeben"},
    {240, "* ESC:   Mit der ESC-Taste können Sie das Spiel verlassen."},
    {250, "         Sie werden anschließend gefragt: ZURÜCK ZU DOS  (J/N)"},
    {260, "         Bei Eingabe von 'N' springen Sie ins Spiel zurück."},
    {270, "         Bei Eingabe von 'J' verlassen Sie das Spiel und wechseln"},
    {280, "         zu MS-Dos."},
};

struct Popup {
    const char* first;
    const char* second;
};
constexpr Popup kCharacterPopup = {"Bitte geben Sie NUR Buchstaben", "oder Ziffern ein."};
constexpr Popup kLengthPopup = {"Bitte NUR 15 Zeichen eingeben", "-> Neueingabe oder ENTER."};
constexpr Popup kEmptyPopup = {"Bitte geben Sie doch wenigstens", "EIN Zeichen ein."};

// Characters sit at indexes 1 to 15 of gs.playerName, with the terminator at 16. clearName, the
// terminator writes and the F2 wipe use fixed numbers for this length, so they have to change
// along with it.
constexpr int kLongestName = 15;

// Takes the low byte of a key code. Umlauts fail, and so does 0, the low byte of function and
// cursor keys.
bool nameCharacter(int a) { return (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9') || a == ' '; }

// The key bar of the name entry and of its help: rows 441 to 471, texts at 454 and 466.
void drawEntryBar(int right, std::initializer_list<KeyBarEntry> entries, bool typing = false) {
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(layout::kEntryKeyBar.left, layout::kEntryKeyBar.top, right, layout::kEntryKeyBar.bottom);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    setcolor(YELLOW);
    for (const auto& e : entries) outtextxy(e.x, 454, e.key);
    setcolor(WHITE);
    for (const auto& e : entries) outtextxy(e.x, 466, e.meaning);
    // The zones get the same right edge as the painted bar, 621 for the entry and 630 for its
    // help, since the last key's zone runs to that edge.
    nameKeyZones({layout::kEntryKeyBar.left, layout::kEntryKeyBar.top, right, layout::kEntryKeyBar.bottom}, DARKGRAY, entries, typing);
}

// A white box with its dark grey frame and its two shadow bars.
void framedBox(Rect box, Rect frame, Rect shadowBelow, Rect shadowRight) {
    setfillstyle(SOLID_FILL, WHITE);
    bar(box.left, box.top, box.right, box.bottom);
    setcolor(DARKGRAY);
    rectangle(frame.left, frame.top, frame.right, frame.bottom);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(shadowBelow.left, shadowBelow.top, shadowBelow.right, shadowBelow.bottom);
    bar(shadowRight.left, shadowRight.top, shadowRight.right, shadowRight.bottom);
}

// The y values are the bottoms of the texts, so left and bottom justification must be in effect
// before this runs; introAndNameEntry sets it first.
void drawIntroPicture() {
    framedBox({45, 25, 590, 325}, {48, 27, 587, 323}, {60, 326, 605, 341}, {591, 40, 606, 341});  // the rhyme
    drawGothicLines(kRhyme);
    framedBox({45, 360, 310, 400}, {48, 362, 307, 398}, {60, 401, 318, 410}, {311, 370, 318, 410});  // the name
    setcolor(RED);
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 4);
    outtextxy(60, 390, "D");
    setcolor(DARKGRAY);
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 1);
    outtextxy(80, 390, "ein Name : ");
}

// Shown for a while, then wiped; what lay under it is not kept.
void popup(const Popup& p) {
    setfillstyle(SOLID_FILL, RED);
    bar(400, 360, 595, 420);
    setcolor(YELLOW);
    rectangle(403, 363, 592, 417);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(410, 421, 602, 431);
    bar(596, 371, 602, 431);
    setcolor(YELLOW);
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    outtextxy(410, 380, p.first);
    outtextxy(410, 395, p.second);
    // The product has to fit 16 bits: a speedFactor of 81 gives 32400, while 82 would give 32800,
    // past the limit of 32767.
    calibratedDelay(static_cast<std::int16_t>(gs.speedFactor * 400));
    setfillstyle(SOLID_FILL, LIGHTBLUE);
    // The wipe reaches to 602 and 431 so that it takes the shadow bars along with the box.
    bar(400, 360, 602, 431);
}

// The pause runs even when the covered area could not be saved and nothing was drawn, so the
// timing stays the same.
void onlyTheseKeysPopup() {
    SavedArea saved(layout::kPopupArea);
    if (saved.ok()) {
        drawPopupBox(RED);
        setcolor(LIGHTBLUE);
        line(283, 402, 283, 428);
        setcolor(YELLOW);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
        outtextxy(95, 380, "Bitte nur EINES der ");
        outtextxy(95, 395, "folgenden Zeichen");
    }
    calibratedDelay(static_cast<std::int16_t>(gs.speedFactor * 250));
    saved.restore();
}

void askLeave() {
    // The entry's bar starts at row 441 but the question's bar only at 446, so the old one is
    // cleared first.
    setfillstyle(SOLID_FILL, LIGHTBLUE);
    bar(10, 441, 630, 471);
    setfillstyle(SOLID_FILL, GREEN);
    bar(layout::kQuestionBox);
    drawEscQuestion();
    drawEscPromptKeyBar();
    // N or n is the only break out of this loop; any key other than J or N brings the pop-up and
    // another wait.
    for (;;) {
        const int a = static_cast<int>(readFreshKey() & 0xFF);
        if (a == 'j' || a == 'J') showExitScreen();
        if (a == 'n' || a == 'N') break;
        onlyTheseKeysPopup();
    }
    setfillstyle(SOLID_FILL, LIGHTBLUE);
    bar(layout::kQuestionArea);
    drawNameEntryKeyBar();
}

void nameHelp() {
    // The last argument has the closing key taken from the buffer, so it is not typed into the
    // name. The window saves only its own area, which ends at row 309, hence the key bar is
    // redrawn afterwards.
    showHelpWindow([] { drawEntryBar(630, {{20, "BELIEBIGE TASTE DRÜCKEN", "Zurück zum Spiel"}}); }, 120, kNameHelp, true);
    drawNameEntryKeyBar();
}

// Blanks indexes 0 to 15 and leaves index 16 alone; whoever stores characters writes the
// terminator. Index 0 stays blank because names start at 1.
void clearName() { std::memset(gs.playerName, ' ', 16); }

void showName() {
    setcolor(RED);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(165, 390, gs.playerName);
}

}  // namespace

void drawNameEntryKeyBar() {
    setbkcolor(LIGHTBLUE);
    drawEntryBar(621, {{20, "RETURN", "Quittieren der Namenseingabe"},
                       {270, "F2", "Löschen des Namen"},
                       {430, "ESC", "Spielabbruch"},
                       {550, "F1", "HILFE"}},
                 true);
}

// Checks the whole name before touching gs.playerName, so a refused name leaves the old one in
// place. "AB 1" is stored as a blank, then "AB_1", then blanks up to index 15; the underscore
// tells a typed blank from the padding.
bool setPlayerName(const std::string& typed) {
    if (typed.empty() || typed.size() > kLongestName) return false;
    for (char c : typed)
        if (!nameCharacter(static_cast<unsigned char>(c))) return false;
    clearName();
    for (size_t i = 0; i < typed.size(); ++i) gs.playerName[i + 1] = typed[i] == ' ' ? '_' : typed[i];
    gs.playerName[16] = '\0';
    return true;
}

void introAndNameEntry() {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    drawIntroPicture();
    drawNameEntryKeyBar();
    int n = 0;
    for (;;) {
        const unsigned k = readFreshKey();
        const int a = static_cast<int>(k & 0xFF);
        // Function keys are compared by the whole code because their low byte is 0; characters,
        // ENTER and ESC need only the low byte.
        const bool accepted = nameCharacter(a) || a == kCharEnter || k == KEY_F1 || k == KEY_F2 || a == kCharEsc;
        if (!accepted) {
            popup(kCharacterPopup);
            continue;
        }
        if (a == kCharEnter) {
            // A typed blank counts as a character, so a name made only of blanks passes.
            if (n == 0) {
                popup(kEmptyPopup);
                continue;
            }
            break;
        }
        if (a == kCharEsc) {
            askLeave();
        } else if (k == KEY_F1) {
            nameHelp();
        } else if (k == KEY_F2) {
            n = 0;
            clearName();
            setfillstyle(SOLID_FILL, WHITE);
            // Sixteen cells of 8 pixels from x 165 end at 292, inside this wipe.
            bar(160, 380, 300, 390);
        } else {
            // A 16th character brings the pop-up, then n drops back to 15 and the new character
            // replaces the last one.
            if (++n == kLongestName + 1) {
                popup(kLengthPopup);
                n = kLongestName;
            }
            gs.playerName[n] = a == ' ' ? '_' : static_cast<char>(a);
            gs.playerName[16] = '\0';
            showName();
        }
    }
    screenWipe(LIGHTCYAN);
}

void skipTitleAndNameEntry(const std::string& name) {
    // What the title leaves: a white background colour, thick lines, light blue drawing.
    cleardevice();
    setbkcolor(WHITE);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    setcolor(LIGHTBLUE);
    setfillstyle(SOLID_FILL, LIGHTBLUE);
    bar(0, 0, 639, 479);
    checkDiskette();
    // What the name entry leaves: left and bottom justification, light blue as colour 0's
    // look, the screen light cyan.
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setbkcolor(LIGHTBLUE);
    setPlayerName(name);
    setcolor(LIGHTCYAN);
    setfillstyle(SOLID_FILL, LIGHTCYAN);
    bar(0, 0, 639, 479);
}
