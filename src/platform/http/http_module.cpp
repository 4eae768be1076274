// nelavi-http.so: the HTTP client of the shared best list, over Debian's cpp-httplib, behind
// the plain C interface of internal/http_module.h. Only http://: TLS ends at the server's proxy.
#include <httplib.h>

#include <cstring>
#include <string>

#include "platform/internal/http_module.h"

namespace {

// Cuts `from` to fit and ends it with a zero byte. `size` must be at least 1, since `size - 1`
// would wrap at 0. For the 32 bytes of `retryAfter`, a 40-byte header gives 31 bytes and the zero
// at index 31.
void copyCut(char* to, size_t size, const std::string& from) {
    const size_t n = from.size() < size - 1 ? from.size() : size - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

extern "C" {

const char* nelavi_http_build(void) { return NELAVI_VERSION; }

void* nelavi_http_open(const char* host, int port, int connectSeconds, int readSeconds, int writeSeconds) {
    // No exception may cross the C interface, so a failure becomes a null handle.
    try {
        auto* client = new httplib::Client(host, port);
        client->set_connection_timeout(connectSeconds, 0);
        client->set_read_timeout(readSeconds, 0);
        client->set_write_timeout(writeSeconds, 0);
        client->set_keep_alive(false);
        // A redirect comes back to the caller as its own status, such as 302.
        client->set_follow_location(false);
        return client;
    } catch (...) {
        return nullptr;
    }
}

void nelavi_http_post(void* handle, const char* path, const char* data, size_t size, char* body, size_t capacity,
                      NelaviHttpAnswer* answer) {
    *answer = NelaviHttpAnswer{};
    try {
        auto* client = static_cast<httplib::Client*>(handle);
        httplib::Request req;
        req.method = "POST";
        req.path = path;
        req.headers = {{"Content-Type", "application/octet-stream"}, {"Accept", "application/json"}};
        req.body.assign(data, size);
        // The answer is read only so far as a person could want it.
        req.content_receiver = [&](const char* part, size_t length, uint64_t, uint64_t) {
            // A part is taken whole or not at all: with capacity 100 and 90 bytes held, 10 more
            // fit, but 20 more copy nothing. Returning false makes `send` fail.
            if (answer->bodySize + length > capacity) {
                answer->bodyTooLong = 1;
                return false;
            }
            std::memcpy(body + answer->bodySize, part, length);
            answer->bodySize += length;
            return true;
        };
        httplib::Response res;
        httplib::Error error = httplib::Error::Success;
        // True for an HTTP error status too; a 404 or 500 goes on to `status` below.
        if (!client->send(req, res, error)) {
            copyCut(answer->error, sizeof answer->error,
                    answer->bodyTooLong ? "its answer is longer than an answer can be"
                    : error == httplib::Error::Read ? "no answer in time"
                                                    : httplib::to_string(error));
            // Parts already copied stay in `body` but no longer count.
            answer->bodySize = 0;
            return;
        }
        answer->status = res.status;
        copyCut(answer->retryAfter, sizeof answer->retryAfter, res.get_header_value("Retry-After"));
    } catch (const std::exception& e) {
        // The throw may come after `status` was set, and 0 must mean no answer.
        answer->status = 0;
        copyCut(answer->error, sizeof answer->error, e.what());
    }
}

void nelavi_http_stop(void* client) { static_cast<httplib::Client*>(client)->stop(); }

// Only once no post or stop is still using the client.
void nelavi_http_close(void* client) { delete static_cast<httplib::Client*>(client); }
}
