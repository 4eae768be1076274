// The manual, opened from the main menu. Up and down always redraw the page, even when it does
// not change; RETURN (any key whose character is 13) closes it.
#include "manual/manual.h"
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/screens.h"

using namespace plat;

namespace {

// Has no entry at 264, because drawPage adds one of the two endings below there.
constexpr TextLine kPage1[] = {
    {280, "                    - SEITE 1 -                       "},
    {120, "Das Würmchen wird mit Cursortasten (rechts,links,oben,unten)"},
    {132, "gesteuert. Pro Spiel gibt es drei Würmer."},
    {144, "Es hat die Aufgabe, innerhalb einer bestimmten Zeit neun "},
    {156, "Äpfel, die willkürlich im Spielfeld verstreut werden, zu"},
    {168, "fressen. Gelingt es dem Würmchen, muß es durch den Spielfeld-"},
    {180, "Ausgang und Nelavi kommt ins nächste Bild. Schafft Sie es nicht,"},
    {192, "bekommt Sie Zusatzäpfel, die ebenfalls noch verspeist werden "},
    {204, "müssen. Läuft das Würmchen gegen ein Hindernis oder gegen den"},
    {216, "Spielfeldrand, oder frißt es sich selber auf, beginnt das "},
    {228, "derzeitige Bild von vorne, aber mit nur mehr 2 Würmchen."},
    {252, "Der Bildschirm teilt sich in drei Teilbereiche auf:"},
};
// The last line of page 1 reads differently when the manual opens and when paging shows it.
constexpr TextLine kPage1FirstEnd = {264, "1. Spielfeld: Hier bewegt sich das Würmchen."};
constexpr TextLine kPage1PagedEnd = {264, "1. SPIELFELD: Hier bewegt sich das Würmchen."};

constexpr TextLine kPage2[] = {
    {280, "                    - SEITE 2 -                       "},
    {120, "2. ANZEIGEFELD (Hellgrüner Bereich):enthält folgende Punkte."},
    {132, "PUNKTE: Jeder gefressene Apfel bringt Punkte."},
    {144, "WÜRMER: Die aktuelle Wurmzahl wird angezeigt. Bei 0 Würmern ist"},
    {156, "         das Spiel aus."},
    {168, "ÄPFEL:  Die noch zu fressenden Äpfel des derzeitgen Bildes."},
    {180, "BILD:   Es gibt insgesammt 10 Bilder. Das momentane Bild wird"},
    {192, "        angezeigt."},
    {204, "TEMPO:  Es gibt 7 Geschwidigkeiten (im Hauptmenü wählber). Die"},
    {216, "        aktuelle Geschwindigkeit wird angezeigt."},
    {228, "ZEITBALKEN: Innerhalb dieser Zeit muß ein Apfel verspeist werden"},
    {240, "NAME:   Der bei Spielbeginn eingegebene Spielername wird angezeigt"},
    {252, "ZEIT:   Die aktuelle Uhrzeit wird ausgegeben."},
};

constexpr TextLine kPage3[] = {
    {288, "                    - SEITE 3 -                       "},
    {120, "3.STATUSFELD: (schwarzer Bereich): Es werden die derzeit"},
    {132, "  auswählbaren Tasten angezeigt."},
    {144, "Während des Spielablaufes zeigt dieses Statusfeld neben den"},
    {156, "Cursortasten zur Wurmsteuerung vier weitere anwählbare Tasten."},
    {168, "F1-Taste:  Es wird eine kurze Hilfestellung gegeben."},
    {180, "ESC-Taste: Das Spiel kan abgebrochen werden -> zurück zum"},
    {192, "           Betriebssystem."},
    {204, "F2-Taste:  Sie kommen ins Hauptmenü des Spieles. Hier können "},
    {216, "    Sie verschieden Optionen auswählen. Unter anderem ist"},
    {228, "    es möglich den aktuellen Spielstand abzuspeichern und"},
    {240, "    umgekehrt ein abgespeicherten Spielstand wieder ins Spiel"},
    {252, "    einzuladen. "},
    {264, "SPACE-TASTE: Softwaresimulation. Zurück zum Spiel mit ESC"},
};

// Clears nothing itself, so the caller has to provide an empty window area first. A page number
// other than 1 and 2 gives page 3.
void drawPage(int page, bool paged) {
    setcolor(YELLOW);
    switch (page) {
        case 1:
            drawTextLines(120, kPage1);
            // The ending is a single line and not an array like the pages, so it is passed by
            // address with a count of 1.
            drawTextLines(120, paged ? &kPage1PagedEnd : &kPage1FirstEnd, 1);
            break;
        case 2: drawTextLines(120, kPage2); break;
        default: drawTextLines(120, kPage3); break;
    }
}

}  // namespace

void showManual() {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    int page = 1;
    // Without memory for the covered area the manual is not opened.
    SavedArea saved(layout::kLargeWindowArea);
    // Has to come before the window is drawn: without the saved area the screen under it could not
    // be put back.
    if (!saved.ok()) return;
    drawLargeWindow(
        [] {
            drawKeyBar(10, {{20, "RETURN", "Zurück zum Spiel"},
                            {200, "CURSOR oben", "Seite zurück"},
                            {350, "CURSOR unten", "nächste Seite"}});
        },
        257, 340, 265, "ANLEITUNG");
    drawPage(page, false);
    for (;;) {
        // Set on every pass, so that the redraw below does not depend on the text settings
        // wrongKeyPopup may leave behind.
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        const unsigned k = readFreshKey();
        // The low byte is the character; up and down are told by the whole key code instead.
        const unsigned a = k & 0xFF;
        const bool up = k == KEY_UP, down = k == KEY_DOWN;
        // The pass goes on after the popup, but none of the branches below applies to such a key,
        // so the page stays and the next key is read.
        if (!up && !down && a != kCharEnter) wrongKeyPopup();
        // Up on page 1 counts down to 0 and is set back to 1, so it stops there; down on page 3
        // gives 4 and wraps to page 1.
        if (up && --page == 0) page = 1;
        if (down && ++page == 4) page = 1;
        if (up || down) {
            // Text is drawn without a background, so the old lines would show through the new ones
            // without this wipe.
            setfillstyle(SOLID_FILL, BLUE);
            bar(layout::kLargeWindowPage);
            // The flag is true even when up leaves page 1 showing, so its last line then changes
            // from "1. Spielfeld" to "1. SPIELFELD".
            drawPage(page, true);
        }
        if (a == kCharEnter) break;
    }
    // RETURN is the one way out of the loop, so the covered screen is put back whenever the window
    // was drawn.
    saved.restore();
}
