#include "platform/options.h"

#include <charconv>
#include <cstring>
#include <ctime>
#include <functional>

namespace plat {

namespace {

bool toInt(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

struct OptionSpec {
    const char* name;
    const char* argument;  // nullptr for a flag
    const char* help;
    // Takes the argument (empty for a flag); returns an error text or "".
    std::function<std::string(Options&, const std::string&)> apply;
};

const OptionSpec kOptions[] = {
    {"--help", nullptr, "print this help and exit",
     [](Options& o, const std::string&) { o.help = true; return std::string(); }},
    {"--version", nullptr, "print the version and exit",
     [](Options& o, const std::string&) { o.version = true; return std::string(); }},
    {"--fullscreen", nullptr, "start in fullscreen (Alt+Enter or F11 toggles it)",
     [](Options& o, const std::string&) { o.fullscreen = true; return std::string(); }},
    {"--scale", "N", "window size as a whole multiple of 640x480 (default: the largest that fits)",
     [](Options& o, const std::string& a) {
         return toInt(a, 1, 16, o.scale) ? std::string() : "--scale takes a whole number from 1 to 16";
     }},
    {"--mute", nullptr, "no sound",
     [](Options& o, const std::string&) { o.mute = true; return std::string(); }},
    {"--data", "DIR", "keep the best list and saved games in DIR (default: the current directory)",
     [](Options& o, const std::string& a) { o.dataDir = a; return std::string(); }},
    {"--warp", "N", "begin the first game at picture N (1..10)",
     [](Options& o, const std::string& a) {
         return toInt(a, 1, 10, o.warp) ? std::string() : "--warp takes a picture number from 1 to 10";
     }},
    {"--headless", nullptr, "run without window and sound, as fast as possible, on a virtual clock",
     [](Options& o, const std::string&) { o.headless = true; return std::string(); }},
    {"--script", "FILE", "drive the program by the commands in FILE (see docs/automation.md)",
     [](Options& o, const std::string& a) { o.script = a; return std::string(); }},
    {"--shots", "DIR", "where the script's shot, text and state files go (default: .)",
     [](Options& o, const std::string& a) { o.shots = a; return std::string(); }},
    {"--clock", "YYYY-MM-DDTHH:MM:SS", "local time at start, headless (default 1990-01-01T12:00:00)",
     [](Options& o, const std::string& a) {
         long long s;
         if (!parseClock(a, s)) return std::string("--clock takes a local time like 1990-01-01T12:00:00");
         o.clock = a;
         return std::string();
     }},
    {"--max-seconds", "N", "headless: end with exit code 3 after N seconds of game time (default 600)",
     [](Options& o, const std::string& a) {
         o.maxSecondsGiven = true;
         return toInt(a, 1, 100000000, o.maxSeconds) ? std::string() : "--max-seconds takes a positive whole number";
     }},
    {"--wav", "FILE", "headless: write what the speaker played to FILE",
     [](Options& o, const std::string& a) { o.wav = a; return std::string(); }},
    {"--no-display", nullptr, "behave as on a machine without a 640x480 16-colour screen",
     [](Options& o, const std::string&) { o.noDisplay = true; return std::string(); }},
};

}  // namespace

bool parseClock(const std::string& text, long long& seconds) {
    std::tm tm{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
        consumed != static_cast<int>(text.size()))
        return false;
    if (tm.tm_year < 1980 || tm.tm_year > 2099 || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 ||
        tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    std::tm check = tm;
    seconds = static_cast<long long>(timegm(&tm));
    return tm.tm_mday == check.tm_mday;  // no 31st of a short month
}

std::string usageText() {
    std::string s = "usage: nelavi [options]\n\nNelavi, das Apfelwürmchen: a worm eats apples across ten walled pictures.\n\noptions:\n";
    for (const auto& o : kOptions) {
        std::string left = std::string("  ") + o.name + (o.argument ? std::string(" ") + o.argument : "");
        if (left.size() < 30) left.resize(30, ' ');
        else left += "\n" + std::string(30, ' ');
        s += left + o.help + "\n";
    }
    return s;
}

ParseResult parseOptions(int argc, char** argv) {
    ParseResult r;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) continue;
        std::string value;
        bool inlineValue = false;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const OptionSpec* option = nullptr;
        for (const auto& o : kOptions)
            if (arg == o.name) option = &o;
        if (!option) {
            r.error = "unknown option '" + arg + "'";
            return r;
        }
        if (option->argument && !inlineValue) {
            if (i + 1 >= argc) {
                r.error = arg + " needs " + option->argument;
                return r;
            }
            value = argv[++i];
        } else if (!option->argument && inlineValue) {
            r.error = arg + " takes no value";
            return r;
        }
        if (std::string e = option->apply(r.options, value); !e.empty()) {
            r.error = e;
            return r;
        }
    }
    return r;
}

}  // namespace plat
