// The window backend's events: each SDL event to the part it is for, the window's own changes
// (closed, minimised, hidden, focus, size), the pause they and the Pause key make, and
// fullscreen.
#include <algorithm>
#include <mutex>

#include "platform/graphics.h"
#include "platform/internal/screen.h"
#include "platform/internal/settings.h"
#include "platform/internal/window_backend.h"

namespace plat {

// The clock stands while the window is minimised or hidden, while it has no keyboard focus
// (unless the setting pause-unfocused is 0), and after the Pause key until it is pressed
// again. The speaker falls silent meanwhile; it resumes as the game left it, in step with
// the clock, which goes on from where it stood.
void WindowBackend::updatePause() {
    const bool pause = minimized_ || hidden_ || (settings_.pauseUnfocused && unfocused_) || pausedByKey_;
    if (pause == paused_) return;
    paused_ = pause;
    if (pause) fastForward_ = false;
    {
        // The speaker stands with the clock: silent, its place and its tone kept, and the time
        // stood is no time of its own, so it goes on in step.
        std::lock_guard<std::mutex> lock(audioLock_);
        player_.stand(pause, steadyMicros());
    }
    events_.reportPause(pause);
    showTitle();
}

void WindowBackend::windowChanged(Uint8 event) {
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

void WindowBackend::toggleFullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    settings_.fullscreen = !full;
    saveSettings(settings_);
    repaintDue_ = true;
}

void WindowBackend::handle(const SDL_Event& e) {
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
                // The whole window, borders included, is drawn again at once, also while the
                // clock stands: showing the unchanged framebuffer costs no game time.
                lastSurface_ = nullptr;
                repaintDue_ = true;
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

}  // namespace plat
