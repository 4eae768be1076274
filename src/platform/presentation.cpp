// What is shown: the framebuffer or the text console turned into 32-bit pixels, sent to the
// backend when it changed, and the text console written to a terminal without a window.
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics.h"
#include "platform/internal/backends.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/png.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/screen.h"
#include "platform/internal/script.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/speaker.h"
#include "platform/timing.h"

namespace plat {

// Only drawn rows are compared, so a frame costs what was drawn.
void takeChangedRows(RowSet& changed) {
    changed.clear();
    auto& g = detail::gfx;
    const std::size_t frameBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
    // With no earlier picture of the right size there is nothing to compare with, so the whole
    // framebuffer is copied and all rows count as changed.
    if (rt.shownPixels.size() != frameBytes) {
        rt.shownPixels.assign(framebuffer(), framebuffer() + frameBytes);
        changed.setAll();
        g.drawnRows.clear();
        return;
    }
    const std::uint8_t* fb = framebuffer();
    for (int w = 0; w < RowSet::kWords; ++w) {
        // Each turn takes the lowest set bit and then clears it, so rows not drawn cost nothing.
        // Bit 3 of word 1 is row 67.
        for (std::uint64_t bits = g.drawnRows.words[w]; bits; bits &= bits - 1) {
            const int y = w * 64 + __builtin_ctzll(bits);
            const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth;
            // A row drawn again with the same colours is not reported. One that differs is copied
            // at once, so that the next frame is compared with what this one shows.
            if (std::memcmp(fb + at, rt.shownPixels.data() + at, kScreenWidth) == 0) continue;
            std::memcpy(rt.shownPixels.data() + at, fb + at, kScreenWidth);
            changed.set(y);
        }
        g.drawnRows.words[w] = 0;
    }
}

// Asks whether takeChangedRows would find anything, but leaves the marks and the kept copy alone,
// so it can be called between frames without losing a change. beyondRows answers yes at once,
// since it stands for a change that the row marks do not tell.
bool pictureChanged() {
    const auto& g = detail::gfx;
    if (g.beyondRows) return true;
    const std::size_t frameBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
    if (rt.shownPixels.size() != frameBytes) return true;
    const std::uint8_t* fb = framebuffer();
    for (int w = 0; w < RowSet::kWords; ++w)
        for (std::uint64_t bits = g.drawnRows.words[w]; bits; bits &= bits - 1) {
            const std::size_t at = static_cast<std::size_t>(w * 64 + __builtin_ctzll(bits)) * kScreenWidth;
            if (std::memcmp(fb + at, rt.shownPixels.data() + at, kScreenWidth) != 0) return true;
        }
    return false;
}

// The rows found by the latest maybePresent that presented. The reference is to the shared set,
// which the next presented frame overwrites.
const RowSet& rowsChangedForThisFrame() { return rt.frameRows; }

void maybePresent(std::int64_t now) {
    // The flag is kept in needsPresent because the frame may come too early to be shown; the
    // change then waits for a later call instead of being lost.
    if (takeScreenDirty()) rt.needsPresent = true;
    if (rt.needsPresent && now - rt.lastPresent >= rt.backend->refreshMicros()) {
        // The rows must be gathered before present(), so that the backend finds this frame's set
        // in rowsChangedForThisFrame().
        takeChangedRows(rt.frameRows);
        detail::gfx.beyondRows = false;
        rt.backend->present();
        rt.needsPresent = false;
        rt.lastPresent = now;
    }
}

// Prints nothing for a blank console, so a run that wrote no text leaves the terminal as it was.
// Output that goes to a file or a pipe gets plain lines without escape sequences.
void dumpConsoleToTerminal() {
    std::string text = consoleTextDump();
    if (text.find_first_not_of("\n ") == std::string::npos) return;
    if (isatty(STDOUT_FILENO)) {
        // Put each written row at its own row of the terminal.
        std::printf("\x1b[2J");
        for (int r = 0; r < kConsoleRows; ++r) {
            std::string row = consoleRowUtf8(r);
            if (row.find_first_not_of(' ') == std::string::npos) continue;
            // Terminal rows count from 1, console rows from 0.
            std::printf("\x1b[%d;1H%s", r + 1, row.c_str());
        }
        std::printf("\x1b[%d;1H", kConsoleRows);
    } else {
        std::fputs(text.c_str(), stdout);
    }
    std::fflush(stdout);
}

int shownWidth() { return kScreenWidth; }
// A text row is 16 pixels high, the height of the font that renderScreen draws with.
int shownHeight() { return inGraphicsMode() ? kScreenHeight : kConsoleRows * 16; }

namespace {

// Two pixels a lookup: a table of the 256 pairs, each the two 32-bit colours at once.
void lookupPairs(const std::uint8_t* src, std::uint32_t* dst, int n, const std::uint64_t pairs[256]) {
    for (int x = 0; x < n; x += 2) {
        // The left pixel is the low half of the index: colours 3 and 10 give 3 + 160 = 163, and
        // pairTable puts colour 3 first in that entry.
        const std::uint64_t two = pairs[src[x] | src[x + 1] << 4];
        std::memcpy(dst + x, &two, 8);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels a step: a byte shuffle looks up each of the colour's three bytes in a table
// of 16, and the bytes are interleaved into 32-bit pixels (blue, green, red, 0xFF in memory).
__attribute__((target("ssse3"))) void lookupSsse3(const std::uint8_t* src, std::uint32_t* dst, int n,
                                                   const std::uint32_t lut[16]) {
    // Splits the palette into one table a byte, since a shuffle can look up only single bytes:
    // 0xFF112233 puts 0x33 in the blue table, 0x22 in the green and 0x11 in the red.
    alignas(16) std::uint8_t planes[3][16];
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 3; ++b) planes[b][i] = static_cast<std::uint8_t>(lut[i] >> (8 * b));
    const __m128i tb = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
    const __m128i tg = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
    const __m128i tr = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    // Whole steps only, so n must be a multiple of 16; otherwise the last step reads and writes
    // past the row.
    for (int x = 0; x < n; x += 16) {
        const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i b = _mm_shuffle_epi8(tb, idx), g = _mm_shuffle_epi8(tg, idx), r = _mm_shuffle_epi8(tr, idx);
        // Bytes are paired first as blue-green and red-alpha, then the pairs are joined into
        // pixels. The low halves give pixels 0 to 7 and the high halves 8 to 15, so the four
        // stores are in order.
        const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
        const __m128i raLo = _mm_unpacklo_epi8(r, alpha), raHi = _mm_unpackhi_epi8(r, alpha);
        auto* out = reinterpret_cast<__m128i*>(dst + x);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(bgLo, raLo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLo, raLo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHi, raHi));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHi, raHi));
    }
}

// The same, 32 pixels a step. The shuffles and interleaves work within each 128-bit half,
// so the halves are put back in order at the end.
__attribute__((target("avx2"))) void lookupAvx2(const std::uint8_t* src, std::uint32_t* dst, int n,
                                                 const std::uint32_t lut[16]) {
    alignas(16) std::uint8_t planes[3][16];
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 3; ++b) planes[b][i] = static_cast<std::uint8_t>(lut[i] >> (8 * b));
    // A 256-bit shuffle looks up within each half separately, so both halves need their own copy
    // of the 16-byte table.
    const __m256i tb = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(planes[0])));
    const __m256i tg = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(planes[1])));
    const __m256i tr = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(planes[2])));
    const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
    // n must be a multiple of 32 here, for the same reason as in the 16-pixel loop.
    for (int x = 0; x < n; x += 32) {
        const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i b = _mm256_shuffle_epi8(tb, idx), g = _mm256_shuffle_epi8(tg, idx);
        const __m256i r = _mm256_shuffle_epi8(tr, idx);
        const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
        const __m256i raLo = _mm256_unpacklo_epi8(r, alpha), raHi = _mm256_unpackhi_epi8(r, alpha);
        const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo), p1 = _mm256_unpackhi_epi16(bgLo, raLo);
        const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi), p3 = _mm256_unpackhi_epi16(bgHi, raHi);
        auto* out = reinterpret_cast<__m256i*>(dst + x);
        // p0 holds pixels 0-3 and 16-19, p1 4-7 and 20-23, p2 8-11 and 24-27, p3 12-15 and 28-31.
        // 0x20 joins two low halves and 0x31 two high ones, so the stores give 0-7, 8-15, 16-23
        // and 24-31.
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
}
#endif

// The table of the 256 pairs for a palette, made again only when the palette changed.
const std::uint64_t* pairTable(const std::uint32_t lut[16]) {
    // The start value matches no palette made by this file's renderers, whose entries have 0xFF in
    // the top byte, so their first call fills the table. There is one table for all callers: a
    // pointer from here shows other colours after a call with another palette.
    static std::uint32_t tableLut[16] = {1};
    static std::uint64_t pairs[256];
    if (std::memcmp(tableLut, lut, sizeof tableLut) != 0) {
        std::memcpy(tableLut, lut, sizeof tableLut);
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t two[2] = {lut[i & 15], lut[i >> 4]};
            std::memcpy(&pairs[i], two, 8);
        }
    }
    return pairs;
}

LookupPath fastestPath() {
    // The processor is asked once, at the first call, and the answer is kept for the rest of the
    // run.
    static const LookupPath path = [] {
        if (lookupPathAvailable(LookupPath::Avx2)) return LookupPath::Avx2;
        if (lookupPathAvailable(LookupPath::Ssse3)) return LookupPath::Ssse3;
        return LookupPath::Portable;
    }();
    return path;
}

}  // namespace

bool lookupPathAvailable(LookupPath path) {
    switch (path) {
        case LookupPath::Portable: return true;
#if defined(__x86_64__) || defined(__i386__)
        case LookupPath::Ssse3: return __builtin_cpu_supports("ssse3");
        case LookupPath::Avx2: return __builtin_cpu_supports("avx2");
#endif
        // On other processors the two vector paths have no case of their own and come here.
        default: return false;
    }
}

// The caller must have checked the path with lookupPathAvailable, as a vector path on a processor
// without it ends in an illegal instruction. The row must also suit the path's step: n a multiple
// of 2, 16 or 32.
void lookupRow(LookupPath path, const std::uint8_t* src, std::uint32_t* dst, int n, const std::uint32_t lut[16]) {
#if defined(__x86_64__) || defined(__i386__)
    if (path == LookupPath::Avx2) return lookupAvx2(src, dst, n, lut);
    if (path == LookupPath::Ssse3) return lookupSsse3(src, dst, n, lut);
#endif
    lookupPairs(src, dst, n, pairTable(lut));
}

namespace {

// Rows of colour numbers `fb` in the palette `pal` as 32-bit pixels.
void renderPixels(const std::uint8_t* fb, const Rgb pal[16], std::uint32_t* argb, int pitch, int first, int last) {
    std::uint32_t lut[16];
    // Red 1, green 2, blue 3 becomes 0xFF010203: opaque, with blue in the lowest byte.
    for (int i = 0; i < 16; ++i) lut[i] = 0xFF000000u | pal[i].r << 16 | pal[i].g << 8 | pal[i].b;
    const LookupPath path = fastestPath();
    if (path != LookupPath::Portable) {
        for (int y = first; y <= last; ++y)
            lookupRow(path, fb + y * kScreenWidth, argb + static_cast<std::ptrdiff_t>(y) * pitch, kScreenWidth, lut);
        return;
    }
    // Fetched once for all rows; through lookupRow the palette would be compared again at each
    // row.
    const std::uint64_t* pairs = pairTable(lut);
    for (int y = first; y <= last; ++y)
        lookupPairs(fb + y * kScreenWidth, argb + static_cast<std::ptrdiff_t>(y) * pitch, kScreenWidth, pairs);
}

}  // namespace

void renderGraphicsRows(std::uint32_t* argb, int pitch, int first, int last) {
    Rgb pal[16];
    currentPalette(pal);
    renderPixels(framebuffer(), pal, argb, pitch, first, last);
}

// In graphics mode only the colour numbers and the palette are copied, and shownOf turns them into
// pixels if the picture is wanted. Text is rendered at once, so kept.shown is filled in text mode
// only.
void keepScreen(KeptScreen& kept) {
    kept.graphics = inGraphicsMode();
    if (!kept.graphics) {
        captureScreenInto(kept.shown);
        return;
    }
    const std::size_t n = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
    kept.pixels.resize(n);
    // The palette is kept with the pixels because the current one may have changed by the time
    // shownOf runs.
    std::memcpy(kept.pixels.data(), framebuffer(), n);
    currentPalette(kept.palette);
}

ShownScreen shownOf(const KeptScreen& kept) {
    if (!kept.graphics) return kept.shown;
    ShownScreen s;
    s.width = kScreenWidth;
    s.height = kScreenHeight;
    s.argb.resize(static_cast<std::size_t>(s.width) * s.height);
    renderPixels(kept.pixels.data(), kept.palette, s.argb.data(), s.width, 0, kScreenHeight - 1);
    return s;
}

// showCursor matters in text mode only. The text colours come from the fixed kVgaPalette, not from
// the current palette that graphics mode uses.
void renderScreen(std::uint32_t* argb, int pitch, bool showCursor) {
    if (inGraphicsMode()) {
        renderGraphicsRows(argb, pitch, 0, kScreenHeight - 1);
        return;
    }
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i)
        lut[i] = 0xFF000000u | kVgaPalette[i].r << 16 | kVgaPalette[i].g << 8 | kVgaPalette[i].b;
    for (int r = 0; r < kConsoleRows; ++r)
        for (int c = 0; c < kConsoleColumns; ++c) {
            const ConsoleCell& cell = consoleCell(c, r);
            bool cursor = showCursor && r == consoleCursorRow() && c == consoleCursorColumn();
            for (int gy = 0; gy < 16; ++gy) {
                unsigned bits = fonts::kBitmap8x16[cell.ch][gy];
                // The cursor fills the lowest two of the cell's 16 lines with the cell's own
                // foreground colour.
                if (cursor && gy >= 14) bits = 0xFF;
                std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(r * 16 + gy) * pitch + c * 8;
                // The glyph's top bit is its leftmost pixel: bits 0xC0 colour pixels 0 and 1 with
                // the foreground and the other six with the background.
                for (int gx = 0; gx < 8; ++gx) row[gx] = lut[(bits & (0x80u >> gx)) ? cell.fg : cell.bg];
            }
        }
}

// Trailing blanks are cut but empty rows keep their line end, so the text has kConsoleRows lines
// and line numbers match console rows.
std::string consoleTextDump() {
    std::string out;
    for (int r = 0; r < kConsoleRows; ++r) {
        std::string row = consoleRowUtf8(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row + "\n";
    }
    return out;
}

ShownScreen captureScreen() {
    ShownScreen s;
    captureScreenInto(s);
    return s;
}

// Reuses the pixel storage of s, which spares an allocation when the same object is filled again.
// The text cursor is left out of the picture.
void captureScreenInto(ShownScreen& s) {
    s.width = shownWidth();
    s.height = shownHeight();
    s.argb.resize(static_cast<size_t>(s.width) * s.height);
    renderScreen(s.argb.data(), s.width, false);
}

std::uint64_t screenChecksum() {
    // What decides the pixels shown: the mode, the palette as shown, and the framebuffer's
    // colour numbers (or the text console's cells). Eight lanes of xor and multiply over eight
    // bytes at a time keep the processor busy, so a replay's check at each key costs a few
    // microseconds; the lanes are mixed and folded by FNV-1a at the end.
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    // Different start values keep equal data in two lanes from giving equal lanes. Recordings hold
    // these sums in their "# screen" lines, so a change to the constants or the order makes them
    // differ from earlier recordings.
    std::uint64_t lane[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    auto step = [](std::uint64_t h, std::uint64_t v) { return (h ^ v) * kMul; };
    auto bytes = [&](const std::uint8_t* p, std::size_t n) {
        std::size_t i = 0;
        for (; i + 64 <= n; i += 64)
            for (int k = 0; k < 8; ++k) {
                std::uint64_t v;
                std::memcpy(&v, p + i + 8 * k, 8);
                lane[k] = step(lane[k], v);
            }
        // The bytes left after the last full 64 go to lane 0 one by one; a console cell's three
        // bytes all take this way.
        for (; i < n; ++i) lane[0] = step(lane[0], p[i]);
    };
    const bool graphics = inGraphicsMode();
    if (graphics) {
        bytes(framebuffer(), static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
        Rgb pal[16];
        currentPalette(pal);
        bytes(reinterpret_cast<const std::uint8_t*>(pal), sizeof pal);
    } else {
        for (int r = 0; r < kConsoleRows; ++r)
            for (int c = 0; c < kConsoleColumns; ++c) {
                const ConsoleCell& cell = consoleCell(c, r);
                const std::uint8_t three[3] = {cell.ch, cell.fg, cell.bg};
                bytes(three, 3);
            }
    }
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto fold = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
    fold(graphics ? 1 : 0);
    // Multiplying carries changes only towards the high bits, so the shift brings them down again
    // before the lane is folded in.
    for (std::uint64_t l : lane) fold(l ^ (l >> 29));
    return h;
}

// Drops the top byte and puts red first, the order writePng takes: 0xFF112233 is written as 11 22
// 33. The array must hold width times height pixels.
bool writeScreenPng(const std::string& path, const ShownScreen& screen) {
    const std::vector<std::uint32_t>& argb = screen.argb;
    std::vector<std::uint8_t> rgb(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
    }
    return writePng(path, screen.width, screen.height, rgb.data());
}

bool writeScreenPng(const std::string& path) { return writeScreenPng(path, captureScreen()); }

}  // namespace plat
