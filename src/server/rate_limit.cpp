#include "server/rate_limit.h"

namespace server {

int RateLimit::admit(const std::string& address, std::chrono::steady_clock::time_point now) {
    if (perMinute_ <= 0) return 0;
    const auto window = std::chrono::minutes(1);
    std::lock_guard lock(mutex_);
    // Addresses quiet for a minute are forgotten, so the map stays as small as the last minute.
    if (now - lastSweep_ > window) {
        for (auto it = seen_.begin(); it != seen_.end();)
            it = it->second.empty() || now - it->second.back() > window ? seen_.erase(it) : std::next(it);
        lastSweep_ = now;
    }
    auto& times = seen_[address];
    while (!times.empty() && now - times.front() >= window) times.pop_front();
    if (static_cast<int>(times.size()) >= perMinute_) {
        const auto wait = std::chrono::duration_cast<std::chrono::seconds>(times.front() + window - now).count();
        return static_cast<int>(wait < 1 ? 1 : wait + 1);
    }
    times.push_back(now);
    return 0;
}

}  // namespace server
