// The game in its window, steered by SDL's virtual gamepad, for the gamepad test.
//   gamepad_probe DATA-DIR       plays: the pad is plugged in, its d-pad and left stick steer the
//                                worm, it is pulled out and plugged in again mid-game; then the
//                                window is closed. Exit code 0 when the worm turned each time as
//                                it should and the run's kept recording replays to its end.
//   gamepad_probe --cyan FILE.png   prints how many pixels of the picture are light cyan (the
//                                playing field's colour)
//   gamepad_probe --frame FILE.png  prints how many are the grey of the window's overlay frame
//                                (128, 128, 128: no colour of the game's palette)
#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "platform/platform.h"
#include "platform/internal/png.h"
#include "platform/internal/runtime.h"
#include "program/program.h"

namespace {

int failures = 0;
void fail(const std::string& what) {
    std::printf("%s\n", what.c_str());
    ++failures;
}

// What the pad does, one worm step (one key test) after another: wait `steps`, then act; the
// heading the worm must have by then is checked before the act.
enum class Act { Attach, Detach, PressUp, PressLeft, Release, StickLeft, StickInDeadZone, StickDown, StickMiddle, Close };
struct Step {
    int steps;
    char heading;  // 0: not checked
    Act act;
};
const Step kSteps[] = {
    {1, 'r', Act::Attach},          {4, 'r', Act::PressUp},        {1, 0, Act::Release},
    {3, 'o', Act::StickLeft},       {3, 'l', Act::StickInDeadZone}, {3, 'l', Act::Detach},
    {2, 'l', Act::Attach},          {3, 'l', Act::StickDown},       {3, 'u', Act::StickMiddle},
    {1, 'u', Act::PressLeft},       {1, 0, Act::Release},           {3, 'l', Act::Close},
};

size_t next = 0;
int waited = 0;
int padIndex = -1;
SDL_Joystick* pad = nullptr;

void onKeyTest() {
    if (next >= sizeof kSteps / sizeof kSteps[0] || gs.roundOver) return;
    const Step& s = kSteps[next];
    if (++waited < s.steps) return;
    waited = 0;
    ++next;
    const char heading = static_cast<char>(gs.heading);
    if (s.heading && heading != s.heading)
        fail("before step " + std::to_string(next) + " the worm heads '" + std::string(1, heading) + "', not '" +
             std::string(1, s.heading) + "'");
    switch (s.act) {
        case Act::Attach:
            padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
            pad = padIndex >= 0 ? SDL_JoystickOpen(padIndex) : nullptr;
            if (!pad) fail(std::string("no virtual gamepad: ") + SDL_GetError());
            break;
        case Act::Detach:
            SDL_JoystickClose(pad);
            SDL_JoystickDetachVirtual(padIndex);
            pad = nullptr;
            break;
        case Act::PressUp: SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, 1); break;
        case Act::PressLeft: SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1); break;
        case Act::Release:
            SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, 0);
            SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
            break;
        case Act::StickLeft: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000); break;
        case Act::StickInDeadZone:
            SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
            SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 6000);  // a small push down: nothing
            break;
        case Act::StickDown: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 30000); break;
        case Act::StickMiddle: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0); break;
        case Act::Close: {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            break;
        }
    }
}

int runWith(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"nelavi"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    plat::RunHooks hooks;
    hooks.input = onKeyTest;
    return plat::run(static_cast<int>(all.size()), argv.data(), programEntry, std::move(hooks));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::string(argv[1]) == "--cyan" || std::string(argv[1]) == "--frame")) {
        int w, h;
        std::string rgb;
        if (!plat::readPng(argv[2], w, h, rgb)) return 1;
        const bool cyan = std::string(argv[1]) == "--cyan";
        const unsigned char want[3] = {static_cast<unsigned char>(cyan ? 85 : 128), static_cast<unsigned char>(cyan ? 255 : 128),
                                       static_cast<unsigned char>(cyan ? 255 : 128)};
        long n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (static_cast<unsigned char>(rgb[i]) == want[0] && static_cast<unsigned char>(rgb[i + 1]) == want[1] &&
                static_cast<unsigned char>(rgb[i + 2]) == want[2])
                ++n;
        std::printf("%ld\n", n);
        return 0;
    }
    if (argc != 2) return 2;
    const std::string data = argv[1];
    const int code = runWith({"--name", "Pad", "--data", data, "--scale", "1", "--mute"});
    if (code != 0) fail("the game ended with exit code " + std::to_string(code) + " when its window was closed");
    if (next != sizeof kSteps / sizeof kSteps[0]) fail("the game ended at step " + std::to_string(next));
    // The pad's presses are keys in the recording: one for each change of direction, and none
    // for the stick inside its dead zone.
    const std::string recording = readFile(data + "/replays/last-1.rec");
    const int up = count(recording, "\nkey Up\n"), left = count(recording, "\nkey Left\n"),
              down = count(recording, "\nkey Down\n");
    if (up != 1 || left != 2 || down != 1)
        fail("the recording holds " + std::to_string(up) + " Up, " + std::to_string(left) + " Left and " +
             std::to_string(down) + " Down, not 1, 2 and 1");
    if (const int replayed = runWith({"--headless", "--replay", data + "/replays/last-1.rec"}); replayed != 0)
        fail("the game's recording replays with exit code " + std::to_string(replayed));
    return failures == 0 ? 0 : 1;
}
