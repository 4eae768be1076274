// Sending results to the shared best list over HTTP: the thread that empties outbox/ while the
// game goes on, and --submit. The thread shares nothing with the game but the queue's folder
// and stderr: the game never waits for it, its clock and screens are the same with a server,
// without one, or with one that never answers; the end of the run cuts a request in flight, and
// its file waits for the next start.
#include <httplib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/drives.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/shared_list.h"
#include "platform/messages.h"

namespace plat {

namespace {

// A connection is made in a few seconds or not at all; a replay on the server takes well
// under a second, so an answer that has not begun after ten is not coming.
constexpr int kConnectSeconds = 5;
constexpr int kReadSeconds = 10;
constexpr int kWriteSeconds = 10;
constexpr size_t kLargestRecording = 1 << 20;  // what the server takes
constexpr size_t kLargestAnswer = 64 * 1024;
constexpr int kTriesWhenBusy = 3;
constexpr int kLongestRetryWait = 60;
constexpr int kSecondsAtTheEnd = 3;

void say(const std::string& line) {
    const std::string text = "nelavi: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// The recording to send, or why not: it is gone, cannot be read, is no regular file (a FIFO
// would hold the sender), or is larger than the server takes (`tooLarge`). A file of the queue
// is never followed through a link: outbox/ holds what the game wrote there, and a link
// planted in it must not send some other file of the player's to a server.
std::string readRecording(const std::string& path, bool followLinks, std::string& text, bool& gone, bool& tooLarge) {
    gone = tooLarge = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        gone = errno == ENOENT;
        return errno == ELOOP ? "a link, not a recording the game queued" : std::strerror(errno);
    }
    struct stat st{};
    std::string why;
    if (::fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) why = "not a regular file";
    else if (st.st_size > static_cast<off_t>(kLargestRecording)) why = "larger than the 1 MiB the shared best list takes";
    text.clear();
    char buf[65536];
    while (why.empty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            break;
        }
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > kLargestRecording) why = "larger than the 1 MiB the shared best list takes";
    }
    ::close(fd);
    tooLarge = why.rfind("larger", 0) == 0;
    return why;
}

void configure(httplib::Client& client) {
    client.set_connection_timeout(kConnectSeconds, 0);
    client.set_read_timeout(kReadSeconds, 0);
    client.set_write_timeout(kWriteSeconds, 0);
    client.set_keep_alive(false);
    client.set_follow_location(false);
}

SubmitAnswer post(httplib::Client& client, const ServerAddress& address, const std::string& recording) {
    std::string body;
    bool tooLong = false;
    httplib::Request req;
    req.method = "POST";
    req.path = address.prefix + "/api/v1/results";
    req.headers = {{"Content-Type", "application/octet-stream"}, {"Accept", "application/json"}};
    req.body = recording;
    // The answer is read only so far as a person could want it.
    req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
        if (body.size() + size > kLargestAnswer) {
            tooLong = true;
            return false;
        }
        body.append(data, size);
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    if (!client.send(req, res, error)) {
        if (tooLong) return interpretAnswer(0, "", "", "its answer is longer than an answer can be");
        return interpretAnswer(0, "", "", error == httplib::Error::Read ? "no answer within " + std::to_string(kReadSeconds) + " s"
                                                                        : httplib::to_string(error));
    }
    return interpretAnswer(res.status, body, res.get_header_value("Retry-After"), "");
}

std::string hostOf(const ServerAddress& a) { return a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host; }

}  // namespace

// The thread and what it shares with the run: a flag to stop, a flag for a new result, and the
// client of the request in flight, whose socket the run's end shuts.
class SharedListSender {
public:
    SharedListSender(ServerAddress address, std::string outbox) : address_(std::move(address)), outbox_(std::move(outbox)) {}

    void start() { thread_ = std::thread([this] { loop(); }); }

    void wake() {
        std::lock_guard lock(mutex_);
        pending_ = true;
        changed_.notify_all();
    }

    // The end of the run: what is being sent may finish for a moment (a headless run ends
    // the instant its last game does), then the socket of a request still in flight is shut.
    void stop() {
        std::unique_lock lock(mutex_);
        finishing_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(kSecondsAtTheEnd), [&] { return done_; });
        stopping_ = true;
        changed_.notify_all();
        // A request that began just before the flag was set may not have its socket yet: the
        // socket is shut again until the thread is done.
        while (!done_) {
            if (client_) client_->stop();
            changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return done_; });
        }
        lock.unlock();
        if (thread_.joinable()) thread_.join();
    }

private:
    bool stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    // Waits `seconds` unless the run ends first; false when it ended.
    bool pause(int seconds) {
        std::unique_lock lock(mutex_);
        return !changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return stopping_ || finishing_; });
    }

    SubmitAnswer sendOne(const std::string& recording) {
        httplib::Client client(hostOf(address_), address_.port);
        configure(client);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return {};
            client_ = &client;
        }
        SubmitAnswer a = post(client, address_, recording);
        std::lock_guard lock(mutex_);
        client_ = nullptr;
        return a;
    }

    // Sends every queued file once; false when the server could not be reached (the rest
    // waits for the next result or the next start).
    bool sendQueue() {
        for (const std::string& name : queuedResults(outbox_)) {
            const std::string path = outbox_ + "/" + name;
            std::string recording;
            bool gone = false, tooLarge = false;
            if (const std::string why = readRecording(path, false, recording, gone, tooLarge); !why.empty()) {
                if (gone) continue;  // sent by another game sharing the directory
                say(printable(name) + ": not sent, " + printable(why));
                if (tooLarge) ::unlink(path.c_str());
                continue;
            }
            for (int attempt = 1;; ++attempt) {
                const SubmitAnswer a = sendOne(recording);
                if (stopping()) {
                    if (a.kind != SubmitAnswer::Taken && a.kind != SubmitAnswer::Refused) {
                        say(printable(name) + ": waits in " + printable(outbox_) + " for the next start (the game ended while it was sent)");
                        return false;
                    }
                }
                say(printable(name) + ": " + a.line);
                if (a.kind == SubmitAnswer::Taken || a.kind == SubmitAnswer::Refused) {
                    ::unlink(path.c_str());
                    break;
                }
                if (a.kind == SubmitAnswer::TryLater && attempt < kTriesWhenBusy) {
                    if (!pause(std::min(std::max(a.retryAfter, 1), kLongestRetryWait))) return false;
                    continue;
                }
                say(printable(name) + ": waits in " + printable(outbox_) + " for the next result or start");
                return false;
            }
            if (stopping()) return false;
        }
        return true;
    }

    void loop() {
        while (true) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || pending_ || finishing_; });
                if (stopping_ || (finishing_ && !pending_)) break;
                pending_ = false;
            }
            sendQueue();
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

    const ServerAddress address_;
    const std::string outbox_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = true;  // what waits from before is sent at once
    bool finishing_ = false;  // the run ends: what is queued goes, then the thread
    bool stopping_ = false;   // the run has ended: a request in flight is cut
    bool done_ = false;
    httplib::Client* client_ = nullptr;
};

void startSending() {
    if (rt.opts.server.empty() || rt.sender) return;
    ServerAddress address;
    std::string why;
    if (!parseServerUrl(rt.opts.server, address, why)) return;  // checked where it was read
    rt.sender = std::make_shared<SharedListSender>(address, dataPath(kOutbox));
    rt.sender->start();
}

void stopSending() {
    if (!rt.sender) return;
    rt.sender->stop();
    rt.sender.reset();
}

void queueResult(const std::string& fileName, const std::string& recording) {
    if (!rt.sender) return;
    const std::string folder = dataPath(kOutbox);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        tellOnce("cannot queue the result for the shared best list in " + folder + " (" + std::strerror(errno) + ")");
        return;
    }
    std::string why;
    if (!writeDataFileAtomic(std::string(kOutbox) + "/" + fileName, recording, &why)) {
        tellOnce("cannot queue the result for the shared best list in " + folder + " (" + why + ")");
        return;
    }
    rt.sender->wake();
}

int submitCommand() {
    if (rt.opts.server.empty()) {
        std::cerr << "nelavi: --submit needs the shared best list's address: --server URL, or a line server URL in the "
                     "settings file\n";
        return kExitUsage;
    }
    ServerAddress address;
    std::string why;
    if (!parseServerUrl(rt.opts.server, address, why)) {
        std::cerr << "nelavi: " << printable(rt.opts.server) << " " << why << "\n";
        return kExitUsage;
    }
    // Sends one file and prints its answer; empty, or why it was not sent.
    auto sendPath = [&](const std::string& path, bool followLinks, const std::string& shown, SubmitAnswer& a, bool& tooLarge) {
        std::string recording;
        bool gone = false;
        if (std::string whyNot = readRecording(path, followLinks, recording, gone, tooLarge); !whyNot.empty()) return whyNot;
        httplib::Client client(hostOf(address), address.port);
        configure(client);
        a = post(client, address, recording);
        std::cout << printable(shown) << ": " << a.line << "\n" << std::flush;
        return std::string();
    };
    if (!rt.opts.submitFile.empty()) {
        SubmitAnswer a;
        bool tooLarge = false;
        if (const std::string whyNot = sendPath(rt.opts.submitFile, true, rt.opts.submitFile, a, tooLarge); !whyNot.empty()) {
            std::cerr << "nelavi: cannot send " << printable(rt.opts.submitFile) << " (" << printable(whyNot) << ")\n";
            return kExitUsage;
        }
        return a.kind == SubmitAnswer::Taken ? kExitOk : kExitNotSent;
    }
    const std::string outbox = dataPath(kOutbox);
    const std::vector<std::string> queue = queuedResults(outbox);
    if (queue.empty()) {
        std::cout << "no result waits in " << printable(outbox) << "\n";
        return kExitOk;
    }
    size_t notTaken = 0;
    bool reachable = true;
    for (const std::string& name : queue) {
        const std::string path = outbox + "/" + name;
        if (!reachable) {
            std::cout << printable(name) << ": not sent, the shared best list was not reached\n";
            ++notTaken;
            continue;
        }
        SubmitAnswer a;
        bool tooLarge = false;
        if (const std::string whyNot = sendPath(path, false, name, a, tooLarge); !whyNot.empty()) {
            std::cout << printable(name) << ": not sent, " << printable(whyNot) << "\n";
            if (tooLarge) ::unlink(path.c_str());  // never taken: the kept recording stays in replays/
            ++notTaken;
            continue;
        }
        if (a.kind == SubmitAnswer::Taken || a.kind == SubmitAnswer::Refused) ::unlink(path.c_str());
        if (a.kind != SubmitAnswer::Taken) ++notTaken;
        if (a.kind == SubmitAnswer::Failed || a.kind == SubmitAnswer::TryLater) reachable = false;
    }
    std::cout.flush();
    if (notTaken == 0) return kExitOk;
    std::cerr << "nelavi: " << notTaken << " of " << queue.size() << " results not taken by the shared best list; "
              << "what was not refused waits in " << printable(outbox) << "\n";
    return kExitNotSent;
}

}  // namespace plat
