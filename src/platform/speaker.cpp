#include "platform/speaker.h"

#include <cmath>
#include <cstdio>
#include <fstream>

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

bool writeSpeakerWav(const std::string& path, const std::vector<SpeakerChange>& changes, std::int64_t endMicros) {
    constexpr int kRate = 44100;
    const std::int64_t samples = endMicros * kRate / 1000000;
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(samples * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    ToneRenderer tone(kRate);
    size_t next = 0;
    std::vector<std::int16_t> buffer;
    buffer.reserve(4096);
    for (std::int64_t i = 0; i < samples; ++i) {
        const std::int64_t t = i * 1000000 / kRate;
        while (next < changes.size() && changes[next].at <= t) tone.apply(changes[next++]);
        buffer.push_back(static_cast<std::int16_t>(std::lround(tone.next() * 32767.0)));
        if (buffer.size() == 4096) {
            out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size() * 2));
            buffer.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size() * 2));
    return static_cast<bool>(out);
}

}  // namespace plat
