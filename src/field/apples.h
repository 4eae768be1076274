// Where apples can lie, and which places the current round has drawn.
#pragma once

#include <cstdint>

struct ApplePosition {
    std::int16_t x, y;
};

constexpr int kApplePositionCount = 124;
constexpr int kPickedCount = 50;

// The 124 candidate apple centres, numbered 0 to 123.
extern const ApplePosition* const applePositions;
// Position numbers: entries 0..8 carry the round's nine apples, 10..15 the extra apples.
extern std::int16_t pickedPositions[kPickedCount];
