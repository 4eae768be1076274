#include "menu/menu_layout.h"

#include "core/game_state.h"

namespace menu {

const Item& itemAt(int column, int slot) {
    for (const Item& item : kItems)
        if (item.column == column && (item.slots & (1u << (slot - 1)))) return item;
    return kItems[0];  // every slot of every column has an item; the tables are checked by the tests
}

const char* optionText(Action action) {
    switch (action) {
        case kSound: return gs.soundOn == 1 ? "  EIN" : "  AUS";
        case kInverse: return gs.inverseSteering == 1 ? "  EIN" : "  AUS";
        case kPanic:
            switch (gs.panicScreen) {
                case 1: return "      PASCAL";
                case 2: return "      WORD";
                case 3: return "      DOS";
                default: return "";
            }
        default: return "";
    }
}

}  // namespace menu
