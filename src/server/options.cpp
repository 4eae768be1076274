/*
 * Turns the server's command line into ServerOptions through one table, which also yields the help
 * text, so a new option is one new row. The parser finds the row by name, settles where the value
 * comes from and calls the row's apply, which writes the options and returns an error text, empty
 * on success. Parsing stops at the first error with the options half filled, so the caller must
 * look at the error first.
 */
#include "server/options.h"

#include <charconv>
#include <functional>

namespace server {

namespace {

// Takes the whole text or nothing: from_chars skips no blanks and takes no plus sign, and a stop
// before the end, as in 80x, is a failure, as are an empty text and a value outside lo to hi.
// `out` is written only on success.
bool toInt(const std::string& s, long lo, long hi, long& out) {
    long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

template <typename T>
std::function<std::string(ServerOptions&, const std::string&)> number(T ServerOptions::*field, long lo, long hi,
                                                                       std::string error) {
    // Captures by copy, since the lambda lives on in the table after number() has returned. The
    // cast to T loses nothing as long as `hi` fits the field, as it does in the rows below.
    return [=](ServerOptions& o, const std::string& a) {
        long v = 0;
        if (!toInt(a, lo, hi, v)) return error;
        o.*field = static_cast<T>(v);
        return std::string();
    };
}

// `argument` is null for a switch without a value; otherwise it is the placeholder shown in the
// help and in the message about a missing value.
struct OptionRule {
    const char* name;
    const char* argument;
    const char* help;
    std::function<std::string(ServerOptions&, const std::string&)> apply;
};

const OptionRule kOptions[] = {
    {"--help", nullptr, "print this help and exit", [](ServerOptions& o, const std::string&) { o.help = true; return std::string(); }},
    {"--version", nullptr, "print the version and exit",
     [](ServerOptions& o, const std::string&) { o.version = true; return std::string(); }},
    {"--listen", "HOST:PORT", "listen there (default 127.0.0.1:8090; port 0: a free one, see --port-file)",
     [](ServerOptions& o, const std::string& a) {
         // Splits at the last colon, so a host may hold colons itself: a:b:8090 gives a:b and
         // 8090. An empty host is refused here, an empty port by toInt, and neither field is set
         // until both are good.
         const size_t colon = a.rfind(':');
         long port = 0;
         if (colon == std::string::npos || colon == 0 || !toInt(a.substr(colon + 1), 0, 65535, port))
             return std::string("--listen takes HOST:PORT, e.g. 127.0.0.1:8090");
         o.host = a.substr(0, colon);
         o.port = static_cast<int>(port);
         return std::string();
     }},
    {"--database", "URL",
     "sqlite:PATH or a path (default sqlite:nelavi-results.db), or postgresql://USER@HOST/DB?... for a list several "
     "servers share",
     [](ServerOptions& o, const std::string& a) { o.database = a; return std::string(); }},
    {"--game", "PATH", "the game's program that replays the recordings (default: nelavi beside this program, else /usr/games/nelavi)",
     [](ServerOptions& o, const std::string& a) { o.game = a; return std::string(); }},
    {"--web", "DIR", "serve the browser build in DIR under /play/ (for watching a recording)",
     [](ServerOptions& o, const std::string& a) { o.web = a; return std::string(); }},
    {"--work-dir", "DIR", "make each replay's temporary directory in DIR (default $TMPDIR or /tmp)",
     [](ServerOptions& o, const std::string& a) { o.workDir = a; return std::string(); }},
    {"--port-file", "FILE", "write the port listened on to FILE once listening",
     [](ServerOptions& o, const std::string& a) { o.portFile = a; return std::string(); }},
    {"--rate", "N", "submissions one address may make a minute (default 30; 0: no limit)",
     number(&ServerOptions::rate, 0, 1000000, "--rate takes a whole number from 0 to 1000000")},
    {"--replays", "N", "replays at once (default: one a core)",
     number(&ServerOptions::replays, 1, 1024, "--replays takes a whole number from 1 to 1024")},
    {"--threads", "N", "connections served at once (default 64)",
     number(&ServerOptions::threads, 1, 4096, "--threads takes a whole number from 1 to 4096")},
    {"--replay-memory", "MB", "address space of a replay in MiB (default 512; 0: no limit, for sanitizer builds)",
     number(&ServerOptions::replayMemoryMb, 0, 1 << 20, "--replay-memory takes a whole number of MiB")},
    {"--replay-seconds", "N", "wall time of a replay before it is killed (default 30; its CPU time is bounded by the same)",
     number(&ServerOptions::replaySeconds, 1, 3600, "--replay-seconds takes a whole number from 1 to 3600")},
    {"--behind-proxy", nullptr, "the client's address is the last one of X-Forwarded-For (for the rate per address)",
     [](ServerOptions& o, const std::string&) { o.behindProxy = true; return std::string(); }},
};

}  // namespace

ServerParse parseServerOptions(int argc, char** argv) {
    ServerParse out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool inlineValue = false;
        // Splits at the first = only, so a value may hold more of them, as a database URL ending
        // in ?a=b does. The value is cut out before `arg` is shortened to the name.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const OptionRule* rule = nullptr;
        for (const auto& s : kOptions)
            if (arg == s.name) rule = &s;
        if (!rule) {
            out.error = "unknown option " + arg;
            return out;
        }
        if (rule->argument && !inlineValue) {
            if (i + 1 >= argc) {
                out.error = arg + " needs " + rule->argument;
                return out;
            }
            value = argv[++i];
        } else if (!rule->argument && inlineValue) {
            out.error = arg + " takes no value";
            return out;
        }
        if (std::string e = rule->apply(out.options, value); !e.empty()) {
            out.error = e;
            return out;
        }
    }
    return out;
}

std::string serverUsage() {
    std::string s = "usage: nelavi-server [options]\n\nThe shared best list: takes recordings, replays them and ranks "
                    "the result the replay gives.\n\noptions:\n";
    for (const auto& o : kOptions) {
        std::string left = std::string("  ") + o.name + (o.argument ? std::string(" ") + o.argument : "");
        // The help texts start at column 24: --listen HOST:PORT with its indent is 20 characters
        // and gets 4 blanks, while a left part of 24 or more would put its help on the next line.
        if (left.size() < 24) left.resize(24, ' ');
        else left += "\n" + std::string(24, ' ');
        s += left + o.help + "\n";
    }
    s += "\nexit codes: 0 stopped by SIGTERM or SIGINT; 1 the database or the address cannot be opened; 2 a bad "
         "command line\n";
    return s;
}

}  // namespace server
