// The keys a screen's key bar shows, by their places: what a tap on the picture gives (the
// browser's touch controls ask the running game, so no page keeps copies of the bars' places).
// A screen that draws a key bar names them; they count while that bar is still on the screen.
// A menu open over the picture names its titles and items as well (its picks), each with the
// one key that selects it from where the menu stands now: the menu empties its key buffer
// before each read, so a tap can give it one key only.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics.h"

namespace plat {

struct KeyZone {
    Rect area;
    std::string key;  // a key name (F1, Esc, Enter, Up, Space, ...) or one character (j, n)
};

// The zones of the key bar just drawn over `bar` (its fill colour `fill`), replacing those of
// the bar before; `typing`: the screen takes typed letters (a name), so a phone opens its keyboard.
void setKeyZones(const Rect& bar, int fill, std::vector<KeyZone> zones, bool typing = false);
// The picks of the menu waiting for a key now, replacing those before; a tap finds them before
// the bar's zones. They count until cleared (the menu clears them once it has its key, before
// anything else is drawn over it), and never in text mode.
void setPickZones(std::vector<KeyZone> picks);
void clearPickZones();
std::vector<KeyZone> pickZonesShown();
// The zones of the bar on the screen now: none in text mode or once the bar was painted over.
std::vector<KeyZone> keyZonesShown();
// The key of the pick or, where none is, of the bar's zone at (x, y) of the picture, or empty.
std::string keyZoneAt(int x, int y);
// Whether the bar on the screen now belongs to a screen that takes typed letters.
bool keyZonesTyping();
// The bar on the screen now as JSON:
// {"typing": false, "zones": [{"key": "F1", "left": 10, "top": 446, "right": 89, "bottom": 476}, ...],
//  "picks": [{"key": "d", "left": 340, "top": 6, "right": 465, "bottom": 29}, ...]}
std::string keyZonesJson();

}  // namespace plat
