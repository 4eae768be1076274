// What the platform layer needs of a backend: show a frame, bring in input, play speaker
// changes, sleep until a time, read the real clock. Nothing above the platform layer sees it.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct SpeakerChange {
    std::int64_t at;  // virtual microseconds since program start
    int divisor;      // timer divisor of 1193181 Hz; 0 switches the speaker off
};

// What a backend tells the platform from its event handling, and the only way it does: it
// never calls the runtime's functions and never ends the program itself.
class BackendEvents {
public:
    virtual ~BackendEvents() = default;
    // A key the player pressed; it enters the buffer where a replay can give it again.
    virtual void pushKey(std::uint16_t code) = 0;
    // The player closed the window, or ended the watching of a recording (ESC): the program
    // ends with exit code 0 once the backend's call returns; an ended watching is no replay
    // to compare with its recording.
    enum class Quit { WindowClosed, WatchingEnded };
    virtual void requestQuit(Quit why) = 0;
    // The window went away (true) or came back (false): while it is away the clock stands and
    // the game waits.
    virtual void reportPause(bool away) = 0;
    // The connection to the display died inside the window library, which cannot be returned
    // into: the run ends here as after a close (exit code 0, the recording finished), and this
    // call does not return.
    [[noreturn]] virtual void displayLost() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Whether a 640x480 screen of 16 colours can be had, and if not, why.
    virtual bool hasDisplay() const = 0;
    virtual std::string displayProblem() const { return {}; }
    // Shows the graphics framebuffer or the text console, whichever mode is on.
    virtual void present() = 0;
    // Brings in pending input; keys go into the keyboard buffer.
    virtual void pumpEvents() = 0;
    // A change of the speaker, and the real time it is due at by the clock (for a backend that
    // plays in real time; the change is handed over when the game gets round to it, which may
    // be a few milliseconds later).
    virtual void playSpeaker(const SpeakerChange& change, std::int64_t dueMicros) = 0;
    // Sleeps until the real clock reads `micros`, bringing in input meanwhile; returns early
    // when a key was pushed and `wakeOnInput` is set.
    virtual void sleepUntil(std::int64_t micros, bool wakeOnInput) = 0;
    virtual std::int64_t realMicros() = 0;  // monotonic
    // True when the virtual clock must follow the real one (a window at real speed).
    virtual bool realTime() const = 0;
    virtual std::int64_t refreshMicros() const { return 16667; }
    // True when a sleep for input ends at every event the clock must see (a key, the window
    // away or back or uncovered, the text cursor's blink), so a wait for a key may sleep long.
    virtual bool sleepEndsAtEveryEvent() const { return false; }
    // How many times faster than real time the clock runs now (fast-forward held: 8).
    virtual int speed() const { return 1; }
};

}  // namespace plat
