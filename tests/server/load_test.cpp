// Load on loopback: many clients, four servers on one database. Every recording is stored
// exactly once and every acknowledged entry stays, also when a server is killed (kill -9) or
// the database restarts under the load. The counts are small enough for CI; the environment
// (NELAVI_LOAD_RECORDINGS, NELAVI_LOAD_CLIENTS) raises them for tools/measure-server.sh, which
// runs the full counts and prints the figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "load.h"
#include "recordings.h"
#include "server/storage.h"
#include "server/submit.h"
#include "server_support.h"

using namespace servertest;

namespace {

// Unset, non-numeric, zero and negative values all give the fallback, so a count from here is
// positive whenever the fallback is.
int fromEnvironment(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Each test gets a directory, a database, its recordings and four running servers, made anew in
// SetUp. The parameter is the storage kind.
class LoadTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        if (GetParam() == "postgresql") {
            // The skip returns from SetUp and keeps the test body from running, so nothing below
            // needs a cluster that is not there.
            if (!postgres().ok()) GTEST_SKIP() << postgres().problem();
            database = postgres().database();
        } else {
            // One file for all four servers: they meet in the database, as they do with
            // PostgreSQL.
            database = "sqlite:" + dir.path + "/results.db";
        }
        recordings = makeRecordings(dir.path, fromEnvironment("NELAVI_LOAD_RECORDINGS", 300));
        for (const auto& r : recordings) ASSERT_FALSE(r.empty()) << "the game did not make a recording";
        for (int i = 0; i < 4; ++i) {
            // The servers share one directory and so one port file. Each start() waits for its own
            // port before the next server is made, so they must come up one after another.
            servers.push_back(std::make_unique<Server>(dir.path, database, std::vector<std::string>{"--rate", "0", "--threads", "128"}));
            ASSERT_TRUE(servers.back()->start()) << servers.back()->log();
        }
    }
    std::vector<int> ports() const {
        std::vector<int> p;
        for (const auto& s : servers) p.push_back(s->port());
        return p;
    }
    // Every acknowledged recording is in the database once, under the id it was acknowledged
    // with, and the places are those of the list's order.
    void expectEveryAcknowledgedStored(const LoadResult& r, size_t atLeast) {
        // Opens the database directly rather than asking a server, so the check does not depend on
        // which servers are running.
        auto storage = server::openStorage(database);
        std::set<long long> ids;
        size_t acknowledged = 0;
        for (size_t i = 0; i < recordings.size(); ++i) {
            // A recording without an id promises nothing: it may still have been stored with its
            // answer lost, so it is neither looked up nor counted.
            if (!r.ids[i]) continue;
            ++acknowledged;
            auto e = storage->byHash(server::sha256Hex(recordings[i]));
            ASSERT_TRUE(e) << "recording " << i << " was acknowledged as " << r.ids[i] << " and is not there";
            EXPECT_EQ(e->id, r.ids[i]) << "recording " << i;
            EXPECT_EQ(e->name, "P" + std::to_string(i));
            EXPECT_TRUE(ids.insert(e->id).second) << "two recordings share id " << e->id;
        }
        EXPECT_GE(acknowledged, atLeast);
        // The limit leaves room for 10 entries more than were made, so surplus entries show up in
        // the list instead of being cut off.
        const auto list = storage->best("", static_cast<int>(recordings.size()) + 10);
        EXPECT_EQ(static_cast<size_t>(storage->count()), list.size());
        std::set<std::string> hashes;
        for (size_t k = 0; k < list.size(); ++k) {
            EXPECT_TRUE(hashes.insert(list[k].hash).second) << "a recording stored twice";
            // A sample keeps the number of queries low: with 300 entries it asks for k = 0, 37,
            // ... 296, nine in all. Places count from 1, hence k + 1.
            if (k % 37 == 0) {
                EXPECT_EQ(storage->placeOf(list[k]), static_cast<long long>(k + 1));
            }
            if (k > 0) {
                // More points come first; among equal points the lower id, the entry stored
                // earlier, does. Two neighbours equal in both would fail.
                const bool ordered = list[k - 1].points > list[k].points ||
                                     (list[k - 1].points == list[k].points && list[k - 1].id < list[k].id);
                EXPECT_TRUE(ordered) << "places " << k << " and " << k + 1;
            }
        }
    }
    void report(const char* what, const LoadResult& r) {
        long rest = 0, peak = 0;
        for (const auto& s : servers) {
            // A server that was killed has no /proc entry and gives -1, which the maximum passes
            // over. The figure is that of the largest server, not the sum of the four.
            rest = std::max(rest, s->residentKb("VmRSS:"));
            peak = std::max(peak, s->residentKb("VmHWM:"));
        }
        std::printf("%s (%s): %zu recordings, %d clients, 4 servers: %.1f s, %.0f/s, p50 %.0f ms, p99 %.0f ms, "
                    "server memory now %ld KiB, peak %ld KiB; answers:",
                    what, GetParam().c_str(), recordings.size(), clients, r.seconds,
                    static_cast<double>(r.millis.size()) / r.seconds, percentile(r.millis, 0.5), percentile(r.millis, 0.99),
                    rest, peak);
        for (const auto& [status, n] : r.statuses) std::printf(" %d×%ld", status, n);
        std::printf("\n");
    }
    TempDir dir;
    std::string database;
    std::vector<std::string> recordings;
    // Declared after dir, so it is destroyed first: the servers stop before the directory holding
    // their files is removed.
    std::vector<std::unique_ptr<Server>> servers;
    const int clients = fromEnvironment("NELAVI_LOAD_CLIENTS", 50);
};

TEST_P(LoadTest, ManyClientsOnFourServersStoreEveryRecordingExactlyOnce) {
    // The first tenth is sent twice, to other servers: the second is the first's entry.
    std::vector<std::string> sent = recordings;
    const size_t twice = recordings.size() / 10;
    // With 300 recordings, submissions 300 to 329 are copies of recordings 0 to 29.
    for (size_t i = 0; i < twice; ++i) sent.push_back(recordings[i]);
    long restKb = 0;
    for (const auto& s : servers) restKb = std::max(restKb, s->residentKb());
    LoadResult r = submitAll(ports(), sent, clients);
    report("load", r);
    std::printf("server memory at rest before the load: %ld KiB\n", restKb);
    for (size_t i = 0; i < sent.size(); ++i) ASSERT_NE(r.ids[i], 0) << "submission " << i << ": status " << r.finalStatus[i];
    // A copy must be answered with the id of the first, whichever of the two arrived earlier.
    for (size_t i = 0; i < twice; ++i) EXPECT_EQ(r.ids[recordings.size() + i], r.ids[i]);
    EXPECT_EQ(r.statuses.count(500), 0u);
    // The copies have been compared above; what remains lines up with recordings, index by index.
    r.ids.resize(recordings.size());
    expectEveryAcknowledgedStored(r, recordings.size());
}

TEST_P(LoadTest, AServerKilledUnderLoadLosesNoAcknowledgedEntry) {
    std::atomic<int> done{0};
    // With 300 recordings the kill comes once 100 are finished, while the clients are still
    // sending. Requests cut off by it count as -1 and go on to the next server.
    std::thread killer([&] {
        while (done < static_cast<int>(recordings.size()) / 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        servers[1]->kill9();
    });
    LoadResult r = submitAll(ports(), recordings, clients, &done);
    // The killer changes the server's pid, which report() reads, so it must have ended first.
    killer.join();
    report("kill -9", r);
    ASSERT_TRUE(servers[1]->start()) << servers[1]->log();
    EXPECT_EQ(r.statuses.count(500), 0u);
    // A tenth may stay without an acknowledgement, so 300 recordings need at least 270. What was
    // acknowledged is checked without any such allowance.
    expectEveryAcknowledgedStored(r, recordings.size() * 9 / 10);
}

TEST_P(LoadTest, TheDatabaseRestartedUnderLoadTellsClientsToRetryAndLosesNothing) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "SQLite is a file: it does not restart";
    std::atomic<int> done{0};
    // stop() waits for the shutdown to finish, so the servers have no database for at least the
    // second slept here. The clients keep retrying meanwhile.
    std::thread restarter([&] {
        while (done < static_cast<int>(recordings.size()) / 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(postgres().stop());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(postgres().start());
    });
    LoadResult r = submitAll(ports(), recordings, clients, &done);
    restarter.join();
    report("database restart", r);
    EXPECT_EQ(r.statuses.count(500), 0u) << "a 500 while the database was away";
    // Without a single 503 the load would not have met the outage, and the checks after this would
    // prove nothing about it.
    EXPECT_GT(r.statuses[503], 0) << "the restart went unseen";
    for (size_t i = 0; i < recordings.size(); ++i) EXPECT_NE(r.ids[i], 0) << "recording " << i << " was never stored";
    expectEveryAcknowledgedStored(r, recordings.size());
    // These processes were not restarted, so a 200 here means that each found its way back to the
    // database by itself.
    for (const auto& s : servers) {
        auto c = s->client();
        auto h = c.Get("/healthz");
        ASSERT_TRUE(h);
        EXPECT_EQ(h->status, 200) << "a server did not reconnect";
    }
}

// Runs each test once per storage kind and puts the kind at the end of the test's name, so a
// failure shows which storage it came from.
INSTANTIATE_TEST_SUITE_P(Storage, LoadTest, ::testing::ValuesIn(storageKinds()),
                         [](const auto& info) { return info.param; });

}  // namespace
