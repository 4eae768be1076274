// Hostile requests and hostile recordings: none crashes or hangs the server, none reaches
// outside its replay's own directory, and the server goes on answering.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server_support.h"

using namespace servertest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Starts a real server for each test, sends it bad, slow, excessive or harmful input, and then
// asks whether it still answers. Well-formed requests go through the HTTP client, while broken
// ones are written byte by byte to a socket by raw(), since a client library would not send them.
// For the replay limits, small shell scripts take the place of the game and report or provoke what
// the server must contain. A new directory and server in each test keep stored results and rate
// counts apart.
bool healthy(const Server& s) {
    auto c = s.client();
    auto r = c.Get("/healthz");
    return r && r->status == 200;
}

// Sends raw bytes on a fresh connection; what came back before the server closed it (or
// `waitSeconds` passed).
std::string raw(int port, const std::string& bytes, int waitSeconds = 10) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        // This text begins with no HTTP status, so a case that expects one fails and shows the
        // reason.
        return "(no connection)";
    }
    // The limit applies to each recv, so the wait starts anew whenever bytes arrive.
    timeval tv{waitSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // The server may close before everything is sent. MSG_NOSIGNAL turns that into an error result
    // instead of a SIGPIPE that would end the test program, and the result is ignored because the
    // answer is what counts.
    if (!bytes.empty()) (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    // The loop ends on 0, when the server has closed, and on -1, after a timeout or a reset. What
    // had arrived by then is still returned.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return got;
}

TEST(ServerHostile, MalformedAndOversizeRequestsAreAnsweredOrClosedAndTheServerGoesOn) {
    TempDir dir;
    Server s(dir.path, "", {"--rate", "0"});
    ASSERT_TRUE(s.start()) << s.log();
    // 1048576 + 10 gives 1048586, just ten bytes too many. No body is sent with it, so the
    // announced length alone must bring the 413.
    const std::string big = std::to_string((1 << 20) + 10);
    // The chunk size 200000 is hexadecimal, which is 2097152 bytes or 2 MiB, though only 4096
    // bytes follow.
    struct Case {
        const char* what;
        // The first request contains zero bytes and is therefore built with its length, 11.
        // Without it the string would end after four bytes.
        std::string bytes;
        const char* answerBegins;  // "" when the server may just close
    } cases[] = {
        {"no HTTP at all", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", ""},
        {"a request line without a version", "GET /\r\n\r\n", "HTTP/1.1 400"},
        {"a header line without a colon", "GET / HTTP/1.1\r\nHost 127.0.0.1\r\nConnection: close\r\n\r\n", ""},
        {"a Content-Length past 1 MiB", "POST /api/v1/results HTTP/1.1\r\nHost: x\r\nContent-Length: " + big + "\r\n\r\n",
         "HTTP/1.1 413"},
        {"a negative Content-Length", "POST /api/v1/results HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", ""},
        {"a chunk size past 1 MiB",
         "POST /api/v1/results HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n200000\r\n" + std::string(4096, 'a'), ""},
        {"a path of 100 KiB", "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\n\r\n", ""},
        {"SQL in the query", "GET /api/v1/results?period=all'%20OR%201=1;--&limit=5 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 400"},
        {"SQL in the recording's id", "GET /api/v1/results/1%20OR%201=1/recording HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
    };
    for (const auto& k : cases) {
        const std::string got = raw(s.port(), k.bytes);
        // Twelve characters cover the protocol, a space and the three digits of the status, as in
        // HTTP/1.1 400. Cases with an empty expectation may also end without any answer.
        if (*k.answerBegins) {
            EXPECT_EQ(got.substr(0, 12), k.answerBegins) << k.what << ": " << got.substr(0, 200);
        }
        EXPECT_EQ(got.find("HTTP/1.1 500"), std::string::npos) << k.what;
        EXPECT_TRUE(healthy(s)) << "after " << k.what << "\n" << s.log();
    }
}

TEST(ServerHostile, ASlowClientIsCutOffWhileOthersAreServed) {
    TempDir dir;
    // As many threads as slow clients, so the four of them can occupy every one.
    Server s(dir.path, "", {"--rate", "0", "--threads", "4"});
    ASSERT_TRUE(s.start()) << s.log();
    // Four clients that send half a request and then nothing: the server's read timeout (5 s)
    // ends each, so that they cannot hold its connections for ever.
    std::vector<std::thread> slow;
    // Sized before the threads start, so that each writes to its own element and nothing is moved
    // or needs a lock.
    std::vector<std::string> answers(4);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i)
        slow.emplace_back([&, i] { answers[static_cast<size_t>(i)] = raw(s.port(), "POST /api/v1/results HTTP/1.1\r\nHost: x\r\nContent-Le", 30); });
    for (auto& t : slow) t.join();
    const auto took = std::chrono::steady_clock::now() - start;
    // The clients themselves would wait 30 seconds, so staying below 25 shows that the server
    // ended the connections. The margin above its 5 seconds allows for a busy machine.
    EXPECT_LT(took, std::chrono::seconds(25)) << "the slow clients were not cut off";
    // An empty answer or an error is fine, but half a request must not be reported as a success.
    for (const auto& a : answers) EXPECT_EQ(a.find("HTTP/1.1 2"), std::string::npos);
    EXPECT_TRUE(healthy(s));
}

TEST(ServerHostile, TheRecordingsOfTheFuzzCorporaAreRefusedAndNoneIsStored) {
    TempDir dir;
    Server s(dir.path, "", {"--rate", "0"});
    ASSERT_TRUE(s.start()) << s.log();
    auto c = s.client();
    int files = 0;
    for (const char* corpus : {"recording", "script", "options", "best_list", "saved_games"}) {
        for (const auto& f : fs::directory_iterator(std::string(NELAVI_SOURCE_DIR) + "/fuzz/corpus/" + corpus)) {
            auto r = c.Post("/api/v1/results", readFile(f.path()), "text/plain");
            ASSERT_TRUE(r) << f.path();
            // Integer division accepts any status from 400 to 499, for example 422 / 100 = 4,
            // because the files may be refused for different reasons.
            EXPECT_EQ(r->status / 100, 4) << f.path() << ": " << r->body;
            ++files;
        }
    }
    // Guards against corpora that are empty, with which the loop would check nothing and still
    // pass.
    EXPECT_GT(files, 4);
    // Asking for all periods keeps a stored result from being hidden by its date.
    auto l = c.Get("/api/v1/results?period=all");
    ASSERT_TRUE(l);
    EXPECT_EQ(json::parse(l->body)["results"].size(), 0u);
    EXPECT_TRUE(healthy(s));
}

TEST(ServerHostile, OneAddressPastItsRateIsToldToComeBackLater) {
    TempDir dir;
    Server s(dir.path, "", {"--rate", "2"});
    ASSERT_TRUE(s.start()) << s.log();
    auto c = s.client();
    for (int i = 0; i < 2; ++i) {
        auto r = c.Post("/api/v1/results", "x", "text/plain");
        ASSERT_TRUE(r);
        // Refused recordings count towards the rate too: these two use it up, and the third gets
        // 429.
        EXPECT_EQ(r->status, 422);
    }
    auto r = c.Post("/api/v1/results", "x", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    EXPECT_EQ(json::parse(r->body)["error"], "too-many");
    // atoi gives 0 for an empty or non-numeric value, so a missing header fails the lower bound.
    const int retry = std::atoi(r->get_header_value("Retry-After").c_str());
    EXPECT_GE(retry, 1);
    EXPECT_LE(retry, 61);
    // Reading is not limited.
    auto l = c.Get("/api/v1/results");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->status, 200);
}

// A stand-in for the game: a shell script that does what a hostile recording could make a
// replay do, to see the bounds the server puts around a replay.
std::string fakeGame(const std::string& dir, const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    // The server has to execute the script, and a newly written file normally lacks that right.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(ServerHostile, AReplayRunsInADirectoryOfItsOwnUnderLimitsAndIsKilledWhenItHangs) {
    TempDir dir;
    const std::string seen = dir.path + "/seen";
    struct Case {
        const char* what;
        std::string script;
        // An empty error marks the one case whose result must be accepted.
        const char* error;
    } cases[] = {
        // Tells where it ran and under which limits, then claims a proved game.
        {"a replay that looks around",
         "echo \"$PWD|$TMPDIR|$HOME|$(ulimit -c)|$(ulimit -f)|$(ulimit -v)|$(ulimit -n)|$(env | grep -cv '^PWD=')\" > " + seen +
             "; pwd > " + seen + ".dir; echo '{\"proved\":true,\"version\":\"0\",\"recorded_version\":\"0\",\"warp\":0,"
             "\"date\":\"2026-01-01\",\"points\":5,\"picture\":1,\"tempo\":3,\"name\":\"Fake\",\"loaded\":false}'",
         ""},
        {"a replay that hangs", "sleep 60", "too-long"},
        {"a replay that crashes", "kill -SEGV $$", "crashed"},
        {"a replay that prints nonsense", "echo '{\"proved\":tru'; exit 5", "refused"},
        {"a replay that fills the disk", "head -c 40000000 /dev/zero > big; wc -c < big > " + seen + ".size; echo '{}'",
         "differs"},
    };
    // The number gives each case its own script, work directory and database, so nothing stored by
    // one can affect the next.
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string game = fakeGame(dir.path, "game" + std::to_string(++n), k.script);
        const std::string work = dir.path + "/work" + std::to_string(n);
        fs::create_directory(work);
        // The two seconds allowed are far below the script's sleep of 60, and the memory limit of
        // 300 reappears in the expected line as 307200 KiB.
        Server s(dir.path, "sqlite:" + dir.path + "/db" + std::to_string(n),
                 {"--rate", "0", "--game", game, "--replay-seconds", "2", "--replay-memory", "300", "--work-dir", work});
        ASSERT_TRUE(s.start()) << s.log();
        auto c = s.client();
        const auto start = std::chrono::steady_clock::now();
        // One line is enough as a recording, since the scripts never read it and decide the
        // outcome themselves.
        auto r = c.Post("/api/v1/results", "# recorded by nelavi 0\n", "text/plain");
        ASSERT_TRUE(r);
        // A hanging script left alone would take 60 seconds, so an answer within 20 means it was
        // stopped.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        if (*k.error) {
            EXPECT_EQ(r->status, 422) << r->body;
            EXPECT_EQ(json::parse(r->body)["error"], k.error) << r->body;
        } else {
            EXPECT_EQ(r->status, 201) << r->body;
            const std::string where = readFile(seen + ".dir");
            ASSERT_FALSE(where.empty());
            // pwd ends its output with a newline, which is cut off. In the line expected next, 0
            // forbids core files, 32768 blocks of 512 bytes make 16 MiB per file, 64 is the number
            // of open files and 4 counts the environment variables besides PWD.
            const std::string dirOfReplay = where.substr(0, where.size() - 1);
            // Working, temporary and home directory are the replay's own, under --work-dir.
            EXPECT_EQ(readFile(seen), dirOfReplay + "|" + dirOfReplay + "|" + dirOfReplay + "|0|32768|307200|64|4\n");
            EXPECT_EQ(dirOfReplay.rfind(work + "/replay-", 0), 0u) << dirOfReplay;
            EXPECT_FALSE(fs::exists(dirOfReplay)) << "the replay's directory was left behind";
        }
        // Only the script that fills the disk writes this file. It asks for 40000000 bytes, but
        // head is stopped at 16777216, after which the shell goes on to measure the file and print
        // its empty object.
        if (fs::exists(seen + ".size")) {
            EXPECT_EQ(std::atol(readFile(seen + ".size").c_str()), 16L << 20) << "no file of a replay grows past 16 MiB";
        }
        // Nothing is left in the work directory, whatever the replay did.
        EXPECT_TRUE(fs::is_empty(work)) << k.what;
        EXPECT_TRUE(healthy(s));
    }
}

}  // namespace
