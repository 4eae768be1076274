// What becomes of the speaker's changes: the log the tests read, the tone rendering of the
// backends and the WAV file of --wav.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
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

// Renders speaker changes into samples, phase-continuous across frequency changes and with
// short ramps where the speaker switches on or off, so tone changes do not click.
class ToneRenderer {
public:
    explicit ToneRenderer(int sampleRate) : rate_(sampleRate) {}
    void apply(const SpeakerChange& c) { divisor_ = c.divisor; }
    float next();
    // The next `n` samples, the same as `n` calls of next(); a silent speaker and the flat
    // stretches of a steady tone are written as fills, without the edge arithmetic.
    void render(float* out, int n);
    // Off and faded out: the samples to come are zero until the next change.
    bool quiet() const { return divisor_ == 0 && amp_ == 0.0; }
    int divisor() const { return divisor_; }

private:
    int rate_;
    int divisor_ = 0;
    double phase_ = 0;
    double amp_ = 0;
};

// What the player set for the speaker's sound: its loudness and the gentle low-pass. The window
// and the WAV both pass their samples through it, so the file holds what the window plays.
struct OutputSettings {
    int volume = 100;   // per cent
    bool soft = false;  // the low-pass on
};

class OutputStage {
public:
    OutputStage(int sampleRate, const OutputSettings& settings);
    void set(const OutputSettings& settings);
    void process(float* samples, int n);

private:
    float gain_ = 1.0f;
    bool soft_ = false;
    float coefficient_;  // of the one-pole low-pass, for its cut-off at this sample rate
    float state_ = 0.0f;
};

// The speaker as an audio device plays it. The game stamps each change with the virtual
// clock and hands it over as it happens; the device asks for buffers of samples from its own
// thread. The samples of a buffer asked for at real time T stand for the virtual time of
// T - lag: the lag lets every change of the buffer be known before it is rendered.
//
// Where the device and the clock disagree, only silence gives way. A tone, once started,
// plays its full length, and the changes keep their spacing; when the device fell behind
// (it started slowly, or stalled) the tones due meanwhile start late, in order, and the
// silences between them pass four times as fast beyond their first 120 ms until the stream is
// back in step: shorter silences, a run of tones' rhythm, keep their length. Where the
// device is ahead, silence lasts longer. A tone is never dropped, unless the device fell more
// than kGiveUpMicros behind: then the changes of that time are taken at once and counted.
//
// Not thread-safe: the caller holds one lock around push and fill.
class SpeakerPlayer {
public:
    // Long enough for a sound server that is slow to start and then stands still a few seconds
    // while a run of tones is due (the title's), short enough that a stream stalled for good
    // holds no unbounded queue.
    static constexpr std::int64_t kGiveUpMicros = 10000000;

    SpeakerPlayer(int sampleRate, std::int64_t lagMicros, const OutputSettings& settings = {});
    // A change, the real time it was made at and how fast the virtual clock runs then.
    void push(const SpeakerChange& c, std::int64_t realMicros, int speed);
    // `n` samples for the device, asked for at real time `realMicros`.
    void fill(float* out, int n, std::int64_t realMicros);
    // Takes every change waiting at once, so the speaker is as the game left it: for the time
    // without a device, which must not be played afterwards.
    void catchUp();
    // How far the stream plays behind its lag now, in virtual microseconds (0 when in step).
    double behind() const { return behind_; }
    // While the game's clock stands (the window is away), the speaker falls silent and keeps
    // its place; when the clock goes on, so does the sound, the tone that was on included, as
    // if no time had passed.
    void stand(bool still, std::int64_t realMicros);
    // Changes taken at once after a stall beyond kGiveUpMicros since the last call.
    long takeDropped();
    void setOutput(const OutputSettings& settings) { stage_.set(settings); }

private:
    int rate_;
    std::int64_t lag_;
    ToneRenderer tone_;
    OutputStage stage_;
    std::deque<SpeakerChange> queue_;
    bool anchored_ = false;
    std::int64_t anchorReal_ = 0, anchorVirtual_ = 0;  // the last change and when it came
    int speed_ = 1;
    bool started_ = false;
    double deviceTime_ = 0;  // the real time that the next buffer stands for
    double cursor_ = 0;      // the virtual time of the next sample
    double behind_ = 0;
    double silentFrom_ = 0;  // the virtual time of the last switch-off played
    bool standing_ = false;
    std::int64_t standingSince_ = 0;
    int stoodDivisor_ = 0;  // the tone that was on when the clock stood
    long dropped_ = 0;
};

// Writes what the speaker plays as a 16-bit mono WAV while the run goes on, so a run of any
// length takes no more memory than a short one.
class WavStream {
public:
    explicit WavStream(const std::string& path, const OutputSettings& settings = {});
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
    OutputStage stage_;
    std::int64_t samples_ = 0;
    bool ok_ = true;
};

}  // namespace plat
