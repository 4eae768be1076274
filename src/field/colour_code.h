// The colour code of the playing field: the single contract between everything that draws
// into the field and the worm's collision test, which reads the colour of one pixel.
#pragma once

#include "platform/graphics.h"

namespace field {

// What is drawn in which colour.
constexpr int kFrame = plat::BLUE;               // the field's and the panel's frame
constexpr int kWorm = plat::GREEN;               // the worm's segments
constexpr int kWormDots = plat::YELLOW;          // the dots on every segment
constexpr int kWallOutline = plat::BROWN;        // wall outlines and mortar lines
constexpr int kGrowth = plat::BROWN;             // the segments added while the worm grows
constexpr int kWallFilling = plat::LIGHTGRAY;    // wall filling
constexpr int kApple = plat::LIGHTRED;           // the nine apples of a round
constexpr int kExtraApple = plat::RED;           // the extra apples of the time bar
constexpr int kErased = plat::LIGHTCYAN;         // the background as painted: wipe, erased tail, opened exit
constexpr int kPanel = plat::LIGHTGREEN;         // the status panel
constexpr int kExitPost = plat::YELLOW;          // the filling of the exit posts
constexpr int kExitPostOutline = plat::BLUE;     // their outlines and labels

// What the worm meets at a pixel of each colour. The numbers of the deadly kinds are the
// causes passed on to the messages: 1 left the field, 2 bit itself, 6 ran into a wall.
enum class Meets { Free = 0, Frame = 1, Itself = 2, Wall = 6, Apple = 12 };

constexpr Meets meets(int colour) {
    switch (colour) {
        case kFrame: return Meets::Frame;
        case kWorm:
        case kWormDots: return Meets::Itself;
        case kWallOutline:
        case kWallFilling: return Meets::Wall;
        case kApple:
        case kExtraApple: return Meets::Apple;
        default: return Meets::Free;
    }
}

}  // namespace field
