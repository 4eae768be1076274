/*
 * Runs a pool of client threads over one shared list: an atomic counter hands out the indexes, and
 * one mutex guards the result the threads write into. The threads are joined before the total time
 * is taken and the result returned. The collected times can then go to the percentile function for
 * the median and the tail.
 */
#include "load.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace servertest {

LoadResult submitAll(const std::vector<int>& ports, const std::vector<std::string>& recordings, int clients,
                     std::atomic<int>* done, int tries, int maxSeconds) {
    using clock = std::chrono::steady_clock;
    LoadResult out;
    out.ids.assign(recordings.size(), 0);
    out.finalStatus.assign(recordings.size(), 0);
    std::mutex mutex;
    std::atomic<size_t> next{0};
    const auto start = clock::now();
    const auto deadline = start + std::chrono::seconds(maxSeconds);
    std::vector<std::thread> workers;
    for (int w = 0; w < clients; ++w)
        workers.emplace_back([&] {
            // next++ gives an index to one thread alone, so no two clients take the same
            // recording; a thread ends at the first index past the end.
            for (size_t i = next++; i < recordings.size(); i = next++) {
                const auto began = clock::now();
                int status = -1;
                long long id = 0;
                for (int t = 0; t < tries && clock::now() < deadline; ++t) {
                    // With 4 ports, recording 6 starts at ports[2] and retries at ports[3], then
                    // ports[0]. The list must not be empty, as its size is the divisor.
                    const int port = ports[(i + static_cast<size_t>(t)) % ports.size()];
                    httplib::Client c("127.0.0.1", port);
                    c.set_connection_timeout(5);
                    c.set_read_timeout(60);
                    auto r = c.Post("/api/v1/results", recordings[i], "application/octet-stream");
                    status = r ? r->status : -1;
                    {
                        std::lock_guard lock(mutex);
                        ++out.statuses[status];
                    }
                    if (status == 201 || status == 200) {
                        const auto at = r->body.find("\"id\":");
                        // The 5 skips the characters of "id": itself. An answer without that key
                        // leaves id 0, which counts as not acknowledged.
                        id = at == std::string::npos ? 0 : std::atoll(r->body.c_str() + at + 5);
                        break;
                    }
                    if (status != 503 && status != 429 && status != -1) break;  // an answer that stands
                    std::this_thread::sleep_for(std::chrono::milliseconds(status == -1 ? 20 : 100));
                }
                const double ms = std::chrono::duration<double, std::milli>(clock::now() - began).count();
                std::lock_guard lock(mutex);
                out.ids[i] = id;
                out.finalStatus[i] = status;
                if (id) out.millis.push_back(ms);
                // Counts finished recordings, stored or not, so a thread waiting for a share of
                // them gets there even when submissions fail.
                if (done) ++*done;
            }
        });
    for (auto& w : workers) w.join();
    out.seconds = std::chrono::duration<double>(clock::now() - start).count();
    return out;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Of 300 values, p 0.5 takes index 150; p 1 would give 300, which the minimum holds at 299.
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

}  // namespace servertest
