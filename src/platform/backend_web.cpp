// The browser backend (WebAssembly): the framebuffer drawn into a canvas once per changed
// frame, keys from the page as BIOS codes, the speaker as a WebAudio square wave scheduled by
// the virtual clock's stamps, pauses that give the browser its turn (ASYNCIFY). Built only
// with emscripten, in place of the SDL window.
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/internal/backends.h"
#include "platform/internal/keys.h"
#include "platform/internal/runtime.h"
#include "platform/keyboard.h"

namespace plat {

namespace {

// The page's keys go to the backend of the running program.
BackendEvents* pageEvents = nullptr;
long long keysPushed = 0;

class WebBackend : public Backend {
public:
    WebBackend(const Options& o, BackendEvents& events) : mute_(o.mute) { pageEvents = &events; }
    ~WebBackend() override { pageEvents = nullptr; }
    bool hasDisplay() const override { return true; }
    bool realTime() const override { return true; }
    std::int64_t realMicros() override { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

    void present() override {
        const bool graphics = inGraphicsMode();
        const int rows = graphics ? kScreenHeight : kConsoleRows * 16;
        argb_.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);
        renderScreen(argb_.data(), kScreenWidth, !graphics && (realMicros() / 266667) % 2 == 0);
        rgba_.resize(argb_.size() * 4);
        for (size_t i = 0; i < static_cast<size_t>(kScreenWidth) * rows; ++i) {
            const std::uint32_t p = argb_[i];
            rgba_[4 * i] = static_cast<std::uint8_t>(p >> 16);
            rgba_[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
            rgba_[4 * i + 2] = static_cast<std::uint8_t>(p);
            rgba_[4 * i + 3] = 255;
        }
        EM_ASM({ Module.nelaviShow($0, $1, $2); }, rgba_.data(), kScreenWidth, rows);
    }

    void pumpEvents() override {}  // keys come from the page through nelavi_key

    void playSpeaker(const SpeakerChange& c) override {
        if (mute_) return;
        EM_ASM({ Module.nelaviSpeaker($0, $1); }, c.divisor, static_cast<double>(c.at));
    }

    void sleepUntil(std::int64_t micros, bool wakeOnInput) override {
        const long long pushedBefore = keysPushed;
        for (;;) {
            if (wakeOnInput && keysPushed != pushedBefore) return;
            const std::int64_t left = micros - realMicros();
            if (left <= 0) return;
            emscripten_sleep(static_cast<unsigned>(std::max<std::int64_t>(1, std::min<std::int64_t>(left / 1000, 50))));
        }
    }

private:
    bool mute_;
    std::vector<std::uint32_t> argb_;
    std::vector<std::uint8_t> rgba_;
};

void pushPageKey(std::uint16_t code) {
    if (!pageEvents) return;
    pageEvents->pushKey(code);
    ++keysPushed;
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
#endif
