// Compares what a sound server played (a capture of its output as raw 32-bit float mono
// samples) with the WAV the game wrote of the same run: how many milliseconds sound in each,
// and in how many stretches (sound between silences of 2 ms or more). A dropout inside a tone
// shows as a stretch more in the capture; a lost tone as sounding time missing.
//   capture_compare GAME.wav CAPTURE.raw CAPTURE_RATE [SHARE [EXTRA [WITHIN_MS [LONGER_MS]]]]
// Exit 0 when the capture sounds at least SHARE (default 0.99) of the WAV's time in no more
// than EXTRA (default 3) stretches more or less than the WAV, and no sample louder than the
// WAV's loudest by more than 10 % (a click), else 1. With WITHIN_MS, also
// as many stretches in both, each starting within WITHIN_MS of its place in the WAV taken
// against the median of them all: a tone after a long silence as soon as one after a tone
// (a negative WITHIN_MS: not looked at). With LONGER_MS, the capture sounds no more than that
// longer than the WAV: a tone the game cut (a pause) must not go on.
//   capture_compare --at-least MS CAPTURE.raw CAPTURE_RATE
// Exit 0 when the capture sounds at least MS milliseconds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Sound {
    double soundingMs = 0;
    int stretches = 0;
    double firstMs = -1;
    std::vector<double> startsMs;  // where each stretch begins
    float peak = 0;                // the loudest sample
};

// Samples at or below `floor` count as silence.
Sound measure(const std::vector<float>& s, int rate, float floor) {
    Sound r;
    long sounding = 0, quietRun = 1 << 30;
    const long gap = rate / 500;  // 2 ms
    for (size_t i = 0; i < s.size(); ++i) {
        r.peak = std::max(r.peak, std::fabs(s[i]));
        if (std::fabs(s[i]) > floor) {
            if (r.firstMs < 0) r.firstMs = i * 1000.0 / rate;
            if (quietRun >= gap) {
                ++r.stretches;
                r.startsMs.push_back(i * 1000.0 / rate);
            }
            quietRun = 0;
            ++sounding;
        } else {
            ++quietRun;
        }
    }
    r.soundingMs = sounding * 1000.0 / rate;
    return r;
}

bool readAll(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: capture_compare GAME.wav CAPTURE.raw CAPTURE_RATE [SHARE]\n");
        return 2;
    }
    std::string wav, raw;
    if (std::strcmp(argv[1], "--at-least") == 0) {
        if (argc < 5 || !readAll(argv[3], raw)) {
            std::fprintf(stderr, "capture_compare: cannot read the capture %s\n", argc < 5 ? "(none given)" : argv[3]);
            return 2;
        }
        std::vector<float> c(raw.size() / 4);
        if (!c.empty()) std::memcpy(c.data(), raw.data(), c.size() * 4);
        const Sound b = measure(c, std::atoi(argv[4]), 0.5f / 32767);
        std::printf("sounding: capture %.0f ms in %d stretches\n", b.soundingMs, b.stretches);
        return b.soundingMs >= std::atof(argv[2]) ? 0 : 1;
    }
    if (!readAll(argv[1], wav) || wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0) {
        std::fprintf(stderr, "capture_compare: cannot read the WAV %s\n", argv[1]);
        return 2;
    }
    if (!readAll(argv[2], raw)) {
        std::fprintf(stderr, "capture_compare: cannot read the capture %s\n", argv[2]);
        return 2;
    }
    std::uint32_t wavRate = 0;
    std::memcpy(&wavRate, wav.data() + 24, 4);
    std::vector<float> w((wav.size() - 44) / 2), c(raw.size() / 4);
    for (size_t i = 0; i < w.size(); ++i) {
        std::int16_t v;
        std::memcpy(&v, wav.data() + 44 + 2 * i, 2);
        w[i] = v / 32767.0f;
    }
    if (!c.empty()) std::memcpy(c.data(), raw.data(), c.size() * 4);
    const double share = argc > 4 ? std::atof(argv[4]) : 0.99;
    const int extra = argc > 5 ? std::atoi(argv[5]) : 3;
    const double within = argc > 6 ? std::atof(argv[6]) : -1;
    bool placed = within < 0;
    const double longer = argc > 7 ? std::atof(argv[7]) : -1;
    // A WAV sample of zero is silence; in the capture, what rounds to zero in 16 bits.
    const Sound a = measure(w, static_cast<int>(wavRate), 0.0f), b = measure(c, std::atoi(argv[3]), 0.5f / 32767);
    std::printf("sounding: WAV %.0f ms, capture %.0f ms (%.2f %%); stretches: WAV %d, capture %d; first sound: WAV %.0f ms, capture %.0f ms\n",
                a.soundingMs, b.soundingMs, a.soundingMs > 0 ? 100.0 * b.soundingMs / a.soundingMs : 0.0, a.stretches,
                b.stretches, a.firstMs, b.firstMs);
    // With as many stretches in both, the start of each in the capture against the WAV's: how
    // far each tone after a silence is from its place, taken against the median of them all
    // (the stream's own latency), tells how exactly the tones keep their clock stamps.
    if (a.stretches == b.stretches && a.stretches > 1) {
        std::vector<double> offsets;
        for (size_t i = 0; i < a.startsMs.size(); ++i) offsets.push_back(b.startsMs[i] - a.startsMs[i]);
        std::vector<double> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        double early = 0, late = 0;
        for (double o : offsets) early = std::min(early, o - median), late = std::max(late, o - median);
        std::printf("tone starts: %zu, against their median place %.1f to +%.1f ms\n", offsets.size(), early, late);
        placed = placed || (-early <= within && late <= within);
        if (std::getenv("CAPTURE_OFFSETS")) {
            for (double o : offsets) std::printf(" %.1f", o - median);
            std::printf("\n");
        }
    }
    const bool notLonger = longer < 0 || b.soundingMs <= a.soundingMs + longer;
    if (!notLonger) std::printf("the capture sounds %.1f ms longer than the WAV\n", b.soundingMs - a.soundingMs);
    const bool noClick = b.peak <= a.peak * 1.1f + 0.001f;
    if (!noClick) std::printf("a click: the capture's loudest sample %.3f, the WAV's %.3f\n", b.peak, a.peak);
    if (!placed) std::printf("a tone starts more than %.1f ms from its place (or the stretches differ)\n", within);
    return b.soundingMs >= share * a.soundingMs && std::abs(b.stretches - a.stretches) <= extra && placed && noClick && notLonger ? 0 : 1;
}
