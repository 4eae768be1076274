// The page of the shared best list at /, in the game's own look and language: black, the
// colours of the 16-colour palette, German. Plain HTML; only watching a recording needs
// JavaScript (it hands the recording to the browser build under /play/).
#pragma once

#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

std::string htmlEscaped(const std::string& text);

struct PageSection {
    std::string title;  // German, e.g. "Heute"
    std::vector<Entry> entries;
};

// `watchable`: whether the browser build is served, so that "ansehen" can play a recording.
// `hundred`: the page shows the best 100 of each list (it links to the other view).
std::string bestListPage(const std::vector<PageSection>& sections, bool watchable, bool hundred = false);

// The start of the day and of the month of `nowUtc` (YYYY-MM-DDTHH:MM:SSZ), in the same format.
std::string startOfDay(const std::string& nowUtc);
std::string startOfMonth(const std::string& nowUtc);

}  // namespace server
