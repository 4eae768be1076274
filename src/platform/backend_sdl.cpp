// The window backend: an SDL2 window scaled by nearest neighbour, the keyboard as BIOS key
// codes, and the speaker through SDL audio, rendered from the stamped speaker changes.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/graphics.h"
#include "platform/internal/backends.h"
#include "platform/internal/x11_window.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/keys.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/internal/screen.h"
#include "platform/internal/settings.h"
#include "platform/internal/tone.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/speaker.h"

namespace plat {

namespace {

// SDL is opened when a window is wanted, not when the program starts: a headless run, a replay
// without a window, --version and --help load no SDL, X11, Wayland or sound library at all.
// The functions the window uses are looked up by name once; each call below goes through them.
#define NELAVI_SDL_FUNCTIONS(X) \
    X(SDL_CloseAudioDevice) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_GL_GetProcAddress) \
    X(SDL_GameControllerClose) \
    X(SDL_GameControllerGetAxis) \
    X(SDL_GameControllerGetButtonFromString) \
    X(SDL_GameControllerOpen) \
    X(SDL_GetCurrentDisplayMode) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetHint) \
    X(SDL_GetRendererInfo) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_GetWindowFlags) \
    X(SDL_GetWindowPixelFormat) \
    X(SDL_GetWindowSurface) \
    X(SDL_Init) \
    X(SDL_InitSubSystem) \
    X(SDL_JoystickGetDeviceInstanceID) \
    X(SDL_LockSurface) \
    X(SDL_LockTexture) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PollEvent) \
    X(SDL_Quit) \
    X(SDL_QuitSubSystem) \
    X(SDL_RenderCopy) \
    X(SDL_RenderFillRects) \
    X(SDL_RenderPresent) \
    X(SDL_RenderSetViewport) \
    X(SDL_SetHint) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_SetWindowFullscreen) \
    X(SDL_SetWindowTitle) \
    X(SDL_GetWindowWMInfo) \
    X(SDL_StartTextInput) \
    X(SDL_UnlockSurface) \
    X(SDL_UnlockTexture) \
    X(SDL_UpdateWindowSurface) \
    X(SDL_UpdateWindowSurfaceRects) \
    X(SDL_WaitEventTimeout)

struct SdlLibrary {
#define NELAVI_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    NELAVI_SDL_FUNCTIONS(NELAVI_SDL_MEMBER)
#undef NELAVI_SDL_MEMBER
};
SdlLibrary sdlLibrary;

// Opens SDL and finds its functions, once; false with the reason when that fails.
bool openSdl(std::string& why) {
    static bool tried = false, opened = false;
    static std::string failure;
    if (!tried) {
        tried = true;
        void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            failure = std::string("cannot load SDL (") + (e ? e : "libSDL2-2.0.so.0") + ")";
        } else {
            opened = true;
#define NELAVI_SDL_LOOKUP(name)                                                               \
    sdlLibrary.name = reinterpret_cast<decltype(sdlLibrary.name)>(dlsym(handle, #name));      \
    if (!sdlLibrary.name && opened) {                                                          \
        opened = false;                                                                        \
        failure = "the SDL library found lacks " #name;                                        \
    }
            NELAVI_SDL_FUNCTIONS(NELAVI_SDL_LOOKUP)
#undef NELAVI_SDL_LOOKUP
        }
    }
    why = failure;
    return opened;
}

#define SDL_CloseAudioDevice sdlLibrary.SDL_CloseAudioDevice
#define SDL_CreateRenderer sdlLibrary.SDL_CreateRenderer
#define SDL_CreateTexture sdlLibrary.SDL_CreateTexture
#define SDL_CreateWindow sdlLibrary.SDL_CreateWindow
#define SDL_DestroyRenderer sdlLibrary.SDL_DestroyRenderer
#define SDL_DestroyTexture sdlLibrary.SDL_DestroyTexture
#define SDL_DestroyWindow sdlLibrary.SDL_DestroyWindow
#define SDL_GL_GetProcAddress sdlLibrary.SDL_GL_GetProcAddress
#define SDL_GameControllerClose sdlLibrary.SDL_GameControllerClose
#define SDL_GameControllerGetAxis sdlLibrary.SDL_GameControllerGetAxis
#define SDL_GameControllerGetButtonFromString sdlLibrary.SDL_GameControllerGetButtonFromString
#define SDL_GameControllerOpen sdlLibrary.SDL_GameControllerOpen
#define SDL_GetCurrentDisplayMode sdlLibrary.SDL_GetCurrentDisplayMode
#define SDL_GetCurrentVideoDriver sdlLibrary.SDL_GetCurrentVideoDriver
#define SDL_GetDisplayUsableBounds sdlLibrary.SDL_GetDisplayUsableBounds
#define SDL_GetError sdlLibrary.SDL_GetError
#define SDL_GetHint sdlLibrary.SDL_GetHint
#define SDL_GetRendererInfo sdlLibrary.SDL_GetRendererInfo
#define SDL_GetRendererOutputSize sdlLibrary.SDL_GetRendererOutputSize
#define SDL_GetWindowFlags sdlLibrary.SDL_GetWindowFlags
#define SDL_GetWindowPixelFormat sdlLibrary.SDL_GetWindowPixelFormat
#define SDL_GetWindowSurface sdlLibrary.SDL_GetWindowSurface
#define SDL_Init sdlLibrary.SDL_Init
#define SDL_InitSubSystem sdlLibrary.SDL_InitSubSystem
#define SDL_JoystickGetDeviceInstanceID sdlLibrary.SDL_JoystickGetDeviceInstanceID
#define SDL_LockSurface sdlLibrary.SDL_LockSurface
#define SDL_LockTexture sdlLibrary.SDL_LockTexture
#define SDL_OpenAudioDevice sdlLibrary.SDL_OpenAudioDevice
#define SDL_PauseAudioDevice sdlLibrary.SDL_PauseAudioDevice
#define SDL_PollEvent sdlLibrary.SDL_PollEvent
#define SDL_Quit sdlLibrary.SDL_Quit
#define SDL_QuitSubSystem sdlLibrary.SDL_QuitSubSystem
#define SDL_RenderCopy sdlLibrary.SDL_RenderCopy
#define SDL_RenderFillRects sdlLibrary.SDL_RenderFillRects
#define SDL_RenderPresent sdlLibrary.SDL_RenderPresent
#define SDL_RenderSetViewport sdlLibrary.SDL_RenderSetViewport
#define SDL_SetHint sdlLibrary.SDL_SetHint
#define SDL_SetRenderDrawColor sdlLibrary.SDL_SetRenderDrawColor
#define SDL_SetWindowFullscreen sdlLibrary.SDL_SetWindowFullscreen
#define SDL_SetWindowTitle sdlLibrary.SDL_SetWindowTitle
#define SDL_GetWindowWMInfo sdlLibrary.SDL_GetWindowWMInfo
#define SDL_StartTextInput sdlLibrary.SDL_StartTextInput
#define SDL_UnlockSurface sdlLibrary.SDL_UnlockSurface
#define SDL_UnlockTexture sdlLibrary.SDL_UnlockTexture
#define SDL_UpdateWindowSurface sdlLibrary.SDL_UpdateWindowSurface
#define SDL_UpdateWindowSurfaceRects sdlLibrary.SDL_UpdateWindowSurfaceRects
#define SDL_WaitEventTimeout sdlLibrary.SDL_WaitEventTimeout

std::int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Under the leak checker: SDL_Quit unloads the X, GL and audio libraries it opened, and the
// checker, which runs after that, can then no longer name the library that allocated what
// those libraries keep for good, so its suppressions cannot match. Keep every library loaded
// until the process ends. Only the sanitizer build does this.
void keepLibrariesForTheLeakChecker() {
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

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

// While SDL starts its video and audio, the libraries below it (ALSA, the Wayland and X
// clients) write their own complaints to stderr: eight lines without a sound card, one
// without XDG_RUNTIME_DIR. They go to a scratch file meanwhile; the program says in one
// clear line what it means for the player.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        std::FILE* scratch = std::tmpfile();
        if (saved_ < 0 || !scratch) {
            if (scratch) std::fclose(scratch);
            return;
        }
        ::dup2(::fileno(scratch), STDERR_FILENO);
        std::fclose(scratch);  // stderr keeps it open until it is given back
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// SDL falls back to drivers that show nothing when there is no display; a window there
// would play the game unseen. They count only when asked for by name.
bool showsNothing(const char* driver) {
    if (!driver) return true;
    const std::string d = driver;
    if (d != "offscreen" && d != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || std::string(asked).find(d) == std::string::npos;
}

// Up, Down, Left, Right, and ESC, as BIOS codes.
constexpr std::uint16_t kCursorKeys[4] = {0x4800, 0x5000, 0x4B00, 0x4D00};
constexpr std::uint16_t kEscKey = 0x011B;
// A third of the stick's way from the middle.
constexpr int kStickDeadZone = 11000;
// A pause up to this long is slept in one go; the input that came meanwhile is brought in
// after it.
constexpr std::int64_t kShortSleepMicros = 12000;
// The text cursor is on and off for this long each.
constexpr std::int64_t kBlinkMicros = 266667;

// The sound device. A change of the speaker reaches the loudspeaker after three parts: the lag
// (the samples of a buffer asked for at time T stand for the time T - lag, so every change in
// them is known when they are rendered: one buffer and 1.5 ms for the game thread's wake-up),
// the sound server's buffer of the stream, and the server's own output latency. The server's
// buffer is what carries the stream over a late audio thread: PulseAudio is asked for
// kServerBufferMillis (unless PULSE_LATENCY_MSEC says otherwise), of which it keeps about three
// quarters as the stream's buffer. docs/performance.md has the figures as measured.
constexpr int kAudioRate = 48000;
constexpr int kAudioSamples = 256;  // 5.3 ms a buffer
constexpr std::int64_t kAudioLagMicros = kAudioSamples * 1000000LL / kAudioRate + 1500;
constexpr const char* kServerBufferMillis = "45";
// The speaker silent this long with nothing waiting: the audio thread sleeps until the next
// change (waking every two seconds meanwhile, so a device that went away is still noticed).
// Longer than the silences between the worm's steps, which keep the stream running.
constexpr std::int64_t kRestAfterMicros = 150000;
// Without a device (it went away), how often one is looked for.
constexpr std::int64_t kReopenEveryMicros = 1000000;

// Whom the window backend tells that the X server went away (one window at a time).
BackendEvents* lostEvents = nullptr;

class WindowBackend : public Backend {
public:
    WindowBackend(const Options& o, BackendEvents& events)
        : events_(events), playsRecording_(!o.replay.empty()), watching_(o.watch > 0), settings_(o) {
        if (o.noDisplay) {
            problem_ = "started with --no-display";
            return;
        }
        if (!openSdl(problem_)) return;
        sdlUp_ = true;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
        {
            QuietStderr quiet;
            if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
                problem_ = SDL_GetError();
                return;
            }
        }
        if (showsNothing(SDL_GetCurrentVideoDriver())) {
            problem_ = std::string("no display: SDL could only start its invisible ") +
                       (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "no") + " driver";
            keepLibrariesForTheLeakChecker();
            SDL_Quit();
            sdlUp_ = false;
            return;
        }
        // The largest whole scale whose window fits the screen's usable area with its frame.
        SDL_Rect usable{0, 0, 640, 480};
        SDL_GetDisplayUsableBounds(0, &usable);
        const int fits = std::max(1, std::min(usable.w / kScreenWidth, (usable.h - 48) / kScreenHeight));
        int scale = o.scale > 0 ? o.scale : fits;
        if (scale > fits) {
            tellOnce("--scale " + std::to_string(scale) + " is larger than the screen; using " + std::to_string(fits));
            scale = fits;
        }
        chosenScale_ = scale;
        window_ = SDL_CreateWindow("Nelavi, das Apfelwürmchen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kScreenWidth * scale, kScreenHeight * scale,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                       (o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
        if (window_) {
            chooseOutput();
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
                x11_ = std::make_unique<X11Window>(info.info.x11.display, info.info.x11.window);
            if (x11_) {
                // The X server gone: Xlib cannot be returned into, so the run ends from there.
                lostEvents = &events_;
                x11_->onConnectionLost([] { lostEvents->displayLost(); });
            }
        }
        if (!renderer_ && !direct_) {
            problem_ = SDL_GetError();
            return;
        }
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) refresh_ = 1000000 / mode.refresh_rate;
        SDL_StartTextInput();
        ok_ = true;
        // The first frame goes out first; the gamepads and the sound device start after it.
        present();
        startGamepads();
        if (!settings_.mute && !openAudio()) tellAtExit("no sound device (" + audioProblem_ + "); played without sound");
    }

    ~WindowBackend() override {
        for (const Pad& p : pads_) SDL_GameControllerClose(p.controller);
        closeAudio();
        if (graphicsTexture_) SDL_DestroyTexture(graphicsTexture_);
        if (textTexture_) SDL_DestroyTexture(textTexture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        // A window another client destroyed is not ended again: SDL would wait for good for X
        // to say it was unmapped, and SDL_Quit would end it as well. The process ends anyway.
        const bool gone = x11_ && x11_->windowGone();
        if (window_ && !gone) SDL_DestroyWindow(window_);
        x11_.reset();  // after the window's end, while X is still loaded
        if (sdlUp_ && !gone) {
            keepLibrariesForTheLeakChecker();
            SDL_Quit();
        }
    }

    bool hasDisplay() const override { return ok_; }
    std::string displayProblem() const override { return problem_; }
    bool realTime() const override { return true; }
    std::int64_t refreshMicros() const override { return refresh_; }
    bool sleepEndsAtEveryEvent() const override { return true; }
    int speed() const override { return fastForward_ ? 8 : 1; }
    std::int64_t realMicros() override { return steadyMicros(); }

    void present() override {
        if (!ok_) return;
        const bool graphics = inGraphicsMode();
        const bool cursorOn = (steadyMicros() / kBlinkMicros) % 2 == 0;
        const int sourceRows = graphics ? kScreenHeight : kConsoleRows * 16;
        if (direct_) return presentDirect(graphics, cursorOn, sourceRows);
        SDL_Texture* tex = graphics ? graphicsTexture_ : textTexture_;
        void* pixels;
        int pitch;
        if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) == 0) {
            renderScreen(static_cast<std::uint32_t*>(pixels), pitch / 4, !graphics && cursorOn);
            SDL_UnlockTexture(tex);
        }
        // Only the borders around the picture are cleared, and only when there are any. The
        // viewport is the whole output at every frame, whatever size changes came before.
        SDL_RenderSetViewport(renderer_, nullptr);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const SDL_Rect place = picturePlace(w, h);
        if (place.x > 0 || place.y > 0) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            const SDL_Rect borders[4] = {{0, 0, w, place.y},
                                         {0, place.y + place.h, w, h - place.y - place.h},
                                         {0, place.y, place.x, place.h},
                                         {place.x + place.w, place.y, w - place.x - place.w, place.h}};
            SDL_RenderFillRects(renderer_, borders, 4);
        }
        SDL_RenderCopy(renderer_, tex, nullptr, &place);
        SDL_RenderPresent(renderer_);
    }

    // Without a GPU: the picture is written straight into the window's own surface, scaled
    // by whole numbers row by row, with no renderer and no texture in between. In graphics
    // mode only the bands of rows that changed since the last frame are drawn and sent.
    void presentDirect(bool graphics, bool cursorOn, int sourceRows) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || surface->format->BytesPerPixel != 4) return;
        const SDL_Rect place = picturePlace(surface->w, surface->h);
        const bool whole = surface != lastSurface_ || surface->w != lastSurfaceW_ || surface->h != lastSurfaceH_;
        Rgb palette[16];
        currentPalette(palette);
        const bool paletteChanged = std::memcmp(palette, shownPalette_, sizeof palette) != 0;
        const bool everyRow = whole || !graphics || !shownGraphics_ || paletteChanged;
        frame_.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);  // holds the 400 text rows too
        // Bands of changed source rows, nearby ones merged.
        std::vector<std::pair<int, int>>& bands = bands_;
        bands.clear();
        if (everyRow) {
            bands.push_back({0, sourceRows - 1});
            if (graphics) renderGraphicsRows(frame_.data(), kScreenWidth, 0, kScreenHeight - 1);
            else renderScreen(frame_.data(), kScreenWidth, cursorOn);
        } else {
            // Only the rows the drawing changed since the frame before.
            const RowSet& changed = rowsChangedForThisFrame();
            for (int w = 0; w < RowSet::kWords; ++w)
                for (std::uint64_t bits = changed.words[w]; bits; bits &= bits - 1) {
                    const int y = w * 64 + __builtin_ctzll(bits);
                    if (!bands.empty() && y - bands.back().second <= 8) bands.back().second = y;
                    else bands.push_back({y, y});
                }
            if (bands.empty()) return;
            for (const auto& b : bands) renderGraphicsRows(frame_.data(), kScreenWidth, b.first, b.second);
        }
        if (graphics) std::memcpy(shownPalette_, palette, sizeof palette);
        shownGraphics_ = graphics;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        auto* base = static_cast<std::uint8_t*>(surface->pixels);
        if (whole)
            for (int y = 0; y < surface->h; ++y)
                std::memset(base + static_cast<size_t>(y) * surface->pitch, 0, static_cast<size_t>(surface->w) * 4);
        std::vector<SDL_Rect>& rects = rects_;
        rects.clear();
        for (const auto& b : bands) {
            // The window rows whose source rows lie in the band.
            const int top = (b.first * place.h + sourceRows - 1) / sourceRows;
            const int bottom = ((b.second + 1) * place.h + sourceRows - 1) / sourceRows - 1;
            scaleRows(base, surface->pitch, place, sourceRows, top, bottom);
            rects.push_back({place.x, place.y + top, place.w, bottom - top + 1});
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (whole) SDL_UpdateWindowSurface(window_);
        else SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
        lastSurface_ = surface;
        lastSurfaceW_ = surface->w;
        lastSurfaceH_ = surface->h;
    }

    // Window rows top..bottom of the picture from the rendered source rows: each source pixel
    // `scale` times across, a row that repeats the one above copied whole.
    void scaleRows(std::uint8_t* base, int pitch, const SDL_Rect& place, int sourceRows, int top, int bottom) {
        const int scale = place.w / kScreenWidth;
        int lastSource = -1;
        const std::uint32_t* previous = nullptr;
        for (int y = top; y <= bottom; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<size_t>(place.y + y) * pitch) + place.x;
            const int source = y * sourceRows / place.h;
            if (source == lastSource) {
                std::memcpy(row, previous, static_cast<size_t>(place.w) * 4);
                continue;
            }
            const std::uint32_t* src = frame_.data() + static_cast<size_t>(source) * kScreenWidth;
            if (scale == 1) {
                std::memcpy(row, src, kScreenWidth * 4);
            } else if (scale == 2) {
                for (int x = 0; x < kScreenWidth; ++x) {
                    const std::uint64_t two = static_cast<std::uint64_t>(src[x]) * 0x100000001ull;
                    std::memcpy(row + 2 * x, &two, 8);
                }
            } else {
                for (int x = 0; x < kScreenWidth; ++x)
                    for (int k = 0; k < scale; ++k) row[x * scale + k] = src[x];
            }
            lastSource = source;
            previous = row;
        }
    }

    void pumpEvents() override {
        if (!ok_) return;
        if (reopenAt_ && steadyMicros() >= reopenAt_) lookForSoundAgain();
        if (audio_) tellDroppedTones();
        if (titleUntil_ && steadyMicros() > titleUntil_) {
            titleUntil_ = 0;
            showTitle();
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        // Another client destroyed the window (xdotool windowclose, say): as a close.
        if (x11_ && x11_->windowGone()) events_.requestQuit(BackendEvents::Quit::WindowClosed);
        if (!inGraphicsMode()) {
            // The text cursor blinks.
            int phase = static_cast<int>((steadyMicros() / kBlinkMicros) % 2);
            if (phase != blinkPhase_) {
                blinkPhase_ = phase;
                markScreenDirty();
                woken_ = true;
            }
        }
    }

    void playSpeaker(const SpeakerChange& c) override {
        std::lock_guard<std::mutex> lock(audioLock_);
        player_.push(c, steadyMicros(), speed());
        // Without a device the speaker's state follows the game, and nothing is kept to be
        // played late once a device is there.
        if (!audio_) player_.catchUp();
        audioWake_.notify_one();
    }

    // The screen as shown, into the data directory under the next free number.
    void saveScreenshot() {
        for (int n = 1; n < 10000; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "nelavi-%03d.png", n);
            const std::string path = dataPath(name);
            if (access(path.c_str(), F_OK) == 0) continue;
            // Written beside its name first, so a run killed meanwhile leaves no half picture
            // (and the next start removes the temporary).
            const std::string temp = path + ".tmp" + std::to_string(getpid());
            errno = 0;
            if (writeScreenPng(temp) && std::rename(temp.c_str(), path.c_str()) == 0) {
                std::fprintf(stderr, "nelavi: saved the screen as %s\n", path.c_str());
            } else {
                std::fprintf(stderr, "nelavi: cannot save the screen as %s (%s)\n", path.c_str(),
                             std::strerror(errno ? errno : EIO));
                std::remove(temp.c_str());
            }
            return;
        }
    }

    void sleepUntil(std::int64_t micros, bool wakeOnInput) override {
        const long long pushedBefore = keysPushed_;
        woken_ = false;
        for (;;) {
            pumpEvents();
            if (wakeOnInput && (keysPushed_ != pushedBefore || woken_)) return;
            std::int64_t left = micros - steadyMicros();
            if (left <= 0) return;
            if (wakeOnInput) {
                // A wait for input need not be exact to the microsecond: one sleep, to the
                // next millisecond, or to the text cursor's next blink.
                if (!inGraphicsMode()) left = std::min(left, kBlinkMicros - steadyMicros() % kBlinkMicros);
                SDL_WaitEventTimeout(nullptr, static_cast<int>((left + 999) / 1000));
                pumpEvents();
                return;
            }
            if (left > kShortSleepMicros) {
                SDL_WaitEventTimeout(nullptr, static_cast<int>((left - 1000) / 1000));
            } else {
                // A short pause (the tones of the title are a few milliseconds each) is one
                // exact sleep: waiting for events first would wake twice for it.
                std::this_thread::sleep_for(std::chrono::microseconds(left));
            }
        }
    }

private:
    OutputSettings outputSettings() const {
        return OutputSettings{settings_.mute ? 0 : settings_.volume, settings_.soft};
    }

    // Opens the default sound device; false, with the reason in audioProblem_, when there is none.
    bool openAudio() {
        QuietStderr quiet;
        setenv("PULSE_LATENCY_MSEC", kServerBufferMillis, 0);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            audioProblem_ = SDL_GetError();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = kAudioRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = kAudioSamples;
        want.callback = &WindowBackend::audioCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        {
            std::lock_guard<std::mutex> lock(audioLock_);
            audioClosing_ = false;
            player_.catchUp();  // the mapping starts afresh at the new device's first buffer
        }
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts where the device differs
        if (!audio_) {
            audioProblem_ = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        SDL_PauseAudioDevice(audio_, 0);
        return true;
    }

    void closeAudio() {
        if (!audio_) return;
        {
            std::lock_guard<std::mutex> lock(audioLock_);
            audioClosing_ = true;  // a resting callback returns, or SDL would wait for it for good
            audioWake_.notify_all();
        }
        SDL_CloseAudioDevice(audio_);
        audio_ = 0;
        std::lock_guard<std::mutex> lock(audioLock_);
        player_.catchUp();
    }

    // The window went away (true) or came back: the clock stands meanwhile, and the speaker
    // falls silent and keeps its place with it.
    void reportAway(bool away) {
        {
            std::lock_guard<std::mutex> lock(audioLock_);
            player_.stand(away, steadyMicros());
            audioWake_.notify_one();
        }
        events_.reportPause(away);
    }

    // Changes the player had to take at once after the device stalled for seconds: said once
    // for each such stall.
    void tellDroppedTones() {
        long dropped;
        {
            std::lock_guard<std::mutex> lock(audioLock_);
            dropped = player_.takeDropped();
        }
        if (dropped > 0)
            std::fprintf(stderr, "nelavi: the sound device stood still for more than %lld s; %ld speaker changes of that time were not played\n",
                         static_cast<long long>(SpeakerPlayer::kGiveUpMicros / 1000000), dropped);
    }

    // The sound server went away, or the device was pulled: say so once, and look for a new
    // default device every second. SDL's audio is started afresh each time, as its connection
    // to a server that died stays broken.
    void soundLost() {
        std::fprintf(stderr, "nelavi: the sound device went away; the game plays on silently until one is back\n");
        closeAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        reopenAt_ = steadyMicros() + kReopenEveryMicros;
    }

    void lookForSoundAgain() {
        if (openAudio()) {
            std::fprintf(stderr, "nelavi: the sound is back\n");
            reopenAt_ = 0;
        } else {
            reopenAt_ = steadyMicros() + kReopenEveryMicros;
        }
    }

    // Renders the speaker's changes for the device (SpeakerPlayer keeps them in step with the
    // clock). While the speaker has been silent a while with nothing waiting, the audio thread
    // sleeps here until a change comes, so a silent game costs no wake-ups; the stream then
    // starts afresh, a lag ahead of the change.
    static void audioCallback(void* self, Uint8* stream, int bytes) {
        auto* b = static_cast<WindowBackend*>(self);
        std::unique_lock<std::mutex> lock(b->audioLock_);
        if (b->audioPaused_) {
            // The clock stands: silence, and nothing of the speaker's changes goes by.
            std::memset(stream, 0, static_cast<size_t>(bytes));
            return;
        }
        if (!b->audioClosing_ && b->player_.mayRest(kRestAfterMicros, steadyMicros()))
            b->audioWake_.wait_for(lock, std::chrono::seconds(2),
                                   [b] { return b->player_.hasSound() || b->audioClosing_; });
        b->player_.fill(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)), steadyMicros());
    }

    // SDL's accelerated renderer where it is real hardware. Without a GPU it lands on Mesa's
    // software rasterizer, which costs many times what writing the window's own surface does,
    // so then the picture goes straight into that surface. SDL_RENDER_DRIVER still chooses a
    // renderer when it is set.
    void chooseOutput() {
        if (const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER); forced && *forced) {
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        } else if (gpuPresent()) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
            if (renderer_ && rasterizesInSoftware(renderer_)) {
                SDL_DestroyRenderer(renderer_);
                renderer_ = nullptr;
            }
        }
        if (!renderer_) {
            // The system's own window memory (shared memory under X11), not a texture of a
            // renderer behind SDL's back.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            direct_ = SDL_GetWindowSurface(window_) != nullptr;
            return;
        }
        // The window's own pixel format where it is one of the two 32-bit ones the palette
        // lookup writes, so presenting converts nothing.
        const Uint32 native = SDL_GetWindowPixelFormat(window_);
        const Uint32 format = native == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
        graphicsTexture_ =
            SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
        textTexture_ =
            SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kConsoleRows * 16);
    }

    // A render node is what a GPU driver offers; without one every GL is software.
    static bool gpuPresent() {
        for (int n = 128; n < 136; ++n)
            if (access(("/dev/dri/renderD" + std::to_string(n)).c_str(), F_OK) == 0) return true;
        return false;
    }

    static bool rasterizesInSoftware(SDL_Renderer* r) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
        if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
        using GetString = const unsigned char* (*)(unsigned);
        auto glGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* name = glGetString ? glGetString(0x1F01 /* GL_RENDERER */) : nullptr;
        if (!name) return false;
        std::string lower(reinterpret_cast<const char*>(name));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
            if (lower.find(soft) != std::string::npos) return true;
        return false;
    }

    // Whole-number scales only, centred with black borders: every pixel column of the game
    // stays equally wide, in a window of any size and in fullscreen. Worked out from the
    // output's size at every frame, so a size change can never leave a stale placement.
    static SDL_Rect picturePlace(int w, int h) {
        int scale = std::max(1, std::min(w / kScreenWidth, h / kScreenHeight));
        return SDL_Rect{(w - kScreenWidth * scale) / 2, (h - kScreenHeight * scale) / 2, kScreenWidth * scale,
                        kScreenHeight * scale};
    }

    void changeVolume(SDL_Scancode key) {
        if (key == SDL_SCANCODE_F6) settings_.mute = !settings_.mute;
        else settings_.volume = std::clamp(settings_.volume + (key == SDL_SCANCODE_F8 ? 10 : -10), 0, 100);
        if (key != SDL_SCANCODE_F6) settings_.mute = false;
        if (!settings_.mute && !audio_ && !reopenAt_ && !openAudio())
            std::fprintf(stderr, "nelavi: no sound device (%s)\n", audioProblem_.c_str());
        {
            std::lock_guard<std::mutex> lock(audioLock_);
            player_.setOutput(outputSettings());
        }
        volumeShown_ = settings_.mute ? "Ton aus" : "Lautstärke " + std::to_string(settings_.volume) + " %";
        titleUntil_ = steadyMicros() + 2000000;
        showTitle();
        saveSettings(settings_);
    }

    // The title bar: the game's name, the volume for two seconds after a change, and whether
    // the clock stands.
    void showTitle() {
        std::string title = "Nelavi, das Apfelwürmchen";
        if (titleUntil_) title += " — " + volumeShown_;
        if (paused_) title += pausedByKey_ ? " — Pause (Pause-Taste: weiter)" : " — Pause";
        SDL_SetWindowTitle(window_, title.c_str());
        if (x11_) x11_->setTitle(title);  // SDL sets neither property where the title is not in the locale's characters
    }

    // The clock stands while the window is minimised or hidden, while it has no keyboard focus
    // (unless the setting pause-unfocused is 0), and after the Pause key until it is pressed
    // again. The speaker falls silent meanwhile; it resumes as the game left it, in step with
    // the clock, which goes on from where it stood.
    void updatePause() {
        const bool pause = minimized_ || hidden_ || (settings_.pauseUnfocused && unfocused_) || pausedByKey_;
        if (pause == paused_) return;
        paused_ = pause;
        if (pause) fastForward_ = false;
        {
            std::lock_guard<std::mutex> lock(audioLock_);
            if (pause) player_.catchUp();
            audioPaused_ = pause;
        }
        events_.reportPause(pause);
        showTitle();
    }

    void windowChanged(Uint8 event) {
        switch (event) {
            case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: minimized_ = false; break;
            case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
            case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: unfocused_ = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
            default: return;
        }
        updatePause();
    }

    void toggleFullscreen() {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        settings_.fullscreen = !full;
        saveSettings(settings_);
        markScreenDirty();
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: events_.requestQuit(BackendEvents::Quit::WindowClosed); return;
            case SDL_WINDOWEVENT:
                woken_ = true;  // every change of the window ends a sleep for input: the clock sees it at once
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    events_.requestQuit(BackendEvents::Quit::WindowClosed);
                    return;
                }
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) fastForward_ = false;  // its key-up goes elsewhere
                windowChanged(e.window.event);
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                    !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
                    const int scale = std::max(1, std::min(e.window.data1 / kScreenWidth, e.window.data2 / kScreenHeight));
                    // The player made the window larger or smaller: every change is written,
                    // one back to the opening scale too.
                    if (scale != chosenScale_) {
                        chosenScale_ = scale;
                        if (scale != settings_.scale) {
                            settings_.scale = scale;
                            saveSettings(settings_);
                        }
                    }
                }
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    lastSurface_ = nullptr;  // the whole window, borders included, is drawn again
                    markScreenDirty();
                }
                return;
            case SDL_KEYDOWN: keyDown(e.key.keysym); return;
            case SDL_KEYUP:
                if (e.key.keysym.scancode == SDL_SCANCODE_F12) fastForward_ = false;
                return;
            case SDL_TEXTINPUT: textInput(e.text.text); return;
            case SDL_CONTROLLERDEVICEADDED: openPad(e.cdevice.which); return;
            case SDL_CONTROLLERDEVICEREMOVED: closePad(e.cdevice.which); return;
            case SDL_CONTROLLERBUTTONDOWN:
                if (e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX) padKey(buttonKeys_[e.cbutton.button]);
                return;
            case SDL_CONTROLLERAXISMOTION: padAxis(e.caxis.which, e.caxis.axis); return;
            case SDL_AUDIODEVICEREMOVED:
                if (!e.adevice.iscapture && audio_ && e.adevice.which == audio_) soundLost();
                return;
            default: return;
        }
    }

    void keyDown(const SDL_Keysym& k) {
        const Uint16 mod = k.mod;
        const bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL, shift = mod & KMOD_SHIFT;
        if (k.scancode == SDL_SCANCODE_PAUSE && !ctrl) {
            pausedByKey_ = !pausedByKey_;  // the game never reads Pause: it stops the clock and starts it again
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
            // A recording plays: the player's keys do not reach the game; ESC ends the watching.
            if (watching_ && k.scancode == SDL_SCANCODE_ESCAPE) events_.requestQuit(BackendEvents::Quit::WatchingEnded);
            return;
        }
        if (k.scancode == SDL_SCANCODE_PAUSE || k.scancode == SDL_SCANCODE_SCROLLLOCK) return;  // Ctrl-Break does nothing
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

    // Gamepads, plugged in before the start or while the game runs. Their buttons and the left
    // stick give keys, held like the keyboard's, so the game and a recording see only keys.
    void startGamepads() {
        for (const auto& [button, key] : settings_.gamepad) {
            const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button.c_str());
            const auto code = gamepadKeyCode(key);
            if (b != SDL_CONTROLLER_BUTTON_INVALID && code) buttonKeys_[b] = *code;
        }
        buttonKeys_[SDL_CONTROLLER_BUTTON_DPAD_UP] = kCursorKeys[0];
        buttonKeys_[SDL_CONTROLLER_BUTTON_DPAD_DOWN] = kCursorKeys[1];
        buttonKeys_[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = kCursorKeys[2];
        buttonKeys_[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] = kCursorKeys[3];
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            tellAtExit(std::string("no gamepads (") + SDL_GetError() + "); played with the keyboard");
    }

    void openPad(int deviceIndex) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        for (const Pad& p : pads_)
            if (p.id == id) return;
        if (SDL_GameController* c = SDL_GameControllerOpen(deviceIndex)) pads_.push_back({c, id, -1});
    }

    void closePad(SDL_JoystickID id) {
        for (size_t i = 0; i < pads_.size(); ++i) {
            if (pads_[i].id != id) continue;
            SDL_GameControllerClose(pads_[i].controller);
            pads_.erase(pads_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }

    void padKey(std::uint16_t code) {
        if (code == 0 || paused_) return;  // while the clock stands no key enters
        if (playsRecording_) {
            if (watching_ && code == kEscKey) events_.requestQuit(BackendEvents::Quit::WatchingEnded);
            return;
        }
        events_.pushKey(code);
    }

    // The left stick: outside the dead zone its stronger axis gives a cursor key, once for
    // each change of direction; back inside the dead zone it gives nothing.
    void padAxis(SDL_JoystickID id, int axis) {
        if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return;
        for (Pad& p : pads_) {
            if (p.id != id) continue;
            const int x = SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_LEFTX);
            const int y = SDL_GameControllerGetAxis(p.controller, SDL_CONTROLLER_AXIS_LEFTY);
            int direction = -1;
            if (std::max(std::abs(x), std::abs(y)) >= kStickDeadZone)
                direction = std::abs(x) >= std::abs(y) ? (x < 0 ? 2 : 3) : (y < 0 ? 0 : 1);
            if (direction == p.stickDirection) return;
            p.stickDirection = direction;
            if (direction >= 0) padKey(kCursorKeys[direction]);
            return;
        }
    }

    void textInput(const char* utf8) {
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

    void pushKey(std::uint16_t code) {
        events_.pushKey(code);
        ++keysPushed_;
    }

    BackendEvents& events_;
    long long keysPushed_ = 0;
    bool playsRecording_;  // a replay or a recording watched: the player's keys do not reach the game
    bool watching_;
    bool ok_ = false;
    bool sdlUp_ = false;  // SDL was opened and started: it is shut down at the end
    Options settings_;  // what the player has chosen, written back when it changes
    int chosenScale_ = 1;  // the scale the window has now (opened with at first)
    std::int64_t titleUntil_ = 0;  // a volume shown in the title bar until then
    std::string volumeShown_;
    std::unique_ptr<X11Window> x11_;  // the window's X side, where it is an X window
    // Why the clock stands (see updatePause).
    bool minimized_ = false, hidden_ = false, unfocused_ = false, pausedByKey_ = false, paused_ = false;
    bool audioPaused_ = false;  // read by the audio thread under audioLock_
    std::string problem_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool direct_ = false;  // no renderer: the window's surface is written directly
    std::vector<std::uint32_t> frame_;
    std::vector<std::pair<int, int>> bands_;  // kept from frame to frame, so a frame allocates nothing
    std::vector<SDL_Rect> rects_;
    Rgb shownPalette_[16] = {};
    bool shownGraphics_ = false;
    SDL_Surface* lastSurface_ = nullptr;
    int lastSurfaceW_ = 0, lastSurfaceH_ = 0;
    SDL_Texture* graphicsTexture_ = nullptr;
    SDL_Texture* textTexture_ = nullptr;
    std::int64_t refresh_ = 16667;
    int blinkPhase_ = -1;
    bool woken_ = false;  // a sleep that waits for input ends: the screen must be drawn again
    int pendingScan_ = -1;
    struct Pad {
        SDL_GameController* controller;
        SDL_JoystickID id;
        int stickDirection;  // 0 up, 1 down, 2 left, 3 right, -1 in the dead zone
    };
    std::vector<Pad> pads_;
    std::uint16_t buttonKeys_[SDL_CONTROLLER_BUTTON_MAX] = {};
    bool fastForward_ = false;
    SDL_AudioDeviceID audio_ = 0;
    std::string audioProblem_;
    std::int64_t reopenAt_ = 0;  // no device since it went away: when to look for one again
    // The player is shared with the audio thread: audioLock_ guards it and audioClosing_.
    std::mutex audioLock_;
    std::condition_variable audioWake_;
    bool audioClosing_ = false;
    SpeakerPlayer player_{kAudioRate, kAudioLagMicros, outputSettings()};
};

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const Options& options, BackendEvents& events) {
    return std::make_unique<WindowBackend>(options, events);
}

}  // namespace plat
