// The HTTP client of the shared best list lives in a module of its own (nelavi-http.so, made
// from platform/http/ with Debian's cpp-httplib), opened only when a result is to be sent: the
// library brings OpenSSL, zlib and brotli with it, and loading those at every start cost each
// run 4 ms (200 starts of --version: 0.8 s before, 1.6 s linked in), every replay on the
// server included. Its interface is plain C, so the module and the game share no C++ types.
#pragma once

#include <cstddef>
#include <string>

extern "C" {

struct NelaviHttpAnswer {
    int status;           // 0: no answer (`error` says why)
    size_t bodySize;      // of the body written into the caller's buffer
    int bodyTooLong;      // the body did not fit: no answer
    char retryAfter[32];  // the Retry-After header, cut short
    char error[160];      // why there was no answer
};

// The module's build, which must be the game's own.
const char* nelavi_http_build(void);
// A client of HOST:PORT with its timeouts; null when it cannot be made.
void* nelavi_http_open(const char* host, int port, int connectSeconds, int readSeconds, int writeSeconds);
// POSTs `size` bytes to `path`; the answer's body goes into `body` (at most `capacity` bytes).
void nelavi_http_post(void* client, const char* path, const char* data, size_t size, char* body, size_t capacity,
                      NelaviHttpAnswer* answer);
// Shuts the socket of a request in flight, from another thread.
void nelavi_http_stop(void* client);
void nelavi_http_close(void* client);
}

namespace plat {

// The module's functions, looked up once; null with `why` when it cannot be opened.
struct HttpModule {
    decltype(&nelavi_http_open) open;
    decltype(&nelavi_http_post) post;
    decltype(&nelavi_http_stop) stop;
    decltype(&nelavi_http_close) close;
};
const HttpModule* httpModule(std::string& why);

}  // namespace plat
