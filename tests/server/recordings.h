// Proved recordings made by the game itself: a short game of a named player, ended by ESC.
#pragma once

#include <string>
#include <vector>

namespace servertest {

// `count` distinct recordings (each its own name and start clock), made `jobs` at a time.
std::vector<std::string> makeRecordings(const std::string& dir, int count, int jobs = 8);
// One recording of a short game of `name` (letters, digits, blanks).
std::string makeRecording(const std::string& dir, const std::string& name, int variant);

}  // namespace servertest
