// The one set of variables that every part of the game shares in place of parameters.
#pragma once

#include <cstdint>

// Room for every segment the worm can grow in play: the same apple can be eaten again and
// again (when the worm steers away during its growth), so the body is bounded only by the
// field's grid of 68 x 39 cells.
constexpr int kBodyLength = 68 * 39 + 3;

// Where the worm is heading, by the letter the game state has always kept for it: oben,
// unten, links, rechts.
enum class Heading : char { Up = 'o', Down = 'u', Left = 'l', Right = 'r' };

struct GameState {
    // Game values.
    std::int16_t score = 0;
    std::int16_t wormsLeft = 3;
    std::int16_t applesLeft = 9;
    std::int16_t level = 1;
    std::int16_t tempo = 3;
    std::int16_t stepDelay = 0;
    std::int16_t tempoBonus = 0;
    std::int16_t speedFactor = 0;
    std::int16_t configOverride = 0;
    std::int16_t configSpeedFactor = 0;
    std::int16_t soundOn = 1;
    std::int16_t wormNoiseFreq = 0;
    std::int16_t inverseSteering = 0;
    std::int16_t panicScreen = 1;
    std::int32_t gameStartClock = 0;
    char playerName[17] = "                ";
    std::int16_t topScore = 0;
    std::int16_t tenthScore = 0;

    // Round and screen flags.
    std::int16_t roundOver = 0;
    std::int16_t newGame = 1;
    std::int16_t gameLoaded = 0;
    std::int16_t firstScreen = 1;
    std::int16_t bestListShown = 0;
    std::int16_t bestOfAllShown = 0;
    std::int16_t enoughTimeShown = 0;
    std::int16_t timeRanOut = 0;

    // Time bar and clock.
    std::int16_t timeBarX = 380;
    std::int16_t extraAppleIndex = 0;
    std::uint8_t lastMinuteShown = 80;

    // The worm.
    std::int16_t headX = 320;
    std::int16_t headY = 300;
    std::int16_t stepDx = 9;
    std::int16_t stepDy = 0;
    std::int16_t probeDx = 9;
    std::int16_t probeDy = 0;
    Heading heading = Heading::Right;
    std::int16_t segmentColour = 2;
    std::int16_t eyeColour = 14;
    std::int16_t headIndex = 0;
    std::int16_t bodyX[kBodyLength] = {};
    std::int16_t bodyY[kBodyLength] = {};
    std::int16_t probeX = 0;
    std::int16_t probeY = 0;
    std::int16_t probeColour = 0;

    // The last key.
    std::uint16_t lastKey = 0;
    std::int16_t lastChar = 0;
};

extern GameState gs;
