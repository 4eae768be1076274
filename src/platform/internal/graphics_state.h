// The drawing state shared by the graphics and text rasterisers; not for the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace plat::detail {

struct GraphicsState {
    std::uint8_t pixels[kScreenHeight][kScreenWidth];
    bool graphicsMode = false;
    bool dirty = true;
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
};

extern GraphicsState gfx;

// While set, every text drawn with the small font's pixel face is added to it, as given (tests
// look at the texts a screen drew).
extern std::vector<std::string>* pixelFaceTexts;

inline void plot(int x, int y, int c) {
    if (static_cast<unsigned>(x) < kScreenWidth && static_cast<unsigned>(y) < kScreenHeight)
        gfx.pixels[y][x] = static_cast<std::uint8_t>(c);
}

// A one-pixel line in colour c, Bresenham, both ends included.
void thinLine(int x1, int y1, int x2, int y2, int c);

void resetDrawingState();

}  // namespace plat::detail
