// What becomes of the speaker's changes: the log the tests read, the tone rendering of the
// backends and the WAV file of --wav.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/speaker.h"

namespace plat {

constexpr int kTimerHz = 1193181;

// Every change of this run, kept only where a test asked for it with keepSpeakerLog: a long
// run must not grow without end.
const std::vector<SpeakerChange>& speakerLog();
void keepSpeakerLog(bool keep);
void resetSpeaker();

// Renders speaker changes into samples, phase-continuous across frequency changes and with
// short ramps where the speaker switches on or off, so tone changes do not click.
class ToneRenderer {
public:
    explicit ToneRenderer(int sampleRate) : rate_(sampleRate) {}
    void apply(const SpeakerChange& c) { divisor_ = c.divisor; }
    float next();

private:
    int rate_;
    int divisor_ = 0;
    double phase_ = 0;
    double amp_ = 0;
};

// Writes what the speaker plays as a 16-bit mono WAV while the run goes on, so a run of any
// length takes no more memory than a short one.
class WavStream {
public:
    explicit WavStream(const std::string& path);
    ~WavStream();
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;
    bool ok() const { return ok_; }
    // Renders up to the change's time, then follows it.
    void change(const SpeakerChange& c);
    // Renders up to `endMicros` and completes the header; false when any write failed.
    bool finish(std::int64_t endMicros);

private:
    void renderTo(std::int64_t micros);
    std::FILE* file_ = nullptr;
    ToneRenderer tone_;
    std::int64_t samples_ = 0;
    bool ok_ = true;
};

}  // namespace plat
