// The submission of a recording: its hash, its replay, and the entry stored from what the
// replay gave, never from what the recording claims. Free of HTTP, so that the tests and the
// fuzz target call it directly.
#pragma once

#include <functional>
#include <string>

#include "server/metrics.h"
#include "server/replay.h"
#include "server/storage.h"

namespace server {

constexpr size_t kMaxRecordingBytes = 1 << 20;

struct Answer {
    int status = 500;
    std::string body;  // JSON
    int retryAfter = 0;  // seconds, for 429 and 503
};

struct Submission {
    Storage& storage;
    Metrics& metrics;
    // Replays a recording; the real one is replayInChild.
    std::function<ReplayRun(const std::string& recording)> replay;
    // The time now, UTC, as YYYY-MM-DDTHH:MM:SSZ.
    std::function<std::string()> now;
};

Answer submit(const std::string& recording, Submission& with);

// The entry as the API gives it.
std::string entryJson(const Entry& e, long long place, bool duplicate);
std::string sha256Hex(const std::string& data);
std::string utcNow();
// A refusal with its reason in German and English.
Answer refusal(int status, const std::string& error);

}  // namespace server
