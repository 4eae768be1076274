// Submissions per address and minute: a sliding window of the last minute's submissions.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace server {

class RateLimit {
public:
    explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
    // 0 when `address` may submit now (and counts it), else the seconds until it may.
    int admit(const std::string& address, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    int perMinute_;
    std::mutex mutex_;
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> seen_;
    std::chrono::steady_clock::time_point lastSweep_{};
};

}  // namespace server
