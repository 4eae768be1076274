// The entries of the best list and how besten.dat holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BestListEntry {
    std::int16_t points;
    char name[17];
    char day[3];
    char month[3];
    char year[5];
};

constexpr int kBestListLength = 10;

// The default entry: 0 points, "Wurmfreund_Nr1.", the 24th of December 1989.
BestListEntry defaultBestListEntry();
// Ten entries from the text of besten.dat. Each line holds points, name, day, month and year
// separated by white space; a line that does not (a field that is no number, too long, or
// junk) is passed over, and missing entries become default ones.
std::vector<BestListEntry> parseBestList(const std::string& text);
// The ten lines, each "%i %s %s %s %s\n".
std::string formatBestList(const std::vector<BestListEntry>& entries);
// The exchange sort of the list: for i < j, entries i and j change places when i has fewer
// points, so a new entry never passes one with the same points.
void sortBestList(std::vector<BestListEntry>& entries);
