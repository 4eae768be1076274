/*
 * Plays the game by itself for the tests, seeing what a player sees: the colours on the screen,
 * along with the game state. Once installed, onKeyTest runs as the standing input, keeps count of
 * worms and pictures, and gives at most one key at a time. The way comes from a breadth-first
 * search over the field's cells, with the roomiest move as a fallback. Counters and result are
 * shared by the whole file, so install must come before a run, and the result stands until the
 * next install.
 */
#include "bot.h"

#include <array>
#include <deque>

#include "core/game_state.h"
#include "field/colour_code.h"
#include "platform/internal/keys.h"
#include "platform/internal/recording.h"
#include "platform/internal/runtime.h"
#include "platform/platform.h"
#include "support.h"

using namespace plat;

namespace bot {

namespace {

// The last cell is x 12 + 9 * 67 = 615 and y 30 + 9 * 38 = 372, the same limits the game's
// collision test has.
constexpr int kCols = 68, kRows = 39;  // grid x = 12 + 9i, y = 30 + 9j
Result res;
int lastLevel = 0;
int lastWorms = 3;

int cellX(int i) { return 12 + 9 * i; }
int cellY(int j) { return 30 + 9 * j; }

// The bounds are tested first, so callers may pass any neighbour and index their arrays once this
// has said yes.
bool passable(int i, int j) {
    if (i < 0 || j < 0 || i >= kCols || j >= kRows) return false;
    field::Meets m = field::meets(getpixel(cellX(i), cellY(j)));
    return m == field::Meets::Free || m == field::Meets::Apple;
}

bool isTarget(int i, int j) { return field::meets(getpixel(cellX(i), cellY(j))) == field::Meets::Apple; }

struct Dir {
    int di, dj;
    std::uint16_t key;
    Heading heading, reverse;
};
constexpr Dir kDirs[] = {{1, 0, KEY_RIGHT, Heading::Right, Heading::Left},
                         {-1, 0, KEY_LEFT, Heading::Left, Heading::Right},
                         {0, -1, KEY_UP, Heading::Up, Heading::Down},
                         {0, 1, KEY_DOWN, Heading::Down, Heading::Up}};

// The size of the free region reachable from a cell, up to a limit.
int roomFrom(int si, int sj) {
    std::array<bool, kCols * kRows> seen{};
    std::deque<std::pair<int, int>> q{{si, sj}};
    seen[sj * kCols + si] = true;
    int n = 0;
    // Counting stops at 400 cells, so all larger regions come out equal.
    while (!q.empty() && n < 400) {
        auto [i, j] = q.front();
        q.pop_front();
        ++n;
        for (const Dir& d : kDirs) {
            int ni = i + d.di, nj = j + d.dj;
            if (passable(ni, nj) && !seen[nj * kCols + ni]) {
                seen[nj * kCols + ni] = true;
                q.push_back({ni, nj});
            }
        }
    }
    return n;
}

// The first step of a shortest way from the head to an apple, or out of the open exit.
const Dir* plan(int hi, int hj) {
    // Holds for each cell the index in kDirs of the first step that led there, or -1 if not
    // reached. The search hands it on from cell to cell, so no way has to be traced back.
    std::array<int, kCols * kRows> first;
    first.fill(-1);
    std::deque<std::pair<int, int>> q;
    const bool exitOpen = gs.applesLeft == 0;
    // These come to column 67 and row 16.
    const int exitI = (615 - 12) / 9, exitJ = (174 - 30) / 9;
    for (int k = 0; k < 4; ++k) {
        const Dir& d = kDirs[k];
        // The cell beyond the exit lies outside the grid and is not passable, so this has to be
        // decided before that test.
        if (d.heading == Heading::Right && exitOpen && hi == exitI && hj == exitJ && gs.heading != Heading::Left) return &d;
        if (gs.heading == d.reverse) continue;
        int ni = hi + d.di, nj = hj + d.dj;
        if (!passable(ni, nj) || first[nj * kCols + ni] >= 0) continue;
        first[nj * kCols + ni] = k;
        q.push_back({ni, nj});
    }
    while (!q.empty()) {
        auto [i, j] = q.front();
        q.pop_front();
        int k = first[j * kCols + i];
        // Cells come out in order of distance, so the first target found is a nearest one. Once
        // the exit is open only its cell counts.
        if (exitOpen ? (i == exitI && j == exitJ) : isTarget(i, j)) return &kDirs[k];
        for (const Dir& d : kDirs) {
            int ni = i + d.di, nj = j + d.dj;
            if (passable(ni, nj) && first[nj * kCols + ni] < 0) {
                first[nj * kCols + ni] = k;
                q.push_back({ni, nj});
            }
        }
    }
    // No way to a target: the move that keeps the most room.
    const Dir* best = nullptr;
    int bestRoom = -1;
    // On a tie the earlier direction stays; if every move is blocked the result is nullptr and no
    // key is given.
    for (const Dir& d : kDirs) {
        if (gs.heading == d.reverse || !passable(hi + d.di, hj + d.dj)) continue;
        int r = roomFrom(hi + d.di, hj + d.dj);
        if (r > bestRoom) {
            bestRoom = r;
            best = &d;
        }
    }
    return best;
}

void onKeyTest() {
    // Only a fall is counted; the return to three worms for a new game just updates lastWorms.
    if (gs.wormsLeft < lastWorms) res.wormsLost += lastWorms - gs.wormsLeft;
    lastWorms = gs.wormsLeft;
    if (gs.roundOver == 1) {
        // The question after the last worm or after picture 10.
        if (gs.level == 10 && gs.applesLeft == 0 && gs.headX > 620) res.wonTheGame = true;
        res.finalScore = gs.score;
        if (keysWaiting() == 0) holdKey(0x316E);  // n, given as a player's key is, so a recording keeps it
        return;
    }
    if (gs.level != lastLevel) {
        // A picture counts when the level rises by exactly one. Going from 10 back to 1 does not;
        // picture 10 shows up as wonTheGame.
        if (lastLevel != 0 && gs.level == lastLevel + 1) ++res.picturesCompleted;
        lastLevel = gs.level;
    }
    // Waits until the last key has been taken, so each plan starts from the present state, and
    // until the worm has its starting length.
    if (keysWaiting() > 0 || gs.headIndex < 10) return;
    // Back from pixels to cells: a head at 399, 300 is column 43, row 30.
    int hi = (gs.headX - 12) / 9, hj = (gs.headY - 30) / 9;
    if (const Dir* d = plan(hi, hj); d && d->heading != gs.heading) holdKey(d->key);
}

}  // namespace

void install() {
    res = Result{};
    lastLevel = 0;
    lastWorms = 3;
    test::setStandingInput(onKeyTest);
}

void remove() { test::setStandingInput(nullptr); }

const Result& result() { return res; }

}  // namespace bot
