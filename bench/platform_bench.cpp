// The platform's hot paths: a worm step's drawing, large fills, text, window save and
// restore, and the present of a whole frame, with baselines of plain memory work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/screen.h"

using namespace plat;

static void BM_WormStep(benchmark::State& state) {
    initgraph();
    int c = 0;
    for (auto _ : state) {
        int colour = (c++ & 1) ? GREEN : LIGHTCYAN;
        setfillstyle(SOLID_FILL, colour);
        setcolor(colour);
        circle(300, 300, 4);
        floodfill(300, 300, colour);
        setcolor(YELLOW);
        circle(300, 302, 1);
        circle(300, 298, 1);
        benchmark::DoNotOptimize(getpixel(309, 300));
        setfillstyle(SOLID_FILL, LIGHTRED);
        bar(380, 390, 380, 398);
    }
}
BENCHMARK(BM_WormStep);

static void BM_FloodfillPanelSizedRectangle(benchmark::State& state) {
    initgraph();
    setcolor(BLUE);
    rectangle(7, 25, 620, 87);  // inside: 612 x 61
    int c = 0;
    for (auto _ : state) {
        setfillstyle(SOLID_FILL, (c++ & 1) ? LIGHTGREEN : YELLOW);
        floodfill(300, 50, BLUE);
    }
}
BENCHMARK(BM_FloodfillPanelSizedRectangle);

static void BM_OuttextxySixtyCharacters(benchmark::State& state) {
    initgraph();
    setcolor(YELLOW);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    const char* text = "* CURSOR-TASTEN: Mit den CURSOR-Tasten koennen Sie das Wurm";
    for (auto _ : state) outtextxy(10, 100, text);
}
BENCHMARK(BM_OuttextxySixtyCharacters);

static void BM_GetimagePutimage430x220(benchmark::State& state) {
    initgraph();
    std::vector<unsigned char> buf(imagesize(100, 90, 529, 309));
    for (auto _ : state) {
        getimage(100, 90, 529, 309, buf.data());
        putimage(100, 90, buf.data(), COPY_PUT);
    }
}
BENCHMARK(BM_GetimagePutimage430x220);

// What a frame costs without a GPU: the palette lookup of the whole screen into 32-bit
// pixels, then the copy into the window's memory (scale 1) or doubled both ways (scale 2).
static void presentInto(std::vector<std::uint32_t>& frame, std::vector<std::uint32_t>& window, int scale) {
    renderScreen(frame.data(), kScreenWidth, false);
    const int width = kScreenWidth * scale;
    for (int y = 0; y < kScreenHeight * scale; ++y) {
        std::uint32_t* row = window.data() + static_cast<size_t>(y) * width;
        const std::uint32_t* src = frame.data() + static_cast<size_t>(y / scale) * kScreenWidth;
        if (scale == 1) {
            std::memcpy(row, src, kScreenWidth * 4);
        } else if (y % scale) {
            std::memcpy(row, row - width, static_cast<size_t>(width) * 4);
        } else {
            for (int x = 0; x < kScreenWidth; ++x) {
                const std::uint64_t two = static_cast<std::uint64_t>(src[x]) * 0x100000001ull;
                std::memcpy(row + 2 * x, &two, 8);
            }
        }
    }
    benchmark::DoNotOptimize(window.data());
}

static void BM_PresentFullScreen(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    initgraph();
    for (int i = 0; i < 16; ++i) {
        setfillstyle(SOLID_FILL, i);
        bar(i * 40, 0, i * 40 + 39, 479);
    }
    std::vector<std::uint32_t> frame(kScreenWidth * kScreenHeight), window(frame.size() * scale * scale);
    for (auto _ : state) presentInto(frame, window, scale);
}
BENCHMARK(BM_PresentFullScreen)->Arg(1)->Arg(2);

// The palette lookup of a whole frame, 1.2 MB of 32-bit pixels written, by the path the
// processor gets (SSSE3 or AVX2 where it has them), and by each path on its own: 0 the
// portable pair table, 1 SSSE3, 2 AVX2.
static void BM_PaletteLookupFullFrame(benchmark::State& state) {
    initgraph();
    for (int i = 0; i < 16; ++i) {
        setfillstyle(SOLID_FILL, i);
        bar(i * 40, 0, i * 40 + 39, 479);
    }
    std::vector<std::uint32_t> frame(kScreenWidth * kScreenHeight);
    for (auto _ : state) {
        renderGraphicsRows(frame.data(), kScreenWidth, 0, kScreenHeight - 1);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_PaletteLookupFullFrame);

static void BM_PaletteLookupPath(benchmark::State& state) {
    const auto path = static_cast<LookupPath>(state.range(0));
    if (!lookupPathAvailable(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    initgraph();
    for (int i = 0; i < 16; ++i) {
        setfillstyle(SOLID_FILL, i);
        bar(i * 40, 0, i * 40 + 39, 479);
    }
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i) lut[i] = 0xFF000000u | kVgaPalette[i].r << 16 | kVgaPalette[i].g << 8 | kVgaPalette[i].b;
    std::vector<std::uint32_t> frame(kScreenWidth * kScreenHeight);
    for (auto _ : state) {
        for (int y = 0; y < kScreenHeight; ++y)
            lookupRow(path, framebuffer() + y * kScreenWidth, frame.data() + y * kScreenWidth, kScreenWidth, lut);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_PaletteLookupPath)->Arg(0)->Arg(1)->Arg(2);

// The platform's part of a present in the window without a GPU, SDL's own calls left out:
// the changed rows found, grouped into bands as the window backend does, looked up and
// copied into the window's memory at scale 1. Arg 0: nothing drawn since the frame before
// (the fixed part); arg 1: a worm step drawn (its disc, the time bar).
static void BM_PresentChangedRows(benchmark::State& state) {
    initgraph();
    setfillstyle(SOLID_FILL, LIGHTCYAN);
    bar(0, 0, 639, 479);
    std::vector<std::uint32_t> frame(kScreenWidth * kScreenHeight), window(frame.size());
    RowSet rows;
    takeChangedRows(rows);
    std::vector<std::pair<int, int>> bands;
    int c = 0;
    for (auto _ : state) {
        if (state.range(0)) {
            const int colour = (c++ & 1) ? GREEN : LIGHTCYAN;
            setfillstyle(SOLID_FILL, colour);
            setcolor(colour);
            circle(300, 300, 4);
            floodfill(300, 300, colour);
            setfillstyle(SOLID_FILL, (c & 1) ? LIGHTRED : LIGHTCYAN);
            bar(380, 390, 380, 398);
        }
        takeChangedRows(rows);
        bands.clear();
        for (int w = 0; w < RowSet::kWords; ++w)
            for (std::uint64_t bits = rows.words[w]; bits; bits &= bits - 1) {
                const int y = w * 64 + __builtin_ctzll(bits);
                if (!bands.empty() && y - bands.back().second <= 8) bands.back().second = y;
                else bands.push_back({y, y});
            }
        for (const auto& b : bands) {
            renderGraphicsRows(frame.data(), kScreenWidth, b.first, b.second);
            for (int y = b.first; y <= b.second; ++y)
                std::memcpy(window.data() + y * kScreenWidth, frame.data() + y * kScreenWidth, kScreenWidth * 4);
        }
        benchmark::DoNotOptimize(window.data());
    }
}
BENCHMARK(BM_PresentChangedRows)->Arg(0)->Arg(1);

// A replay's check of the screen: the checksum of the whole graphics screen, as each check
// of a recording's screen takes it (eight lanes of multiplies over the 307,200 bytes).
static void BM_ScreenChecksum(benchmark::State& state) {
    initgraph();
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) putpixel(x, y, (x * 7 + y * 3) & 15);
    for (auto _ : state) benchmark::DoNotOptimize(screenChecksum());
}
BENCHMARK(BM_ScreenChecksum);

// Baselines on the same machine in the same run, for ratios that survive a noisy machine:
// the bytes of a frame set and copied, and a bar over the flood fill's area.
static void BM_BaselineMemsetMemcpyFrame(benchmark::State& state) {
    std::vector<std::uint8_t> indexed(kScreenWidth * kScreenHeight);
    std::vector<std::uint32_t> a(kScreenWidth * kScreenHeight), b(a.size());
    for (auto _ : state) {
        std::memset(indexed.data(), 3, indexed.size());
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_BaselineMemsetMemcpyFrame);

// The bytes the palette lookup of a whole frame writes, copied: 1.2 MB.
static void BM_BaselineMemcpyFramePixels(benchmark::State& state) {
    std::vector<std::uint32_t> a(kScreenWidth * kScreenHeight, 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_BaselineMemcpyFramePixels);

// 60 characters' worth of 8x8 cells set with memset, the least text can cost.
static void BM_BaselineMemsetSixtyCells(benchmark::State& state) {
    initgraph();
    for (auto _ : state) {
        for (int r = 0; r < 8; ++r) std::memset(const_cast<std::uint8_t*>(framebuffer()) + (93 + r) * kScreenWidth + 10, 14, 480);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BaselineMemsetSixtyCells);

static void BM_BaselineBarPanelSizedRectangle(benchmark::State& state) {
    initgraph();
    int c = 0;
    for (auto _ : state) {
        setfillstyle(SOLID_FILL, (c++ & 1) ? LIGHTGREEN : YELLOW);
        bar(8, 26, 619, 86);
    }
}
BENCHMARK(BM_BaselineBarPanelSizedRectangle);

BENCHMARK_MAIN();
