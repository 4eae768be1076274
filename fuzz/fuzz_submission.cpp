// The submission handler over any bytes: the body of the request, and (from its first line)
// the line a replay printed, so that the parsing of both is explored. The replay itself is
// the game's own and fuzzed as the recording target; here it is a stand-in that answers with
// that line, and the storage is SQLite in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/storage.h"
#include "server/submit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto storage = server::openSqlite(":memory:");
    static server::Metrics metrics;
    const std::string body(reinterpret_cast<const char*>(data), size);
    server::Submission with{*storage, metrics,
                            [&](const std::string& recording) {
                                server::ReplayRun run;
                                const unsigned char first = recording.empty() ? 0 : static_cast<unsigned char>(recording[0]);
                                run.ending = first % 7 == 1   ? server::ReplayRun::KilledByTime
                                             : first % 7 == 2 ? server::ReplayRun::Crashed
                                             : first % 7 == 3 ? server::ReplayRun::CouldNotStart
                                                              : server::ReplayRun::Finished;
                                run.resultLine = recording.substr(0, recording.find('\n'));
                                return run;
                            },
                            [] { return std::string("2026-01-01T00:00:00Z"); }};
    const server::Answer a = server::submit(body, with);
    if (a.status < 200 || a.status > 599 || a.body.empty()) __builtin_trap();
    return 0;
}
