/*
 * Turns characters and key names into key codes by searching small constant tables, with the scan
 * code put in the high byte and the character in the low one. The German keys are tried before the
 * US rows, then the control characters. An empty result means that no key gives the character or
 * bears the name.
 */
#include <cctype>
#include <cstring>
#include <string>

#include "platform/internal/keys.h"
#include "platform/keyboard.h"

namespace plat {

namespace {

// Scan codes of the US keyboard for the characters of its main block, unshifted and shifted.
struct ScanRow {
    std::uint8_t scan;
    char plain, shifted;
};
constexpr ScanRow kScanRows[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

// The German characters on the keys that carry them on a German keyboard.
struct GermanKey {
    unsigned char cp437;
    std::uint8_t scan;
};
// Both cases of an umlaut share one scan code, and each code here also stands in kScanRows (0x28
// is the quote key there); the character byte tells them apart.
constexpr GermanKey kGermanKeys[] = {
    {0x84, 0x28}, {0x8E, 0x28},  // ä Ä
    {0x94, 0x27}, {0x99, 0x27},  // ö Ö
    {0x81, 0x1A}, {0x9A, 0x1A},  // ü Ü
    {0xE1, 0x0C},                // ß
};

struct NamedKey {
    const char* name;
    std::uint16_t code;
};
// F11 and F12 do not follow on from F10, so their codes cannot be counted up from F1. The names
// are compared exactly, case included.
constexpr NamedKey kNamedKeys[] = {
    {"Up", KEY_UP}, {"Down", KEY_DOWN}, {"Left", KEY_LEFT}, {"Right", KEY_RIGHT},
    {"Esc", KEY_ESC}, {"Enter", KEY_ENTER}, {"Backspace", KEY_BACKSPACE}, {"Tab", KEY_TAB},
    {"Space", KEY_SPACE}, {"F1", 0x3B00}, {"F2", 0x3C00}, {"F3", 0x3D00}, {"F4", 0x3E00},
    {"F5", 0x3F00}, {"F6", 0x4000}, {"F7", 0x4100}, {"F8", 0x4200}, {"F9", 0x4300},
    {"F10", 0x4400}, {"F11", 0x8500}, {"F12", 0x8600},
};

}  // namespace

// For example 'a' gives 0x1E61, 'A' gives 0x1E41 and the byte 0x84 gives 0x2884.
std::optional<std::uint16_t> keyCodeForChar(unsigned char c) {
    for (const auto& k : kGermanKeys)
        if (k.cp437 == c) return static_cast<std::uint16_t>(k.scan << 8 | c);
    for (const auto& r : kScanRows)
        if (r.plain == static_cast<char>(c) || r.shifted == static_cast<char>(c))
            return static_cast<std::uint16_t>(r.scan << 8 | c);
    if (c == '\r') return KEY_ENTER;
    if (c == 27) return KEY_ESC;
    if (c == 8) return KEY_BACKSPACE;
    if (c == '\t') return KEY_TAB;
    // The scan code is 0 here, but the code as a whole is not, so bioskey(1) can still tell it
    // from no key.
    if (c >= 0x80) return static_cast<std::uint16_t>(c);  // a character without a key of its own
    // Left over are 0, 0x7F and the control characters not named above, a line feed among them.
    return std::nullopt;
}

std::optional<std::uint16_t> keyCodeForName(std::string_view name) {
    for (const auto& k : kNamedKeys)
        if (name == k.name) return k.code;
    return std::nullopt;
}

}  // namespace plat
