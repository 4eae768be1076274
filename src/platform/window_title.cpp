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
    if (!settings_.mute && !audio_ && !reopenAt_ && !openAudio()) tellNoSoundDevice();
    {
        std::lock_guard<std::mutex> lock(audioLock_);
        player_.setOutput(outputSettings());
    }
    volumeShown_ = settings_.mute ? "Ton aus" : "Lautstärke " + std::to_string(settings_.volume) + " %";
    titleUntil_ = steadyMicros() + 2000000;
    showTitle();
    saveSettings(settings_);
}

// A missing sound device is said once a run, at its end, however often the volume keys look
// for one again: the reason is the same each time, and a line a key would not help.
void WindowBackend::tellNoSoundDevice() {
    if (noDeviceTold_) return;
    noDeviceTold_ = true;
    tellAtExit("no sound device (" + audioProblem_ + "); played without sound");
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
