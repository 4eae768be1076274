// Sending results to the shared best list over HTTP: the thread that empties outbox/ while the
// game goes on, and --submit. The thread shares nothing with the game but the queue's folder
// and stderr: the game never waits for it, its clock and screens are the same with a server,
// without one, or with one that never answers; the end of the run cuts a request in flight, and
// its file waits for the next start.
#include <dlfcn.h>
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
#include <vector>

#include "platform/drives.h"
#include "platform/internal/http_module.h"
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

// A client of the server, from the module; null with `why`.
void* openClient(const ServerAddress& a, std::string& why) {
    const HttpModule* http = httpModule(why);
    if (!http) return nullptr;
    void* client = http->open(a.host.c_str(), a.port, kConnectSeconds, kReadSeconds, kWriteSeconds);
    if (!client) why = "no client for " + a.host;
    return client;
}

SubmitAnswer post(void* client, const ServerAddress& address, const std::string& recording) {
    std::string why;
    const HttpModule* http = httpModule(why);
    std::string body(kLargestAnswer, '\0');
    NelaviHttpAnswer answer{};
    const std::string path = address.prefix + "/api/v1/results";
    http->post(client, path.c_str(), recording.data(), recording.size(), body.data(), body.size(), &answer);
    if (answer.status == 0) {
        const std::string error = answer.error;
        return interpretAnswer(0, "", "", error == "no answer in time" ? "no answer within " + std::to_string(kReadSeconds) + " s" : error);
    }
    body.resize(answer.bodySize);
    return interpretAnswer(answer.status, body, answer.retryAfter, "");
}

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
            std::string why;
            if (client_) httpModule(why)->stop(client_);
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
        std::string why;
        void* client = openClient(address_, why);
        if (!client) return interpretAnswer(0, "", "", why);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                httpModule(why)->close(client);
                return {};
            }
            client_ = client;
        }
        SubmitAnswer a = post(client, address_, recording);
        std::lock_guard lock(mutex_);
        client_ = nullptr;
        httpModule(why)->close(client);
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
    void* client_ = nullptr;  // the module's client of the request in flight
};

const HttpModule* httpModule(std::string& why) {
    static std::once_flag once;
    static HttpModule module{};
    static bool loaded = false;
    static std::string whyNot;
    std::call_once(once, [] {
        // Beside the program (the build tree, and its tests one folder below), else where the
        // installation puts it, seen from the program's folder and as installed.
        std::vector<std::string> places;
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            std::string dir(self, static_cast<size_t>(n));
            dir.resize(dir.rfind('/'));
            places = {dir, dir.substr(0, dir.rfind('/')), dir + "/" NELAVI_MODULE_FROM_PROGRAM};
        }
        places.push_back(NELAVI_MODULE_DIR);
        for (const std::string& place : places) {
            const std::string path = place + "/nelavi-http.so";
            if (::access(path.c_str(), R_OK) != 0) continue;
            void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!lib) {
                const char* e = ::dlerror();
                whyNot = "cannot open " + path + " (" + (e ? e : "?") + ")";
                return;
            }
            auto build = reinterpret_cast<decltype(&nelavi_http_build)>(::dlsym(lib, "nelavi_http_build"));
            module.open = reinterpret_cast<decltype(&nelavi_http_open)>(::dlsym(lib, "nelavi_http_open"));
            module.post = reinterpret_cast<decltype(&nelavi_http_post)>(::dlsym(lib, "nelavi_http_post"));
            module.stop = reinterpret_cast<decltype(&nelavi_http_stop)>(::dlsym(lib, "nelavi_http_stop"));
            module.close = reinterpret_cast<decltype(&nelavi_http_close)>(::dlsym(lib, "nelavi_http_close"));
            if (!build || !module.open || !module.post || !module.stop || !module.close ||
                std::strcmp(build(), NELAVI_VERSION) != 0) {
                whyNot = path + " is not the HTTP module of nelavi " NELAVI_VERSION;
                return;
            }
            loaded = true;
            return;
        }
        whyNot = "no nelavi-http.so beside the program or in " NELAVI_MODULE_DIR;
    });
    if (!loaded) why = whyNot;
    return loaded ? &module : nullptr;
}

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
        std::string whyNot;
        void* client = openClient(address, whyNot);
        if (!client) {
            a = interpretAnswer(0, "", "", whyNot);
        } else {
            a = post(client, address, recording);
            httpModule(whyNot)->close(client);
        }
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
