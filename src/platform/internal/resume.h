// The resume line of a kept recording that begins where a game began within a run: what a
// replay needs to start the program there.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// "# resume" and then: the game clock in microseconds, the drive, the drawing state in effect
// (13 numbers), and the program's `size` bytes of `state` (hex, a run of zero bytes as "zN.").
std::string resumeLine(const void* state, std::size_t size);

}  // namespace plat
