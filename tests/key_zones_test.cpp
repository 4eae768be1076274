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
    EXPECT_EQ(keyZonesJson(), "{\"typing\": false, \"zones\": []}");
}
