// The headless backend: no window, no sound device; the screen, keys and speaker live in
// memory and time passes only on the virtual clock.
#include <chrono>

#include "platform/internal/backends.h"

namespace plat {

namespace {

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(const Options& o) : display_(!o.noDisplay) {}
    bool hasDisplay() const override { return display_; }
    std::string displayProblem() const override { return display_ ? "" : "started with --no-display"; }
    void present() override {}
    void pumpEvents() override {}
    void playSpeaker(const SpeakerChange&, std::int64_t) override {}
    void sleepUntil(std::int64_t, bool) override {}
    std::int64_t realMicros() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    bool realTime() const override { return false; }

private:
    bool display_;
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend(const Options& options, BackendEvents&) {
    return std::make_unique<HeadlessBackend>(options);
}

}  // namespace plat
