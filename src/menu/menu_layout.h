// The main menu as data: the title bar, the drop-down boxes, the items with their row slots
// and actions, and the option values shown beside three items.
#pragma once

#include <cstdint>

#include "platform/graphics.h"

namespace menu {

using plat::Rect;

struct Title {
    Rect box;    // drawn with bar3d, top on
    Rect inner;  // filled for highlight and plain drawing
    int textX;
    const char* first;        // the first letter, drawn over the blank that begins the rest
    const char* restFirst;    // as the bar is first drawn
    const char* restRedrawn;  // whenever the title is highlighted or drawn plain again
};

struct DropDown {
    Rect box;  // bar3d without top, yellow on blue
    int itemX;
    Rect shadows[2];
    Rect saved;  // the screen kept while the menu is open
};

enum Action : std::int16_t {
    kManual = 1,
    kBackToGame = 2,
    kNewGame = 3,
    kSaveGame = 4,
    kLoadGame = 5,
    kSound = 6,
    kTempo = 7,
    kViewBestList = 8,
    kEraseBestList = 9,
    kInverse = 10,
    kPanic = 11,
};

struct Item {
    int column;
    unsigned slots;  // bit n-1 set for every row slot n that means this item
    int baseline;    // the y of the text's bottom row
    const char* first;
    const char* rest;
    const char* full;
    Rect highlight;
    Action action;
};

inline constexpr int kColumns = 4;
inline constexpr int kRowSlots = 4;
inline constexpr int kTitleBaseline = 22;

inline constexpr Title kTitles[kColumns] = {
    {{11, 5, 173, 30}, {12, 6, 172, 29}, 50, "A", " NLEITUNG", " NLEITUNG"},
    {{173, 5, 339, 30}, {174, 6, 338, 29}, 202, "S", " PIELABLAUF", " PIELABLAUF"},
    {{339, 5, 466, 30}, {340, 6, 465, 29}, 368, "D", " IVERSES", " IVERS"},
    {{466, 5, 620, 30}, {467, 6, 619, 29}, 495, "B", " ESTENLISTE", " ESTENLISTE"},
};

inline constexpr DropDown kDropDowns[kColumns] = {
    {{11, 32, 173, 120}, 50, {{21, 121, 183, 131}, {174, 42, 184, 131}}, {9, 32, 185, 132}},
    {{173, 32, 339, 120}, 184, {{183, 121, 349, 131}, {340, 42, 350, 131}}, {171, 32, 351, 132}},
    {{339, 32, 466, 120}, 350, {{349, 121, 476, 131}, {467, 42, 477, 131}}, {337, 32, 478, 132}},
    {{466, 32, 620, 120}, 505, {{476, 121, 630, 131}, {621, 42, 631, 131}}, {464, 32, 632, 132}},
};

inline constexpr Item kItems[] = {
    {1, 0b1111, 56, "A", " NLEITUNG", "ANLEITUNG", {48, 46, 122, 56}, kManual},
    {2, 0b0001, 56, "Z", " URÜCK ZUM SPIEL", "ZURÜCK ZUM SPIEL", {182, 46, 312, 56}, kBackToGame},
    {2, 0b0010, 72, "N", " EUES SPIEL", "NEUES SPIEL", {182, 62, 272, 72}, kNewGame},
    {2, 0b0100, 88, "S", " PEICH. SPIELSTAND", "SPEICH. SPIELSTAND", {182, 78, 328, 88}, kSaveGame},
    {2, 0b1000, 104, "L", " ADEN SPIELSTAND", "LADEN SPIELSTAND", {182, 94, 312, 104}, kLoadGame},
    {3, 0b0001, 56, "T", " ON", "TON", {348, 46, 422, 56}, kSound},
    {3, 0b0010, 72, "W", " URM-TEMPO", "WURM-TEMPO", {348, 62, 430, 72}, kTempo},
    {3, 0b0100, 88, "V", " ERRÜCKT", "VERRÜCKT", {348, 78, 450, 88}, kInverse},
    {3, 0b1000, 104, "P", " ANIK-", "PANIK-", {348, 94, 450, 104}, kPanic},
    {4, 0b0101, 56, "E", " INSEHEN", "EINSEHEN", {503, 46, 569, 56}, kViewBestList},
    {4, 0b1010, 72, "L", " ÖSCHEN", "LÖSCHEN", {503, 62, 561, 72}, kEraseBestList},
};

// The value beside an item, from the game state; drawn after the item's text.
struct OptionValue {
    Action action;
    int x, y;
    int plainColour;  // when the item is drawn plain again (the drop-down draws all light green)
};

inline constexpr OptionValue kOptionValues[] = {
    {kSound, 382, 56, 2},     // GREEN
    {kInverse, 405, 88, 10},  // LIGHTGREEN
    {kPanic, 350, 104, 10},   // LIGHTGREEN
};

// The item a row slot of a column means.
const Item& itemAt(int column, int slot);
// The value text of an option item as the game state has it now.
const char* optionText(Action action);

}  // namespace menu
