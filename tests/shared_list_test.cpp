// The game's side of the shared best list: a result that enters the local best list is queued
// in outbox/ and sent by a thread of its own; what could not be sent waits for the next start
// or --submit; the game's clock, screens and files are the same with a server, without one and
// with one that never answers. The servers here are the test's own, on free loopback ports: one
// that answers as the test says, and one that takes connections and never answers.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/settings.h"
#include "platform/internal/shared_list.h"
#include "platform/platform.h"
#include "program/program.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// A server that answers every submission as `answer` says and keeps the bodies it was sent.
class AnsweringServer {
public:
    struct Reply {
        int status = 201;
        std::string body;
        std::string retryAfter;
    };
    explicit AnsweringServer(std::function<Reply(const std::string&)> answer) : answer_(std::move(answer)) {
        server_.Post("/api/v1/results", [this](const httplib::Request& req, httplib::Response& res) {
            Reply r;
            {
                std::lock_guard lock(mutex_);
                bodies_.push_back(req.body);
                r = answer_(req.body);
            }
            res.status = r.status;
            if (!r.retryAfter.empty()) res.set_header("Retry-After", r.retryAfter);
            res.set_content(r.body, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Bound already: a connection made before the thread listens waits in the backlog.
    }
    ~AnsweringServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    httplib::Server server_;
    std::function<Reply(const std::string&)> answer_;
    std::mutex mutex_;
    std::vector<std::string> bodies_;
    int port_ = 0;
    std::thread thread_;
};

// The answer of a server that stores what it is sent: place 1, and the same entry again for a
// recording it has seen.
AnsweringServer::Reply stored(const std::string& body, std::map<std::string, int>& seen) {
    const bool again = seen.count(body) > 0;
    if (!again) seen[body] = static_cast<int>(seen.size()) + 1;
    return {again ? 200 : 201,
            "{\"id\":" + std::to_string(seen[body]) + ",\"place\":1,\"name\":\"Anna\",\"points\":0,\"picture\":3,"
            "\"date\":\"1990-01-01\",\"tempo\":1,\"version\":\"0.1.0\",\"hash\":\"x\",\"duplicate\":" +
                (again ? "true" : "false") + "}",
            ""};
}

// A server that takes connections and never says a word; each connection is held until the
// test ends.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no loopback socket";
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (true) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || stopping_) {
                    if (c >= 0) ::close(c);
                    return;
                }
                ++accepted_;
                held_.push_back(c);
            }
        });
    }
    ~SilentServer() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        for (int c : held_) ::close(c);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_; }

private:
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> held_;
    std::thread thread_;
};

#ifdef NELAVI_SERVER_EXECUTABLE
// The project's own server of the shared list, started for the test on a free loopback port
// with a SQLite file of the test's, replaying with the game built beside it; stopped by SIGTERM.
class RealServer {
public:
    explicit RealServer(const std::string& dir) {
        const std::string portFile = dir + "/port";
        std::vector<std::string> args = {NELAVI_SERVER_EXECUTABLE, "--listen", "127.0.0.1:0", "--port-file", portFile,
                                         "--database", "sqlite:" + dir + "/results.db", "--game", NELAVI_EXECUTABLE,
                                         "--work-dir", dir, "--rate", "0", "--replay-memory", "0"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Listening once it has written its port: at most 30 s, in steps of 20 ms.
        for (int i = 0; i < 1500 && pid_ > 0 && port_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::string p = test::readFile(portFile);
            if (!p.empty() && p.back() == '\n') port_ = p.substr(0, p.size() - 1);
            else if (!p.empty() && p.find_first_not_of("0123456789") == std::string::npos) port_ = p;
        }
        log_ = dir + "/server.log";
    }
    ~RealServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    bool up() const { return !port_.empty(); }
    std::string url() const { return "http://127.0.0.1:" + port_; }
    std::string log() const { return test::readFile(log_); }
    std::string get(const std::string& path) const {
        httplib::Client c("127.0.0.1", std::stoi(port_));
        c.set_read_timeout(30, 0);
        auto r = c.Get(path.c_str());
        return r ? r->body : "";
    }

private:
    pid_t pid_ = -1;
    std::string port_, log_;
};
#endif

// A loopback address where nothing listens: a port that was just free.
std::string unreachableUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> treeOf(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        tree[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? test::readFile(e.path().string()) : "<dir>";
    return tree;
}

// Ten results of -5 points: the short games below (picture 3, worms into the wall) enter it.
std::string negativeList() {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "-5 Alt 1 1 1990\n";
    return s;
}

struct Played {
    int code;
    std::string err;
    std::string dir;
};

// Two games of Anna that both enter the best list, kept as the window keeps them, with
// `extra` options (a --server, say); the run recorded into record.rec of its directory.
Played twoGames(const std::string& name, std::vector<std::string> extra = {}) {
    Played p;
    p.dir = test::freshDir(name);
    test::writeFile(p.dir + "/besten.dat", negativeList());
    extra.insert(extra.end(), {"--keep-replays", "--warp", "3", "--name", "Anna", "--record", p.dir + "/record.rec"});
    testing::internal::CaptureStderr();
    p.code = test::runGame(p.dir, "idle\nkey j\nidle\nkey n\n", extra);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// A game that enters nothing (the list is full of better results): a start that sends the queue.
Played gameEnteringNothing(const std::string& dir, const std::string& url) {
    Played p;
    p.dir = dir;
    const std::string list = test::readFile(dir + "/besten.dat");
    std::string better;
    for (int i = 0; i < 10; ++i) better += "900 Besser 1 1 1990\n";
    test::writeFile(dir + "/besten.dat", better);
    testing::internal::CaptureStderr();
    p.code = test::runGame(dir, "idle\nkey n\n", {"--keep-replays", "--warp", "3", "--name", "Anna", "--server", url});
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

struct Submitted {
    int code;
    std::string out, err;
};
Submitted submit(const std::vector<std::string>& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Submitted s;
    s.code = test::runEntry(programEntry, args);
    s.out = testing::internal::GetCapturedStdout();
    s.err = testing::internal::GetCapturedStderr();
    return s;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(SharedList, AnAddressIsHttpWithAHostAndAPortOrRefusedWithItsReason) {
    struct Case {
        const char* url;
        const char* host;  // nullptr: refused, with `why` in the reason
        int port;
        const char* prefix;
        const char* why;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8090", "127.0.0.1", 8090, "", nullptr},
        {"http://liste.example.org", "liste.example.org", 80, "", nullptr},
        {"http://liste.example.org/nelavi/", "liste.example.org", 80, "/nelavi", nullptr},
        {"http://[::1]:8090/a/b", "::1", 8090, "/a/b", nullptr},
        {"https://liste.example.org", nullptr, 0, "", "TLS"},
        {"ftp://liste.example.org", nullptr, 0, "", "http://"},
        {"127.0.0.1:8090", nullptr, 0, "", "http://"},
        {"http://", nullptr, 0, "", "host"},
        {"http://user@host", nullptr, 0, "", "'@'"},
        {"http://host:0", nullptr, 0, "", "port"},
        {"http://host:65536", nullptr, 0, "", "port"},
        {"http://host:80x", nullptr, 0, "", "port"},
        {"http://host:", nullptr, 0, "", "port"},
        {"http://host/a?b=1", nullptr, 0, "", "query"},
        {"http://host/a b", nullptr, 0, "", "query"},
        {"http://[::1", nullptr, 0, "", "']'"},
        {"http://[::1]:", nullptr, 0, "", "port"},
        {"http://ho\x1bst", nullptr, 0, "", "host"},
    };
    for (const Case& c : cases) {
        plat::ServerAddress a;
        std::string why;
        const bool taken = plat::parseServerUrl(c.url, a, why);
        EXPECT_EQ(taken, c.host != nullptr) << c.url << ": " << why;
        if (taken) {
            EXPECT_EQ(a.host, c.host) << c.url;
            EXPECT_EQ(a.port, c.port) << c.url;
            EXPECT_EQ(a.prefix, c.prefix) << c.url;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.url << ": " << why;
        }
    }
    // The command line refuses what the address does not allow, with the reason.
    const Submitted s = submit({"--server", "https://liste.example.org", "--submit"});
    EXPECT_EQ(s.code, plat::kExitUsage);
    EXPECT_NE(s.err.find("--server takes an http:// address"), std::string::npos) << s.err;
}

// Only an answer that holds the entry the server stored is taken for success; what a server
// says is shown without control bytes and cut short.
TEST(SharedList, AnAnswerIsTakenRefusedOrWaitsAsItsStatusAndBodySay) {
    using K = plat::SubmitAnswer;
    struct Case {
        int status;
        const char* body;
        const char* retryAfter;
        K::Kind kind;
        const char* line;  // a part of the line said
    };
    const std::string entry = R"({"id":7,"place":3,"name":"Bert","points":412,"picture":10,"duplicate":false})";
    const std::string again = R"({"id":7,"place":3,"name":"Bert","points":412,"duplicate":true})";
    const std::string hostileName = R"({"id":7,"place":3,"name":"B\u001b[2Jert","points":412})";
    const std::string longReason = "{\"error\":\"x\",\"reason_en\":\"" + std::string(5000, 'r') + "\"}";
    const Case cases[] = {
        {201, entry.c_str(), "", K::Taken, "entered the shared best list: place 3, 412 points by Bert, picture 10 (entry 7)"},
        {200, again.c_str(), "", K::Taken, "was already in the shared best list: place 3, 412 points by Bert (entry 7)"},
        {201, hostileName.c_str(), "", K::Taken, "by B\\x1B[2Jert"},
        {201, "{}", "", K::Failed, "answered 201 without the entry"},
        {201, "not json", "", K::Failed, "without the entry"},
        {201, R"({"place":"3","name":"Bert","points":412})", "", K::Failed, "without the entry"},
        {422, R"({"error":"differs","reason_de":"weicht ab","reason_en":"the replay gives 12 points, not 412"})", "",
         K::Refused, "refused by the shared best list: the replay gives 12 points, not 412"},
        {422, "", "", K::Refused, "does not prove it"},
        {413, "", "", K::Refused, "larger than it takes"},
        {429, "", "30", K::TryLater, "takes no more from this address for now (again in 30 s)"},
        {503, "", "5", K::TryLater, "not ready (again in 5 s)"},
        {503, "", "soon", K::TryLater, "not ready"},
        {404, "", "", K::Failed, "status 404"},
        {500, R"({"error":"database"})", "", K::Failed, "status 500 (database)"},
    };
    for (const Case& c : cases) {
        const plat::SubmitAnswer a = plat::interpretAnswer(c.status, c.body, c.retryAfter, "");
        EXPECT_EQ(a.kind, c.kind) << c.status << " " << c.body;
        EXPECT_NE(a.line.find(c.line), std::string::npos) << c.status << " " << c.body << ": " << a.line;
        EXPECT_EQ(a.line.find('\x1b'), std::string::npos) << a.line;
    }
    EXPECT_EQ(plat::interpretAnswer(429, "", "30", "").retryAfter, 30);
    EXPECT_LT(plat::interpretAnswer(422, longReason, "", "").line.size(), 300u);
    const plat::SubmitAnswer none = plat::interpretAnswer(0, "", "", "Connection");
    EXPECT_EQ(none.kind, K::Failed);
    EXPECT_EQ(none.line, "the shared best list cannot be reached (Connection)");
}

// The results of a game go to the server as the recordings kept in replays/, byte for byte;
// the best list, replays/ and the run itself are what they are without a server.
TEST(SharedList, EachResultOfTheBestListIsSentAsItsKeptRecordingAndChangesNothingLocal) {
    std::map<std::string, int> seen;
    AnsweringServer server([&](const std::string& body) { return stored(body, seen); });
    const Played alone = twoGames("alone");
    const Played sent = twoGames("sent", {"--server", server.url()});
    EXPECT_EQ(sent.code, alone.code);
    // The server had both results, as kept.
    const std::vector<std::string> bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 2u) << sent.err;
    std::vector<std::string> kept = {test::readFile(sent.dir + "/replays/0-Anna-1990-01-01.rec"),
                                     test::readFile(sent.dir + "/replays/0-Anna-1990-01-01-2.rec")};
    std::vector<std::string> got = bodies;
    std::sort(kept.begin(), kept.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, kept);
    // One line each, and nothing left waiting.
    EXPECT_EQ(countOf(sent.err, "entered the shared best list: place 1, 0 points by Anna"), 2) << sent.err;
    EXPECT_EQ(filesIn(sent.dir + "/outbox"), std::vector<std::string>{});
    // Everything else of the data directory, and the run as recorded (every key, every pause
    // and every screen), is as without a server.
    auto local = treeOf(sent.dir);
    local.erase("outbox");
    EXPECT_EQ(local, treeOf(alone.dir));
}

// A server that is not there: the results wait in outbox/; the next start sends them, and
// --submit does too, with exit code 6 while the server cannot be reached.
TEST(SharedList, WhatCouldNotBeSentWaitsAndIsSentAtTheNextStartOrBySubmit) {
    const std::string nowhere = unreachableUrl();
    const Played away = twoGames("away", {"--server", nowhere});
    EXPECT_EQ(filesIn(away.dir + "/outbox"),
              (std::vector<std::string>{"0-Anna-1990-01-01-2.rec", "0-Anna-1990-01-01.rec"}))
        << away.err;
    EXPECT_NE(away.err.find("cannot be reached"), std::string::npos) << away.err;
    EXPECT_NE(away.err.find("waits in " + away.dir + "/outbox"), std::string::npos) << away.err;
    EXPECT_EQ(test::readFile(away.dir + "/outbox/0-Anna-1990-01-01.rec"),
              test::readFile(away.dir + "/replays/0-Anna-1990-01-01.rec"));
    const std::string waiting = test::readFile(away.dir + "/outbox/0-Anna-1990-01-01.rec");

    // --submit to the server that is still not there: nothing taken, everything kept.
    const Submitted still = submit({"--submit", "--server", nowhere, "--data", away.dir});
    EXPECT_EQ(still.code, plat::kExitNotSent) << still.out << still.err;
    EXPECT_EQ(countOf(still.out, "\n"), 2) << still.out;
    EXPECT_NE(still.err.find("2 of 2 results not taken"), std::string::npos) << still.err;
    EXPECT_EQ(filesIn(away.dir + "/outbox").size(), 2u);

    // The next start with the server there sends both before the game needs anything of it.
    std::map<std::string, int> seen;
    AnsweringServer server([&](const std::string& body) { return stored(body, seen); });
    const Played next = gameEnteringNothing(away.dir, server.url());
    EXPECT_EQ(filesIn(away.dir + "/outbox"), std::vector<std::string>{}) << next.err;
    ASSERT_EQ(server.bodies().size(), 2u) << next.err;
    EXPECT_NE(std::find(server.bodies().begin(), server.bodies().end(), waiting), server.bodies().end());

    // A given recording, sent again: the server's own answer, the same entry, exit code 0;
    // an empty queue is said, not an error.
    const std::string file = away.dir + "/replays/0-Anna-1990-01-01.rec";
    const Submitted given = submit({"--submit", file, "--server", server.url(), "--data", away.dir});
    EXPECT_EQ(given.code, plat::kExitOk) << given.out << given.err;
    EXPECT_EQ(given.out, file + ": was already in the shared best list: place 1, 0 points by Anna, picture 3 (entry " +
                             std::to_string(seen[waiting]) + ")\n");
    const Submitted empty = submit({"--submit", "--server", server.url(), "--data", away.dir});
    EXPECT_EQ(empty.code, plat::kExitOk);
    EXPECT_EQ(empty.out, "no result waits in " + away.dir + "/outbox\n");
    // The queue holds what the game wrote: a link planted there is not followed (nothing of
    // the player's other files goes to a server) and a FIFO holds nothing up.
    test::writeFile(away.dir + "/secret.txt", "not a recording");
    fs::create_symlink(away.dir + "/secret.txt", away.dir + "/outbox/planted.rec");
    const size_t before = server.bodies().size();
    const Submitted planted = submit({"--submit", "--server", server.url(), "--data", away.dir});
    EXPECT_EQ(planted.code, plat::kExitNotSent);
    EXPECT_NE(planted.out.find("planted.rec: not sent, a link, not a recording the game queued"), std::string::npos)
        << planted.out;
    EXPECT_EQ(server.bodies().size(), before);
    fs::remove(away.dir + "/outbox/planted.rec");
    ASSERT_EQ(::mkfifo((away.dir + "/outbox/fifo.rec").c_str(), 0644), 0);
    const Submitted fifo = submit({"--submit", "--server", server.url(), "--data", away.dir});
    EXPECT_NE(fifo.out.find("fifo.rec: not sent, not a regular file"), std::string::npos) << fifo.out;
    const Submitted givenFifo = submit({"--submit", away.dir + "/outbox/fifo.rec", "--server", server.url()});
    EXPECT_EQ(givenFifo.code, plat::kExitUsage);
    fs::remove(away.dir + "/outbox/fifo.rec");
    // A file that cannot be read is a bad command line.
    const Submitted missing = submit({"--submit", away.dir + "/nothing.rec", "--server", server.url()});
    EXPECT_EQ(missing.code, plat::kExitUsage);
    EXPECT_NE(missing.err.find("cannot send " + away.dir + "/nothing.rec"), std::string::npos) << missing.err;
}

// A refusal ends a result's wait (the server will never take it); a busy server keeps it
// waiting; --submit tells both with exit code 6.
TEST(SharedList, ARefusedResultLeavesTheQueueAndABusyServerKeepsIt) {
    const std::string nowhere = unreachableUrl();
    const Played refused = twoGames("refused", {"--server", nowhere});
    const Played busy = twoGames("busy", {"--server", nowhere});
    AnsweringServer refusing([](const std::string&) {
        return AnsweringServer::Reply{422, R"({"error":"differs","reason_de":"x","reason_en":"the replay differs"})", ""};
    });
    const Submitted r = submit({"--submit", "--server", refusing.url(), "--data", refused.dir});
    EXPECT_EQ(r.code, plat::kExitNotSent);
    EXPECT_EQ(countOf(r.out, "refused by the shared best list: the replay differs"), 2) << r.out;
    EXPECT_EQ(filesIn(refused.dir + "/outbox"), std::vector<std::string>{});
    EXPECT_EQ(filesIn(refused.dir + "/replays").size(), 3u);  // the kept recordings stay
    AnsweringServer busyServer([](const std::string&) { return AnsweringServer::Reply{429, "{}", "60"}; });
    const Submitted b = submit({"--submit", "--server", busyServer.url(), "--data", busy.dir});
    EXPECT_EQ(b.code, plat::kExitNotSent);
    EXPECT_NE(b.out.find("takes no more from this address for now (again in 60 s)"), std::string::npos) << b.out;
    EXPECT_EQ(busyServer.bodies().size(), 1u);  // the rest is not pressed on a busy server
    EXPECT_EQ(filesIn(busy.dir + "/outbox").size(), 2u);
}

// A server that takes the connection and never answers: the game plays on as without a
// server, key for key and screen for screen, and ends; the result waits for the next start.
TEST(SharedList, AServerThatNeverAnswersDelaysNeitherTheClockNorTheScreens) {
    SilentServer silent;
    const Played alone = twoGames("alone");
    const Played stalled = twoGames("stalled", {"--server", silent.url()});
    EXPECT_EQ(stalled.code, alone.code);
    EXPECT_GE(silent.accepted(), 1) << stalled.err;
    EXPECT_EQ(test::readFile(stalled.dir + "/record.rec"), test::readFile(alone.dir + "/record.rec"));
    EXPECT_EQ(filesIn(stalled.dir + "/outbox").size(), 2u) << stalled.err;
    EXPECT_NE(stalled.err.find("for the next start (the game ended while it was sent)"), std::string::npos)
        << stalled.err;
    auto local = treeOf(stalled.dir);
    local.erase("outbox");
    for (const auto& name : filesIn(stalled.dir + "/outbox")) local.erase("outbox/" + name);
    EXPECT_EQ(local, treeOf(alone.dir));
    // --submit gives up on it after its read timeout with exit code 7, and the file waits.
    const Submitted s = submit({"--submit", "--server", silent.url(), "--data", stalled.dir});
    EXPECT_EQ(s.code, plat::kExitNotSent) << s.out << s.err;
    EXPECT_NE(s.out.find("no answer within 10 s"), std::string::npos) << s.out;
    EXPECT_EQ(filesIn(stalled.dir + "/outbox").size(), 2u);
}

// Headless runs send nothing unless --server is given; in the window the settings' line
// `server URL` names the server, and --server on the command line wins.
TEST(SharedList, OnlyAServerNamedSendsAndTheSettingsNameItForTheWindow) {
    const Played quiet = twoGames("quiet");
    EXPECT_FALSE(fs::exists(quiet.dir + "/outbox"));
    const std::string dir = test::freshDir("settings");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    fs::create_directories(dir + "/nelavi");
    struct Case {
        const char* file;
        const char* server;  // what the window would send to; nullptr: the file is passed over
    };
    const Case cases[] = {
        {"volume 40\nserver http://127.0.0.1:8090\n", "http://127.0.0.1:8090"},
        {"server http://liste.example.org/nelavi\nvolume 40\n", "http://liste.example.org/nelavi"},
        {"volume 40\n", ""},
        {"volume 40\nserver https://liste.example.org\n", nullptr},
        {"volume 40\nserver\n", nullptr},
        {"volume 40\nserver http://a http://b\n", nullptr},
    };
    for (const Case& c : cases) {
        test::writeFile(dir + "/nelavi/settings", c.file);
        plat::startFreshRuntime();
        plat::Options read;
        testing::internal::CaptureStderr();
        plat::applySettings(read);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read.server, c.server ? c.server : "") << c.file;
        EXPECT_EQ(said.empty(), c.server != nullptr) << c.file << said;
        EXPECT_EQ(read.volume, c.server ? 40 : 100) << c.file;
    }
    test::writeFile(dir + "/nelavi/settings", "server http://127.0.0.1:8090\n");
    char a0[] = "nelavi", a1[] = "--server", a2[] = "http://127.0.0.1:9";
    char* argv[] = {a0, a1, a2, nullptr};
    plat::Options given = plat::parseOptions(3, argv).options;
    plat::applySettings(given);
    EXPECT_EQ(given.server, "http://127.0.0.1:9");
    // A setting changed in the window leaves the server's line as it is, and never writes
    // the command line's server into the file.
    given.volume = 70;
    ASSERT_TRUE(plat::saveSettings(given));
    EXPECT_EQ(test::readFile(dir + "/nelavi/settings"), "server http://127.0.0.1:8090\nvolume 70\n");
    unsetenv("XDG_CONFIG_HOME");
}

#ifdef NELAVI_SERVER_EXECUTABLE
// The game and the project's own server: a result queued while the server is away goes at the
// next start and is ranked by its replay; a game begun at picture 3 is refused with the
// server's reason and leaves the queue; the same recording again is the same entry.
TEST(SharedList, TheRealServerRanksWhatWaitedAndRefusesAGameNotFromTheStart) {
    const std::string dir = test::freshDir("real");
    test::writeFile(dir + "/besten.dat", negativeList());
    testing::internal::CaptureStderr();
    test::runGame(dir, "idle\nkey n\n", {"--keep-replays", "--name", "Anna", "--server", unreachableUrl()});
    const std::string away = testing::internal::GetCapturedStderr();
    ASSERT_EQ(filesIn(dir + "/outbox"), std::vector<std::string>{"0-Anna-1990-01-01.rec"}) << away;

    const std::string serverDir = test::freshDir("real-server");
    RealServer server(serverDir);
    ASSERT_TRUE(server.up()) << server.log();
    const Played next = gameEnteringNothing(dir, server.url());
    EXPECT_EQ(filesIn(dir + "/outbox"), std::vector<std::string>{}) << next.err << server.log();
    EXPECT_NE(next.err.find("0-Anna-1990-01-01.rec: entered the shared best list: place 1, 0 points by Anna, picture 1"),
              std::string::npos)
        << next.err;
    const std::string list = server.get("/api/v1/results?period=all&limit=10");
    EXPECT_NE(list.find("\"name\":\"Anna\""), std::string::npos) << list;
    EXPECT_NE(server.get("/api/v1/results/1/recording").find("# option --name Anna"), std::string::npos);

    // The same recording once more: the server's entry of before, exit code 0.
    const Submitted again = submit({"--submit", dir + "/replays/0-Anna-1990-01-01.rec", "--server", server.url()});
    EXPECT_EQ(again.code, plat::kExitOk) << again.out << again.err;
    EXPECT_NE(again.out.find("was already in the shared best list: place 1, 0 points by Anna"), std::string::npos)
        << again.out;

    // A game begun at picture 3 proves itself, but is not ranked with games from the start.
    const Played warped = twoGames("real-warped", {"--server", unreachableUrl()});
    ASSERT_EQ(filesIn(warped.dir + "/outbox").size(), 2u) << warped.err;
    const Submitted refused = submit({"--submit", "--server", server.url(), "--data", warped.dir});
    EXPECT_EQ(refused.code, plat::kExitNotSent) << refused.out << refused.err;
    EXPECT_EQ(countOf(refused.out, "refused by the shared best list: "), 2) << refused.out << server.log();
    EXPECT_NE(refused.out.find("picture 1"), std::string::npos) << refused.out;  // the server's reason
    EXPECT_EQ(filesIn(warped.dir + "/outbox"), std::vector<std::string>{});
}
#endif

// The HTTP client and what it brings (OpenSSL, zlib, brotli) are loaded only when a result is
// sent: a start, a headless game and a replay load none of it, so no run pays for it.
TEST(SharedList, OnlySendingLoadsTheHttpClient) {
    const std::string dir = test::freshDir("loaded");
    auto loaded = [&](const std::string& args) {
        const std::string command = "cd '" + dir + "' && LD_DEBUG=files '" NELAVI_EXECUTABLE "' " + args + " 2>&1 >/dev/null";
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    };
    test::writeFile(dir + "/s.txt", "idle\nkey n\n");
    test::writeFile(dir + "/besten.dat", negativeList());
    for (const std::string args : {"--version", "--headless --script s.txt --data . --shots . --keep-replays --name Anna"}) {
        const std::string files = loaded(args);
        EXPECT_NE(files.find("libc.so"), std::string::npos) << args << ": LD_DEBUG said nothing";
        EXPECT_EQ(files.find("nelavi-http.so"), std::string::npos) << args;
        EXPECT_EQ(files.find("libssl"), std::string::npos) << args;
    }
    std::map<std::string, int> seen;
    AnsweringServer server([&](const std::string& body) { return stored(body, seen); });
    const std::string sent = loaded("--submit replays/0-Anna-1990-01-01.rec --server " + server.url());
    EXPECT_NE(sent.find("nelavi-http.so"), std::string::npos) << sent.substr(0, 2000);
    EXPECT_EQ(server.bodies().size(), 1u);
}
