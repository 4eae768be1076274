// The window backend's gamepads: plugged in or pulled out while the game runs, their buttons,
// d-pad and left stick as keys.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/internal/quiet_stderr.h"
#include "platform/internal/settings.h"
#include "platform/internal/window_backend.h"
#include "platform/messages.h"

namespace plat {

namespace {

// Up, Down, Left, Right, and ESC, as BIOS codes.
constexpr std::uint16_t kCursorKeys[4] = {0x4800, 0x5000, 0x4B00, 0x4D00};
constexpr std::uint16_t kEscKey = 0x011B;
// A third of the stick's way from the middle.
constexpr int kStickDeadZone = 11000;

}  // namespace

// Gamepads, plugged in before the start or while the game runs. Their buttons and the left
// stick give keys, held like the keyboard's, so the game and a recording see only keys.
void WindowBackend::startGamepads() {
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

void WindowBackend::openPad(int deviceIndex) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const Pad& p : pads_)
        if (p.id == id) return;
    if (SDL_GameController* c = SDL_GameControllerOpen(deviceIndex)) pads_.push_back({c, id, -1});
}

void WindowBackend::closePad(SDL_JoystickID id) {
    for (size_t i = 0; i < pads_.size(); ++i) {
        if (pads_[i].id != id) continue;
        SDL_GameControllerClose(pads_[i].controller);
        pads_.erase(pads_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void WindowBackend::padKey(std::uint16_t code) {
    if (code == 0 || paused_) return;  // while the clock stands no key enters
    if (playsRecording_) {
        if (watching_ && code == kEscKey) events_.requestQuit(BackendEvents::Quit::WatchingEnded);
        return;
    }
    events_.pushKey(code);
}

// The left stick: outside the dead zone its stronger axis gives a cursor key, once for
// each change of direction; back inside the dead zone it gives nothing.
void WindowBackend::padAxis(SDL_JoystickID id, int axis) {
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

}  // namespace plat
