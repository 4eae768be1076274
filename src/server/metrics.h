// What the server counts, shown at /metrics in Prometheus' text format.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace server {

// One mutex guards all the counters. Each method locks it itself and none calls another, as one
// thread must not lock a std::mutex twice.
class Metrics {
public:
    void request(int status);
    void submission();
    void proved();
    void duplicate();
    void refused(const std::string& reason);
    void replayTime(double seconds);
    std::string text() const;

private:
    // Upper bounds in seconds, ascending; the size of bucketCounts_ follows from this list.
    static constexpr double kBuckets[] = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};
    mutable std::mutex mutex_;
    std::map<int, long long> requests_;
    std::map<std::string, long long> refused_;
    long long submissions_ = 0, proved_ = 0, duplicates_ = 0;
    long long bucketCounts_[std::size(kBuckets)] = {};
    long long replays_ = 0;
    double replaySeconds_ = 0;
};

}  // namespace server
