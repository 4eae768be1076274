// The key bar's zones, kept per run.
#include "platform/key_zones.h"

#include "platform/internal/runtime_state.h"

namespace plat {

// Only stores the zones and draws nothing; barShown later compares the screen with `fill`.
void setKeyZones(const Rect& bar, int fill, std::vector<KeyZone> zones, bool typing) {
    rt.keyBar = {bar, fill, std::move(zones), typing};
}

namespace {
// Painted over when the bar's ends no longer have its colour (a window, a wipe, a cleared
// screen, another bar drawn without keys).
bool barShown() {
    const auto& kb = rt.keyBar;
    // A right edge left of the left one stands for no bar at all.
    if (kb.bar.right < kb.bar.left || !inGraphicsMode()) return false;
    const int y = kb.bar.top + 1;
    // Four points stand for the whole bar: both ends, one row below the top and on the bottom row.
    // Another colour at one of them hides all its zones.
    return getpixel(kb.bar.left, y) == kb.fill && getpixel(kb.bar.right, y) == kb.fill &&
           getpixel(kb.bar.left, kb.bar.bottom) == kb.fill && getpixel(kb.bar.right, kb.bar.bottom) == kb.fill;
}
}  // namespace

std::vector<KeyZone> keyZonesShown() { return barShown() ? rt.keyBar.zones : std::vector<KeyZone>{}; }

bool keyZonesTyping() { return barShown() && rt.keyBar.typing; }

void setPickZones(std::vector<KeyZone> picks) { rt.pickZones = std::move(picks); }

void clearPickZones() { rt.pickZones.clear(); }

// No pixel is compared here, unlike for the bar, so in graphics mode old picks last until they are
// cleared or replaced.
std::vector<KeyZone> pickZonesShown() { return inGraphicsMode() ? rt.pickZones : std::vector<KeyZone>{}; }

std::string keyZoneAt(int x, int y) {
    // Picks come first, so where both cover a point the pick's key is given. Edges belong to the
    // zone: left 10 and right 89 make 80 columns.
    for (const auto& zones : {pickZonesShown(), keyZonesShown()})
        for (const auto& z : zones)
            if (x >= z.area.left && x <= z.area.right && y >= z.area.top && y <= z.area.bottom) return z.key;
    return {};
}

namespace {
std::string zonesJson(const std::vector<KeyZone>& zones) {
    std::string out = "[";
    for (const auto& z : zones) {
        // Only before the first zone is the last character the bracket, as each written zone ends
        // in a brace.
        if (out.back() != '[') out += ", ";
        std::string key;
        for (char c : z.key) {
            if (c == '"' || c == '\\') key += '\\';
            key += c;
        }
        out += "{\"key\": \"" + key + "\", \"left\": " + std::to_string(z.area.left) + ", \"top\": " +
               std::to_string(z.area.top) + ", \"right\": " + std::to_string(z.area.right) +
               ", \"bottom\": " + std::to_string(z.area.bottom) + "}";
    }
    return out + "]";
}
}  // namespace

std::string keyZonesJson() {
    return std::string("{\"typing\": ") + (keyZonesTyping() ? "true" : "false") + ", \"zones\": " +
           zonesJson(keyZonesShown()) + ", \"picks\": " + zonesJson(pickZonesShown()) + "}";
}

}  // namespace plat
