#include "platform/speaker.h"

#include <algorithm>
#include <vector>

#include "platform/internal/runtime_state.h"
#include "platform/internal/tone.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {

// Samples over which the speaker's loudness follows an on or off switch.
constexpr double kRampSeconds = 0.0015;
constexpr double kVolume = 0.25;

// A band-limited step (polyBLEP), which takes the aliasing hiss off the square's edges.
double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

float ToneRenderer::next() {
    double target = divisor_ ? 1.0 : 0.0;
    double step = 1.0 / (kRampSeconds * rate_);
    if (amp_ < target) amp_ = std::min(target, amp_ + step);
    else if (amp_ > target) amp_ = std::max(target, amp_ - step);
    if (amp_ == 0.0) return 0.0f;
    double freq = divisor_ ? static_cast<double>(kTimerHz) / divisor_ : 0.0;
    double dt = std::min(freq / rate_, 0.5);
    double v = phase_ < 0.5 ? 1.0 : -1.0;
    v += blep(phase_, dt);
    v -= blep(std::fmod(phase_ + 0.5, 1.0), dt);
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return static_cast<float>(v * amp_ * kVolume);
}

namespace {
constexpr int kWavRate = 44100;

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The 44-byte header of a 16-bit mono WAV of `samples` samples.
void wavHeader(unsigned char* h, std::int64_t samples) {
    const auto dataBytes = static_cast<std::uint32_t>(samples * 2);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    h[20] = 1, h[21] = 0;  // PCM
    h[22] = 1, h[23] = 0;  // mono
    put32(h + 24, kWavRate);
    put32(h + 28, kWavRate * 2);
    h[32] = 2, h[33] = 0;
    h[34] = 16, h[35] = 0;
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}
}  // namespace

WavStream::WavStream(const std::string& path) : tone_(kWavRate) {
    file_ = std::fopen(path.c_str(), "wb");
    unsigned char h[44];
    wavHeader(h, 0);
    ok_ = file_ && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
}

WavStream::~WavStream() {
    if (file_) std::fclose(file_);
}

void WavStream::renderTo(std::int64_t micros) {
    const std::int64_t upTo = micros * kWavRate / 1000000;
    std::int16_t buffer[4096];
    while (ok_ && samples_ < upTo) {
        size_t n = 0;
        while (n < 4096 && samples_ < upTo) {
            buffer[n++] = static_cast<std::int16_t>(std::lround(tone_.next() * 32767.0));
            ++samples_;
        }
        ok_ = std::fwrite(buffer, 2, n, file_) == n;
    }
}

void WavStream::change(const SpeakerChange& c) {
    renderTo(c.at);
    tone_.apply(c);
}

bool WavStream::finish(std::int64_t endMicros) {
    renderTo(endMicros);
    unsigned char h[44];
    wavHeader(h, samples_);
    ok_ = ok_ && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    ok_ = ok_ && std::fflush(file_) == 0;
    if (file_ && std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
    return ok_;
}

// The speaker as the program drives it: each change stamped with the virtual clock.

namespace {
std::vector<SpeakerChange> speakerChanges;
bool speakerLogKept = false;
int speakerDivisor = 0;

void speakerChange(int divisor) {
    if (divisor == speakerDivisor && divisor == 0) return;
    speakerDivisor = divisor;
    endIdling();  // a tone keeps its real moment
    SpeakerChange c{rt.vnow, divisor};
    if (speakerLogKept) speakerChanges.push_back(c);
    if (rt.wav) rt.wav->change(c);
    if (rt.backend) rt.backend->playSpeaker(c);
}
}  // namespace

void sound(int frequency) {
    if (frequency <= 18) return;
    speakerChange(std::max(1, kTimerHz / frequency));
}

void nosound() { speakerChange(0); }

const std::vector<SpeakerChange>& speakerLog() { return speakerChanges; }

void keepSpeakerLog(bool keep) { speakerLogKept = keep; }

void resetSpeaker() {
    speakerChanges.clear();
    speakerDivisor = 0;
}

}  // namespace plat
