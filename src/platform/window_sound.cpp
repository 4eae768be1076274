// The window backend's sound device: the speaker's changes rendered in SDL's audio callback,
// and a device that went away looked for again.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/internal/quiet_stderr.h"
#include "platform/internal/window_backend.h"
#include "platform/messages.h"

namespace plat {

void WindowBackend::playSpeaker(const SpeakerChange& c, std::int64_t dueMicros) {
    std::lock_guard<std::mutex> lock(audioLock_);
    // Placed at its clock stamp's real time, not at the moment the game thread got round to
    // it: a wake-up a few milliseconds late must not move the tone. Never later than now, and
    // no more than kLateWakeMicros back: a change that late (the process stood still) starts
    // when it comes, as the silences after it would otherwise pass fast to make up the time.
    const std::int64_t now = steadyMicros();
    player_.push(c, std::clamp(dueMicros, now - kLateWakeMicros, now), speed());
    // Without a device the speaker's state follows the game, and nothing is kept to be
    // played late once a device is there.
    if (!audio_) player_.catchUp();
}

// Opens the default sound device; false, with the reason in audioProblem_, when there is none.
bool WindowBackend::openAudio() {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        audioProblem_ = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = kAudioSamples;
    want.callback = &WindowBackend::audioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    {
        std::lock_guard<std::mutex> lock(audioLock_);
        player_.catchUp();  // the mapping starts afresh at the new device's first buffer
    }
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts where the device differs
    if (!audio_) {
        audioProblem_ = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

void WindowBackend::closeAudio() {
    if (!audio_) return;
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    std::lock_guard<std::mutex> lock(audioLock_);
    player_.catchUp();
}

// Changes the player had to take at once after the device stalled for seconds: said once
// for each such stall.
void WindowBackend::tellDroppedTones() {
    long dropped;
    {
        std::lock_guard<std::mutex> lock(audioLock_);
        dropped = player_.takeDropped();
    }
    if (dropped > 0)
        std::fprintf(stderr, "nelavi: the sound device stood still for more than %lld s; %ld speaker changes of that time were not played\n",
                     static_cast<long long>(SpeakerPlayer::kGiveUpMicros / 1000000), dropped);
}

// The sound server went away, or the device was pulled (the game thread saw it): the keeper
// says so once, and looks for a new default device every second. SDL's audio is started afresh
// each time, as its connection to a server that died stays broken.
void WindowBackend::soundLost() {
    std::lock_guard<std::mutex> lock(keeperLock_);
    deviceLost_ = true;
    keeperWake_.notify_all();
}

void WindowBackend::askForSound() {
    std::lock_guard<std::mutex> lock(keeperLock_);
    if (audio_ || lost_) return;
    soundAsked_ = true;
    keeperWake_.notify_all();
}

// What the keeper left for the game to tell at the end of the run.
void WindowBackend::takeSoundNews() {
    std::string news;
    {
        std::lock_guard<std::mutex> lock(keeperLock_);
        news.swap(soundNews_);
    }
    if (!news.empty()) tellAtExit(news);
}

void WindowBackend::startSoundKeeper() {
    // Here, before the keeper runs: the environment is no place for two threads at once.
    setenv("PULSE_LATENCY_MSEC", kServerBufferMillis, 0);
    keeper_ = std::thread([this] { keepSound(); });
}

void WindowBackend::keepSound() {
    std::unique_lock<std::mutex> lock(keeperLock_);
    while (!keeperStop_) {
        if (deviceLost_) {
            deviceLost_ = false;
            lock.unlock();
            std::fprintf(stderr, "nelavi: the sound device went away; the game plays on silently until one is back\n");
            closeAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            lock.lock();
            lost_ = true;
            keeperWake_.wait_for(lock, std::chrono::microseconds(kReopenEveryMicros), [this] { return keeperStop_; });
            continue;
        }
        if (audio_) soundAsked_ = false;
        if (soundAsked_ || lost_) {
            soundAsked_ = false;
            lock.unlock();
            const bool opened = openAudio();
            lock.lock();
            if (opened) {
                if (lost_) std::fprintf(stderr, "nelavi: the sound is back\n");
                lost_ = false;
            } else if (lost_) {
                keeperWake_.wait_for(lock, std::chrono::microseconds(kReopenEveryMicros),
                                     [this] { return keeperStop_ || deviceLost_; });
            } else if (!noDeviceTold_) {
                // Said once a run, at its end, however often the volume keys look for one
                // again: the reason is the same each time.
                noDeviceTold_ = true;
                soundNews_ = "no sound device (" + audioProblem_ + "); played without sound";
            }
            continue;
        }
        keeperWake_.wait(lock, [this] { return keeperStop_ || deviceLost_ || soundAsked_; });
    }
    lock.unlock();
    closeAudio();
    SDL_TLSCleanup();  // SDL's error text of this thread, which is not one of SDL's own
    lock.lock();
    keeperDone_ = true;
    keeperWake_.notify_all();
}

// The end of the run: the keeper closes the device and ends. One still inside the open of a
// server that stands still is left behind (the process is ending), and SDL is not shut down
// under it.
void WindowBackend::stopSoundKeeper() {
    if (!keeper_.joinable()) return;
    std::unique_lock<std::mutex> lock(keeperLock_);
    keeperStop_ = true;
    keeperWake_.notify_all();
    const bool done = keeperWake_.wait_for(lock, std::chrono::microseconds(kKeeperEndMicros), [this] { return keeperDone_; });
    lock.unlock();
    if (done) {
        keeper_.join();
        return;
    }
    QuietStderr::endNow();
    std::fprintf(stderr, "nelavi: the sound server did not answer; the run ends without closing its device\n");
    keeperStuck_ = true;
    keeper_.detach();
}

// Renders the speaker's changes for the device (SpeakerPlayer keeps them in step with the
// clock). It never sleeps here, silent or not: a stream that stops being fed runs dry at the
// server, which then holds back the next tone until it has its buffer again, some 17 ms more
// than a tone after a tone takes; and a device the game pauses still asks for every buffer.
void WindowBackend::audioCallback(void* self, Uint8* stream, int bytes) {
    auto* b = static_cast<WindowBackend*>(self);
    std::lock_guard<std::mutex> lock(b->audioLock_);
    b->player_.fill(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)), steadyMicros());
}

}  // namespace plat
