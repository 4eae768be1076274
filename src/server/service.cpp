/*
 * Opens the storage, checks that the game can be run, registers the routes on an httplib server
 * and blocks until a signal stops it. A submission passes the body reader and the rate limit to
 * submit(), which is given the replay as a callback; that callback takes a place at the gate
 * before a child is started. The read routes turn the storage's entries straight into JSON or
 * HTML. Handlers run on several worker threads and share the storage, metrics, rate limit and gate
 * by reference.
 */
#include "server/service.h"

#include <httplib.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/metrics.h"
#include "server/page.h"
#include "server/rate_limit.h"
#include "server/replay.h"
#include "server/storage.h"
#include "server/submit.h"

namespace server {

namespace {

// At most this many replays at once; the others wait their turn.
class Gate {
public:
    explicit Gate(int n) : free_(n) {}
    void enter() {
        std::unique_lock lock(mutex_);
        // The predicate is tested again after each wake-up. With two places, a third caller sleeps
        // here until one of the first two calls leave().
        cv_.wait(lock, [&] { return free_ > 0; });
        --free_;
    }
    void leave() {
        std::lock_guard lock(mutex_);
        ++free_;
        cv_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int free_;
};

std::string defaultGame() {
    std::error_code error;
    // The link names the running program, so /build/nelavi-server finds /build/nelavi beside it.
    // If the link cannot be read or nothing executable is there, the installed path is returned
    // and serve() checks it.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = self.parent_path() / "nelavi";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return "/usr/games/nelavi";
}

void send(httplib::Response& res, const Answer& a) {
    res.status = a.status;
    if (a.retryAfter > 0) res.set_header("Retry-After", std::to_string(a.retryAfter));
    res.set_content(a.body, "application/json");
}

std::mutex logMutex;

// One line a request: the time, the client, the request, the status, the size and the time taken.
void logRequest(const httplib::Request& req, const httplib::Response& res) {
    const auto started = req.get_header_value("X-Nelavi-Started");
    std::string printable;
    // httplib has already decoded the path, so it may hold line breaks. Each byte outside
    // printable ASCII becomes '?', which keeps an entry on one line; an umlaut in UTF-8 gives two.
    for (unsigned char c : req.path) printable += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    if (printable.size() > 200) printable.resize(200);
    std::lock_guard lock(logMutex);
    std::fprintf(stdout, "%s %s %s %s %d %zu\n", utcNow().c_str(), req.remote_addr.c_str(), req.method.c_str(),
                 printable.c_str(), res.status, res.body.size());
    std::fflush(stdout);
}

std::string clientAddress(const httplib::Request& req, bool behindProxy) {
    if (behindProxy && req.has_header("X-Forwarded-For")) {
        std::string f = req.get_header_value("X-Forwarded-For");
        // A proxy appends the address it saw, so the last entry is the nearest proxy's, while
        // earlier ones may be whatever the client sent: "a, b" gives "b". Without a proxy the
        // whole header would be the client's word, so it is ignored.
        const size_t comma = f.rfind(',');
        if (comma != std::string::npos) f = f.substr(comma + 1);
        while (!f.empty() && f.front() == ' ') f.erase(f.begin());
        if (!f.empty()) return f;
    }
    return req.remote_addr;
}

// Debian's cpp-httplib is built with a listen backlog of 5: under 200 clients connecting at
// once, connections beyond it are refused. Listening again on the same socket raises the
// backlog (Linux takes a second listen() as that); the socket is found by its port.
void raiseBacklog(int port) {
    // Starts after the standard streams. Closed descriptors, plain files and connected sockets
    // fail the test for a listening socket and are passed over.
    for (int fd = 3; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t length = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) continue;
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) continue;
        const int bound = address.ss_family == AF_INET   ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                          : address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                          : -1;
        if (bound == port) ::listen(fd, SOMAXCONN);
    }
}

}  // namespace

int serve(const ServerOptions& o) {
    std::unique_ptr<Storage> storage;
    try {
        storage = openStorage(o.database);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nelavi-server: %s\n", e.what());
        return 1;
    }
    ReplayLimits limits;
    limits.game = o.game.empty() ? defaultGame() : o.game;
    limits.workDir = o.workDir;
    if (limits.workDir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        limits.workDir = tmp && *tmp ? tmp : "/tmp";
    }
    limits.memoryMb = o.replayMemoryMb;
    limits.wallSeconds = o.replaySeconds;
    limits.cpuSeconds = o.replaySeconds;
    // Checked here so that a wrong path ends the start instead of failing each submission later.
    if (::access(limits.game.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "nelavi-server: cannot run the game %s (%s)\n", limits.game.c_str(), std::strerror(errno));
        return 1;
    }
    // The handlers and the replay callback hold these locals by reference; they are declared
    // before svr, so they are destroyed after it.
    Metrics metrics;
    RateLimit rate(o.rate);
    // hardware_concurrency() may return 0 when the number is unknown. A gate with no places would
    // let no replay start, hence at least 1.
    Gate gate(o.replays > 0 ? o.replays : std::max(1u, std::thread::hardware_concurrency()));
    Submission submission{*storage, metrics,
                          [&](const std::string& recording) {
                              gate.enter();
                              ReplayRun run = replayInChild(recording, limits);
                              gate.leave();
                              if (run.ending == ReplayRun::CouldNotStart)
                                  std::fprintf(stderr, "nelavi-server: %s\n", run.firstError.c_str());
                              return run;
                          },
                          utcNow};

    httplib::Server svr;
    const int threads = o.threads;
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    svr.set_payload_max_length(kMaxRecordingBytes);
    svr.set_read_timeout(5, 0);
    svr.set_write_timeout(5, 0);
    svr.set_keep_alive_timeout(5);
    svr.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
        metrics.request(res.status);
        logRequest(req, res);
    });
    // StorageUnavailable is a runtime_error, so it must be caught before std::exception, or a
    // database that is away would be answered with 500 instead of 503.
    svr.set_exception_handler([&](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        Answer a = refusal(500, "internal");
        try {
            std::rethrow_exception(ep);
        } catch (const StorageUnavailable&) {
            a = refusal(503, "database");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "nelavi-server: %s\n", e.what());
        } catch (...) {
        }
        send(res, a);
    });
    // Answers that httplib makes itself (413 past the size limit, 400 for what is no HTTP)
    // carry a JSON body as the others do.
    svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The handlers' own refusals come through here too, and their body must stay: without this
        // test a 400 "limit" would turn into "http-400".
        if (!res.body.empty()) return;
        if (res.status == 413) send(res, refusal(413, "too-large"));
        else if (res.status == 404) send(res, refusal(404, "not-found"));
        else res.set_content("{\"error\":\"http-" + std::to_string(res.status) + "\"}", "application/json");
    });

    // The body is read here, whatever its Content-Type says: read by httplib, a form's body
    // would be held to the form's own small limit.
    svr.Post("/api/v1/results", [&](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        std::string body;
        bool tooLarge = false;
        const bool whole = reader([&](const char* data, size_t length) {
            // A chunked body announces no length, so its size is added up piece by piece.
            // Returning false makes reader() fail as well, and tooLarge then tells this case from
            // an upload that broke off.
            if (body.size() + length > kMaxRecordingBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        // httplib stops at once at a Content-Length past the limit, without a byte read.
        if (tooLarge || (!whole && std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxRecordingBytes)) {
            send(res, refusal(413, "too-large"));
            return;
        }
        if (!whole) {
            send(res, refusal(400, "incomplete"));
            return;
        }
        // Asked only once the body is complete, so oversized and broken uploads do not count
        // against the client. A positive result is the wait sent as Retry-After.
        if (const int wait = rate.admit(clientAddress(req, o.behindProxy)); wait > 0) {
            metrics.refused("too-many");
            Answer a = refusal(429, "too-many");
            a.retryAfter = wait;
            send(res, a);
            return;
        }
        send(res, submit(body, submission));
    });
    svr.Get("/api/v1/results", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string period = req.has_param("period") ? req.get_param_value("period") : "all";
        long limit = 10;
        if (req.has_param("limit")) {
            const std::string l = req.get_param_value("limit");
            char* end = nullptr;
            limit = std::strtol(l.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "10x" fails on *end. A number
            // too large for long becomes LONG_MAX and fails the upper bound, before the cast to
            // int below.
            if (l.empty() || *end || limit < 1 || limit > 1000) {
                send(res, refusal(400, "limit"));
                return;
            }
        }
        const std::string now = utcNow();
        // Stays empty for "all": each stored time sorts at or after the empty string.
        std::string since;
        if (period == "day") since = startOfDay(now);
        else if (period == "month") since = startOfMonth(now);
        else if (period != "all") {
            send(res, refusal(400, "period"));
            return;
        }
        nlohmann::json list = nlohmann::json::array();
        int place = 0;
        for (const Entry& e : storage->best(since, static_cast<int>(limit))) {
            // The place is the position in this list, counted from 1, so today's best is 1
            // whatever its place of all time.
            nlohmann::json j = nlohmann::json::parse(entryJson(e, ++place, false));
            j.erase("duplicate");
            list.push_back(j);
        }
        res.set_content(nlohmann::json{{"period", period}, {"results", list}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        "application/json");
    });
    // At most 18 digits, so the largest id, 10^18 - 1, fits in long long and stoll() cannot throw
    // out_of_range.
    svr.Get(R"(/api/v1/results/(\d{1,18})/recording)", [&](const httplib::Request& req, httplib::Response& res) {
        const long long id = std::stoll(req.matches[1]);
        const auto rec = storage->recording(id);
        if (!rec) {
            send(res, refusal(404, "not-found"));
            return;
        }
        res.set_header("Content-Disposition", "attachment; filename=\"nelavi-" + std::to_string(id) + ".rec\"");
        res.set_content(*rec, "text/plain; charset=utf-8");
    });
    // The best 10 of today and this month and the best 100 of all time; /?n=100 the best 100 of each.
    svr.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string now = utcNow();
        const bool hundred = req.get_param_value("n") == "100";
        const int recent = hundred ? 100 : 10;
        const std::string best = hundred ? ": die besten 100" : ": die besten 10";
        std::vector<PageSection> sections = {{"Heute" + best, storage->best(startOfDay(now), recent)},
                                             {"Dieser Monat" + best, storage->best(startOfMonth(now), recent)},
                                             {"Aller Zeiten: die besten 100", storage->best("", 100)}};
        res.set_content(bestListPage(sections, !o.web.empty(), hundred), "text/html; charset=utf-8");
    });
    svr.Get("/healthz", [&](const httplib::Request&, httplib::Response& res) {
        if (storage->healthy()) {
            res.set_content("ok\n", "text/plain");
        } else {
            res.status = 503;
            res.set_header("Retry-After", "2");
            res.set_content("database away\n", "text/plain");
        }
    });
    svr.Get("/metrics", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(metrics.text(), "text/plain; version=0.0.4");
    });
    if (!o.web.empty()) {
        if (!svr.set_mount_point("/play", o.web)) {
            std::fprintf(stderr, "nelavi-server: cannot serve the browser build: %s is no directory\n", o.web.c_str());
            return 1;
        }
        // WebAssembly is compiled as it streams in only when it comes as application/wasm.
        svr.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
        svr.set_file_extension_and_mimetype_mapping("js", "text/javascript");
        // Relative links resolve against the last slash: from /play a script x.js would be sought
        // at /x.js, from /play/ at /play/x.js.
        svr.Get("/play", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/play/"); });
    }

    int port = o.port;
    if (port == 0) port = svr.bind_to_any_port(o.host);
    else if (!svr.bind_to_port(o.host, port)) port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "nelavi-server: cannot listen on %s:%d (%s)\n", o.host.c_str(), o.port, std::strerror(errno));
        return 1;
    }
    raiseBacklog(port);
    if (!o.portFile.empty()) {
        // The rename replaces the file in one step, so a reader waiting for it never sees half a
        // number. The stream is a temporary, closed at the end of its statement and thus before
        // the rename.
        const std::string tmp = o.portFile + ".tmp";
        std::ofstream(tmp) << port << "\n";
        std::filesystem::rename(tmp, o.portFile);
    }
    // A PostgreSQL URL can hold a password, so only the kind of database is printed.
    std::fprintf(stdout, "nelavi-server: listening on %s:%d, database %s\n", o.host.c_str(), port,
                 o.database.rfind("postgres", 0) == 0 ? "postgresql" : o.database.c_str());
    std::fflush(stdout);

    // SIGTERM and SIGINT stop the server: the requests under way are answered first.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before the stopper and httplib's workers start, because new threads inherit the
    // mask. In a thread without it the signal's default action would end the process at once;
    // blocked everywhere, it waits for sigwait().
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stop, &sig);
        if (sig != 0) svr.stop();
    });
    svr.listen_after_bind();
    // A stop that came from elsewhere than a signal: the stopper is woken to end as well.
    if (stopper.joinable()) {
        ::kill(::getpid(), SIGTERM);
        // After a stop by signal the extra SIGTERM just stays pending, as it is blocked. Without
        // the join, destroying a joinable thread would call std::terminate.
        stopper.join();
    }
    return 0;
}

}  // namespace server
