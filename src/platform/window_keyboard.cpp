// The window backend's keyboard: SDL's keys and text input as BIOS key codes, and the keys the
// game never reads (Pause, F12, the volume keys, the screenshot, fullscreen).
#include <cstdint>
#include <string>

#include "platform/cp437.h"
#include "platform/internal/key_remap.h"
#include "platform/internal/keys.h"
#include "platform/internal/window_backend.h"

namespace plat {

namespace {

// PC scan codes of the keys of the main block, by SDL's (positional) scan code.
int pcScanCode(SDL_Scancode s) {
    static const struct { SDL_Scancode sdl; int pc; } kTable[] = {
        {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
        {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
        {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
        {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
        {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
        {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A},
        {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_DIVIDE, 0x35},
    };
    for (const auto& e : kTable)
        if (e.sdl == s) return e.pc;
    return -1;
}

// Keys that give no character: their whole BIOS code, plain and with Shift, Ctrl, Alt.
struct SpecialKey {
    SDL_Scancode sdl;
    std::uint16_t plain, shift, ctrl, alt;
};
constexpr SpecialKey kSpecialKeys[] = {
    {SDL_SCANCODE_UP, 0x4800, 0x4800, 0x8D00, 0x9800}, {SDL_SCANCODE_DOWN, 0x5000, 0x5000, 0x9100, 0xA000},
    {SDL_SCANCODE_LEFT, 0x4B00, 0x4B00, 0x7300, 0x9B00}, {SDL_SCANCODE_RIGHT, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {SDL_SCANCODE_HOME, 0x4700, 0x4700, 0x7700, 0x9700}, {SDL_SCANCODE_END, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {SDL_SCANCODE_PAGEUP, 0x4900, 0x4900, 0x8400, 0x9900}, {SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0xA100},
    {SDL_SCANCODE_INSERT, 0x5200, 0x5200, 0x9200, 0xA200}, {SDL_SCANCODE_DELETE, 0x5300, 0x5300, 0x9300, 0xA300},
    {SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800}, {SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00}, {SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00}, {SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00}, {SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000}, {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0x0100}, {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {SDL_SCANCODE_KP_ENTER, 0xE00D, 0xE00D, 0xE00A, 0xA600}, {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0x9400, 0xA500},
};

}  // namespace

void WindowBackend::keyDown(const SDL_Keysym& k) {
    const Uint16 mod = k.mod;
    const bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT;
    // The game never reads Pause, nor F9, which pauses on keyboards without a Pause key (P
    // cannot: the name entry, the menu's letters and the saved games' names read it).
    if ((k.scancode == SDL_SCANCODE_PAUSE && !ctrl) || k.scancode == SDL_SCANCODE_F9) {
        pausedByKey_ = !pausedByKey_;
        updatePause();
        return;
    }
    if (k.scancode == SDL_SCANCODE_F12) {
        fastForward_ = !paused_;  // the game never reads F12: held, the clock runs eight times as fast
        return;
    }
    if (k.scancode == SDL_SCANCODE_F7 || k.scancode == SDL_SCANCODE_F8 || k.scancode == SDL_SCANCODE_F6) {
        changeVolume(k.scancode);  // keys the game never reads: F7 softer, F8 louder, F6 off or on
        return;
    }
    if (k.scancode == SDL_SCANCODE_F10 || k.scancode == SDL_SCANCODE_PRINTSCREEN) {
        saveScreenshot();  // F10 and Print Screen are never read by the game either
        return;
    }
    if (k.scancode == SDL_SCANCODE_F11 || (alt && k.scancode == SDL_SCANCODE_RETURN)) {
        toggleFullscreen();
        return;
    }
    if (paused_) return;  // while the clock stands no key enters
    if (playsRecording_) {
        // A recording plays: the player's keys do not reach the game; ESC ends the watching,
        // another key shows again what is watched and how it ends.
        if (watching_ && k.scancode == SDL_SCANCODE_ESCAPE) events_.requestQuit(BackendEvents::Quit::WatchingEnded);
        noteWatchedKey();
        return;
    }
    if (k.scancode == SDL_SCANCODE_PAUSE || k.scancode == SDL_SCANCODE_SCROLLLOCK) return;  // Ctrl-Break does nothing
    if (!ctrl && !alt && remapped(k)) return;
    for (const auto& s : kSpecialKeys) {
        if (s.sdl != k.scancode) continue;
        pushKey(alt ? s.alt : ctrl ? s.ctrl : shift ? s.shift : s.plain);
        pendingScan_ = -1;
        return;
    }
    int scan = pcScanCode(k.scancode);
    if (scan < 0) return;
    if (ctrl && !alt && k.sym >= SDLK_a && k.sym <= SDLK_z) {
        pushKey(static_cast<std::uint16_t>(scan << 8 | (k.sym - SDLK_a + 1)));
        return;
    }
    if (alt && !ctrl) {
        pushKey(static_cast<std::uint16_t>(scan << 8));
        return;
    }
    pendingScan_ = scan;  // the character follows as text input
}

// A key the settings remap enters the game as the key it stands for; the character it
// would type (its text input follows its key press) is not given as well.
bool WindowBackend::remapped(const SDL_Keysym& k) {
    if (settings_.keys.empty()) return false;
    const char typed = k.sym > ' ' && k.sym < 0x7F ? static_cast<char>(k.sym) : 0;
    std::string name = k.scancode == SDL_SCANCODE_SPACE ? "Space" : "";
    for (const auto& s : kSpecialKeys)
        if (s.sdl == k.scancode)
            for (const char* n : {"Up", "Down", "Left", "Right", "Esc", "Enter", "Backspace", "Tab", "F1", "F2", "F3",
                                  "F4", "F5"})
                if (keyCodeForName(n) == s.plain) name = n;
    const auto code = remappedKey(settings_.keys, typed, name);
    if (!code) return false;
    pushKey(*code);
    pendingScan_ = -1;
    swallowText_ = typed != 0 || name == "Space";
    return true;
}

void WindowBackend::textInput(const char* utf8) {
    if (swallowText_) {
        swallowText_ = false;
        return;
    }
    if (playsRecording_ || paused_) return;
    for (unsigned char c : toCp437(utf8)) {
        if (c == '?' && std::string(utf8).find('?') == std::string::npos) continue;  // not in code page 437
        int scan = pendingScan_;
        if (scan < 0) {
            auto code = keyCodeForChar(c);
            scan = code ? (*code >> 8) : 0;
        }
        pushKey(static_cast<std::uint16_t>(scan << 8 | c));
        pendingScan_ = -1;
    }
}

void WindowBackend::pushKey(std::uint16_t code) {
    events_.pushKey(code);
    ++keysPushed_;
}

}  // namespace plat
