// The speaker as a sound device plays it. A fake device asks the player for buffers at times
// the test chooses (on time, late, stalled, with a clock of its own) while
// the changes come at their own times; what it gets is compared with the same changes rendered
// at their exact times, as the WAV renders them. And the output stage both share: loudness and
// the soft low-pass, whose cut-off must not depend on the sample rate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/internal/tone.h"

using plat::SpeakerChange;
using plat::SpeakerPlayer;

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 256;
constexpr std::int64_t kLag = 7000;
constexpr double kBufferMicros = kBuffer * 1e6 / kRate;

struct Tone {
    std::int64_t at, length;  // microseconds of the game's clock
    int hz;
};

std::vector<SpeakerChange> changesOf(const std::vector<Tone>& tones) {
    std::vector<SpeakerChange> c;
    for (const auto& t : tones) {
        c.push_back({t.at, plat::kTimerHz / t.hz});
        c.push_back({t.at + t.length, 0});
    }
    return c;
}

// Like the title: single tones with pauses between them, pairs of tones without a break, and
// very short tones, over about two and a half seconds from 0.1 s on.
std::vector<Tone> titleLike() {
    std::vector<Tone> t;
    std::int64_t at = 100000;
    for (int i = 0; i < 24; ++i) {
        const std::int64_t length = 20000 + 2500 * (i % 7);
        t.push_back({at, length, 300 + 70 * i});
        at += length;
        if (i % 3 == 1) at += 0;                   // the next tone follows without a break
        else at += 15000 + 10000 * (i % 4);        // a pause
        if (i % 8 == 7) {                          // a run of tones of one delay unit each
            for (int k = 0; k < 6; ++k) {
                t.push_back({at, 800, 1500 + 100 * k});
                at += 800;
            }
            at += 30000;
        }
    }
    return t;
}

// A stretch of sound between zero samples: where it starts (sample), how long it is and the
// frequency of its sign changes.
struct Stretch {
    long start, samples;
    double hz;
};

std::vector<Stretch> stretchesOf(const std::vector<float>& s, int rate) {
    std::vector<Stretch> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == 0.0f) ++i;
        if (i == s.size()) break;
        const size_t from = i;
        int signChanges = 0;
        for (++i; i < s.size() && s[i] != 0.0f; ++i)
            if ((s[i] < 0) != (s[i - 1] < 0)) ++signChanges;
        const double seconds = static_cast<double>(i - from) / rate;
        out.push_back({static_cast<long>(from), static_cast<long>(i - from), signChanges / 2.0 / seconds});
    }
    return out;
}

// The changes rendered at their exact times: what the WAV holds, at the device's rate.
std::vector<float> exactRendering(const std::vector<SpeakerChange>& changes, std::int64_t untilMicros) {
    plat::ToneRenderer tone(kRate);
    std::vector<float> out(static_cast<size_t>(untilMicros * kRate / 1000000));
    size_t done = 0;
    for (const auto& c : changes) {
        const size_t upTo = static_cast<size_t>(c.at * kRate / 1000000);
        tone.render(out.data() + done, static_cast<int>(upTo - done));
        done = upTo;
        tone.apply(c);
    }
    tone.render(out.data() + done, static_cast<int>(out.size() - done));
    return out;
}

// What the fake device got, buffer after buffer, and when it asked for each.
struct Played {
    std::vector<float> samples;
    std::vector<double> askedAt;
    long dropped = 0;
    double behindAtEnd = 0;
    // The real time at which sample `i` was asked for.
    double timeOf(long i) const {
        return askedAt[static_cast<size_t>(i / kBuffer)] + (i % kBuffer) * 1e6 / kRate;
    }
};

// The game makes each change at its own time (its clock follows the real one); the device
// asks for buffer k at nextAsk(k, its previous ask).
Played play(const std::vector<SpeakerChange>& changes, std::int64_t until,
            const std::function<double(int, double)>& nextAsk) {
    SpeakerPlayer player(kRate, kLag);
    Played p;
    size_t pushed = 0;
    double ask = nextAsk(0, 0);
    std::vector<float> buffer(kBuffer);
    for (int k = 0; ask < until; ++k) {
        while (pushed < changes.size() && changes[pushed].at <= ask) {
            player.push(changes[pushed], changes[pushed].at, 1);
            ++pushed;
        }
        player.fill(buffer.data(), kBuffer, static_cast<std::int64_t>(ask));
        p.samples.insert(p.samples.end(), buffer.begin(), buffer.end());
        p.askedAt.push_back(ask);
        ask = std::max(ask, nextAsk(k + 1, ask));
    }
    p.dropped = player.takeDropped();
    p.behindAtEnd = player.behind();
    return p;
}

double onTime(int k, double) { return k * kBufferMicros; }

// The title-like run twice, the second from 3.5 s on, when a stalled start is long over.
std::vector<Tone> twice() {
    std::vector<Tone> t = titleLike();
    for (Tone x : titleLike()) {
        x.at += 3500000;
        t.push_back(x);
    }
    return t;
}

// Every stretch of sound of the exact rendering is there, in order, as long (within two
// samples) and at its frequency.
void expectEveryToneWhole(const std::vector<float>& exact, const Played& p, const std::string& what) {
    const auto want = stretchesOf(exact, kRate), got = stretchesOf(p.samples, kRate);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].samples, want[i].samples, 2) << what << ": stretch " << i;
        // One sign change more or less at an end.
        EXPECT_NEAR(got[i].hz, want[i].hz, 0.6 * kRate / want[i].samples + 1) << what << ": stretch " << i;
    }
}

// Where each stretch starts, against the time of its change plus the lag, in microseconds.
std::vector<double> onsetErrors(const std::vector<float>& exact, const Played& p) {
    const auto want = stretchesOf(exact, kRate), got = stretchesOf(p.samples, kRate);
    std::vector<double> e;
    for (size_t i = 0; i < want.size() && i < got.size(); ++i)
        e.push_back(p.timeOf(got[i].start) - (want[i].start * 1e6 / kRate + kLag));
    return e;
}

TEST(SpeakerPlayer, EveryToneWholeAndInOrderWhateverTheDeviceDoes) {
    const auto changes = changesOf(twice());
    const std::int64_t until = 8000000;
    const auto exact = exactRendering(changes, until);
    const struct {
        const char* what;
        std::function<double(int, double)> ask;
    } cases[] = {
        {"on time", onTime},
        {"each buffer up to 4 ms late",
         [](int k, double) { return k * kBufferMicros + (k * 7919 % 17) * 250.0; }},
        {"the first buffer, then nothing for 1.2 s",
         [](int k, double) { return k == 0 ? 0.0 : 1200000 + (k - 1) * kBufferMicros; }},
        {"stalled for 0.9 s in the middle of the tones",
         [](int k, double) { double t = k * kBufferMicros; return t < 600000 ? t : t + 900000; }},
        {"25 ms late once a second, then the missed buffers at once",
         [](int k, double prev) {
             const double t = k * kBufferMicros;
             const double late = std::fmod(t, 1e6) < kBufferMicros ? t + 25000 : t;
             return std::max(late, prev);
         }},
        {"its clock 0.3 % fast", [](int k, double) { return k * kBufferMicros / 1.003; }},
        {"its clock 0.3 % slow", [](int k, double) { return k * kBufferMicros / 0.997; }},
    };
    for (const auto& c : cases) {
        const Played p = play(changes, until, c.ask);
        expectEveryToneWhole(exact, p, c.what);
        EXPECT_EQ(p.dropped, 0) << c.what;
    }
}

TEST(SpeakerPlayer, PlaysALagBehindTheClockAndComesBackInStepAfterAStall) {
    const auto changes = changesOf(twice());
    const size_t secondRound = stretchesOf(exactRendering(changesOf(titleLike()), 3500000), kRate).size();
    const auto exact = exactRendering(changes, 8000000);
    const struct {
        const char* what;
        std::function<double(int, double)> ask;
        size_t inStepFrom;  // the stretch from which on each starts at its time plus the lag
        double within;      // microseconds
    } cases[] = {
        {"on time", onTime, 0, 25},
        {"each buffer up to 4 ms late", [](int k, double) { return k * kBufferMicros + (k * 7919 % 17) * 250.0; }, 0, 4000},
        {"its clock 0.3 % fast", [](int k, double) { return k * kBufferMicros / 1.003; }, 0, 2000},
        {"its clock 0.3 % slow", [](int k, double) { return k * kBufferMicros / 0.997; }, 0, 2000},
        {"the first buffer, then nothing for 1.2 s",
         [](int k, double) { return k == 0 ? 0.0 : 1200000 + (k - 1) * kBufferMicros; }, secondRound, 500},
    };
    for (const auto& c : cases) {
        const Played p = play(changes, 8000000, c.ask);
        const auto e = onsetErrors(exact, p);
        ASSERT_GT(e.size(), c.inStepFrom + 5) << c.what;
        for (size_t i = c.inStepFrom; i < e.size(); ++i) EXPECT_NEAR(e[i], 0, c.within) << c.what << ": stretch " << i;
        // A stall makes the first tones late, never early.
        for (size_t i = 0; i < c.inStepFrom; ++i) EXPECT_GT(e[i], -c.within) << c.what << ": stretch " << i;
        EXPECT_NEAR(p.behindAtEnd, 0, 1) << c.what;
    }
}

TEST(SpeakerPlayer, ADeviceThatFellBehindKeepsTheRhythmOfShortSilences) {
    // Behind after a slow start or a stall, the stream catches up only in the long silence
    // between the two rounds of tones: every silence shorter than kKeepSilenceMicros within a
    // round keeps its length, so the tones keep their spacing, however late they start.
    const auto changes = changesOf(twice());
    const auto exact = exactRendering(changes, 8000000);
    const auto want = stretchesOf(exact, kRate);
    const size_t secondRound = stretchesOf(exactRendering(changesOf(titleLike()), 3500000), kRate).size();
    const struct {
        const char* what;
        std::function<double(int, double)> ask;
    } cases[] = {
        {"the first buffer, then nothing for 1.2 s",
         [](int k, double) { return k == 0 ? 0.0 : 1200000 + (k - 1) * kBufferMicros; }},
        {"stalled for 0.9 s in the middle of the tones",
         [](int k, double) { double t = k * kBufferMicros; return t < 600000 ? t : t + 900000; }},
    };
    for (const auto& c : cases) {
        const Played p = play(changes, 8000000, c.ask);
        const auto got = stretchesOf(p.samples, kRate);
        ASSERT_EQ(got.size(), want.size()) << c.what;
        for (size_t i = 1; i < want.size(); ++i) {
            if (i == secondRound) continue;  // after the long silence, which gives way
            EXPECT_NEAR(got[i].start - got[i - 1].start, want[i].start - want[i - 1].start, 2) << c.what << ": stretch " << i;
        }
        EXPECT_NEAR(p.behindAtEnd, 0, 1) << c.what;
    }
}

TEST(SpeakerPlayer, WhileTheClockStandsTheSpeakerIsSilentAndThenGoesOnWhereItStood) {
    // A tone of 0.5 s from 0.1 s; the clock stands from 0.3 s to 2.3 s of real time, then goes
    // on: the tone sounds 0.2 s before and 0.3 s after, each part a lag after its time, the
    // device asking for its buffers all along.
    SpeakerPlayer player(kRate, kLag);
    Played p;
    std::vector<float> buffer(kBuffer);
    bool pushedOn = false, pushedOff = false;
    for (int k = 0; k * kBufferMicros < 3000000; ++k) {
        const double now = k * kBufferMicros;
        const auto real = static_cast<std::int64_t>(now);
        if (!pushedOn && now >= 100000) player.push({100000, plat::kTimerHz / 1000}, 100000, 1), pushedOn = true;
        if (now >= 300000 && now < 2300000) player.stand(true, real);
        if (now >= 2300000) player.stand(false, real);
        // The clock went on at 2.3 s from 0.3 s of its own: the off at 0.6 s comes at 2.6 s.
        if (!pushedOff && now >= 2600000) player.push({600000, 0}, 2600000, 1), pushedOff = true;
        player.fill(buffer.data(), kBuffer, real);
        p.samples.insert(p.samples.end(), buffer.begin(), buffer.end());
        p.askedAt.push_back(now);
    }
    const auto s = stretchesOf(p.samples, kRate);
    ASSERT_EQ(s.size(), 2u);
    const double ramp = kRate * 0.0015;
    EXPECT_NEAR(p.timeOf(s[0].start), 100000 + kLag, 50);
    EXPECT_NEAR(s[0].samples + s[1].samples, 0.5 * kRate + 2 * ramp, 2 * kBuffer);
    EXPECT_NEAR(p.timeOf(s[1].start), 2300000, kBufferMicros + 30);
    EXPECT_NEAR(s[1].hz, 1000, 15);
}

TEST(SpeakerPlayer, AStallBeyondTheLimitTakesItsChangesAtOnceAndCountsThem) {
    const auto changes = changesOf(titleLike());
    constexpr double kStall = SpeakerPlayer::kGiveUpMicros + 2000000;
    const Played p = play(changes, kStall + 2000000, [](int k, double) { return k == 0 ? 0.0 : kStall + k * kBufferMicros; });
    EXPECT_EQ(p.dropped, static_cast<long>(changes.size()));
    EXPECT_EQ(stretchesOf(p.samples, kRate).size(), 0u);
    EXPECT_NEAR(p.behindAtEnd, 0, 1);
}

TEST(SpeakerPlayer, ASilentSpeakerIsWrittenAsZerosAndASteadyToneAsTheRendererGivesIt) {
    // The block rendering against sample-by-sample rendering, over ramps, steady tones of
    // several pitches and silence, in pieces of awkward sizes.
    const int divisors[] = {0, plat::kTimerHz / 80, 0, plat::kTimerHz / 1000, plat::kTimerHz / 4000,
                            plat::kTimerHz / 11000, 0};
    plat::ToneRenderer one(kRate), block(kRate);
    std::vector<float> a, b;
    for (int d : divisors) {
        one.apply({0, d});
        block.apply({0, d});
        for (int piece : {1, 7, 100, 333, 2048}) {
            std::vector<float> part(static_cast<size_t>(piece));
            block.render(part.data(), piece);
            b.insert(b.end(), part.begin(), part.end());
            for (int i = 0; i < piece; ++i) a.push_back(one.next());
        }
    }
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i;
}

// The frequency at which the soft low-pass lets through 1/sqrt(2) of a sine.
double softCutoff(int rate) {
    for (double f = 1000; f < 8000; f += 20) {
        plat::OutputStage stage(rate, {100, true});
        std::vector<float> s(static_cast<size_t>(rate / 5));
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(std::sin(2 * 3.14159265358979 * f * i / rate));
        stage.process(s.data(), static_cast<int>(s.size()));
        float peak = 0;
        for (size_t i = s.size() / 2; i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
        if (peak < 0.7071f) return f;
    }
    return 0;
}

TEST(OutputStage, LoudnessScalesAndTheSoftCutOffIsTheSameAtEveryRate) {
    for (int rate : {44100, 48000, 96000}) EXPECT_NEAR(softCutoff(rate), 3300, 150) << rate << " Hz";
    const struct {
        int volume;
        float expected;
    } loudness[] = {{100, 0.25f}, {50, 0.125f}, {10, 0.025f}, {0, 0.0f}};
    for (const auto& l : loudness) {
        plat::OutputStage stage(kRate, {l.volume, false});
        float s = 0.25f;
        stage.process(&s, 1);
        EXPECT_FLOAT_EQ(s, l.expected) << l.volume;
    }
}

}  // namespace
