// The shared best list's server, driven over HTTP on loopback as a client would: every case
// against SQLite and against a PostgreSQL cluster of the test run's own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "recordings.h"
#include "server/storage.h"
#include "server_support.h"

using namespace servertest;
using nlohmann::json;

namespace {

class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        if (GetParam() == "postgresql") {
            if (!postgres().ok()) GTEST_SKIP() << postgres().problem();
            database = postgres().database();
        } else {
            database = "sqlite:" + dir.path + "/results.db";
        }
    }
    Server server(std::vector<std::string> extra = {"--rate", "0"}) { return Server(dir.path, database, extra); }
    TempDir dir;
    std::string database;
};

json post(httplib::Client& c, const std::string& body, int& status) {
    auto r = c.Post("/api/v1/results", body, "application/octet-stream");
    status = r ? r->status : -1;
    return r ? json::parse(r->body, nullptr, false) : json();
}

json list(httplib::Client& c, const std::string& query) {
    auto r = c.Get(("/api/v1/results?" + query).c_str());
    return r && r->status == 200 ? json::parse(r->body) : json();
}

TEST_P(ServerTest, ASubmittedGameIsRankedAsItsReplayGivesAndReadBackWhole) {
    Server s = server();
    ASSERT_TRUE(s.start()) << s.log();
    auto c = s.client();
    const std::string rec = fixture("full-game.rec");
    int status = 0;
    json first = post(c, rec, status);
    ASSERT_EQ(status, 201) << first.dump() << s.log();
    EXPECT_EQ(first["points"], 2554);
    EXPECT_EQ(first["name"], "Tester");
    EXPECT_EQ(first["picture"], 10);
    EXPECT_EQ(first["date"], "1991-06-15");
    EXPECT_EQ(first["tempo"], 3);
    EXPECT_EQ(first["place"], 1);
    EXPECT_EQ(first["duplicate"], false);
    EXPECT_EQ(first["hash"].get<std::string>().size(), 64u);

    // The same recording again: the same entry, marked, not a second one.
    json again = post(c, rec, status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(again["id"], first["id"]);
    EXPECT_EQ(again["duplicate"], true);

    // A second game, fewer points: place 2, in every list of this day.
    const std::string other = makeRecording(dir.path, "Bert", 1);
    ASSERT_FALSE(other.empty());
    json second = post(c, other, status);
    ASSERT_EQ(status, 201) << second.dump();
    EXPECT_EQ(second["place"], 2);
    for (const char* period : {"day", "month", "all"}) {
        json l = list(c, std::string("period=") + period + "&limit=5");
        ASSERT_EQ(l["results"].size(), 2u) << period;
        EXPECT_EQ(l["results"][0]["name"], "Tester");
        EXPECT_EQ(l["results"][1]["name"], "Bert");
        EXPECT_EQ(l["results"][1]["place"], 2);
    }
    EXPECT_EQ(list(c, "period=all&limit=1")["results"].size(), 1u);
    for (const char* bad : {"period=week", "limit=0", "limit=x", "limit=100000"}) {
        auto r = c.Get((std::string("/api/v1/results?") + bad).c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
    }

    auto got = c.Get(("/api/v1/results/" + std::to_string(first["id"].get<long long>()) + "/recording").c_str());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_TRUE(got->body == rec) << "the stored recording differs from the one sent";
    auto none = c.Get("/api/v1/results/999999/recording");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);

    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<td>Tester</td>"), std::string::npos);
    EXPECT_NE(page->body.find("15.6.1991"), std::string::npos);
    EXPECT_NE(page->body.find("href=\"/api/v1/results/" + std::to_string(first["id"].get<long long>()) + "/recording\">ansehen"),
              std::string::npos);
    EXPECT_NE(page->body.find("Heute: die besten 10</h2>"), std::string::npos);
    auto hundred = c.Get("/?n=100");
    ASSERT_TRUE(hundred);
    EXPECT_NE(hundred->body.find("Heute: die besten 100</h2>"), std::string::npos);
    EXPECT_NE(hundred->body.find("<td>Bert</td>"), std::string::npos);
    auto health = c.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    auto metrics = c.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("nelavi_proved_total 2\n"), std::string::npos) << metrics->body;
    EXPECT_NE(metrics->body.find("nelavi_duplicates_total 1\n"), std::string::npos);
    EXPECT_NE(metrics->body.find("nelavi_replay_seconds_count 2\n"), std::string::npos);
    // One log line a request.
    EXPECT_TRUE(std::regex_search(s.log(), std::regex("Z 127\\.0\\.0\\.1 POST /api/v1/results 201 ")));
    EXPECT_EQ(s.stop(), 0);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_P(ServerTest, ARecordingThatDoesNotProveIsRefusedWithItsReasonAndNothingIsStored) {
    Server s = server();
    ASSERT_TRUE(s.start()) << s.log();
    auto c = s.client();
    const std::string full = fixture("full-game.rec");
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* error;
    } cases[] = {
        {"claims more points than its replay gives",
         replaced(full, "# outcome score 2554", "# outcome score 9999"), 422, "differs"},
        {"a key changed: the replay meets another screen", replaced(full, "key Up\n", "key Down\n"), 422, "differs"},
        {"made by another version", replaced(full, "# recorded by nelavi 0.1.0", "# recorded by nelavi 0.0.9"), 422, "version"},
        {"begun at picture 3 by --warp", fixture("lost-at-picture-3.rec"), 422, "not-from-start"},
        {"loads a saved game", fixture("menu-manual-save-load.rec"), 422, "not-from-start"},
        {"an option a recording may not name", replaced(full, "# option --name Tester", "# option --data /etc"), 422, "refused"},
        {"no recording at all", "GET / HTTP/1.1\r\n\r\n'; DROP TABLE results; --", 422, "refused"},
        {"empty", "", 422, "empty"},
        {"larger than 1 MiB", std::string((1 << 20) + 1, '#'), 413, "too-large"},
    };
    for (const auto& k : cases) {
        int status = 0;
        json answer = post(c, k.body, status);
        EXPECT_EQ(status, k.status) << k.what << ": " << answer.dump();
        EXPECT_EQ(answer.value("error", ""), k.error) << k.what;
        if (status == 422) {
            EXPECT_FALSE(answer.value("reason_de", "").empty()) << k.what;
            EXPECT_FALSE(answer.value("reason_en", "").empty()) << k.what;
        }
    }
    EXPECT_EQ(list(c, "period=all")["results"].size(), 0u);
    auto metrics = c.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("nelavi_refused_total{reason=\"differs\"} 2\n"), std::string::npos) << metrics->body;
    EXPECT_NE(metrics->body.find("nelavi_refused_total{reason=\"not-from-start\"} 2\n"), std::string::npos);
}

TEST_P(ServerTest, NamesAreKeptAsTextAndShownEscapedOnThePageAndInJson) {
    const std::string hostile = "<script>alert('x')</script>\"; DROP TABLE results; --";
    {
        // Stored directly: the game's own names cannot hold these characters, the database can.
        auto storage = server::openStorage(database);
        server::Entry e;
        e.name = hostile;
        e.points = 77;
        e.picture = 2;
        e.tempo = 3;
        e.played = "2026-01-02";
        e.version = "0.1.0";
        e.hash = "h1";
        e.received = "2026-01-02T00:00:00Z";
        EXPECT_FALSE(storage->store(e, "rec'); --").duplicate);
    }
    Server s = server();
    ASSERT_TRUE(s.start()) << s.log();
    auto c = s.client();
    json l = list(c, "period=all");
    ASSERT_EQ(l["results"].size(), 1u);
    EXPECT_EQ(l["results"][0]["name"], hostile);
    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("<script>alert"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;; DROP TABLE results; --"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Storage, ServerTest, ::testing::ValuesIn(storageKinds()),
                         [](const auto& info) { return info.param; });

}  // namespace
