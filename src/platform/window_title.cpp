// The window backend's title bar, and the volume keys whose change it shows for two seconds.
#include <algorithm>
#include <mutex>
#include <string>

#include "platform/internal/settings.h"
#include "platform/internal/window_backend.h"
#include "platform/messages.h"

namespace plat {

void WindowBackend::changeVolume(SDL_Scancode key) {
    if (key == SDL_SCANCODE_F6) settings_.mute = !settings_.mute;
    else settings_.volume = std::clamp(settings_.volume + (key == SDL_SCANCODE_F8 ? 10 : -10), 0, 100);
    if (key != SDL_SCANCODE_F6) settings_.mute = false;
    if (!settings_.mute) askForSound();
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
void WindowBackend::showTitle() {
    std::string title = "Nelavi, das Apfelwürmchen";
    if (titleUntil_) title += " — " + volumeShown_;
    if (paused_) title += pausedByKey_ ? " — Pause (Pause-Taste: weiter)" : " — Pause";
    SDL_SetWindowTitle(window_, title.c_str());
    if (x11_) x11_->setTitle(title);  // SDL sets neither property where the title is not in the locale's characters
}

}  // namespace plat
