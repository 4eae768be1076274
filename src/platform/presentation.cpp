// What is shown: the framebuffer or the text console turned into 32-bit pixels, sent to the
// backend when it changed, and the text console written to a terminal without a window.
#include <unistd.h>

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
#include "platform/internal/script.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/speaker.h"
#include "platform/timing.h"

namespace plat {

void maybePresent(std::int64_t now) {
    if (takeScreenDirty()) rt.needsPresent = true;
    if (rt.needsPresent && now - rt.lastPresent >= rt.backend->refreshMicros()) {
        rt.backend->present();
        rt.needsPresent = false;
        rt.lastPresent = now;
    }
}

void dumpConsoleToTerminal() {
    std::string text = consoleTextDump();
    if (text.find_first_not_of("\n ") == std::string::npos) return;
    if (isatty(STDOUT_FILENO)) {
        // Put each written row at its own row of the terminal.
        std::printf("\x1b[2J");
        for (int r = 0; r < kConsoleRows; ++r) {
            std::string row = consoleRowUtf8(r);
            if (row.find_first_not_of(' ') == std::string::npos) continue;
            std::printf("\x1b[%d;1H%s", r + 1, row.c_str());
        }
        std::printf("\x1b[%d;1H", kConsoleRows);
    } else {
        std::fputs(text.c_str(), stdout);
    }
    std::fflush(stdout);
}

int shownWidth() { return kScreenWidth; }
int shownHeight() { return inGraphicsMode() ? kScreenHeight : kConsoleRows * 16; }

void renderGraphicsRows(std::uint32_t* argb, int pitch, int first, int last) {
    Rgb pal[16];
    currentPalette(pal);
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i) lut[i] = 0xFF000000u | pal[i].r << 16 | pal[i].g << 8 | pal[i].b;
    // Two pixels a lookup: a table of the 256 pairs, each the two 32-bit colours at once.
    std::uint64_t pairs[256];
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t two[2] = {lut[i & 15], lut[i >> 4]};
        std::memcpy(&pairs[i], two, 8);
    }
    const std::uint8_t* fb = framebuffer();
    for (int y = first; y <= last; ++y) {
        std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(y) * pitch;
        const std::uint8_t* src = fb + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; x += 2) {
            const std::uint64_t two = pairs[src[x] | src[x + 1] << 4];
            std::memcpy(row + x, &two, 8);
        }
    }
}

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
                if (cursor && gy >= 14) bits = 0xFF;
                std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(r * 16 + gy) * pitch + c * 8;
                for (int gx = 0; gx < 8; ++gx) row[gx] = lut[(bits & (0x80u >> gx)) ? cell.fg : cell.bg];
            }
        }
}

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
    s.width = shownWidth();
    s.height = shownHeight();
    s.argb.resize(static_cast<size_t>(s.width) * s.height);
    renderScreen(s.argb.data(), s.width, false);
    return s;
}

std::uint64_t screenChecksum(const ShownScreen& screen) {
    // FNV-1a over the size and the pixels as they are shown.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
    mix(static_cast<std::uint64_t>(screen.width) << 32 | static_cast<std::uint32_t>(screen.height));
    for (std::uint32_t px : screen.argb) mix(px);
    return h;
}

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
