// The server's figures (docs/performance.md): proved submissions a second on one core with
// the full-game recording, and answer times and memory with 200 clients on four servers, with
// SQLite and with PostgreSQL. Not a test: tools/measure-server.sh runs it.
//   nelavi_server_measure [RECORDINGS] [CLIENTS]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "../load.h"
#include "../recordings.h"
#include "../server_support.h"

using namespace servertest;

namespace {

// The largest single server, not the sum. An unreadable figure is -1 and loses to the starting 0.
long peakKb(const std::vector<std::unique_ptr<Server>>& servers, const char* field) {
    long most = 0;
    for (const auto& s : servers) most = std::max(most, s->residentKb(field));
    return most;
}

// Prints one row. The rate and the percentiles come from acknowledged submissions alone, while the
// failures are counted by their id 0. Memory arrives in KiB and is divided by 1024 for MiB.
void figures(const char* what, const std::string& storage, const LoadResult& r, size_t sent, long restKb, long peak) {
    long failed = 0;
    for (long long id : r.ids) failed += id == 0;
    std::printf("%-34s %-10s %5zu sent, %4ld not stored, %6.1f s, %7.1f/s, p50 %6.1f ms, p99 %7.1f ms, rest %6.1f MiB, peak %6.1f MiB;",
                what, storage.c_str(), sent, failed, r.seconds, static_cast<double>(r.millis.size()) / r.seconds,
                percentile(r.millis, 0.5), percentile(r.millis, 0.99), restKb / 1024.0, peak / 1024.0);
    for (const auto& [status, n] : r.statuses) std::printf(" %d×%ld", status, n);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 200;
    TempDir dir;
    std::printf("making %d recordings...\n", count);
    std::fflush(stdout);
    // Made once and sent to both storages, so the two are measured on the same input.
    const std::vector<std::string> shortGames = makeRecordings(dir.path, count, 8);
    // Copies of the full game (711 s of play), each its own by a comment line at its end.
    const std::string full = fixture("full-game.rec");
    std::vector<std::string> fullGames;
    // The added line changes the bytes and so the hash. Identical copies would be answered with
    // the first one's entry instead of being stored as new ones.
    for (int i = 0; i < 1000; ++i) fullGames.push_back(full + "# copy " + std::to_string(i) + "\n");
    for (const std::string storage : {"sqlite", "postgresql"}) {
        // For SQLite the name picks the file. For PostgreSQL it is unused, and each call creates
        // another empty database.
        auto database = [&](const std::string& name) {
            return storage == "sqlite" ? "sqlite:" + dir.path + "/" + name + ".db" : postgres().database();
        };
        // The test of the kind comes first, so the cluster is not created until the SQLite figures
        // are done.
        if (storage == "postgresql" && !postgres().ok()) {
            std::printf("no PostgreSQL: %s\n", postgres().problem().c_str());
            continue;
        }
        {
            // One replay at a time: the server and its child on one core.
            std::vector<std::unique_ptr<Server>> one;
            one.push_back(std::make_unique<Server>(dir.path, database("one"), std::vector<std::string>{"--rate", "0", "--replays", "1"}));
            // Returning from main still destroys the servers and the directory, so a failed start
            // leaves no processes behind.
            if (!one[0]->start()) return 1;
            const long rest = one[0]->residentKb();
            LoadResult r = submitAll({one[0]->port()}, fullGames, 4);
            figures("full game, one replay at a time", storage, r, fullGames.size(), rest, peakKb(one, "VmHWM:"));
        }
        {
            std::vector<std::unique_ptr<Server>> four;
            // Called once, outside the loop: a call per server would give each its own PostgreSQL
            // database.
            const std::string db = database("four");
            std::vector<int> ports;
            for (int i = 0; i < 4; ++i) {
                four.push_back(std::make_unique<Server>(dir.path, db, std::vector<std::string>{"--rate", "0", "--threads", "128"}));
                if (!four.back()->start()) return 1;
                ports.push_back(four.back()->port());
            }
            // Read before the load, so it can be set against the peak afterwards.
            const long rest = peakKb(four, "VmRSS:");
            LoadResult r = submitAll(ports, shortGames, clients);
            figures(("short games, " + std::to_string(clients) + " clients, 4 servers").c_str(), storage, r,
                    shortGames.size(), rest, peakKb(four, "VmHWM:"));
            // Runs on the same four servers and database as the short games. VmHWM is a high-water
            // mark of the process's whole life, so the peak printed here covers both loads.
            LoadResult f = submitAll(ports, fullGames, clients);
            figures(("full game, " + std::to_string(clients) + " clients, 4 servers").c_str(), storage, f,
                    fullGames.size(), peakKb(four, "VmRSS:"), peakKb(four, "VmHWM:"));
        }
    }
    return 0;
}
