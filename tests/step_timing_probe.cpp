// Worm steps in the real window: 500 steps of the game's own step (a segment drawn, the tail
// erased, the step pause at tempo 3) with the real moment of each, and the process's CPU time.
// Prints the mean period against the virtual clock's, the 99th percentile of the deviation of
// single periods, and the CPU use; exits 1 when they pass the limits given.
//   step_timing_probe STEPS MAX_MEAN_ERROR_PERCENT MAX_P99_JITTER_MS MAX_CPU_PERCENT
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/game_state.h"
#include "core/timing.h"
#include "field/colour_code.h"
#include "platform/platform.h"
#include "program/startup.h"
#include "worm/worm.h"

namespace {

double limits[3];
int steps = 500;
int outcome = 0;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int probe(int, char**) {
    using Clock = std::chrono::steady_clock;
    plat::initgraph();
    gs = GameState{};
    calibrateSpeed();
    setTempo(3);
    plat::setbkcolor(plat::LIGHTCYAN);
    const int kSteps = steps;
    std::vector<double> real, virt;
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    int x = 20;
    for (int i = 0; i <= kSteps; ++i) {
        real.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        virt.push_back(static_cast<double>(plat::clockMicros()));
        x = x > 600 ? 20 : x + 9;
        drawSegment(static_cast<std::int16_t>(x), 200, plat::GREEN, plat::YELLOW);
        drawSegment(static_cast<std::int16_t>(x - 9), 200, field::kErased, field::kErased);
        plat::bioskey(1);
    }
    const double cpu = cpuSeconds() - cpu0;
    const double wall = real.back() - real.front();
    std::vector<double> deviation;
    for (int i = 1; i <= kSteps; ++i) deviation.push_back(std::fabs((real[i] - real[i - 1]) - (virt[i] - virt[i - 1])));
    std::sort(deviation.begin(), deviation.end());
    const double meanError = 100.0 * (wall - (virt.back() - virt.front())) / (virt.back() - virt.front());
    const double p99 = deviation[static_cast<size_t>(kSteps * 0.99)] / 1000.0;
    const double cpuPercent = 100.0 * cpu / (wall / 1e6);
    std::printf("%d steps, period %.2f ms: mean error %+.3f %%, 99th percentile jitter %.3f ms, cpu %.2f %% of a core\n",
                kSteps, wall / kSteps / 1000.0, meanError, p99, cpuPercent);
    if (std::fabs(meanError) > limits[0] || p99 > limits[1] || cpuPercent > limits[2]) {
        std::printf("beyond the limits %.1f %%, %.1f ms, %.1f %%\n", limits[0], limits[1], limits[2]);
        outcome = 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::atoi(argv[1]) < 10) {
        std::fprintf(stderr, "usage: step_timing_probe STEPS MAX_MEAN_ERROR_PERCENT MAX_P99_JITTER_MS MAX_CPU_PERCENT\n");
        return 2;
    }
    steps = std::atoi(argv[1]);
    for (int i = 0; i < 3; ++i) limits[i] = std::atof(argv[i + 2]);
    char name[] = "step_timing_probe";
    char mute[] = "--mute";
    char* args[] = {name, mute, nullptr};
    int code = plat::run(2, args, probe);
    return code != 0 ? code : outcome;
}
