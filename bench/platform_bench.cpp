// The platform's hot paths: a worm step's drawing, large fills, text, window save and
// restore, and the present of a whole frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/graphics.h"
#include "platform/runtime.h"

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

// Palette to RGB into a streaming texture and its upload, on SDL's software renderer.
static void BM_PresentFullScreen(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    SDL_Window* w = SDL_CreateWindow("bench", 0, 0, kScreenWidth, kScreenHeight, 0);
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                       kScreenHeight);
    initgraph();
    for (auto _ : state) {
        void* pixels;
        int pitch;
        SDL_LockTexture(t, nullptr, &pixels, &pitch);
        renderScreen(static_cast<std::uint32_t*>(pixels), pitch / 4, false);
        SDL_UnlockTexture(t);
        SDL_RenderCopy(r, t, nullptr, nullptr);
    }
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
}
BENCHMARK(BM_PresentFullScreen);

BENCHMARK_MAIN();
