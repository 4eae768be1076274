// The window backend: an SDL2 window scaled by nearest neighbour, the keyboard as BIOS key
// codes, and the speaker through SDL audio, rendered from the stamped speaker changes.
// One class, whose parts are defined by purpose: backend_sdl.cpp (the window opened and
// closed, the sleeps and the events brought in), window_picture.cpp, window_events.cpp,
// window_keyboard.cpp, window_gamepads.cpp, window_sound.cpp, window_title.cpp,
// window_overlay.cpp and window_screenshot.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/backend.h"
#include "platform/internal/sdl.h"
#include "platform/internal/tone.h"
#include "platform/internal/x11_window.h"
#include "platform/options.h"

namespace plat {

inline std::int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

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
// How late a speaker change may come after its clock stamp and still be placed there.
constexpr std::int64_t kLateWakeMicros = 20000;
// Without a device (it went away), how often one is looked for.
constexpr std::int64_t kReopenEveryMicros = 1000000;
// How long the end of a run waits for the sound device's keeper, which may be inside the open
// of a sound server that stands still.
constexpr std::int64_t kKeeperEndMicros = 1000000;

class WindowBackend : public Backend {
public:
    WindowBackend(const Options& o, BackendEvents& events);
    ~WindowBackend() override;

    bool hasDisplay() const override { return ok_; }
    std::string displayProblem() const override { return problem_; }
    bool realTime() const override { return true; }
    std::int64_t refreshMicros() const override { return refresh_; }
    bool sleepEndsAtEveryEvent() const override { return true; }
    int speed() const override { return fastForward_ ? 8 : 1; }
    std::int64_t realMicros() override { return steadyMicros(); }

    void present() override;
    void presentDirect(bool graphics, bool cursorOn, int sourceRows);
    void scaleRows(std::uint8_t* base, int pitch, const SDL_Rect& place, int sourceRows, int top, int bottom);
    void pumpEvents() override;
    void playSpeaker(const SpeakerChange& c, std::int64_t dueMicros) override;
    void saveScreenshot();
    void sleepUntil(std::int64_t micros, bool wakeOnInput) override;

private:
    OutputSettings outputSettings() const {
        return OutputSettings{settings_.mute ? 0 : settings_.volume, settings_.soft};
    }

    // The sound device (window_sound.cpp). It is opened, closed and looked for again by a
    // thread of its own, the keeper: a sound server that stands still holds the open, and the
    // game must not stand with it.
    bool openAudio();
    void closeAudio();
    void tellDroppedTones();
    void soundLost();
    void startSoundKeeper();
    void keepSound();
    void stopSoundKeeper();
    // Asks the keeper for a device (there is none and none went away); a failure is said once
    // a run, at its end.
    void askForSound();
    void takeSoundNews();
    static void audioCallback(void* self, Uint8* stream, int bytes);

    // The renderer or the window's own surface, and where the picture lies (window_picture.cpp).
    void chooseOutput();
    static bool gpuPresent();
    static bool rasterizesInSoftware(SDL_Renderer* r);
    static SDL_Rect picturePlace(int w, int h);

    // The window's overlay over the shown picture, and the repaint it or the window's own
    // changes ask for (window_overlay.cpp).
    std::vector<std::string> overlayLines() const;
    void drawOverlay(std::uint32_t* argb, int pitch, int rows) const;
    void repaintIfDue();
    void noteWatchedKey();

    // The title bar and the volume keys (window_title.cpp).
    void changeVolume(SDL_Scancode key);
    void showTitle();

    // The window's events, the pause and fullscreen (window_events.cpp).
    void updatePause();
    void windowChanged(Uint8 event);
    void toggleFullscreen();
    void handle(const SDL_Event& e);

    // The keyboard (window_keyboard.cpp).
    void keyDown(const SDL_Keysym& k);
    bool remapped(const SDL_Keysym& k);
    void textInput(const char* utf8);
    void pushKey(std::uint16_t code);

    // The gamepads (window_gamepads.cpp).
    void startGamepads();
    void openPad(int deviceIndex);
    void closePad(SDL_JoystickID id);
    void padKey(std::uint16_t code);
    void padAxis(SDL_JoystickID id, int axis);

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
    std::vector<std::string> overlay_;  // the overlay's lines as drawn into the shown frames
    bool overlayOnLastFrame_ = false;
    bool repaintDue_ = false;  // uncovered, resized, fullscreen or the overlay changed: painted at once
    std::string watched_;      // the best list's entry whose recording is watched
    std::int64_t watchNoteUntil_ = 0;
    std::unique_ptr<X11Window> x11_;  // the window's X side, where it is an X window
    // Why the clock stands (see updatePause).
    bool minimized_ = false, hidden_ = false, unfocused_ = false, pausedByKey_ = false, paused_ = false;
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
    bool swallowText_ = false;  // a remapped key's character is not given too
    struct Pad {
        SDL_GameController* controller;
        SDL_JoystickID id;
        int stickDirection;  // 0 up, 1 down, 2 left, 3 right, -1 in the dead zone
    };
    std::vector<Pad> pads_;
    std::uint16_t buttonKeys_[SDL_CONTROLLER_BUTTON_MAX] = {};
    bool fastForward_ = false;
    std::atomic<SDL_AudioDeviceID> audio_{0};
    std::string audioProblem_;  // the keeper's
    // The keeper and what it is asked and says; keeperLock_ guards these.
    std::thread keeper_;
    std::mutex keeperLock_;
    std::condition_variable keeperWake_;
    bool keeperStop_ = false, keeperDone_ = false, keeperStuck_ = false;
    bool deviceLost_ = false;  // the game saw the device go away
    bool soundAsked_ = false;
    bool noDeviceTold_ = false;  // a missing device is said once a run
    bool lost_ = false;        // the device went away: one is looked for every second
    std::string soundNews_;    // a first open that failed, for the game to tell at the run's end
    // The player is shared with the audio thread: audioLock_ guards it.
    std::mutex audioLock_;
    SpeakerPlayer player_{kAudioRate, kAudioLagMicros, outputSettings()};
};

}  // namespace plat
