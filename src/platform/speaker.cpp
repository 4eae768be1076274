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

void ToneRenderer::render(float* out, int n) {
    const double target = divisor_ ? 1.0 : 0.0;
    int i = 0;
    while (i < n && amp_ != target) out[i++] = next();  // a ramp, sample by sample
    if (i == n) return;
    if (amp_ == 0.0) {
        std::fill(out + i, out + n, 0.0f);
        return;
    }
    // A steady tone: away from its edges each sample is the square's flat top or bottom, the
    // very value the edge arithmetic gives there (its correction terms are exactly zero).
    const double freq = static_cast<double>(kTimerHz) / divisor_;
    const double dt = std::min(freq / rate_, 0.5);
    const float high = static_cast<float>(1.0 * amp_ * kVolume), low = static_cast<float>(-1.0 * amp_ * kVolume);
    for (; i < n; ++i) {
        const double shifted = phase_ + 0.5;
        const double other = shifted < 1.0 ? shifted : shifted - 1.0;  // fmod(phase + 0.5, 1), exactly
        if (phase_ < dt || phase_ > 1.0 - dt || other < dt || other > 1.0 - dt) {
            double v = phase_ < 0.5 ? 1.0 : -1.0;
            v += blep(phase_, dt);
            v -= blep(other, dt);
            out[i] = static_cast<float>(v * amp_ * kVolume);
        } else {
            out[i] = phase_ < 0.5 ? high : low;
        }
        phase_ += dt;
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
}

namespace {
// The soft sound's one-pole low-pass: its cut-off, the same at every sample rate.
constexpr double kSoftCutoffHz = 3300.0;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

OutputStage::OutputStage(int sampleRate, const OutputSettings& settings)
    : coefficient_(static_cast<float>(1.0 - std::exp(-2.0 * kPi * kSoftCutoffHz / sampleRate))) {
    set(settings);
}

void OutputStage::set(const OutputSettings& settings) {
    gain_ = static_cast<float>(std::clamp(settings.volume, 0, 100)) / 100.0f;
    soft_ = settings.soft;
}

void OutputStage::process(float* samples, int n) {
    if (gain_ != 1.0f)
        for (int i = 0; i < n; ++i) samples[i] *= gain_;
    if (!soft_) return;
    float y = state_;
    for (int i = 0; i < n; ++i) samples[i] = y += (samples[i] - y) * coefficient_;
    // Far below the last bit of a 16-bit sample: let it be zero rather than fade through the
    // processor's slow denormal range.
    state_ = std::fabs(y) < 1e-7f ? 0.0f : y;
}

namespace {
// While the stream is behind, silence passes this many times as fast, but only beyond its
// first kKeepSilenceMicros: the short silences inside a run of tones (the title's letters,
// 91 ms apart, the worm's steps) are its rhythm, and keep their length.
constexpr double kCatchUp = 4.0;
constexpr double kKeepSilenceMicros = 120000;
// A buffer asked for this much later than the device's own sample clock foretold: the device
// ran dry or stalled, so its samples now play that much later.
constexpr double kDeviceStallMicros = 40000;
// How strongly the sample clock follows the times the buffers are asked at, per buffer: it
// takes up slow drift between the device's clock and the system's, not the jitter of a wake-up.
constexpr double kFollow = 0.02;
}  // namespace

SpeakerPlayer::SpeakerPlayer(int sampleRate, std::int64_t lagMicros, const OutputSettings& settings)
    : rate_(sampleRate), lag_(lagMicros), tone_(sampleRate), stage_(sampleRate, settings) {}

void SpeakerPlayer::push(const SpeakerChange& c, std::int64_t realMicros, int speed) {
    queue_.push_back(c);
    anchored_ = true;
    anchorReal_ = realMicros;
    anchorVirtual_ = c.at;
    speed_ = std::max(1, speed);
}

void SpeakerPlayer::catchUp() {
    while (!queue_.empty()) {
        tone_.apply(queue_.front());
        queue_.pop_front();
    }
    started_ = false;
}

void SpeakerPlayer::stand(bool still, std::int64_t realMicros) {
    if (still == standing_) return;
    standing_ = still;
    if (still) {
        standingSince_ = realMicros;
        stoodDivisor_ = tone_.divisor();
        tone_.apply({0, 0});
        return;
    }
    anchorReal_ += realMicros - standingSince_;  // the time stood is no time of the speaker's
    tone_.apply({0, stoodDivisor_});
}

long SpeakerPlayer::takeDropped() {
    const long d = dropped_;
    dropped_ = 0;
    return d;
}

void SpeakerPlayer::fill(float* out, int n, std::int64_t realMicros) {
    const double now = static_cast<double>(realMicros);
    const double bufferMicros = n * 1e6 / rate_;
    // The real time this buffer stands for: where the previous one ended by the device's
    // sample clock, gently following when it is asked for; anew at the first buffer and after
    // the device ran dry.
    double at = deviceTime_;
    if (!started_ || now - at > kDeviceStallMicros) at = now;
    else at += (now - at) * kFollow;
    // Never ahead of the time asked at, whose changes are all known: where a device asks for
    // several buffers at once (filling up as it starts), they stand for the same moment.
    at = std::min(at, now);
    deviceTime_ = at + bufferMicros;
    if (standing_) {  // silent, in its place: only the fade of the tone that was on
        tone_.render(out, n);
        stage_.process(out, n);
        return;
    }
    if (!anchored_) {  // the speaker was never used
        std::fill(out, out + n, 0.0f);
        started_ = true;
        return;
    }
    const double step = speed_ * 1e6 / rate_;
    const double target = static_cast<double>(anchorVirtual_) + speed_ * (at - static_cast<double>(lag_ + anchorReal_));
    if (!started_) cursor_ = target;
    started_ = true;
    if (target - cursor_ > static_cast<double>(kGiveUpMicros) * speed_) {
        while (!queue_.empty() && queue_.front().at <= target) {
            tone_.apply(queue_.front());
            queue_.pop_front();
            ++dropped_;
        }
        cursor_ = target;
    }
    int i = 0;
    while (i < n) {
        const double inStep = target + i * step;
        bool catchingUp = false;
        if (tone_.quiet()) {
            // Silence gives way: in step with the clock, unless tones are overdue.
            if (queue_.empty() || queue_.front().at >= inStep) cursor_ = inStep;
            else catchingUp = true;
        }
        while (!queue_.empty() && queue_.front().at <= cursor_) {
            if (queue_.front().divisor == 0) silentFrom_ = static_cast<double>(queue_.front().at);
            tone_.apply(queue_.front());
            queue_.pop_front();
        }
        const double kept = silentFrom_ + kKeepSilenceMicros * speed_ - cursor_;  // of the silence's own length
        const double perSample = catchingUp && tone_.quiet() && kept <= 0 ? step * kCatchUp : step;
        int k = n - i;
        if (!queue_.empty())
            k = static_cast<int>(std::min<double>(k, std::ceil((queue_.front().at - cursor_) / perSample)));
        if (catchingUp && tone_.quiet() && kept > 0) k = std::min(k, static_cast<int>(std::ceil(kept / step)));
        k = std::max(k, 1);
        tone_.render(out + i, k);
        cursor_ += k * perSample;
        // Silence passing fast stops right at the next change, which so keeps its length.
        if (perSample != step && !queue_.empty()) cursor_ = std::min(cursor_, static_cast<double>(queue_.front().at));
        i += k;
    }
    behind_ = target + n * step - cursor_;
    stage_.process(out, n);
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

WavStream::WavStream(const std::string& path, const OutputSettings& settings)
    : tone_(kWavRate), stage_(kWavRate, settings) {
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
    float rendered[4096];
    std::int16_t buffer[4096];
    while (ok_ && samples_ < upTo) {
        const int n = static_cast<int>(std::min<std::int64_t>(4096, upTo - samples_));
        tone_.render(rendered, n);
        stage_.process(rendered, n);
        for (int i = 0; i < n; ++i) buffer[i] = static_cast<std::int16_t>(std::lround(rendered[i] * 32767.0));
        samples_ += n;
        ok_ = std::fwrite(buffer, 2, static_cast<size_t>(n), file_) == static_cast<size_t>(n);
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
std::vector<SpeakerChange>& speakerChanges = rt.speaker.log;
bool& speakerLogKept = rt.speaker.logKept;
int& speakerDivisor = rt.speaker.divisor;

void speakerChange(int divisor) {
    if (divisor == speakerDivisor && divisor == 0) return;
    speakerDivisor = divisor;
    endIdling();  // a tone keeps its real moment
    SpeakerChange c{rt.vnow, divisor};
    if (speakerLogKept) speakerChanges.push_back(c);
    if (rt.wav) rt.wav->change(c);
    if (rt.backend) rt.backend->playSpeaker(c, realTime() ? virtualToReal(c.at) : 0);
}
}  // namespace

void sound(int frequency) {
    if (frequency <= 18) return;
    speakerChange(std::max(1, kTimerHz / frequency));
}

void nosound() { speakerChange(0); }

const std::vector<SpeakerChange>& speakerLog() { return speakerChanges; }

void keepSpeakerLog(bool keep) { speakerLogKept = keep; }

}  // namespace plat
