// Reading back what the speaker played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct Wav {
    int rate = 0;
    std::vector<std::int16_t> samples;
};
Wav readWav(const std::string& path);
// The frequency heard between two times (microseconds), from the sign changes of the wave.
double frequencyBetween(const Wav& w, std::int64_t fromMicros, std::int64_t toMicros);
// The length of sound (non-silent stretches) in the whole file, in microseconds.
std::int64_t soundingMicros(const Wav& w);

}  // namespace test
