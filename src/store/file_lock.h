// Turns at the game's files between games that share one data directory: every read, change
// and write of besten.dat, and of gesamt.spl with its game files, runs while the file's lock is
// held. A read that only shows a file needs no lock (files are replaced whole).
#pragma once

#include <functional>

// Runs `work` holding the best list's lock; false (said once, nothing run) when another game
// held it too long.
bool withBestListLocked(const std::function<void()>& work);
// The same for gesamt.spl and the game files it names.
bool withSavedGamesLocked(const std::function<void()>& work);
