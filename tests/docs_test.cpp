// What the README and the manual page tell a player, held to what the program does: the
// options its help lists, the files the window game keeps and the settings it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "platform/options.h"
#include "platform/internal/settings.h"
#include "store/file_lock.h"
#include "support.h"

namespace {

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The option column of an option line: what stands before a gap of two blanks.
std::string optionColumn(const std::string& line) { return trimmed(line.substr(0, line.find("  ", 2))); }

// The options with their arguments, as `nelavi --help` lists them ("--scale N").
std::vector<std::string> helpOptions() {
    std::istringstream in(plat::usageText());
    std::vector<std::string> out;
    std::string line;
    bool inOptions = false;
    while (std::getline(in, line)) {
        if (line == "options:") inOptions = true;
        else if (line.empty()) inOptions = false;
        else if (inOptions && line.rfind("  -", 0) == 0) out.push_back(optionColumn(line.substr(2)));
    }
    return out;
}

// The options with their arguments in the README's list under "## Options".
std::vector<std::string> readmeOptions(const std::string& readme) {
    std::istringstream in(readme);
    std::vector<std::string> out;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Options";
        else if (inSection && line.rfind("    -", 0) == 0) out.push_back(optionColumn(line.substr(4)));
    }
    return out;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += "\n  " + e;
    return s;
}

TEST(Documentation, TheReadmeListsEveryOptionOfTheHelpWithItsArgumentAndNoOther) {
    std::vector<std::string> help = helpOptions(), readme = readmeOptions(test::readFile(NELAVI_SOURCE_DIR "/README.md"));
    ASSERT_EQ(help.size(), plat::optionNames().size()) << "the help's option lines:" << joined(help);
    std::sort(help.begin(), help.end());
    std::sort(readme.begin(), readme.end());
    std::vector<std::string> missing, extra;
    std::set_difference(help.begin(), help.end(), readme.begin(), readme.end(), std::back_inserter(missing));
    std::set_difference(readme.begin(), readme.end(), help.begin(), help.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "in the help, not in the README's option list:" << joined(missing);
    EXPECT_TRUE(extra.empty()) << "in the README's option list, not in the help:" << joined(extra);
}

// Each place the program finds under an XDG variable is named in the manual page's FILES
// section as $VARIABLE/..., the way the program itself builds it.
TEST(Documentation, TheManualPageNamesTheDirectoriesTheWindowGameUses) {
    struct Case {
        const char* variable;
        std::function<std::string()> place;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", [] { return plat::defaultDataDirectory(); }},
        {"XDG_CONFIG_HOME", [] { return plat::settingsPath(); }},
    };
    const std::string man = plat::manPage();
    const size_t files = man.find(".SH FILES");
    ASSERT_NE(files, std::string::npos);
    for (const auto& c : cases) {
        const std::string dir = test::freshDir(c.variable);
        setenv(c.variable, dir.c_str(), 1);
        const std::string place = c.place();
        ASSERT_EQ(place.rfind(dir, 0), 0u) << c.variable << ": " << place;
        const std::string named = std::string("$") + c.variable + place.substr(dir.size());
        EXPECT_NE(man.find(named, files), std::string::npos) << "the manual page does not name " << named;
    }
}

// Every setting, also those written only when they differ from the default (pause-unfocused
// 0) and the remapped keys, which only the player writes.
TEST(Documentation, TheManualPageNamesEverySettingTheWindowWrites) {
    const std::string dir = test::freshDir("settings");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    plat::Options every;
    every.pauseUnfocused = false;
    every.keys = {{"w", "Up"}};
    ASSERT_TRUE(plat::saveSettings(every));
    std::istringstream written(test::readFile(plat::settingsPath()));
    const std::string man = plat::manPage();
    const size_t files = man.find(".SH FILES");
    ASSERT_NE(files, std::string::npos);
    std::string line;
    int keys = 0;
    while (std::getline(written, line)) {
        const std::string key = line.substr(0, line.find(' '));
        ++keys;
        std::string roffKey;
        for (char c : key) roffKey += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find("\\fB" + roffKey + "\\fR", files), std::string::npos) << "the manual page lacks the setting "
                                                                               << key;
    }
    EXPECT_GT(keys, 0);
}

// The manual page's date is the newest release's, as the AppStream file lists the releases
// newest first: the same page for a release whenever it is built.
TEST(Documentation, TheManualPageIsDatedByTheNewestRelease) {
    const std::string metainfo = test::readFile(NELAVI_SOURCE_DIR "/packaging/game.nelavi.nelavi.metainfo.xml");
    const size_t at = metainfo.find("date=\"", metainfo.find("<release "));
    ASSERT_NE(at, std::string::npos);
    const std::string date = metainfo.substr(at + 6, 10);
    const std::string man = plat::manPage();
    const std::string th = man.substr(0, man.find('\n'));
    EXPECT_EQ(th, ".TH NELAVI 6 \"" + date + "\" \"nelavi " NELAVI_VERSION "\" \"Games\"");
}

int lockBoth(int, char**) {
    withBestListLocked([] {});
    withSavedGamesLocked([] {});
    return 0;
}

// The files a game leaves in its data directory when it takes its turns at the best list and
// the saved games (the locks stay, empty) are each named in the manual page's FILES.
TEST(Documentation, TheManualPageNamesTheLockFilesTheGamesLeave) {
    const std::string dir = test::freshDir("locks");
    ASSERT_EQ(test::runEntry(lockBoth, {"--headless", "--data", dir}), 0);
    const std::string man = plat::manPage();
    const size_t files = man.find(".SH FILES");
    ASSERT_NE(files, std::string::npos);
    int found = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        const std::string name = f.path().filename().string();
        ++found;
        EXPECT_NE(man.find("\\fB" + name + "\\fR", files), std::string::npos) << "the manual page lacks " << name;
    }
    EXPECT_EQ(found, 2);
}

}  // namespace
