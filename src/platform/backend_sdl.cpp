// The window backend opened and closed: SDL and the window started (or why there is no
// display), the X side of the window, the sleeps, and each frame's bringing in of the events.
// The class and its other parts: internal/window_backend.h.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/graphics.h"
#include "platform/internal/backends.h"
#include "platform/internal/quiet_stderr.h"
#include "platform/internal/screen.h"
#include "platform/internal/window_backend.h"
#include "platform/messages.h"

namespace plat {

namespace {

// SDL falls back to drivers that show nothing when there is no display; a window there
// would play the game unseen. They count only when asked for by name.
bool showsNothing(const char* driver) {
    if (!driver) return true;
    const std::string d = driver;
    if (d != "offscreen" && d != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || std::string(asked).find(d) == std::string::npos;
}

// A pause up to this long is slept in one go; the input that came meanwhile is brought in
// after it.
constexpr std::int64_t kShortSleepMicros = 12000;

// Whom the window backend tells that the X server went away (one window at a time).
BackendEvents* lostEvents = nullptr;

}  // namespace

WindowBackend::WindowBackend(const Options& o, BackendEvents& events)
    : events_(events), playsRecording_(!o.replay.empty()), watching_(o.watch > 0), settings_(o), watched_(o.watched) {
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
    noteWatchedKey();  // a watched recording says so at its start
    // The first frame goes out first; the gamepads and the sound device start after it.
    present();
    startGamepads();
    startSoundKeeper();
    if (!settings_.mute) askForSound();
}

WindowBackend::~WindowBackend() {
    for (const Pad& p : pads_) SDL_GameControllerClose(p.controller);
    stopSoundKeeper();
    takeSoundNews();
    if (graphicsTexture_) SDL_DestroyTexture(graphicsTexture_);
    if (textTexture_) SDL_DestroyTexture(textTexture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    // A window another client destroyed is not ended again: SDL would wait for good for X
    // to say it was unmapped, and SDL_Quit would end it as well. The process ends anyway.
    const bool gone = x11_ && x11_->windowGone();
    if (window_ && !gone) SDL_DestroyWindow(window_);
    x11_.reset();  // after the window's end, while X is still loaded
    if (sdlUp_ && !gone && !keeperStuck_) {
        keepLibrariesForTheLeakChecker();
        SDL_Quit();
    }
}

void WindowBackend::pumpEvents() {
    if (!ok_) return;
    takeSoundNews();
    if (audio_) tellDroppedTones();
    if (titleUntil_ && steadyMicros() > titleUntil_) {
        titleUntil_ = 0;
        showTitle();
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    // Another client destroyed the window (xdotool windowclose, say): as a close.
    if (x11_ && x11_->windowGone()) events_.requestQuit(BackendEvents::Quit::WindowClosed);
    repaintIfDue();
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

void WindowBackend::sleepUntil(std::int64_t micros, bool wakeOnInput) {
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

std::unique_ptr<Backend> makeWindowBackend(const Options& options, BackendEvents& events) {
    return std::make_unique<WindowBackend>(options, events);
}

}  // namespace plat
