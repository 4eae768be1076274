// The help window of the main menu and of the two saved-game windows. The key that closes it
// is left in the buffer for the caller.
#include <iterator>

#include "platform/platform.h"
#include "screens/screens.h"

using namespace plat;

namespace {

// Shows one of three help texts, chosen by a context number, and afterwards puts back the key bar
// that belongs to the calling window. The closing key stays pending, and its effect depends on the
// caller: loadSavedGame reads on directly and acts on it, whereas saveGame flushes the buffer
// first and drops it.
constexpr TextLine kMenuHelp[] = {
    {120, "* ANLEITUNG: Sie erhalten eine komplette Beschreibung"},
    {132, "             dieses Spieles.                               "},
    {156, "* SPIELABLAUF: Hier gibt es vier Auswahlmöglichkeiten.     "},
    {168, "    Zurück zum Spiel: Sie springen sofort ins akutuelle Spiel"},
    {180, "    Neues Spiel:      Sie beginnen ganz von vorn."},
    {192, "    Speichern Spielstand: Der aktuelle Spielstand wird gesichert"},
    {204, "    Laden Spielstand: Es geht mit gespeichertem Spielstand weiter"},
    {228, "* DIVERS: Ton:  Das Wurmgeräusch wird aus/ein geschalten."},
    {240, "    Wurm-Tempo: Nelavi wird schneller oder langsammer."},
    {252, "    Verrückt:   Wenn eingeschalten -> Inverse Wurmsteuerung."},
    {264, "    PANIK-BILD: Softwaresimulation wird aufgerufen."},
    {288, "* BESTENLISTE: Hier gibt es zwei Auswahlmöglickeiten"},
};

// Context 2, asked for by loadSavedGame.
constexpr TextLine kLoadHelp[] = {
    {120, "* SPIELSTAND LADEN:"},
    {144, "  Mit Cursor-Tasten den entsprechenden Namen (wurde bei   "},
    {156, "  bei Punkt SPEICHERN SPIELSTAND ausgesucht) auswählen  "},
    {168, "  und anschließend die ENTER-Taste drücken. Der neue"},
    {180, "  Spielstand wird geladen und es geht sofort ins Spiel zurück"},
};

// Context 3, asked for by saveGame. It starts at row 108 instead of 120 so that its 14 lines end
// at 276, above the frame at 293.
constexpr TextLine kSaveHelp[] = {
    {108, "* SPEICHERN SPIELSTAND:"},
    {132, "  Aktueller Spielstand wird unter gewählten Namen gespeichert"},
    {144, "  Es stehen zwei Möglichkeiten zur Auswahl:"},
    {156, "  1. Vorgegebener Name: Sie fahren mit dem Cursor auf einen der"},
    {168, "  der vorbelegten Namen (0 bis 9) und drücken dann die ENTER-TASTE."},
    {180, "  2. Selbstgewählter Name: Sie fahren auf das Feld >>."},
    {192, "  Geben Sie nun Ihren gewünschten Namen ein (max. 8 Zeichen)."},
    {204, "  Sie werden in der Liste demnächst auf Position 9 geführt."},
    {216, "  Die Pos. 0 ind der Liste wird gelöscht, die Pos. der anderen"},
    {228, "  Einträge werden incrementiert."},
    {240, "  Haben Sie sich einmal vertippt -> einfach die F2-Taste drücken"},
    {252, "  und den Namen neu eingeben. "},
    {264, "  Drücken Sie nach der Namenseingabe die ENTER-Taste."},
    {276, "  Anschließend springen Sie sofort ins aktuelle Spiel zurück."},
};

struct HelpContext {
    const TextLine* lines;
    // Kept beside the pointer, which no longer knows the length of its array.
    int count;
    void (*drawKeyBar)();
};

// The order is fixed by the callers' numbers: context 1 is the first entry, 3 the last.
constexpr HelpContext kContexts[] = {
    {kMenuHelp, static_cast<int>(std::size(kMenuHelp)), drawMenuKeyBar},
    {kLoadHelp, static_cast<int>(std::size(kLoadHelp)), drawSelectionKeyBar},
    {kSaveHelp, static_cast<int>(std::size(kSaveHelp)), drawNameFieldKeyBar},
};

}  // namespace

void showMenuHelp(std::int16_t context) {
    // An unknown context returns at once, with no window and no wait for a key.
    if (context < 1 || context > 3) return;
    const HelpContext& c = kContexts[context - 1];
    showHelpWindow([] { drawKeyBar(10, {{20, "BELIEBIGE TASTE DRÜCKEN", "Zurück zum Spiel"}}); }, 120, c.lines, c.count,
                   false);
    // The bar lies below the area the window saves and restores, so it has to be drawn again.
    c.drawKeyBar();
}
