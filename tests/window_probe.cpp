// A small program on the window backend for the window test: it shows a test pattern, prints
// every key it reads as its BIOS code, and ends on ESC.
//   window_probe [options] --expect FILE.png    run; FILE.png gets the framebuffer
//   window_probe --compare EXPECTED.png CAPTURE.png SCALE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/png.h"

using namespace plat;

namespace {

std::string expectPath;

int probeEntry(int, char**) {
    initgraph();
    setbkcolor(LIGHTCYAN);
    for (int i = 0; i < 16; ++i) {
        setfillstyle(SOLID_FILL, i);
        bar(i * 40, 0, i * 40 + 39, 239);
    }
    setcolor(BLUE);
    rectangle(7, 25, 620, 377);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    outtextxy(20, 400, "Nelavi ÄÖÜ äöü ß");
    std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3);
    Rgb pal[16];
    currentPalette(pal);
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
        Rgb c = pal[framebuffer()[i]];
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    if (!expectPath.empty()) writePng(expectPath, kScreenWidth, kScreenHeight, rgb.data());
    for (;;) {
        unsigned k = bioskey(0);
        std::printf("%04X\n", k);
        std::fflush(stdout);
        if (k == KEY_ESC) return 0;
    }
}

int compare(const char* expected, const char* capture, int scale) {
    int ew, eh, cw, ch;
    std::string e, c;
    if (!readPng(expected, ew, eh, e) || !readPng(capture, cw, ch, c)) {
        std::fprintf(stderr, "cannot read the pictures\n");
        return 1;
    }
    if (cw != ew * scale || ch != eh * scale) {
        std::fprintf(stderr, "capture is %dx%d, expected %dx%d\n", cw, ch, ew * scale, eh * scale);
        return 1;
    }
    long bad = 0;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            if (std::memcmp(&c[(static_cast<size_t>(y) * cw + x) * 3], &e[(static_cast<size_t>(y / scale) * ew + x / scale) * 3], 3))
                ++bad;
    std::printf("%ld of %d pixels differ from the framebuffer scaled %dx\n", bad, cw * ch, scale);
    return bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--compare") == 0) return compare(argv[2], argv[3], std::atoi(argv[4]));
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expectPath = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    return run(static_cast<int>(args.size()), args.data(), probeEntry);
}
