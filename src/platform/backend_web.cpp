// The browser backend (WebAssembly): the framebuffer drawn 1:1 into a 640x480 canvas, only
// the rows that changed since the last frame and nothing at all when none did; keys from the
// page as BIOS codes; the speaker as a WebAudio square wave scheduled by the virtual clock's
// stamps; pauses that give the browser its turn (ASYNCIFY); the clock held while the tab is
// hidden. Built only with emscripten, in place of the SDL window.
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/internal/backends.h"
#include "platform/internal/keys.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/screen.h"
#include "platform/key_zones.h"
#include "platform/keyboard.h"

namespace plat {

namespace {

class WebBackend;
// The page's keys and its tab's comings and goings go to the backend of the running program:
// the page's one way in.
WebBackend* page = nullptr;

constexpr int kTextRows = kConsoleRows * 16;  // the text screen: 640x400

class WebBackend : public Backend {
public:
    WebBackend(const Options& o, BackendEvents& events)
        : events_(events), playsRecording_(!o.replay.empty()), watches_(o.watch > 0), mute_(o.mute),
          pauseUnfocused_(o.pauseUnfocused) {
        page = this;
        // A watched recording: the page says whose it is over the picture.
        if (watches_) EM_ASM({ if (Module.nelaviWatching) Module.nelaviWatching(UTF8ToString($0)); }, o.watched.c_str());
        rgba_.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
        shown_.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
    }
    ~WebBackend() override { page = nullptr; }

    // A recording plays (a replay, or one watched): the page's keys do not reach the game, and
    // ESC ends the watching.
    void pushPageKey(std::uint16_t code) {
        if (pausedByKey_) return;  // while the clock stands no key enters
        if (playsRecording_) {
            if (watches_ && code == 0x011B) events_.requestQuit(BackendEvents::Quit::WatchingEnded);
            return;
        }
        events_.pushKey(code);
        ++keysPushed_;
    }
    // Time stands while the tab is hidden, while the player paused it (Pause, F9), and, as in
    // the window (unless the setting pause-unfocused is 0), while the page has no focus: the
    // player is in another window or the address bar.
    void reportHidden(bool hidden) {
        hidden_ = hidden;
        reportPause();
    }
    void reportFocus(bool focused) {
        unfocused_ = !focused;
        reportPause();
    }
    void pauseByKey(bool on) {
        pausedByKey_ = on;
        reportPause();
    }
    void reportPause() { events_.reportPause(hidden_ || pausedByKey_ || (pauseUnfocused_ && unfocused_)); }
    bool hasDisplay() const override { return true; }
    bool realTime() const override { return true; }
    std::int64_t realMicros() override { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

    void present() override {
        if (inGraphicsMode()) presentGraphics();
        else presentText();
    }

    void pumpEvents() override {}  // keys come from the page through nelavi_key_name and nelavi_key_char

    void playSpeaker(const SpeakerChange& c, std::int64_t) override {
        if (mute_) return;
        EM_ASM({ Module.nelaviSpeaker($0, $1); }, c.divisor, static_cast<double>(c.at));
    }

    void sleepUntil(std::int64_t micros, bool wakeOnInput) override {
        const long long pushedBefore = keysPushed_;
        for (;;) {
            if (wakeOnInput && keysPushed_ != pushedBefore) return;
            const std::int64_t left = micros - realMicros();
            if (left <= 0) return;
            emscripten_sleep(static_cast<unsigned>(std::max<std::int64_t>(1, std::min<std::int64_t>(left / 1000, 50))));
        }
    }

private:
    // Rows whose colour numbers differ from the frame shown last (all of them after a palette
    // change or a switch of mode) are looked up into RGBA and handed to the page as bands.
    void presentGraphics() {
        Rgb pal[16];
        currentPalette(pal);
        std::uint32_t lut[16];
        for (int i = 0; i < 16; ++i)
            lut[i] = 0xFF000000u | static_cast<std::uint32_t>(pal[i].b) << 16 | pal[i].g << 8 | pal[i].r;
        const bool all = !shownGraphics_ || std::memcmp(lut, lut_, sizeof lut) != 0;
        std::memcpy(lut_, lut, sizeof lut);
        shownGraphics_ = true;
        const std::uint8_t* fb = framebuffer();
        int bandStart = -1;
        for (int y = 0; y <= kScreenHeight; ++y) {
            bool changed = false;
            if (y < kScreenHeight) {
                const size_t at = static_cast<size_t>(y) * kScreenWidth;
                changed = all || std::memcmp(fb + at, shown_.data() + at, kScreenWidth) != 0;
                if (changed) {
                    std::memcpy(shown_.data() + at, fb + at, kScreenWidth);
                    for (int x = 0; x < kScreenWidth; ++x) rgba_[at + x] = lut[fb[at + x]];
                }
            }
            if (changed && bandStart < 0) bandStart = y;
            if (!changed && bandStart >= 0) {
                EM_ASM({ Module.nelaviShow($0, $1, $2, 0); }, rgba_.data(), bandStart, y - bandStart);
                bandStart = -1;
            }
        }
    }

    // The text screen (the panic screens, with a blinking cursor): rendered whole, shown when
    // any row of it differs.
    void presentText() {
        argb_.resize(static_cast<size_t>(kScreenWidth) * kTextRows);
        renderScreen(argb_.data(), kScreenWidth, (realMicros() / 266667) % 2 == 0);
        bool changed = shownGraphics_;
        for (size_t i = 0; i < argb_.size(); ++i) {
            const std::uint32_t p = argb_[i];
            const std::uint32_t v = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
            if (rgba_[i] != v) changed = true;
            rgba_[i] = v;
        }
        shownGraphics_ = false;
        if (changed) EM_ASM({ Module.nelaviShow($0, 0, $1, 1); }, rgba_.data(), kTextRows);
    }

    BackendEvents& events_;
    bool playsRecording_, watches_;
    long long keysPushed_ = 0;
    bool mute_;
    bool pauseUnfocused_, hidden_ = false, unfocused_ = false, pausedByKey_ = false;
    bool shownGraphics_ = false;
    std::uint32_t lut_[16] = {};
    std::vector<std::uint8_t> shown_;   // the colour numbers of the graphics frame shown
    std::vector<std::uint32_t> rgba_;   // the picture in the canvas's byte order (R, G, B, A)
    std::vector<std::uint32_t> argb_;
};

void pushPageKey(std::uint16_t code) {
    if (page) page->pushPageKey(code);
}

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const Options& options, BackendEvents& events) {
    return std::make_unique<WebBackend>(options, events);
}

}  // namespace plat

// The page gives keys by name (Up, F1, Enter, ...) or by their character in code page 437.
extern "C" EMSCRIPTEN_KEEPALIVE void nelavi_key_name(const char* name) {
    if (auto code = plat::keyCodeForName(name)) plat::pushPageKey(*code);
}
extern "C" EMSCRIPTEN_KEEPALIVE void nelavi_key_char(int cp437) {
    if (auto code = plat::keyCodeForChar(static_cast<unsigned char>(cp437))) plat::pushPageKey(*code);
}
extern "C" EMSCRIPTEN_KEEPALIVE int nelavi_cp437(int codePoint) { return plat::cp437FromCodePoint(static_cast<char32_t>(codePoint)); }

// The page tells when its tab is hidden (the clock stands still) and shown again.
extern "C" EMSCRIPTEN_KEEPALIVE void nelavi_away(int hidden) {
    if (plat::page) plat::page->reportHidden(hidden != 0);
}
// Whether the game's clock stands now (the page then silences its sound).
extern "C" EMSCRIPTEN_KEEPALIVE int nelavi_paused() { return plat::rt.away ? 1 : 0; }
// The page tells when it loses the focus and gets it back.
extern "C" EMSCRIPTEN_KEEPALIVE void nelavi_focus(int focused) {
    if (plat::page) plat::page->reportFocus(focused != 0);
}

// A tap on the picture at (x, y) of the game's 640x480: the key of the key bar's zone there
// enters the game; its name is returned (empty where no key is).
extern "C" EMSCRIPTEN_KEEPALIVE const char* nelavi_tap(int x, int y) {
    static std::string key;
    key = plat::keyZoneAt(x, y);
    if (!key.empty()) {
        const auto code = key.size() == 1 ? plat::keyCodeForChar(static_cast<unsigned char>(key[0])) : plat::keyCodeForName(key);
        if (code) plat::pushPageKey(*code);
    }
    return key.c_str();
}
// The key bar on the screen now: whether it takes a typed name, and its keys' places.
extern "C" EMSCRIPTEN_KEEPALIVE const char* nelavi_key_bar() {
    static std::string json;
    json = plat::keyZonesJson();
    return json.c_str();
}

// The page's pause key (Pause, F9): on stops the clock until off.
extern "C" EMSCRIPTEN_KEEPALIVE void nelavi_pause(int on) {
    if (plat::page) plat::page->pauseByKey(on != 0);
}

// The game state as the automation's `state` command writes it (JSON), for the page's tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* nelavi_state() {
    static std::string json;
    json = plat::rt.stateWriter ? plat::rt.stateWriter() : std::string("{}");
    return json.c_str();
}
#endif
