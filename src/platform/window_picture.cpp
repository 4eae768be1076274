// The window backend's picture: the renderer chosen, or the window's own surface written
// directly without a GPU, and every frame scaled by whole numbers into the window.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/runtime.h"
#include "platform/internal/screen.h"
#include "platform/internal/window_backend.h"

namespace plat {

void WindowBackend::present() {
    if (!ok_) return;
    const bool graphics = inGraphicsMode();
    const bool cursorOn = (steadyMicros() / kBlinkMicros) % 2 == 0;
    const int sourceRows = graphics ? kScreenHeight : kConsoleRows * 16;
    if (direct_) return presentDirect(graphics, cursorOn, sourceRows);
    SDL_Texture* tex = graphics ? graphicsTexture_ : textTexture_;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) == 0) {
        renderScreen(static_cast<std::uint32_t*>(pixels), pitch / 4, !graphics && cursorOn);
        drawOverlay(static_cast<std::uint32_t*>(pixels), pitch / 4, sourceRows);
        SDL_UnlockTexture(tex);
    }
    // Only the borders around the picture are cleared, and only when there are any. The
    // viewport is the whole output at every frame, whatever size changes came before.
    SDL_RenderSetViewport(renderer_, nullptr);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const SDL_Rect place = picturePlace(w, h);
    if (place.x > 0 || place.y > 0) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        const SDL_Rect borders[4] = {{0, 0, w, place.y},
                                     {0, place.y + place.h, w, h - place.y - place.h},
                                     {0, place.y, place.x, place.h},
                                     {place.x + place.w, place.y, w - place.x - place.w, place.h}};
        SDL_RenderFillRects(renderer_, borders, 4);
    }
    SDL_RenderCopy(renderer_, tex, nullptr, &place);
    SDL_RenderPresent(renderer_);
}

// Without a GPU: the picture is written straight into the window's own surface, scaled
// by whole numbers row by row, with no renderer and no texture in between. In graphics
// mode only the bands of rows that changed since the last frame are drawn and sent.
void WindowBackend::presentDirect(bool graphics, bool cursorOn, int sourceRows) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) return;
    const SDL_Rect place = picturePlace(surface->w, surface->h);
    const bool whole = surface != lastSurface_ || surface->w != lastSurfaceW_ || surface->h != lastSurfaceH_;
    Rgb palette[16];
    currentPalette(palette);
    const bool paletteChanged = std::memcmp(palette, shownPalette_, sizeof palette) != 0;
    // An overlay is drawn over every row it covers at each frame, and the rows it leaves are
    // drawn again: a frame with one, or the first without, is drawn whole.
    const bool overlay = !overlay_.empty();
    const bool everyRow = whole || !graphics || !shownGraphics_ || paletteChanged || overlay || overlayOnLastFrame_;
    overlayOnLastFrame_ = overlay;
    frame_.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);  // holds the 400 text rows too
    // Bands of changed source rows, nearby ones merged.
    std::vector<std::pair<int, int>>& bands = bands_;
    bands.clear();
    if (everyRow) {
        bands.push_back({0, sourceRows - 1});
        if (graphics) renderGraphicsRows(frame_.data(), kScreenWidth, 0, kScreenHeight - 1);
        else renderScreen(frame_.data(), kScreenWidth, cursorOn);
        drawOverlay(frame_.data(), kScreenWidth, sourceRows);
    } else {
        // Only the rows the drawing changed since the frame before.
        const RowSet& changed = rowsChangedForThisFrame();
        for (int w = 0; w < RowSet::kWords; ++w)
            for (std::uint64_t bits = changed.words[w]; bits; bits &= bits - 1) {
                const int y = w * 64 + __builtin_ctzll(bits);
                if (!bands.empty() && y - bands.back().second <= 8) bands.back().second = y;
                else bands.push_back({y, y});
            }
        if (bands.empty()) return;
        for (const auto& b : bands) renderGraphicsRows(frame_.data(), kScreenWidth, b.first, b.second);
    }
    if (graphics) std::memcpy(shownPalette_, palette, sizeof palette);
    shownGraphics_ = graphics;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    if (whole)
        for (int y = 0; y < surface->h; ++y)
            std::memset(base + static_cast<size_t>(y) * surface->pitch, 0, static_cast<size_t>(surface->w) * 4);
    std::vector<SDL_Rect>& rects = rects_;
    rects.clear();
    for (const auto& b : bands) {
        // The window rows whose source rows lie in the band.
        const int top = (b.first * place.h + sourceRows - 1) / sourceRows;
        const int bottom = ((b.second + 1) * place.h + sourceRows - 1) / sourceRows - 1;
        scaleRows(base, surface->pitch, place, sourceRows, top, bottom);
        rects.push_back({place.x, place.y + top, place.w, bottom - top + 1});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) SDL_UpdateWindowSurface(window_);
    else SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    lastSurface_ = surface;
    lastSurfaceW_ = surface->w;
    lastSurfaceH_ = surface->h;
}

// Window rows top..bottom of the picture from the rendered source rows: each source pixel
// `scale` times across, a row that repeats the one above copied whole.
void WindowBackend::scaleRows(std::uint8_t* base, int pitch, const SDL_Rect& place, int sourceRows, int top, int bottom) {
    const int scale = place.w / kScreenWidth;
    int lastSource = -1;
    const std::uint32_t* previous = nullptr;
    for (int y = top; y <= bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<size_t>(place.y + y) * pitch) + place.x;
        const int source = y * sourceRows / place.h;
        if (source == lastSource) {
            std::memcpy(row, previous, static_cast<size_t>(place.w) * 4);
            continue;
        }
        const std::uint32_t* src = frame_.data() + static_cast<size_t>(source) * kScreenWidth;
        if (scale == 1) {
            std::memcpy(row, src, kScreenWidth * 4);
        } else if (scale == 2) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const std::uint64_t two = static_cast<std::uint64_t>(src[x]) * 0x100000001ull;
                std::memcpy(row + 2 * x, &two, 8);
            }
        } else {
            for (int x = 0; x < kScreenWidth; ++x)
                for (int k = 0; k < scale; ++k) row[x * scale + k] = src[x];
        }
        lastSource = source;
        previous = row;
    }
}

// SDL's accelerated renderer where it is real hardware. Without a GPU it lands on Mesa's
// software rasterizer, which costs many times what writing the window's own surface does,
// so then the picture goes straight into that surface. SDL_RENDER_DRIVER still chooses a
// renderer when it is set.
void WindowBackend::chooseOutput() {
    if (const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER); forced && *forced) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    } else if (gpuPresent()) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (renderer_ && rasterizesInSoftware(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    if (!renderer_) {
        // The system's own window memory (shared memory under X11), not a texture of a
        // renderer behind SDL's back.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        direct_ = SDL_GetWindowSurface(window_) != nullptr;
        return;
    }
    // The window's own pixel format where it is one of the two 32-bit ones the palette
    // lookup writes, so presenting converts nothing.
    const Uint32 native = SDL_GetWindowPixelFormat(window_);
    const Uint32 format = native == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    graphicsTexture_ =
        SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    textTexture_ =
        SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kConsoleRows * 16);
}

// A render node is what a GPU driver offers; without one every GL is software.
bool WindowBackend::gpuPresent() {
    for (int n = 128; n < 136; ++n)
        if (access(("/dev/dri/renderD" + std::to_string(n)).c_str(), F_OK) == 0) return true;
    return false;
}

bool WindowBackend::rasterizesInSoftware(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto glGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = glGetString ? glGetString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    std::string lower(reinterpret_cast<const char*>(name));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
        if (lower.find(soft) != std::string::npos) return true;
    return false;
}

// Whole-number scales only, centred with black borders: every pixel column of the game
// stays equally wide, in a window of any size and in fullscreen. Worked out from the
// output's size at every frame, so a size change can never leave a stale placement.
SDL_Rect WindowBackend::picturePlace(int w, int h) {
    int scale = std::max(1, std::min(w / kScreenWidth, h / kScreenHeight));
    return SDL_Rect{(w - kScreenWidth * scale) / 2, (h - kScreenHeight * scale) / 2, kScreenWidth * scale,
                    kScreenHeight * scale};
}

}  // namespace plat
