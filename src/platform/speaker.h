// The PC speaker: square-wave tones, each change stamped with the virtual clock.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"

namespace plat {

constexpr int kTimerHz = 1193181;

// Switches the speaker on at f Hz; for f of 18 or less it does nothing at all.
void sound(int frequency);
void nosound();

// Every change so far (kept headless and when a WAV is asked for).
const std::vector<SpeakerChange>& speakerLog();
void resetSpeaker(bool keepLog);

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

// Writes the changes as a 16-bit mono WAV of `endMicros` length; false when it cannot.
bool writeSpeakerWav(const std::string& path, const std::vector<SpeakerChange>& changes, std::int64_t endMicros);

}  // namespace plat
