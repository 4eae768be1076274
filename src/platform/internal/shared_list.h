// The shared best list: a server that replays the recording of a result and ranks what the
// replay gives. A result that enters the local best list is queued in outbox/ of the data
// directory as its kept recording, and sent by a thread of its own while the game goes on;
// the game itself never waits for the network, and the local best list and replays/ are the
// same with or without a server. What could not be sent waits in outbox/ for the next start or
// for `--submit`.
#pragma once

#include <string>
#include <vector>

namespace plat {

// http://HOST[:PORT][/PATH]: the server's address as the game speaks to it. HTTPS ends at a
// proxy in front of the server, so only http:// is taken.
struct ServerAddress {
    std::string host;    // a name or an IPv4 address, or an IPv6 address without its brackets
    int port = 80;
    std::string prefix;  // the path the API lies under, without a trailing '/', often empty
};
bool parseServerUrl(const std::string& url, ServerAddress& address, std::string& why);

// What a server's answer to one submission means for the file sent.
struct SubmitAnswer {
    enum Kind {
        Taken,     // stored (or stored before): the file is done
        Refused,   // the server will never take this recording: the file is done, and said
        TryLater,  // busy or down for a while (429, 503): the file waits
        Failed,    // unreachable, cut off, or an answer that says nothing: the file waits
    } kind = Failed;
    std::string line;    // one line for a person: what the server said, shown safely
    int retryAfter = 0;  // seconds, for TryLater
};
// `status` 0 for no answer at all (with `transportError` saying why).
SubmitAnswer interpretAnswer(int status, const std::string& body, const std::string& retryAfterHeader,
                             const std::string& transportError);

// The folder of the queue in the data directory, and the queued recordings in the order they are
// sent (by name; files being written and files of other kinds are passed over).
constexpr const char* kOutbox = "outbox";
std::vector<std::string> queuedResults(const std::string& outboxPath);

// The run's part (runtime.cpp): starting the sender when a game is kept and a server is named,
// and stopping it at the end of the run (a request in flight is cut; its file waits).
void startSending();
void stopSending();
// replays.cpp: the kept recording of a result that entered the best list, under its file name.
void queueResult(const std::string& fileName, const std::string& recording);
// --submit: sends the queue (or the one file of --submit FILE) and prints one line each.
int submitCommand();

}  // namespace plat
