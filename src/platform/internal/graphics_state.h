// The drawing state shared by the graphics and text rasterisers; not for the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace plat {

// A set of framebuffer rows, one bit a row.
struct RowSet {
    static constexpr int kWords = (kScreenHeight + 63) / 64;
    std::uint64_t words[kWords] = {};
    void set(int y) { words[y >> 6] |= 1ull << (y & 63); }
    void setRange(int top, int bottom) {
        for (int y = top; y <= bottom; ++y) set(y);
    }
    void setAll() { setRange(0, kScreenHeight - 1); }
    bool test(int y) const { return words[y >> 6] >> (y & 63) & 1; }
    bool any() const {
        std::uint64_t a = 0;
        for (std::uint64_t w : words) a |= w;
        return a != 0;
    }
    void clear() {
        for (std::uint64_t& w : words) w = 0;
    }
};

}  // namespace plat

namespace plat::detail {

struct GraphicsState {
    std::uint8_t pixels[kScreenHeight][kScreenWidth];
    bool graphicsMode = false;
    bool dirty = true;
    // The rows drawn on since the picture was last shown: a present looks at these alone.
    RowSet drawnRows;
    // A change that rows cannot tell: the mode, the background colour, the text console, a
    // window uncovered.
    bool beyondRows = true;
    int colour = WHITE;
    int fillColour = WHITE;
    int background = BLACK;
    int thickness = NORM_WIDTH;
    int lineStyle = SOLID_LINE;
    unsigned linePattern = 0;
    int font = DEFAULT_FONT;
    int direction = HORIZ_DIR;
    int charSize = 1;
    int justifyH = LEFT_TEXT;
    int justifyV = TOP_TEXT;
    // The small font at its everyday sizes is drawn from its pixel face; the font sheet turns
    // this off to set the strokes beside it.
    bool pixelFace = true;
    // While set, every text drawn with the small font's pixel face is added to it, as given
    // (tests look at the texts a screen drew).
    std::vector<std::string>* pixelFaceTexts = nullptr;
};

// The drawing state of the runtime (runtime_state.h).
extern GraphicsState& gfx;

inline void plot(int x, int y, int c) {
    if (static_cast<unsigned>(x) < kScreenWidth && static_cast<unsigned>(y) < kScreenHeight) {
        gfx.pixels[y][x] = static_cast<std::uint8_t>(c);
        gfx.drawnRows.set(y);
    }
}

// A one-pixel line in colour c, Bresenham, both ends included.
void thinLine(int x1, int y1, int x2, int y2, int c);

void resetDrawingState();

}  // namespace plat::detail
