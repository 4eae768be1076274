// Text output of the graphics layer: the 8x8 bitmap font and the two stroked fonts.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/cp437.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics.h"
#include "platform/graphics_state.h"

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
// s blur together).
const fonts::PixelFace* pixelFace() {
    if (gfx.font == SMALL_FONT && (gfx.charSize <= 0 || gfx.charSize == 4)) return &fonts::kPixelSmall;
    return nullptr;
}

// Extent along the text and across it, in pixels.
struct Extent {
    int along, across;
};

// A code the pixel face lacks is drawn with the small font's strokes at the same size.
int pixelAdvance(const fonts::PixelFace& face, unsigned char c) {
    if (face.glyphs[c].present) return face.glyphs[c].advance;
    return static_cast<int>(std::lround(fonts::kStrokeSmall.glyphs[c].advance * strokeScale(SMALL_FONT, 4)));
}

// A stroked text's box holds every row its strokes can reach, from the capitals' top (0) to
// the lowest descender (the scaled font height), both included.
Extent measure(const std::string& cp) {
    if (const auto* face = pixelFace()) {
        int w = 0;
        for (unsigned char c : cp) w += pixelAdvance(*face, c);
        return {w, face->ascent + face->descent};
    }
    if (const auto* f = strokeFont(gfx.font)) {
        double s = strokeScale(gfx.font, gfx.charSize);
        double w = 0;
        for (unsigned char c : cp) w += f->glyphs[c].advance;
        return {static_cast<int>(std::lround(w * s)), static_cast<int>(std::lround((f->ascent + f->descent) * s)) + 1};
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
        const double s = strokeScale(SMALL_FONT, 4);
        int pen = 0;  // whole pixels, so every glyph stands on the pixel grid
        for (unsigned char ch : cp) {
            const auto& g = face->glyphs[ch];
            if (!g.present) {  // a code the pixel face lacks is drawn with the strokes
                drawStrokeGlyph(p, fonts::kStrokeSmall, ch, pen, s, c);
                pen += pixelAdvance(*face, ch);
                continue;
            }
            for (int r = 0; r < g.height; ++r) {
                const int v = face->ascent - 1 - (g.top - r);
                for (int x = 0; x < 16; ++x)
                    if (g.rows[r] & (0x8000u >> x)) p.plotUV(pen + x, v, c);
            }
            pen += g.advance;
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
