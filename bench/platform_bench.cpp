// The platform's hot paths: a worm step's drawing, large fills, text, window save and
// restore, and the present of a whole frame, with baselines of plain memory work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/runtime.h"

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
