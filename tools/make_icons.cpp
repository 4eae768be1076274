// Makes the game's icons from its own worm portrait, with a transparent background. From 32
// pixels up the portrait as the title draws it, the whole worm centred in the square with a
// margin of a sixteenth of the side on every side, resampled by area. At 16 and 24 pixels the
// portrait's features would melt into a few pixels, so those two are drawn for their size: the
// same worm with a larger head, fewer segments, eyes of whole pixels and a dark rim that keeps it
// apart from a dark or a light desktop.
//   make_icons OUTPUT-DIR            writes nelavi-16.png … nelavi-512.png
//   make_icons OUTPUT-DIR --sheet    also sheet-dark.png and sheet-light.png: every icon at 1:1
//                                    on a dark and on a light background, to be looked at, and
//                                    sheet-small-*-x8.png: the 16, 24 and 32 eight times enlarged
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "platform/internal/screen.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace {

std::string out;
bool sheet = false;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};
using Picture = std::vector<Rgba>;  // a square, row by row

bool writeRgba(const std::string& path, int width, int height, const Picture& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width * 4, nullptr)) return true;
    std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
    return false;
}

// The portrait's worm, its background left transparent, in a square with the margin.
Picture portraitSquare(int& side) {
    const plat::Rgb background = plat::kVgaPalette[plat::WHITE];
    plat::Rgb pal[16];
    plat::currentPalette(pal);
    const std::uint8_t* fb = plat::framebuffer();
    // The worm stands right of the apple: its box is what is not background there.
    int left = plat::kScreenWidth, right = -1, top = plat::kScreenHeight, bottom = -1;
    for (int y = 300; y < plat::kScreenHeight; ++y)
        for (int x = 280; x < plat::kScreenWidth; ++x) {
            const plat::Rgb c = pal[fb[y * plat::kScreenWidth + x]];
            if (c.r == background.r && c.g == background.g && c.b == background.b) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    const int w = right - left + 1, h = bottom - top + 1;
    side = (std::max(w, h) * 8 + 6) / 7;  // the worm fills 7/8 of it
    Picture square(static_cast<size_t>(side) * side);
    const int ox = (side - w) / 2, oy = (side - h) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const plat::Rgb c = pal[fb[(top + y) * plat::kScreenWidth + left + x]];
            if (c.r == background.r && c.g == background.g && c.b == background.b) continue;
            square[static_cast<size_t>(oy + y) * side + ox + x] = {c.r, c.g, c.b, 255};
        }
    return square;
}

// Each icon pixel the average of the source area it covers (partly covered source pixels by
// their share), colours weighted by their opacity: edges come out smooth at any size.
Picture resampled(const Picture& src, int from, int size) {
    Picture dst(static_cast<size_t>(size) * size);
    const double k = static_cast<double>(from) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0, area = 0;
            const double x0 = x * k, x1 = (x + 1) * k, y0 = y * k, y1 = (y + 1) * k;
            for (int sy = static_cast<int>(y0); sy < std::min(from, static_cast<int>(std::ceil(y1))); ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < std::min(from, static_cast<int>(std::ceil(x1))); ++sx) {
                    const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    const Rgba& p = src[static_cast<size_t>(sy) * from + sx];
                    const double pa = p.a / 255.0 * w;
                    r += p.r * pa, g += p.g * pa, b += p.b * pa, a += pa, area += w;
                }
            }
            if (a <= 0) continue;
            dst[static_cast<size_t>(y) * size + x] = {static_cast<std::uint8_t>(std::lround(r / a)),
                                                      static_cast<std::uint8_t>(std::lround(g / a)),
                                                      static_cast<std::uint8_t>(std::lround(b / a)),
                                                      static_cast<std::uint8_t>(std::lround(255 * a / area))};
        }
    return dst;
}

// ---- the small icons, drawn for their size ----

constexpr Rgba kGreen{0x00, 0xAA, 0x00, 255}, kLight{0x55, 0xFF, 0x55, 255}, kRim{0x00, 0x40, 0x00, 255},
    kYellow{0xFF, 0xFF, 0x55, 255}, kPupil{0x20, 0x20, 0x20, 255};

struct Circle {
    double x, y, r;
};
struct Dot {
    int x, y;
};
// A worm for one small size, in its pixels: the body's discs from the tail to the head, the
// head last; the feelers' tips; the eyes (yellow, with a pupil each); the smile.
struct SmallWorm {
    int size;
    std::vector<Circle> body;  // the last is the head
    std::vector<std::pair<Dot, Dot>> feelers;  // from the head to the tip
    std::vector<Circle> eyes;
    std::vector<Dot> pupils, smile;
};

const SmallWorm kSmall[] = {
    {24,
     {{20.8, 10.9, 1.2}, {19.0, 12.4, 2.0}, {16.3, 14.2, 2.8}, {12.9, 15.3, 3.6}, {8.0, 13.0, 5.6}},
     {{{6, 8}, {4, 4}}, {{10, 8}, {12, 4}}},
     {{5.5, 12.5, 1.75}, {10.5, 12.5, 1.75}},
     {{5, 12}, {10, 12}},
     {{5, 16}, {6, 17}, {7, 17}, {8, 17}, {9, 17}, {10, 16}}},
    {16,
     {{13.0, 8.0, 1.0}, {11.2, 9.6, 1.8}, {8.8, 10.4, 2.4}, {6.0, 8.5, 4.0}},
     {{{4, 5}, {2, 2}}, {{7, 5}, {9, 2}}},
     {{4.0, 8.0, 0.8}, {8.0, 8.0, 0.8}},
     {{4, 8}, {7, 8}},
     {{4, 11}, {5, 12}, {6, 12}, {7, 11}}},
};

void put(Picture& p, int size, int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < size && y < size) p[static_cast<size_t>(y) * size + x] = c;
}

void fill(Picture& p, int size, const Circle& c, Rgba colour) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c.x, dy = y + 0.5 - c.y;
            if (dx * dx + dy * dy <= c.r * c.r) put(p, size, x, y, colour);
        }
}

// The upper left of a disc's edge lit, as the title shades the worm.
void light(Picture& p, int size, const Circle& c) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c.x, dy = y + 0.5 - c.y, d = std::sqrt(dx * dx + dy * dy);
            if (d <= c.r && d > c.r - 1.1 && dx + dy < -0.4 * c.r) put(p, size, x, y, kLight);
        }
}

void line(Picture& p, int size, Dot a, Dot b, Rgba colour) {
    const int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    for (int i = 0; i <= n; ++i)
        put(p, size, a.x + (b.x - a.x) * i / std::max(n, 1), a.y + (b.y - a.y) * i / std::max(n, 1), colour);
}

Picture smallIcon(const SmallWorm& w) {
    const int size = w.size;
    Picture p(static_cast<size_t>(size) * size);
    for (const auto& [from, to] : w.feelers) line(p, size, from, to, kGreen);
    // Each disc in its own rim, over the one behind it: the segments stay apart.
    for (const Circle& c : w.body) {
        fill(p, size, {c.x, c.y, c.r + 1.0}, kRim);
        fill(p, size, c, kGreen);
        if (c.r >= 2) light(p, size, c);
    }
    for (const Circle& e : w.eyes) fill(p, size, e, kYellow);
    for (Dot d : w.pupils) put(p, size, d.x, d.y, kPupil);
    for (Dot d : w.smile) put(p, size, d.x, d.y, kYellow);
    // The rim: every transparent pixel beside a feeler (the discs have their own) is dark green.
    auto isRim = [](const Rgba& c) { return c.r == kRim.r && c.g == kRim.g && c.b == kRim.b; };
    Picture rimmed = p;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (p[static_cast<size_t>(y) * size + x].a) continue;
            bool beside = false;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
                const Rgba& n = p[static_cast<size_t>(ny) * size + nx];
                if (n.a && !isRim(n)) beside = true;
            }
            if (beside) rimmed[static_cast<size_t>(y) * size + x] = kRim;
        }
    return rimmed;
}

// Every icon side by side on one background, for a person to look at: at 1:1, or `zoom` times
// (pixel by pixel) to see the small ones' pixels.
bool writeSheet(const std::string& path, const std::vector<std::pair<int, Picture>>& icons, Rgba background,
                int zoom = 1) {
    int width = 8, height = 0;
    for (const auto& [size, _] : icons) width += size * zoom + 8, height = std::max(height, size * zoom);
    height += 16;
    Picture s(static_cast<size_t>(width) * height, background);
    int x0 = 8;
    for (const auto& [size, icon] : icons) {
        for (int y = 0; y < size * zoom; ++y)
            for (int x = 0; x < size * zoom; ++x) {
                const Rgba& c = icon[static_cast<size_t>(y / zoom) * size + x / zoom];
                Rgba& d = s[static_cast<size_t>(y + 8) * width + x0 + x];
                const int a = c.a;
                d = {static_cast<std::uint8_t>((c.r * a + d.r * (255 - a)) / 255),
                     static_cast<std::uint8_t>((c.g * a + d.g * (255 - a)) / 255),
                     static_cast<std::uint8_t>((c.b * a + d.b * (255 - a)) / 255), 255};
            }
        x0 += size * zoom + 8;
    }
    return writeRgba(path, width, height, s);
}

int draw(int, char**) {
    plat::initgraph();
    gs = GameState{};
    gs.speedFactor = 20;
    plat::setbkcolor(plat::WHITE);
    plat::setfillstyle(plat::SOLID_FILL, plat::WHITE);
    plat::bar(0, 0, 639, 479);
    animateWorm();
    int side = 0;
    const Picture square = portraitSquare(side);
    std::vector<std::pair<int, Picture>> icons;
    for (const SmallWorm& w : kSmall) icons.emplace_back(w.size, smallIcon(w));
    for (int size : {32, 48, 64, 128, 256, 512}) icons.emplace_back(size, resampled(square, side, size));
    for (const auto& [size, icon] : icons)
        if (!writeRgba(out + "/nelavi-" + std::to_string(size) + ".png", size, size, icon)) return 1;
    if (sheet) {
        icons.pop_back();  // 512 is the 256 twice over; the sheet stays a screenful
        if (!writeSheet(out + "/sheet-dark.png", icons, {0x20, 0x20, 0x24, 255}) ||
            !writeSheet(out + "/sheet-light.png", icons, {0xF2, 0xF2, 0xF0, 255}))
            return 1;
        const std::vector<std::pair<int, Picture>> small(icons.begin(), icons.begin() + 3);
        if (!writeSheet(out + "/sheet-small-dark-x8.png", small, {0x20, 0x20, 0x24, 255}, 8) ||
            !writeSheet(out + "/sheet-small-light-x8.png", small, {0xF2, 0xF2, 0xF0, 255}, 8))
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "--sheet") == 0)) {
        std::fprintf(stderr, "usage: make_icons OUTPUT-DIR [--sheet]\n");
        return 2;
    }
    out = argv[1];
    sheet = argc == 3;
    char a0[] = "make_icons", a1[] = "--headless";
    char* args[] = {a0, a1, nullptr};
    return plat::run(2, args, draw);
}
