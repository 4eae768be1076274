/*
 * Loads a sound file and measures it: readWav fills the Wav that the two measuring functions take,
 * one deriving pitch from sign changes, the other playing time from the count of nonzero samples.
 */
#include "wav.h"

#include <cstring>

#include "support.h"

namespace test {

Wav readWav(const std::string& path) {
    std::string d = readFile(path);
    Wav w;
    // A file shorter than the 44 header bytes, or without the RIFF mark, gives no samples and rate
    // 0.
    if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0) return w;
    std::memcpy(&w.rate, d.data() + 24, 4);
    w.samples.resize((d.size() - 44) / 2);
    std::memcpy(w.samples.data(), d.data() + 44, w.samples.size() * 2);
    return w;
}

double frequencyBetween(const Wav& w, std::int64_t from, std::int64_t to) {
    size_t a = static_cast<size_t>(from * w.rate / 1000000), b = static_cast<size_t>(to * w.rate / 1000000);
    b = std::min(b, w.samples.size());
    int changes = 0;
    for (size_t i = a + 1; i < b; ++i)
        if ((w.samples[i - 1] < 0) != (w.samples[i] < 0)) ++changes;
    return changes / 2.0 / ((to - from) / 1e6);
}

std::int64_t soundingMicros(const Wav& w) {
    size_t n = 0;
    for (auto s : w.samples) n += s != 0;
    return static_cast<std::int64_t>(n) * 1000000 / w.rate;
}

}  // namespace test
