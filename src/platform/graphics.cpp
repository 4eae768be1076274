#include "platform/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "platform/internal/graphics_state.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/screen.h"

namespace plat {

namespace detail {

GraphicsState& gfx = rt.graphics;

void resetDrawingState() {
    gfx.pixelFace = true;
    gfx.colour = WHITE;
    gfx.fillColour = WHITE;
    gfx.background = BLACK;
    gfx.thickness = NORM_WIDTH;
    gfx.lineStyle = SOLID_LINE;
    gfx.linePattern = 0;
    gfx.font = DEFAULT_FONT;
    gfx.direction = HORIZ_DIR;
    gfx.charSize = 1;
    gfx.justifyH = LEFT_TEXT;
    gfx.justifyV = TOP_TEXT;
}

namespace {

void hspan(int x1, int x2, int y, int c) {
    if (static_cast<unsigned>(y) >= kScreenHeight) return;
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, kScreenWidth - 1);
    if (x1 > x2) return;
    std::memset(&gfx.pixels[y][x1], c, static_cast<size_t>(x2 - x1 + 1));
    gfx.drawnRows.set(y);
}

}  // namespace

void thinLine(int x1, int y1, int x2, int y2, int c) {
    if (y1 == y2) return hspan(x1, x2, y1, c);
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x1, y1, c);
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x1 += sx; }
        if (e2 <= dx) { err += dx; y1 += sy; }
    }
}

}  // namespace detail

using detail::gfx;
using detail::plot;

const Rgb kVgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void initgraph() {
    gfx.graphicsMode = true;
    detail::resetDrawingState();
    cleardevice();
}

void restorecrtmode() {
    gfx.graphicsMode = false;
    gfx.dirty = true;
    gfx.beyondRows = true;
}

bool inGraphicsMode() { return gfx.graphicsMode; }

void cleardevice() {
    std::memset(gfx.pixels, 0, sizeof gfx.pixels);
    gfx.drawnRows.setAll();
    gfx.dirty = true;
    gfx.beyondRows = true;  // also the switch into graphics mode
}

void setbkcolor(int colour) {
    gfx.background = colour & 15;
    gfx.dirty = true;
    gfx.beyondRows = true;
}
int getbkcolor() { return gfx.background; }
void setcolor(int colour) { gfx.colour = colour & 15; }
int getcolor() { return gfx.colour; }
void setfillstyle(int, int colour) { gfx.fillColour = colour & 15; }
// Only solid lines exist: the pattern (which BGI reads for user-defined lines alone) is kept
// to be read back, and any thickness but THICK_WIDTH draws one pixel wide.
void setlinestyle(int style, unsigned pattern, int thickness) {
    gfx.lineStyle = style;
    gfx.linePattern = pattern;
    gfx.thickness = thickness == THICK_WIDTH ? THICK_WIDTH : NORM_WIDTH;
}

void getlinesettings(linesettingstype* out) {
    out->linestyle = gfx.lineStyle;
    out->upattern = gfx.linePattern;
    out->thickness = gfx.thickness;
}

void putpixel(int x, int y, int colour) {
    plot(x, y, colour & 15);
    gfx.dirty = true;
}

int getpixel(int x, int y) {
    if (static_cast<unsigned>(x) >= kScreenWidth || static_cast<unsigned>(y) >= kScreenHeight) return 0;
    return gfx.pixels[y][x];
}

void line(int x1, int y1, int x2, int y2) {
    gfx.dirty = true;
    if (gfx.thickness == NORM_WIDTH) return detail::thinLine(x1, y1, x2, y2, gfx.colour);
    // A thick line is three parallel lines, side by side across its main direction.
    bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    for (int o = -1; o <= 1; ++o) {
        if (steep) detail::thinLine(x1 + o, y1, x2 + o, y2, gfx.colour);
        else detail::thinLine(x1, y1 + o, x2, y2 + o, gfx.colour);
    }
}

void rectangle(int left, int top, int right, int bottom) {
    line(left, top, right, top);
    line(right, top, right, bottom);
    line(right, bottom, left, bottom);
    line(left, bottom, left, top);
}

void bar(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    top = std::max(top, 0);
    bottom = std::min(bottom, kScreenHeight - 1);
    left = std::max(left, 0);
    right = std::min(right, kScreenWidth - 1);
    if (left > right) return;
    for (int y = top; y <= bottom; ++y)
        std::memset(&gfx.pixels[y][left], gfx.fillColour, static_cast<size_t>(right - left + 1));
    gfx.drawnRows.setRange(top, bottom);
    gfx.dirty = true;
}

void bar3d(int left, int top, int right, int bottom, int depth, int topFlag) {
    bar(left, top, right, bottom);
    rectangle(left, top, right, bottom);
    if (depth == 0) return;
    // The depth goes up and to the right by the same number of pixels.
    int d = depth;
    if (topFlag) {
        line(left, top, left + d, top - d);
        line(left + d, top - d, right + d, top - d);
        line(right, top, right + d, top - d);
    }
    line(right + d, top - d, right + d, bottom - d);
    line(right, bottom, right + d, bottom - d);
}

namespace {

// The points of a midpoint circle, one octant, mirrored into all eight.
template <typename Plot>
void circlePoints(int radius, Plot&& plotPoint) {
    if (radius <= 0) {
        plotPoint(0, 0);
        return;
    }
    int x = 0, y = radius, d = 1 - radius;
    while (x <= y) {
        plotPoint(x, y); plotPoint(-x, y); plotPoint(x, -y); plotPoint(-x, -y);
        plotPoint(y, x); plotPoint(-y, x); plotPoint(y, -x); plotPoint(-y, -x);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

// A thick circle or arc is drawn with a pen three pixels wide: every pixel whose distance from
// the centre lies between radius - 1 and radius + 1 is set, together with the one-pixel rings
// of those radii, so the band has no holes and its inner edge is closed (a fill bounded by
// the colour cannot leak through).
template <typename Keep>
void ring(int cx, int cy, int radius, Keep&& keep) {
    const bool thick = gfx.thickness == THICK_WIDTH;
    int from = thick ? radius - 1 : radius;
    int to = thick ? radius + 1 : radius;
    for (int r = std::max(from, 0); r <= to; ++r)
        circlePoints(r, [&](int dx, int dy) {
            if (keep(dx, dy)) plot(cx + dx, cy + dy, gfx.colour);
        });
    if (thick && to > 0) {
        const int inner = std::max(from, 0) * std::max(from, 0), outer = to * to;
        for (int dy = -to; dy <= to; ++dy)
            for (int dx = -to; dx <= to; ++dx) {
                const int d2 = dx * dx + dy * dy;
                if (d2 >= inner && d2 <= outer && keep(dx, dy)) plot(cx + dx, cy + dy, gfx.colour);
            }
    }
    gfx.dirty = true;
}

}  // namespace

void circle(int x, int y, int radius) {
    ring(x, y, radius, [](int, int) { return true; });
}

void arc(int x, int y, int startAngle, int endAngle, int radius) {
    int start = ((startAngle % 360) + 360) % 360;
    int end = ((endAngle % 360) + 360) % 360;
    if (endAngle != startAngle && end <= start) end += 360;
    if (endAngle - startAngle >= 360) end = start + 360;
    ring(x, y, radius, [&](int dx, int dy) {
        // Angles count counter-clockwise from the positive x axis; screen y grows downwards.
        double a = std::atan2(-static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / M_PI;
        if (a < 0) a += 360.0;
        if (a < start) a += 360.0;
        return a >= start - 1e-9 && a <= end + 1e-9;
    });
}

namespace {

// Eight pixels at a time: a byte of the result has its high bit set where the pixel stops a
// fill (it is the border colour, or already filled and marked). Exact for every byte.
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

inline std::uint64_t load8(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline std::uint64_t closedBytes(std::uint64_t w, std::uint64_t stopEverywhere) {
    const std::uint64_t x = w ^ stopEverywhere;
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    return (zero | w) & kHigh;
}

#if defined(__SSE2__)
// Sixteen pixels at a time: bit i is set where pixel i stops a fill.
inline unsigned closed16(const std::uint8_t* p, __m128i stopEverywhere) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, stopEverywhere), v)));
}
#endif

// The first closed pixel of `line` at or right of `px` (kScreenWidth when none).
int firstClosed(const std::uint8_t* line, int px, std::uint64_t stops, std::uint8_t stop) {
#if defined(__SSE2__)
    const __m128i s16 = _mm_set1_epi8(static_cast<char>(stop));
    for (; px + 16 <= kScreenWidth; px += 16)
        if (unsigned m = closed16(line + px, s16)) return px + __builtin_ctz(m);
#endif
    for (; px + 8 <= kScreenWidth; px += 8)
        if (std::uint64_t m = closedBytes(load8(line + px), stops)) return px + __builtin_ctzll(m) / 8;
    for (; px < kScreenWidth; ++px)
        if (line[px] == stop || (line[px] & 0x80)) return px;
    return kScreenWidth;
}

// The last closed pixel of `line` at or left of `px` (-1 when none).
int lastClosed(const std::uint8_t* line, int px, std::uint64_t stops, std::uint8_t stop) {
#if defined(__SSE2__)
    const __m128i s16 = _mm_set1_epi8(static_cast<char>(stop));
    for (; px >= 15; px -= 16)
        if (unsigned m = closed16(line + px - 15, s16)) return px - 15 + (31 - __builtin_clz(m));
#endif
    for (; px >= 7; px -= 8)
        if (std::uint64_t m = closedBytes(load8(line + px - 7), stops)) return px - 7 + (63 - __builtin_clzll(m)) / 8;
    for (; px >= 0; --px)
        if (line[px] == stop || (line[px] & 0x80)) return px;
    return -1;
}

// The first open pixel of `line` in [px, last] (last + 1 when none).
int firstOpen(const std::uint8_t* line, int px, int last, std::uint64_t stops, std::uint8_t stop) {
#if defined(__SSE2__)
    const __m128i s16 = _mm_set1_epi8(static_cast<char>(stop));
    for (; px + 16 <= last + 1; px += 16)
        if (unsigned m = ~closed16(line + px, s16) & 0xFFFFu) return px + __builtin_ctz(m);
#endif
    for (; px + 8 <= last + 1; px += 8)
        if (std::uint64_t m = ~closedBytes(load8(line + px), stops) & kHigh) return px + __builtin_ctzll(m) / 8;
    for (; px <= last; ++px)
        if (line[px] != stop && !(line[px] & 0x80)) return px;
    return last + 1;
}

}  // namespace

void floodfill(int x, int y, int border) {
    border &= 15;
    if (static_cast<unsigned>(x) >= kScreenWidth || static_cast<unsigned>(y) >= kScreenHeight) return;
    if (gfx.pixels[y][x] == border) return;
    // When the fill colour differs from the border, filled pixels must not be entered again:
    // they carry a mark bit (colours use only the low four) until the fill is done.
    const std::uint8_t mark = gfx.fillColour == border ? 0 : 0x80;
    const std::uint8_t fill = static_cast<std::uint8_t>(gfx.fillColour | mark);
    const std::uint8_t stop = static_cast<std::uint8_t>(border);
    const std::uint64_t stops = 0x0101010101010101ull * stop;
    // Scanline fill over spans: each entry is a span of row y - dy that was filled; the row y
    // next to it is explored, and only the parts of a new span that reach beyond its parent
    // are looked at again in the other direction. Span ends are found eight pixels at a time
    // and spans filled with memset.
    struct Span { short y, xl, xr, dy; };
    static std::vector<Span> stack;
    stack.clear();
    // Every run filled, to take the mark off again at the end with one store a byte.
    struct Run { short y, x, n; };
    static std::vector<Run> runs;
    runs.clear();
    auto fillRun = [&](std::uint8_t* line, int row, int from, int to) {
        if (to <= from) return;
        std::memset(line + from, fill, static_cast<size_t>(to - from));
        gfx.drawnRows.set(row);
        if (mark) runs.push_back({static_cast<short>(row), static_cast<short>(from), static_cast<short>(to - from)});
    };
    auto push = [&](int py, int xl, int xr, int dy) {
        if (py + dy >= 0 && py + dy < kScreenHeight)
            stack.push_back({static_cast<short>(py), static_cast<short>(xl), static_cast<short>(xr), static_cast<short>(dy)});
    };
    push(y, x, x, 1);
    push(y + 1, x, x, -1);
    while (!stack.empty()) {
        Span sp = stack.back();
        stack.pop_back();
        const int dy = sp.dy, x1 = sp.xl, x2 = sp.xr;
        const int row = sp.y + dy;
        std::uint8_t* line = gfx.pixels[row];
        int px = x1;
        int l;
        if (line[px] == stop || (line[px] & 0x80)) goto skip;
        l = lastClosed(line, x1, stops, stop) + 1;
        fillRun(line, row, l, x1);
        if (l < x1) push(row, l, x1 - 1, -dy);
        px = x1;
        do {
            {
                const int end = firstClosed(line, px, stops, stop);
                fillRun(line, row, px, end);
                px = end;
            }
            push(row, l, px - 1, dy);
            if (px > x2 + 1) push(row, x2 + 1, px - 1, -dy);
        skip:
            px = firstOpen(line, px + 1, x2, stops, stop);
            l = px;
        } while (px <= x2);
    }
    for (const Run& r : runs) std::memset(gfx.pixels[r.y] + r.x, gfx.fillColour, static_cast<size_t>(r.n));
    gfx.dirty = true;
}

// Image buffers: width and height as two 16-bit numbers, then the pixels row by row.
unsigned imagesize(int left, int top, int right, int bottom) {
    unsigned w = static_cast<unsigned>(std::abs(right - left) + 1);
    unsigned h = static_cast<unsigned>(std::abs(bottom - top) + 1);
    return 4 + w * h;
}

void getimage(int left, int top, int right, int bottom, void* buffer) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    auto* out = static_cast<std::uint8_t*>(buffer);
    int w = right - left + 1, h = bottom - top + 1;
    out[0] = static_cast<std::uint8_t>(w & 0xFF);
    out[1] = static_cast<std::uint8_t>(w >> 8);
    out[2] = static_cast<std::uint8_t>(h & 0xFF);
    out[3] = static_cast<std::uint8_t>(h >> 8);
    std::uint8_t* p = out + 4;
    for (int yy = top; yy <= bottom; ++yy) {
        if (yy >= 0 && yy < kScreenHeight && left >= 0 && right < kScreenWidth) {
            std::memcpy(p, &gfx.pixels[yy][left], static_cast<size_t>(w));
            p += w;
            continue;
        }
        for (int xx = left; xx <= right; ++xx) *p++ = static_cast<std::uint8_t>(getpixel(xx, yy));
    }
}

void putimage(int left, int top, const void* buffer, int) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    int w = in[0] | (in[1] << 8), h = in[2] | (in[3] << 8);
    const std::uint8_t* p = in + 4;
    for (int yy = 0; yy < h; ++yy) {
        int sy = top + yy;
        if (static_cast<unsigned>(sy) >= kScreenHeight) continue;
        int x0 = std::max(left, 0), x1 = std::min(left + w - 1, kScreenWidth - 1);
        if (x0 > x1) continue;
        std::memcpy(&gfx.pixels[sy][x0], p + yy * w + (x0 - left), static_cast<size_t>(x1 - x0 + 1));
        gfx.drawnRows.set(sy);
    }
    gfx.dirty = true;
}

const std::uint8_t* framebuffer() { return &gfx.pixels[0][0]; }

void currentPalette(Rgb out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = kVgaPalette[i];
    out[0] = kVgaPalette[gfx.background];
}

bool takeScreenDirty() {
    bool d = gfx.dirty;
    gfx.dirty = false;
    return d;
}

void markScreenDirty() {
    gfx.dirty = true;
    gfx.beyondRows = true;
}

}  // namespace plat
