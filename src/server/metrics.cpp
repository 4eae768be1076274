/*
 * Counts what becomes of requests, submissions and replays, and writes the counts out in
 * Prometheus' text format. The counting methods take the mutex, add and leave, so several threads
 * may call them at once. text() holds the same mutex from its first line to its last, so its
 * figures all belong to one moment.
 */
#include "server/metrics.h"

#include <cstdio>

namespace server {

void Metrics::request(int status) {
    std::lock_guard lock(mutex_);
    // A status met for the first time enters the map at 0 and goes to 1, so text() lists just the
    // codes that have occurred.
    ++requests_[status];
}
void Metrics::submission() {
    std::lock_guard lock(mutex_);
    ++submissions_;
}
void Metrics::proved() {
    std::lock_guard lock(mutex_);
    ++proved_;
}
void Metrics::duplicate() {
    std::lock_guard lock(mutex_);
    ++duplicates_;
}
void Metrics::refused(const std::string& reason) {
    std::lock_guard lock(mutex_);
    ++refused_[reason];
}
void Metrics::replayTime(double seconds) {
    std::lock_guard lock(mutex_);
    ++replays_;
    replaySeconds_ += seconds;
    // The buckets are cumulative, as the histogram format wants: a replay of 0.3 s adds one to
    // 0.5, 1, 2.5, 5, 10 and 30. One of 40 s adds to none of them and shows only in replays_.
    for (size_t i = 0; i < std::size(kBuckets); ++i)
        if (seconds <= kBuckets[i]) ++bucketCounts_[i];
}

std::string Metrics::text() const {
    std::lock_guard lock(mutex_);
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\n"; };
    line("# HELP nelavi_http_requests_total Requests answered, by status code.");
    line("# TYPE nelavi_http_requests_total counter");
    for (const auto& [code, n] : requests_)
        line("nelavi_http_requests_total{code=\"" + std::to_string(code) + "\"} " + std::to_string(n));
    line("# HELP nelavi_submissions_total Recordings submitted (within the size limit and the rate).");
    line("# TYPE nelavi_submissions_total counter");
    line("nelavi_submissions_total " + std::to_string(submissions_));
    line("# HELP nelavi_proved_total Submissions proved by their replay and stored.");
    line("# TYPE nelavi_proved_total counter");
    line("nelavi_proved_total " + std::to_string(proved_));
    line("# HELP nelavi_duplicates_total Submissions of a recording stored before.");
    line("# TYPE nelavi_duplicates_total counter");
    line("nelavi_duplicates_total " + std::to_string(duplicates_));
    line("# HELP nelavi_refused_total Submissions refused, by reason.");
    line("# TYPE nelavi_refused_total counter");
    for (const auto& [reason, n] : refused_)
        line("nelavi_refused_total{reason=\"" + reason + "\"} " + std::to_string(n));
    line("# HELP nelavi_replay_seconds Wall time of a submission's replay.");
    line("# TYPE nelavi_replay_seconds histogram");
    for (size_t i = 0; i < std::size(kBuckets); ++i) {
        char le[32];
        // %g gives the bounds in short form, 0.005 or 1, where std::to_string would give 0.005000
        // and 1.000000.
        std::snprintf(le, sizeof le, "%g", kBuckets[i]);
        line(std::string("nelavi_replay_seconds_bucket{le=\"") + le + "\"} " + std::to_string(bucketCounts_[i]));
    }
    // +Inf takes in every replay, so it must equal the _count line below.
    line("nelavi_replay_seconds_bucket{le=\"+Inf\"} " + std::to_string(replays_));
    char sum[64];
    std::snprintf(sum, sizeof sum, "%.6f", replaySeconds_);
    line(std::string("nelavi_replay_seconds_sum ") + sum);
    line("nelavi_replay_seconds_count " + std::to_string(replays_));
    return out;
}

}  // namespace server
