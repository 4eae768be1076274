// The key bars' zones that a tap on the picture gives keys by (the browser's touch controls):
// on a tour through the name entry, the game, its help, the ESC question, the menu, the manual
// and the panic screen, every zone the game names lies on its dark grey bar and starts at the
// yellow label of its key, the keys are those the bars show, and no zone outlives its bar.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "field/field.h"
#include "menu/menu.h"
#include "platform/internal/keys.h"
#include "worm/worm.h"
#include "screens/screens.h"
#include "platform/platform.h"
#include "support.h"

using namespace plat;

namespace {

std::string keysOf(const std::vector<KeyZone>& zones) {
    std::string out;
    for (const auto& z : zones) out += (out.empty() ? "" : " ") + z.key;
    return out;
}

}  // namespace

TEST(KeyZones, EachScreensKeyBarNamesItsKeysWhereItsLabelsStandAndNoneOutlivesItsBar) {
    std::map<std::string, bool> seen;  // the key sets met, with whether their screen took typing
    std::vector<std::string> faults;
    bool textModeWithZones = false, textModeSeen = false;
    auto look = [&] {
        const auto zones = keyZonesShown();
        if (!inGraphicsMode()) {
            textModeSeen = true;
            textModeWithZones |= !zones.empty();
            return;
        }
        if (zones.empty()) return;
        const std::string keys = keysOf(zones);
        if (seen.count(keys)) return;
        seen[keys] = keyZonesTyping();
        int lastRight = -1;
        for (const auto& z : zones) {
            const Rect& a = z.area;
            const std::string where = keys + ": " + z.key;
            if (a.left <= lastRight) faults.push_back(where + " overlaps the zone before it");
            lastRight = a.right;
            for (int x : {a.left, a.right})
                for (int y : {a.top + 1, a.bottom})
                    if (getpixel(x, y) != DARKGRAY) faults.push_back(where + " reaches off the dark grey bar");
            // The label's first letter stands within the zone's first 12 columns, its top row.
            if (test::countColour(YELLOW, a.left, a.top, a.left + 12, a.top + 15) == 0)
                faults.push_back(where + " has no yellow label at its left");
        }
    };
    const std::string dir = test::freshDir("key-zones");
    test::runGame(dir,
                  "idle\nkey W\nidle\nkey e\nidle\nkey b\nidle\nkey Enter\npolls 3\n"  // the name entry
                  "key F1\nidle\nkey x\npolls 3\n"                                       // the game's help
                  "key Esc\nidle\nkey n\npolls 3\n"                                      // the ESC question
                  "key Space\npolls 3\nkey Esc\npolls 3\n"                               // the panic screen
                  "key F2\nidle\nkey Enter\nidle\nkey Down\nidle\nkey Enter\nidle\n",  // menu, manual
                  {"--with-intro", "--max-seconds", "120"}, test::onInput(look));
    for (const auto& f : faults) ADD_FAILURE() << f;
    const std::map<std::string, bool> wanted = {
        {"Enter F2 Esc F1", true},  // the name entry takes typed letters
        {"F1 F2 Esc Space", false},  // the game
        {"Enter", false},            // "any key" under a help
        {"j n", false},              // the ESC question
        {"Enter F1", false},         // the menu
        {"Enter Up Down", false},    // the manual's pages
    };
    for (const auto& [keys, typing] : wanted) {
        ASSERT_TRUE(seen.count(keys)) << "never seen: " << keys;
        EXPECT_EQ(seen[keys], typing) << keys;
    }
    EXPECT_TRUE(textModeSeen);
    EXPECT_FALSE(textModeWithZones) << "the panic screen's text mode kept the game's zones";
}

TEST(KeyZones, ATapGivesTheKeyOfItsZoneAndNothingOffTheBar) {
    test::freshPlay();
    drawGameKeyBar();
    EXPECT_EQ(keyZoneAt(12, 460), "F1");
    EXPECT_EQ(keyZoneAt(150, 450), "F2");
    EXPECT_EQ(keyZoneAt(250, 475), "Esc");
    EXPECT_EQ(keyZoneAt(500, 460), "Space");
    EXPECT_EQ(keyZoneAt(400, 460), "");  // the cursor keys' label: steered by swipes
    EXPECT_EQ(keyZoneAt(150, 440), "");  // above the bar
    // A window drawn over the bar's end takes its zones away.
    setfillstyle(SOLID_FILL, BLUE);
    bar(600, 440, 639, 479);
    EXPECT_EQ(keyZoneAt(12, 460), "");
    EXPECT_EQ(keyZonesJson(), "{\"typing\": false, \"zones\": [], \"picks\": []}");
}

// The menu by taps alone, where its words stand on the screen: each tap gives the one key that
// takes the menu there from where it stands (a closed column's title its letter, an item its
// letter, the highlighted item RETURN), nothing off the menu, on its open title or while a
// screen it opened covers it; no pick outlives the menu.
TEST(KeyZones, TheMenusTitlesAndItemsAreTappedEachGivingTheKeyThatSelectsIt) {
    struct Tap {
        int x, y;               // where the finger lands; x < 0: RETURN pressed on a keyboard
        const char* gives;      // the key the tap gave
        int hx, hy;             // the item highlighted at the menu's next wait (hx 0: not looked at)
        const char* highlighted;
    };
    static const Tap taps[] = {
        {90, 50, "Enter", 0, 0, nullptr},                   // ANLEITUNG: the manual opens
        {400, 18, "", 0, 0, nullptr},                       // on the manual the titles give nothing
        {-1, -1, "Enter", 50, 56, "ANLEITUNG"},             // the manual closes, the menu stands
        {400, 18, "d", 350, 56, "TON"},                     // the DIVERSES title
        {380, 84, "v", 350, 88, "VERRÜCKT"},                // an item of the open column
        {380, 84, "Enter", 350, 88, "VERRÜCKT"},            // tapped again: carried out
        {400, 18, "", 350, 88, "VERRÜCKT"},                 // the open column's own title
        {250, 18, "s", 184, 56, "ZURÜCK ZUM SPIEL"},        // SPIELABLAUF
        {230, 84, "s", 184, 88, "SPEICH. SPIELSTAND"},      // its S means the item here
        {230, 100, "l", 184, 104, "LADEN SPIELSTAND"},
        {540, 18, "b", 505, 56, "EINSEHEN"},                // BESTENLISTE
        {530, 68, "l", 505, 72, "LÖSCHEN"},                 // its L means the second row here
        {530, 100, "", 505, 72, "LÖSCHEN"},                 // below the column's two items
        {320, 300, "", 505, 72, "LÖSCHEN"},                 // the game's field
        {90, 18, "a", 50, 56, "ANLEITUNG"},                 // ANLEITUNG's title
        {250, 18, "s", 184, 56, "ZURÜCK ZUM SPIEL"},
        {230, 52, "Enter", 0, 0, nullptr},                  // ZURÜCK ZUM SPIEL closes the menu
    };
    std::vector<std::string> given;
    std::vector<std::vector<unsigned char>> screens;  // at each wait, before its tap
    size_t picksAfter = 99;
    int inverseAfter = -1;
    RunHooks hooks;
    hooks.input = [&] {
        if (keysWaiting() != 0 || given.size() == std::size(taps)) return;
        screens.push_back(test::snapshot());
        const Tap& t = taps[given.size()];
        const std::string key = t.x < 0 ? "Enter" : keyZoneAt(t.x, t.y);
        given.push_back(key);
        if (key.empty()) return;
        const auto code = key.size() == 1 ? keyCodeForChar(static_cast<unsigned char>(key[0])) : keyCodeForName(key);
        ASSERT_TRUE(code) << key;
        pressKey(*code);
    };
    const std::string dir = test::freshDir("menu-taps");
    test::runEntry(
        [&](int, char**) {
            test::freshPlay();
            gs.level = 4;
            drawGameScreen();
            drawPictureLayout(gs.level);
            runMainMenu();
            picksAfter = pickZonesShown().size();
            inverseAfter = gs.inverseSteering;
            return 0;
        },
        {"--headless", "--max-seconds", "300", "--data", dir}, hooks);
    ASSERT_EQ(given.size(), std::size(taps)) << "the menu closed too early";
    ASSERT_NE(inverseAfter, -1) << "the menu never closed";
    for (size_t i = 0; i < std::size(taps); ++i) {
        const Tap& t = taps[i];
        EXPECT_EQ(given[i], t.gives) << "tap " << i << " at " << t.x << "," << t.y;
        if (!t.highlighted) continue;
        test::showScreen(screens[i + 1]);
        EXPECT_TRUE(getpixel(t.hx - 2, t.hy - 10) == LIGHTGRAY && test::textShown(t.hx, t.hy, t.highlighted, RED))
            << "after tap " << i << " expected " << t.highlighted << " highlighted";
    }
    EXPECT_EQ(inverseAfter, 1) << "VERRÜCKT tapped twice switches the steering";
    EXPECT_EQ(picksAfter, 0u) << "the menu's picks outlived it";
}
