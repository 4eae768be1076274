// A small program on the window backend for the window test: it shows a test pattern, prints
// every key it reads as its BIOS code, and ends on ESC.
//   window_probe [options] --expect FILE.png [--busy]    run; FILE.png gets the framebuffer;
//       --busy waits for each key by short pauses, as the worm's loop does, not by a wait for input
//   window_probe --compare EXPECTED.png CAPTURE.png SCALE [LEFT TOP] [--overlay FIRST LAST]
//       the capture holds the framebuffer scaled SCALE times; with LEFT and TOP it is a whole
//       screen with the picture at that place and black everywhere else (fullscreen); SCALE
//       "centred" takes the largest whole scale that fits the capture, centred in it. With
//       --overlay, the framebuffer's rows FIRST to LAST are where the window draws its overlay:
//       they are left out of the comparison and must differ from the framebuffer somewhere
//   window_probe --close WINDOW-ID    asks the window to close, as a window manager's close
//       button does (WM_DELETE_WINDOW)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/internal/png.h"
#include "platform/internal/screen.h"
#include "platform/platform.h"

using namespace plat;

namespace {

std::string expectPath;
bool busy = false;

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
        // --busy: the key waited for as the worm's loop does, a short pause at a time.
        while (busy && !bioskey(1)) delay(20);
        unsigned k = bioskey(0);
        std::printf("%04X\n", k);
        std::fflush(stdout);
        if (k == KEY_ESC) return 0;
    }
}

struct Placement {
    int scale = 1, left = 0, top = 0;
    bool whole = false, centred = false;
    int overlayFirst = -1, overlayLast = -1;
};

int compare(const char* expected, const char* capture, Placement at) {
    int ew, eh, cw, ch;
    std::string e, c;
    if (!readPng(expected, ew, eh, e) || !readPng(capture, cw, ch, c)) {
        std::fprintf(stderr, "cannot read the pictures\n");
        return 1;
    }
    if (at.centred) {
        at.scale = std::max(1, std::min(cw / ew, ch / eh));
        at.left = (cw - ew * at.scale) / 2;
        at.top = (ch - eh * at.scale) / 2;
        at.whole = true;
    }
    const int scale = at.scale, left = at.left, top = at.top;
    const bool whole = at.whole;
    if (!whole && (cw != ew * scale || ch != eh * scale)) {
        std::fprintf(stderr, "capture is %dx%d, expected %dx%d\n", cw, ch, ew * scale, eh * scale);
        return 1;
    }
    long bad = 0, badBorder = 0, overlaid = 0;
    const unsigned char black[3] = {0, 0, 0};
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const unsigned char* got = reinterpret_cast<const unsigned char*>(&c[(static_cast<size_t>(y) * cw + x) * 3]);
            int px = x - left, py = y - top;
            if (px < 0 || py < 0 || px >= ew * scale || py >= eh * scale) {
                if (std::memcmp(got, black, 3)) ++badBorder;
                continue;
            }
            const bool differs = std::memcmp(got, &e[(static_cast<size_t>(py / scale) * ew + px / scale) * 3], 3) != 0;
            if (py / scale >= at.overlayFirst && py / scale <= at.overlayLast) overlaid += differs;
            else bad += differs;
        }
    std::printf("%ld of %d pixels differ from the framebuffer scaled %dx at (%d, %d); %ld border pixels not black",
                bad, ew * eh * scale * scale, scale, left, top, badBorder);
    if (at.overlayFirst >= 0) std::printf("; %ld pixels of the overlay's rows differ", overlaid);
    std::printf("\n");
    return bad == 0 && badBorder == 0 && (at.overlayFirst < 0 || overlaid > 0) ? 0 : 1;
}

int compareCommand(int argc, char** argv) {
    Placement at;
    std::vector<std::string> rest(argv + 4, argv + argc);
    if (rest.size() >= 3 && rest[rest.size() - 3] == "--overlay") {
        at.overlayFirst = std::atoi(rest[rest.size() - 2].c_str());
        at.overlayLast = std::atoi(rest.back().c_str());
        rest.resize(rest.size() - 3);
    }
    if (rest.size() != 1 && rest.size() != 3) {
        std::fprintf(stderr, "--compare EXPECTED CAPTURE SCALE [LEFT TOP] [--overlay FIRST LAST]\n");
        return 2;
    }
    if (rest[0] == "centred") at.centred = true;
    else at.scale = std::atoi(rest[0].c_str());
    if (rest.size() == 3) {
        at.left = std::atoi(rest[1].c_str());
        at.top = std::atoi(rest[2].c_str());
        at.whole = true;
    }
    return compare(argv[2], argv[3], at);
}

int closeWindow(const char* id) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    Window w = static_cast<Window>(std::strtoul(id, nullptr, 0));
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XCloseDisplay(d);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--compare") == 0) return compareCommand(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--close") == 0) return closeWindow(argv[2]);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expectPath = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--busy") == 0) {
            busy = true;
            continue;
        }
        args.push_back(argv[i]);
    }
    return run(static_cast<int>(args.size()), args.data(), probeEntry);
}
