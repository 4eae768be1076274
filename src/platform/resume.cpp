/*
 * Carries a game that starts in the middle of a run into its recording and back out as one line of
 * text: clock, drive, drawing numbers, then the game state's bytes. resumeLine() builds the line
 * from the live runtime; resumeGame() reads it back from rt.resume. Reading checks the whole line
 * before the runtime or the caller's state is changed, so a refused line leaves both as they were.
 * A refusal ends the run by the exception exitProgram() throws.
 */
#include "platform/internal/resume.h"

#include <iostream>
#include <sstream>
#include <vector>

#include "platform/drives.h"
#include "platform/graphics.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/runtime_state.h"
#include "platform/messages.h"
#include "platform/replays.h"
#include "platform/timing.h"

namespace plat {

namespace {

// drawingState(), setDrawingState() and the reader in resumeGame() all depend on this count and on
// one order of values. With a different count the reader would take the state's text for a number,
// or a number for the text.
constexpr std::size_t kDrawingNumbers = 13;

// The drawing state a game begins in, as numbers: what the screens before it left in effect.
std::vector<long long> drawingState() {
    const detail::GraphicsState& g = detail::gfx;
    return {g.graphicsMode, g.colour,   g.fillColour, g.background, g.thickness, g.lineStyle, g.linePattern,
            g.font,         g.direction, g.charSize,  g.justifyH,   g.justifyV,  g.pixelFace};
}

void setDrawingState(const std::vector<long long>& v) {
    detail::GraphicsState& g = detail::gfx;
    g.graphicsMode = v[0] != 0;
    g.colour = static_cast<int>(v[1]);
    g.fillColour = static_cast<int>(v[2]);
    g.background = static_cast<int>(v[3]);
    g.thickness = static_cast<int>(v[4]);
    g.lineStyle = static_cast<int>(v[5]);
    g.linePattern = static_cast<unsigned>(v[6]);
    g.font = static_cast<int>(v[7]);
    g.direction = static_cast<int>(v[8]);
    g.charSize = static_cast<int>(v[9]);
    g.justifyH = static_cast<int>(v[10]);
    g.justifyV = static_cast<int>(v[11]);
    g.pixelFace = v[12] != 0;
    g.dirty = g.beyondRows = true;
}

// The state's bytes as hex, a run of three or more zero bytes as "zN." (the worm's body is
// mostly empty, and the line stays short).
std::string encoded(const unsigned char* bytes, std::size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size;) {
        std::size_t zeros = 0;
        while (i + zeros < size && bytes[i + zeros] == 0) ++zeros;
        // Shorter runs stay plain hex: 05 00 00 00 00 1f becomes "05z4.1f", while 05 00 00 1f
        // becomes "0500001f".
        if (zeros >= 3) {
            out += 'z';
            out += std::to_string(zeros);
            out += '.';
            i += zeros;
            continue;
        }
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
        ++i;
    }
    return out;
}

// Lower case only, as encoded() writes it; -1 for anything else.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of `text` as encoded() writes them; false when it is no such text of `size` bytes.
bool decoded(const std::string& text, std::size_t size, std::vector<unsigned char>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == 'z') {
            const std::size_t dot = text.find('.', i);
            // Refuses a count with no digits or more than seven, so the sum below stays under
            // 10,000,000 and cannot overflow.
            if (dot == std::string::npos || dot == i + 1 || dot - i > 8) return false;
            std::size_t zeros = 0;
            for (std::size_t j = i + 1; j < dot; ++j) {
                if (text[j] < '0' || text[j] > '9') return false;
                zeros = zeros * 10 + static_cast<std::size_t>(text[j] - '0');
            }
            // Both branches keep out.size() at or below size, so this subtraction cannot wrap, and
            // an excessive count is refused before anything is allocated.
            if (zeros > size - out.size()) return false;
            out.insert(out.end(), zeros, 0);
            i = dot + 1;
            continue;
        }
        // An odd digit at the end has no partner, gets -1 as its low half and is refused.
        const int high = hexDigit(text[i]), low = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0 || out.size() >= size) return false;
        out.push_back(static_cast<unsigned char>(high * 16 + low));
        i += 2;
    }
    return out.size() == size;
}

}  // namespace

std::string resumeLine(const void* state, std::size_t size) {
    std::ostringstream line;
    line << clockMicros() << ' ' << getdisk();
    for (long long n : drawingState()) line << ' ' << n;
    line << ' ' << encoded(static_cast<const unsigned char*>(state), size);
    return line.str();
}

bool resumeGame(void* state, std::size_t size) {
    if (rt.resume.empty()) return false;
    std::istringstream in(rt.resume);
    long long micros = -1, drive = -1;
    std::vector<long long> drawing(kDrawingNumbers);
    std::string text, rest;
    in >> micros >> drive;
    for (long long& n : drawing) in >> n;
    in >> text;
    std::vector<unsigned char> bytes;
    std::string why;
    // The last test succeeds only when a further word follows the state, so trailing text is
    // refused too.
    if (!in || micros < 0 || drive < 0 || drive > 25 || in >> rest)
        why = "its \"# resume\" line is not of the form this version writes";
    else if (!decoded(text, size, bytes))
        why = "its \"# resume\" line holds no game state of this version";
    if (!why.empty()) refuseResume(why);
    // The recorded values go in after initgraph(), so they hold whatever it sets.
    initgraph();
    setDrawingState(drawing);
    setdisk(static_cast<int>(drive));
    rt.vnow = rt.virtBase = micros;
    // decoded() has ensured exactly size bytes, so this fills the caller's state and no more.
    std::copy(bytes.begin(), bytes.end(), static_cast<unsigned char*>(state));
    return true;
}

void refuseResume(const std::string& why) {
    std::cerr << "nelavi: " << printable(rt.opts.replay) << ": " << why << "\n";
    // Set before the throw, because finishRun() reads it to skip the comparison.
    rt.replayRefused = true;
    exitProgram(kExitUsage);
}

}  // namespace plat
