// The virtual clock: pauses advance it, in the window it follows the real clock (faster while
// fast-forward is held), and the key tests are where a script and a recording meet the program.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics.h"
#include "platform/internal/replay_data.h"
#include "platform/internal/backends.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/keys.h"
#include "platform/internal/png.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/script.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/speaker.h"
#include "platform/timing.h"

namespace plat {

bool realTime() { return rt.backend && rt.backend->realTime(); }

void checkTimeLimit() {
    bool limited = !realTime() || rt.opts.maxSecondsGiven;
    if (limited && rt.vnow > static_cast<std::int64_t>(rt.opts.maxSeconds) * 1000000) exitProgram(kExitScriptDone);
}

// In the window the virtual clock follows the real one, faster while the player holds the
// fast-forward key; a change of speed starts the mapping afresh from the present moment.
void followSpeed(std::int64_t now) {
    const int speed = rt.backend ? rt.backend->speed() : 1;
    if (speed == rt.speed) return;
    rt.virtBase = rt.virtBase + (now - rt.realBase) * rt.speed;
    rt.realBase = now;
    rt.speed = speed;
}

std::int64_t realToVirtual(std::int64_t real) { return rt.virtBase + (real - rt.realBase) * rt.speed; }
std::int64_t virtualToReal(std::int64_t v) { return rt.realBase + (v - rt.virtBase) / rt.speed; }

// The real time the window spends away is no game time: when it comes back, the clock goes on
// from where it stood.
void noteAway(bool away) {
    if (away == rt.away || !rt.backend) return;
    const std::int64_t now = rt.backend->realMicros();
    if (away) {
        rt.awaySince = now;
    } else {
        rt.virtBase = realToVirtual(rt.awaySince);
        rt.realBase = now;
    }
    rt.away = away;
}

namespace {

// A closed window ends the program here, once the backend has returned, where the program can
// end cleanly: never from inside the backend's event handling.
// A signal that asks a replay to end (its directory has to go) ends it here in the same way.
void endIfQuitAsked() {
    if (rt.quitAsked) exitProgram(kExitOk);
    if (const int s = endingSignal()) exitProgram(128 + s);
}

void pumpInput() {
    rt.backend->pumpEvents();
    endIfQuitAsked();
}

void sleepBackend(std::int64_t until, bool wakeOnInput) {
    rt.backend->sleepUntil(until, wakeOnInput);
    endIfQuitAsked();
}

// How long the clock naps between looks while the window is away.
constexpr std::int64_t kAwayNapMicros = 50000;

}  // namespace

// Lets virtual time pass up to `target`. In the window it sleeps until the matching real
// deadline, presenting the screen once it changed and a refresh interval has passed.
void advanceTo(std::int64_t target) {
    if (target <= rt.vnow) return;
    if (!realTime()) {
        rt.vnow = target;
        checkTimeLimit();
        return;
    }
    std::int64_t now = rt.backend->realMicros();
    std::int64_t deadline = virtualToReal(target);
    if (now > deadline + kStallMicros) {
        rt.realBase = now;
        rt.virtBase = target;
        deadline = now;
    }
    for (;;) {
        while (rt.away) {
            sleepBackend(now + kAwayNapMicros, true);
            now = rt.backend->realMicros();
        }
        maybePresent(now);
        followSpeed(now);
        deadline = std::max(now, virtualToReal(target));
        if (now >= deadline) break;
        std::int64_t wake = deadline;
        if (rt.needsPresent) wake = std::min(wake, rt.lastPresent + rt.backend->refreshMicros());
        sleepBackend(std::max(wake, now), false);
        now = rt.backend->realMicros();
    }
    rt.vnow = target;
    checkTimeLimit();
}

std::tm timeNow() {
    std::time_t t = static_cast<std::time_t>(rt.startSeconds + rt.vnow / 1000000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

void endIdling() {
    if (!rt.idling) return;
    rt.idling = false;
    const std::int64_t now = rt.backend->realMicros();
    if (realToVirtual(now) < rt.vnow) {
        rt.realBase = now;
        rt.virtBase = rt.vnow;
    }
}

namespace {

// One empty test of a loop that waits for a key: a millisecond of game time. In the window
// such a loop would wake a thousand times a second; instead, while the picture stays as it
// is shown, its game time runs ahead of the real clock, up to kIdleAheadMicros, and then it
// sleeps until the real clock has caught up or a key comes. A picture the loop changes (a
// blinking cursor) is shown when the real clock reaches the moment it was drawn at. When a key
// comes while the game time is ahead, the clock goes on from the game time reached (endIdling),
// so what follows keeps its real lengths.
void idleStep() {
    const std::int64_t target = rt.vnow + 1000;
    if (!realTime() || rt.away) return advanceTo(target);  // away, the clock stands: advanceTo naps
    std::int64_t now = rt.backend->realMicros();
    followSpeed(now);
    if (!rt.idling) {
        rt.idling = true;
        if (now > virtualToReal(rt.vnow) + kStallMicros) {
            rt.realBase = now;  // after a stall the deadlines start from now, as a pause does
            rt.virtBase = rt.vnow;
        }
        maybePresent(now);  // what a key or a pause before the wait changed is shown at once
    } else if (pictureChanged()) {
        // Drawn at the game time reached: shown when the real clock gets there, and not
        // sooner than a refresh interval after the frame before.
        std::int64_t at = std::max(virtualToReal(rt.vnow), rt.lastPresent + rt.backend->refreshMicros());
        if (at > now) {
            sleepBackend(at, true);
            now = rt.backend->realMicros();
        }
        if (keysHeld()) return;  // the key is taken first; the picture follows with its answer
        maybePresent(std::max(now, rt.lastPresent + rt.backend->refreshMicros()));
    }
    if (target > realToVirtual(now) + kIdleAheadMicros) {
        sleepBackend(virtualToReal(target), true);
        now = rt.backend->realMicros();
    }
    rt.vnow = target;
    checkTimeLimit();
}

}  // namespace

void pauseMicros(std::int64_t micros) {
    endIdling();
    rt.emptyTests = 0;
    if (micros <= 0) return;
    if (rt.hooks.pause) rt.hooks.pause(micros);
    const std::int64_t target = rt.vnow + micros;
    while (rt.vnow < target) {
        advanceTo(std::min(target, rt.script.wakeTime()));
        releaseHeldKeys();
        rt.script.advance(ScriptEvent::Time);
    }
}

void delay(unsigned milliseconds) { pauseMicros(static_cast<std::int64_t>(milliseconds) * 1000); }

long clock() { return static_cast<long>(rt.vnow * 182 / 10000000); }
std::int64_t clockMicros() { return rt.vnow; }

TimeOfDay gettime() {
    std::tm tm = timeNow();
    return {tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Date getdate() {
    std::tm tm = timeNow();
    return {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
}

long calendarSeconds() { return static_cast<long>(rt.startSeconds + rt.vnow / 1000000); }

// The linear congruential generator of the C standard's example.
void seedRandom(unsigned seed) { rt.randomState = seed; }
int nextRandom() {
    rt.randomState = rt.randomState * 1103515245u + 12345u;
    return static_cast<int>((rt.randomState / 65536u) % 32768u);
}

void beforeKeyTest() {
    // While a wait runs ahead of the real clock its sleeps bring in the input.
    if (!rt.idling) pumpInput();
    if (rt.hooks.input) rt.hooks.input();
    // Keys that came meanwhile are seen by this very test, in a replay as well.
    releaseHeldKeys(true);
    rt.script.advance(ScriptEvent::BeforeTest);
}

void afterKeyTest(bool keyWaiting) {
    ++rt.polls;
    releaseHeldKeys();
    rt.script.advance(ScriptEvent::Poll);
    if (keyWaiting) {
        endIdling();
        rt.emptyTests = 0;
        return;
    }
    if (++rt.emptyTests < kIdleTests) return;
    // A loop that tests again and again without a pause waits for a key: it must not spin
    // the processor, and it takes game time like any wait.
    rt.script.advance(ScriptEvent::Idle);
    if (keysWaiting() > 0) return;
    if (!realTime() && rt.script.finished()) exitProgram(kExitScriptDone);
    idleStep();
    rt.script.advance(ScriptEvent::Time);
}

void waitForKeyPress() {
    endIdling();
    rt.emptyTests = 0;
    if (keysWaiting() > 0) return;  // a read of a waiting key is no test
    ++rt.polls;
    for (;;) {
        pumpInput();
        if (rt.hooks.input) rt.hooks.input();
        releaseHeldKeys();
        if (keysWaiting() > 0) return;
        rt.script.advance(ScriptEvent::Idle);
        if (keysWaiting() > 0) return;
        if (!realTime()) {
            if (std::int64_t wake = rt.script.wakeTime(); wake != INT64_MAX) {
                advanceTo(wake);
                rt.script.advance(ScriptEvent::Time);
            } else if (rt.script.waitsForPolls()) {
                ++rt.polls;
                advanceTo(rt.vnow + 1000);
                rt.script.advance(ScriptEvent::Poll);
            } else {
                exitProgram(kExitScriptDone);
            }
            continue;
        }
        // In the window the virtual clock follows the real one while the program waits (and
        // stands while the window is away).
        std::int64_t now = rt.backend->realMicros();
        if (!rt.away) rt.vnow = std::max(rt.vnow, realToVirtual(now));
        checkTimeLimit();
        releaseHeldKeys();
        if (keysWaiting() > 0) return;
        maybePresent(now);
        rt.script.advance(ScriptEvent::Time);
        if (keysWaiting() > 0) return;
        if (rt.away) {
            sleepBackend(now + kAwayNapMicros, true);
            continue;
        }
        // A backend whose sleep ends at every event may sleep long; another naps 50 ms.
        std::int64_t wake = now + (rt.backend->sleepEndsAtEveryEvent() ? 1000000 : 50000);
        if (std::int64_t w = rt.script.wakeTime(); w != INT64_MAX) wake = std::min(wake, virtualToReal(w));
        if (rt.needsPresent) wake = std::min(wake, rt.lastPresent + rt.backend->refreshMicros());
        sleepBackend(std::max(wake, now), true);
        if (!rt.away) rt.vnow = std::max(rt.vnow, realToVirtual(rt.backend->realMicros()));
    }
}

}  // namespace plat
