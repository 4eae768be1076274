// The shared best list's address and queue, as every build reads them.
#include "platform/internal/shared_list.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>

namespace plat {

bool parseServerUrl(const std::string& url, ServerAddress& address, std::string& why) {
    const std::string scheme = "http://";
    if (url.rfind("https://", 0) == 0) {
        why = "takes an http:// address: the game does not speak TLS itself (put the server's proxy, or a tunnel to it, "
              "on an http:// address)";
        return false;
    }
    if (url.rfind(scheme, 0) != 0) {
        why = "takes an address like http://127.0.0.1:8090";
        return false;
    }
    std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    // Trailing slashes go, so a lone "/" becomes an empty prefix and post() can append
    // "/api/v1/results" without doubling the slash.
    std::string path = slash == std::string::npos ? "" : rest.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    for (unsigned char c : path)
        if (c <= ' ' || c >= 0x7F || c == '?' || c == '#' || c == '%' || c == '\\') {
            why = "takes an address whose path has plain letters only (no query, fragment or escapes)";
            return false;
        }
    ServerAddress a;
    std::string portText;
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos) {
            why = "has an IPv6 address without its closing ']'";
            return false;
        }
        a.host = hostPort.substr(1, close - 1);
        const std::string after = hostPort.substr(close + 1);
        if (!after.empty() && after[0] != ':') {
            why = "has something after the IPv6 address that is no :PORT";
            return false;
        }
        if (after == ":") {
            why = "has a ':' without a port";
            return false;
        }
        if (!after.empty()) portText = after.substr(1);
        if (a.host.empty() || a.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
            why = "has no IPv6 address between its brackets";
            return false;
        }
    } else {
        // Splitting at the first colon means an IPv6 address without brackets, such as ::1, yields
        // an empty host and is refused below.
        const size_t colon = hostPort.find(':');
        a.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) portText = hostPort.substr(colon + 1);
        const bool good = !a.host.empty() && a.host.size() <= 253 &&
                          a.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
                              std::string::npos &&
                          a.host[0] != '-' && a.host[0] != '.';
        if (!good) {
            why = "takes a host of letters, digits, '.' and '-' (no user name, no '@')";
            return false;
        }
    }
    // Without this check "host:" would pass as a host with no port given, and the default port
    // would be used silently.
    if (hostPort.find(':') != std::string::npos && hostPort[0] != '[' && portText.empty()) {
        why = "has a ':' without a port";
        return false;
    }
    if (!portText.empty()) {
        int port = 0;
        auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The number must use up the whole text: "80x" stops early, "-1" falls below the range,
        // and a number too big for an int sets ec.
        if (ec != std::errc() || p != portText.data() + portText.size() || port < 1 || port > 65535) {
            why = "takes a port from 1 to 65535";
            return false;
        }
        a.port = port;
    }
    a.prefix = path;
    address = a;
    return true;
}

// A folder that cannot be opened counts as an empty queue. The length test also keeps size() - 4
// from wrapping around on short names.
std::vector<std::string> queuedResults(const std::string& outboxPath) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(outboxPath.c_str());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        // A file being written carries ".tmp" and the writer's number after the name.
        if (n.size() <= 4 || n[0] == '.' || n.compare(n.size() - 4, 4, ".rec") != 0) continue;
        names.push_back(n);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes every pass send the files in the same one.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace plat
