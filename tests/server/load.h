// Many clients submitting recordings to several servers at once, as the load tests and the
// load measurement do: each client takes the next recording, sends it to a server, and sends
// it again (to the next server) when told to retry (503, 429) or when the server is gone.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace servertest {

struct LoadResult {
    std::vector<long long> ids;          // by recording: the id acknowledged (201 or 200), 0 for none
    std::vector<int> finalStatus;        // by recording: the last status (-1: no connection)
    std::vector<double> millis;          // the time of each acknowledged submission, its retries included
    std::map<int, long> statuses;        // every answer, by status (-1: no connection)
    double seconds = 0;
};

// `ports` are tried in turn starting from recording i's own (i % ports); each recording is
// retried up to `tries` times, never past `maxSeconds` for the whole load.
LoadResult submitAll(const std::vector<int>& ports, const std::vector<std::string>& recordings, int clients,
                     std::atomic<int>* done = nullptr, int tries = 300, int maxSeconds = 600);

double percentile(std::vector<double> values, double p);

}  // namespace servertest
