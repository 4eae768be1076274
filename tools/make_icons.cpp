// Makes the game's icons from its own worm portrait: the portrait drawn headless as the title
// draws it, the head cut out as a square and scaled by whole pixels to each icon size.
//   make_icons OUTPUT-DIR      writes nelavi-16.png … nelavi-512.png
#include <cstdio>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "platform/internal/png.h"
#include "platform/internal/screen.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace {
std::string out;

int draw(int, char**) {
    plat::initgraph();
    gs = GameState{};
    gs.speedFactor = 20;
    plat::setbkcolor(plat::WHITE);
    plat::setfillstyle(plat::SOLID_FILL, plat::WHITE);
    plat::bar(0, 0, 639, 479);
    animateWorm();
    plat::Rgb pal[16];
    plat::currentPalette(pal);
    const std::uint8_t* fb = plat::framebuffer();
    // The head with its feelers and eyes: a square of 128 pixels.
    constexpr int kLeft = 286, kTop = 334, kSide = 128;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        std::vector<std::uint8_t> rgb(static_cast<size_t>(size) * size * 3);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const plat::Rgb c = pal[fb[(kTop + y * kSide / size) * plat::kScreenWidth + kLeft + x * kSide / size]];
                std::uint8_t* p = &rgb[(static_cast<size_t>(y) * size + x) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        const std::string path = out + "/nelavi-" + std::to_string(size) + ".png";
        if (!plat::writePng(path, size, size, rgb.data())) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    out = argv[1];
    char a0[] = "make_icons", a1[] = "--headless";
    char* args[] = {a0, a1, nullptr};
    return plat::run(2, args, draw);
}
