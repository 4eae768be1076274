/*
 * Makes recordings by running the game itself without a display, once for each, on a small key
 * script. A pool of threads shares the numbers through an atomic counter, and each result goes
 * into the slot of its own number, so the output needs no lock and keeps its order. The number
 * also sets the player's name and the clock.
 */
#include "recordings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "server_support.h"

namespace servertest {

std::string makeRecording(const std::string& dir, const std::string& name, int variant) {
    const std::string stem = dir + "/made-" + std::to_string(variant);
    // A few steps, then ESC and the question answered: the game ends with its result.
    writeFile(stem + ".txt", "polls 20\nkey Esc\npolls 5\nkey j\npolls 5\nkey n\nidle\n");
    char clock[32];
    // Variant 75 gives month 1 + 75 % 12 = 4 and day 1 + 75 % 28 = 20. Days stop at 28, so they
    // exist in any month.
    std::snprintf(clock, sizeof clock, "20%02d-%02d-%02dT12:%02d:%02d", 20 + variant % 10, 1 + variant % 12,
                  1 + variant % 28, (variant / 60) % 60, variant % 60);
    const std::string command = std::string(NELAVI_EXECUTABLE) + " --headless --name '" + name + "' --clock " + clock +
                                " --max-seconds 300 --data " + dir + " --shots " + dir + " --script " + stem +
                                ".txt --record " + stem + ".rec >/dev/null 2>&1";
    // A failed run gives an empty string, which callers have to check for.
    if (const int rc = std::system(command.c_str()); rc != 0) {
        std::fprintf(stderr, "the game made no recording (status %d): %s\n", rc, command.c_str());
        return "";
    }
    return readFile(stem + ".rec");
}

std::vector<std::string> makeRecordings(const std::string& dir, int count, int jobs) {
    std::vector<std::string> out(static_cast<size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back([&, j] {
            // Each worker its own data directory: the games' best lists do not meet.
            const std::string own = dir + "/w" + std::to_string(j);
            std::system(("mkdir -p " + own).c_str());
            for (int i = next++; i < count; i = next++) out[static_cast<size_t>(i)] = makeRecording(own, "P" + std::to_string(i), i);
        });
    for (auto& w : workers) w.join();
    return out;
}

}  // namespace servertest
