#include "platform/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graphics_state.h"

namespace plat {

namespace detail {

GraphicsState gfx;

void resetDrawingState() {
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
    if (x1 <= x2) std::memset(&gfx.pixels[y][x1], c, static_cast<size_t>(x2 - x1 + 1));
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
}

bool inGraphicsMode() { return gfx.graphicsMode; }

void cleardevice() {
    std::memset(gfx.pixels, 0, sizeof gfx.pixels);
    gfx.dirty = true;
}

void setbkcolor(int colour) {
    gfx.background = colour & 15;
    gfx.dirty = true;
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

// Thick circles and arcs are three concentric one-pixel rings; the inner ring alone is
// closed, so a fill bounded by the colour cannot leak through.
template <typename Keep>
void ring(int cx, int cy, int radius, Keep&& keep) {
    int from = gfx.thickness == THICK_WIDTH ? radius - 1 : radius;
    int to = gfx.thickness == THICK_WIDTH ? radius + 1 : radius;
    for (int r = std::max(from, 0); r <= to; ++r)
        circlePoints(r, [&](int dx, int dy) {
            if (keep(dx, dy)) plot(cx + dx, cy + dy, gfx.colour);
        });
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

void floodfill(int x, int y, int border) {
    border &= 15;
    if (static_cast<unsigned>(x) >= kScreenWidth || static_cast<unsigned>(y) >= kScreenHeight) return;
    if (gfx.pixels[y][x] == border) return;
    // When the fill colour differs from the border, filled pixels must not be entered again:
    // they carry a mark bit (colours use only the low four) until the fill is done.
    const std::uint8_t mark = gfx.fillColour == border ? 0 : 0x80;
    const std::uint8_t fill = static_cast<std::uint8_t>(gfx.fillColour | mark);
    const std::uint8_t stop = static_cast<std::uint8_t>(border);
    auto open = [&](int px, int py) {
        std::uint8_t v = gfx.pixels[py][px];
        return v != stop && !(v & 0x80);
    };
    int minY = y, maxY = y;

    // Scanline fill over spans: each entry is a span of row y - dy that was filled; the row y
    // next to it is explored, and only the parts of a new span that reach beyond its parent
    // are looked at again in the other direction.
    struct Span { short y, xl, xr, dy; };
    static std::vector<Span> stack;
    stack.clear();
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
        minY = std::min(minY, row);
        maxY = std::max(maxY, row);
        int px = x1;
        while (px >= 0 && open(px, row)) line[px--] = fill;
        int l;
        if (px >= x1) goto skip;
        l = px + 1;
        if (l < x1) push(row, l, x1 - 1, -dy);
        px = x1 + 1;
        do {
            while (px < kScreenWidth && open(px, row)) line[px++] = fill;
            push(row, l, px - 1, dy);
            if (px > x2 + 1) push(row, x2 + 1, px - 1, -dy);
        skip:
            for (++px; px <= x2 && !open(px, row); ++px) {
            }
            l = px;
        } while (px <= x2);
    }
    if (mark)
        for (int yy = minY; yy <= maxY; ++yy)
            for (std::uint8_t& p : gfx.pixels[yy]) p &= 0x7F;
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
        if (x0 <= x1) std::memcpy(&gfx.pixels[sy][x0], p + yy * w + (x0 - left), static_cast<size_t>(x1 - x0 + 1));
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

void markScreenDirty() { gfx.dirty = true; }

}  // namespace plat
