// An in-process player for the tests: it reads the screen (apples, walls, its own body) at
// every key test of the game and steers by breadth-first search, to the nearest apple and,
// once the exit is open, out through it. At the question "NOCH EIN SPIEL" it answers N.
#pragma once

namespace bot {

struct Result {
    int picturesCompleted = 0;
    bool wonTheGame = false;  // left picture 10 through its exit
    int wormsLost = 0;
    int finalScore = 0;
};

// Installs the player; the result fills in while the game runs.
void install();
void remove();
const Result& result();

}  // namespace bot
