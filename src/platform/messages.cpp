/*
 * Writes single lines to stderr, each text once in a run, with a set in the shared runtime state
 * as the memory. Lines kept for the end go through the same check when they are flushed, so one
 * already said is dropped then.
 */
#include "platform/messages.h"

#include <cstdio>
#include <set>
#include <vector>

#include "platform/internal/runtime_state.h"

namespace plat {

namespace {
std::set<std::string>& said = rt.messages.said;
std::vector<std::string>& atExit = rt.messages.atExit;
bool& mutedMessages = rt.messages.muted;

// The length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
size_t utf8Length(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}
}  // namespace

std::string printable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = utf8Length(text, i);
        // The last case is U+0080 to U+009F, control characters in two bytes. Only the lead byte
        // is escaped in this turn; the second is no valid start and is escaped in the next.
        if (n == 0 || c < 0x20 || c == 0x7F || (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

void tellOnce(const std::string& text) {
    // A line met while muted is not remembered, so it can still be said later.
    if (mutedMessages || !said.insert(text).second) return;
    std::fprintf(stderr, "nelavi: %s\n", printable(text).c_str());
    std::fflush(stderr);
}

void tellAtExit(const std::string& text) { atExit.push_back(text); }

void flushExitLines() {
    for (const auto& t : atExit) tellOnce(t);
    atExit.clear();
}

}  // namespace plat
