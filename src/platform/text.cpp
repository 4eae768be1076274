// Text output of the graphics layer: the 8x8 bitmap font and the two stroked fonts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics.h"
#include "platform/internal/graphics_state.h"

namespace plat {


using detail::gfx;

namespace {

// Scale of a stroked font for each size (size 0 is size 4). Chosen so that every text of the
// game fits its box: the small font at size 4 is 8 pixels from its capitals' top to its
// lowest descender (its help lines stand 12 apart and its time-bar texts must stay inside a
// bar 9 pixels high); the gothic title at size 1 stays above the field, its rhyme lines at
// size 2 inside their box, and its capitals at size 9 below 70 pixels wide.
double strokeScale(int font, int size) {
    static constexpr double kGothic[11] = {1.0, 0.5, 0.6, 0.8, 1.0, 1.3, 1.6, 1.9, 2.2, 2.45, 2.8};
    int s = size <= 0 ? 4 : std::min(size, 10);
    return font == GOTHIC_FONT ? kGothic[s] : s / 14.0;
}

const fonts::StrokeFont* strokeFont(int font) {
    if (font == SMALL_FONT) return &fonts::kStrokeSmall;
    if (font == GOTHIC_FONT) return &fonts::kStrokeGothic;
    return nullptr;
}

int bitmapScale() { return std::max(gfx.charSize, 1); }

// The small font at its everyday size is drawn from a face made for the pixel grid: strokes
// scaled down to a few pixels lose their shapes (umlaut dots fuse with their letter, e, a and
// s blur together). The face keeps the strokes' advances, so a text takes the same room with
// either and the layouts built on those widths (centred titles, indents under a label) hold.
const fonts::PixelFace* pixelFace() {
    if (gfx.pixelFace && gfx.font == SMALL_FONT && (gfx.charSize <= 0 || gfx.charSize == 4)) return &fonts::kPixelSmall;
    return nullptr;
}

// Extent along the text and across it, in pixels.
struct Extent {
    int along, across;
};

// A stroked text is as long as the sum of its advances, scaled and then rounded once.
int strokedLength(const fonts::StrokeFont& f, double scale, const std::string& cp) {
    double w = 0;
    for (unsigned char c : cp) w += f.glyphs[c].advance;
    return static_cast<int>(std::lround(w * scale));
}

// A stroked text's box holds every row its strokes can reach, from the capitals' top (0) to
// the lowest descender (the scaled font height), both included.
Extent measure(const std::string& cp) {
    if (const auto* face = pixelFace())
        return {strokedLength(fonts::kStrokeSmall, strokeScale(SMALL_FONT, 4), cp), face->ascent + face->descent};
    if (const auto* f = strokeFont(gfx.font)) {
        double s = strokeScale(gfx.font, gfx.charSize);
        return {strokedLength(*f, s, cp), static_cast<int>(std::lround((f->ascent + f->descent) * s)) + 1};
    }
    int k = bitmapScale();
    return {static_cast<int>(cp.size()) * 8 * k, 8 * k};
}

// Maps a point of the text's own frame (u along the text, v downwards across it) to the screen.
struct Placement {
    int left, top, screenH;
    bool vertical;
    void plotUV(int u, int v, int c) const {
        if (vertical) detail::plot(left + v, top + screenH - 1 - u, c);
        else detail::plot(left + u, top + v, c);
    }
    void lineUV(double u1, double v1, double u2, double v2, int c) const {
        auto r = [](double d) { return static_cast<int>(std::lround(d)); };
        if (vertical) detail::thinLine(left + r(v1), top + screenH - 1 - r(u1), left + r(v2), top + screenH - 1 - r(u2), c);
        else detail::thinLine(left + r(u1), top + r(v1), left + r(u2), top + r(v2), c);
    }
};

// Justification works on the text's box as it stands on the screen: horizontal
// justification places its left or right edge or centre at x, vertical justification its
// bottom or top row or centre at y. Vertical text reads upwards and its box lies right of x
// under left justification.
Placement place(int x, int y, Extent e) {
    bool vertical = gfx.direction == VERT_DIR;
    int sw = vertical ? e.across : e.along;
    int sh = vertical ? e.along : e.across;
    int left = gfx.justifyH == CENTER_TEXT ? x - sw / 2 : gfx.justifyH == RIGHT_TEXT ? x - sw + 1 : x;
    int top = gfx.justifyV == CENTER_TEXT ? y - sh / 2 : gfx.justifyV == TOP_TEXT ? y : y - sh + 1;
    return {left, top, sh, vertical};
}

// The ink of a pixel glyph in row v of the text box (0 the top), as columns from `left` on,
// in bit 0 up: column left + i is bit i.
std::uint32_t pixelRow(const fonts::PixelFace& face, const fonts::PixelGlyph& g, int v) {
    const int r = g.top - (face.ascent - 1 - v);
    if (r < 0 || r >= g.height) return 0;
    std::uint32_t bits = 0;
    for (int x = 0; x < 16; ++x)
        if (g.rows[r] & (0x8000u >> x)) bits |= 1u << x;
    return bits;
}

// Whether glyph b at column `left` touches glyph a at `aLeft` (which stands left of it): an
// inked pixel of one beside an inked pixel of the other, across a corner too.
bool touches(const fonts::PixelFace& face, const fonts::PixelGlyph& a, int aLeft, const fonts::PixelGlyph& b, int left) {
    const int shift = left - aLeft;
    if (shift < 0 || shift > 16) return false;
    const int rows = face.ascent + face.descent;
    for (int v = 0; v < rows; ++v) {
        std::uint32_t near = 0;  // a's ink in rows v - 1 .. v + 1, widened by a column each side
        for (int w = v - 1; w <= v + 1; ++w) near |= pixelRow(face, a, w);
        near |= near << 1 | near >> 1;
        if (near & (pixelRow(face, b, v) << shift)) return true;
    }
    return false;
}

void drawStrokeGlyph(const Placement& p, const fonts::StrokeFont& f, unsigned char ch, double pen, double s, int c) {
    const auto& g = f.glyphs[ch];
    if (!g.present) return;
    const signed char* pt = f.points + 2 * g.start;
    bool down = false;
    double pu = 0, pv = 0;
    for (int i = 0; i < g.count; ++i, pt += 2) {
        if (pt[0] == -128) {
            down = false;
            continue;
        }
        double u = pen + pt[0] * s, v = (f.ascent + pt[1]) * s;
        if (down) p.lineUV(pu, pv, u, v, c);
        else p.lineUV(u, v, u, v, c);
        pu = u;
        pv = v;
        down = true;
    }
}

// For every pattern of eight pixels, a byte 0xFF where a pixel is set, in screen order.
struct RowMasks {
    std::uint8_t bytes[256][8];
    constexpr RowMasks() : bytes{} {
        for (int bits = 0; bits < 256; ++bits)
            for (int i = 0; i < 8; ++i) bytes[bits][i] = (bits & (0x80 >> i)) ? 0xFF : 0x00;
    }
};
constexpr RowMasks kRowMasks;

// Horizontal 8x8 text at size 1 whose rows all lie on the screen: each glyph row is written
// eight pixels at once, the set pixels taken from the colour and the others kept. A glyph
// that reaches past the left or right edge is drawn pixel by pixel.
void drawBitmapRowsAsMasks(int left, int top, const std::string& cp, int c) {
    const std::uint64_t colour = 0x0101010101010101ull * static_cast<std::uint8_t>(c);
    int x = left;
    for (unsigned char ch : cp) {
        const unsigned char* rows = fonts::kBitmap8x8[ch];
        if (x >= 0 && x + 8 <= kScreenWidth) {
            for (int r = 0; r < 8; ++r) {
                if (!rows[r]) continue;
                std::uint64_t mask, pixels;
                std::memcpy(&mask, kRowMasks.bytes[rows[r]], 8);
                std::uint8_t* at = &gfx.pixels[top + r][x];
                std::memcpy(&pixels, at, 8);
                pixels = (pixels & ~mask) | (colour & mask);
                std::memcpy(at, &pixels, 8);
                gfx.drawnRows.set(top + r);
            }
        } else if (x > -8 && x < kScreenWidth) {
            for (int r = 0; r < 8; ++r)
                for (int col = 0; col < 8; ++col)
                    if (rows[r] & (0x80u >> col)) detail::plot(x + col, top + r, c);
        }
        x += 8;
    }
}

}  // namespace

void settextstyle(int font, int direction, int size) {
    gfx.font = (font == SMALL_FONT || font == GOTHIC_FONT) ? font : DEFAULT_FONT;
    gfx.direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
    gfx.charSize = size;
}

void settextjustify(int horizontal, int vertical) {
    gfx.justifyH = std::clamp(horizontal, 0, 2);
    gfx.justifyV = std::clamp(vertical, 0, 2);
}

int textwidth(const char* text) { return measure(toCp437(text)).along; }
int textheight(const char* text) { return measure(toCp437(text)).across; }

void outtextxy(int x, int y, const char* text) {
    const std::string cp = toCp437(text);
    const Extent e = measure(cp);
    const Placement p = place(x, y, e);
    const int c = gfx.colour;
    gfx.dirty = true;
    if (const auto* face = pixelFace()) {
        if (detail::gfx.pixelFaceTexts) detail::gfx.pixelFaceTexts->push_back(text);
        const double s = strokeScale(SMALL_FONT, 4);
        double pen = 0;  // pixels, as the strokes advance
        int shaftEnd = -1;  // where a hyphen before ">" ends, to be drawn on to the arrow's tip
        const fonts::PixelGlyph* previous = nullptr;
        int previousLeft = 0;
        for (size_t i = 0; i < cp.size(); ++i) {
            const unsigned char ch = static_cast<unsigned char>(cp[i]);
            const auto& g = face->glyphs[ch];
            const double advance = fonts::kStrokeSmall.glyphs[ch].advance * s;
            if (!g.present) {  // a code the pixel face lacks is drawn with the strokes
                drawStrokeGlyph(p, fonts::kStrokeSmall, ch, pen, s, c);
                pen += advance;
                previous = nullptr;
                continue;
            }
            // The glyph centred in its advance, on the pixel grid; one column further on when
            // it would touch the glyph before it there.
            int left = static_cast<int>(std::lround(pen + (advance - g.width) / 2.0));
            if (previous && touches(*face, *previous, previousLeft, g, left)) ++left;
            previous = &g;
            previousLeft = left;
            int tipRow = -1, tipColumn = -1;
            for (int r = 0; r < g.height; ++r) {
                const int v = face->ascent - 1 - (g.top - r);
                for (int x = 0; x < 16; ++x)
                    if (g.rows[r] & (0x8000u >> x)) {
                        p.plotUV(left + x, v, c);
                        if (x > tipColumn) tipColumn = x, tipRow = v;
                    }
            }
            // A hyphen and a ">" make one arrow: the hyphen's row runs on to the point.
            if (shaftEnd >= 0 && ch == '>' && tipRow == face->ascent - 1 - face->glyphs[static_cast<unsigned char>('-')].top)
                for (int u = shaftEnd + 1; u < left + tipColumn; ++u) p.plotUV(u, tipRow, c);
            shaftEnd = ch == '-' && i + 1 < cp.size() && cp[i + 1] == '>' ? left + g.width - 1 : -1;
            pen += advance;
        }
        return;
    }
    if (const auto* f = strokeFont(gfx.font)) {
        const double s = strokeScale(gfx.font, gfx.charSize);
        double pen = 0;
        for (unsigned char ch : cp) {
            drawStrokeGlyph(p, *f, ch, pen, s, c);
            pen += f->glyphs[ch].advance * s;
        }
        return;
    }
    const int k = bitmapScale();
    if (k == 1 && !p.vertical && p.top >= 0 && p.top + 8 <= kScreenHeight) {
        drawBitmapRowsAsMasks(p.left, p.top, cp, c);
        return;
    }
    int u0 = 0;
    for (unsigned char ch : cp) {
        const unsigned char* rows = fonts::kBitmap8x8[ch];
        for (int r = 0; r < 8; ++r) {
            unsigned bits = rows[r];
            if (!bits) continue;
            for (int col = 0; col < 8; ++col) {
                if (!(bits & (0x80u >> col))) continue;
                if (k == 1) {
                    p.plotUV(u0 + col, r, c);
                } else {
                    for (int dy = 0; dy < k; ++dy)
                        for (int dx = 0; dx < k; ++dx) p.plotUV(u0 + col * k + dx, r * k + dy, c);
                }
            }
        }
        u0 += 8 * k;
    }
}

}  // namespace plat
