/*
 * One table of options drives the parser, the help text, the manual page, the list of names and
 * the replay of recorded options. Each row carries its own function that checks a value and stores
 * it in Options. Errors travel as text, with the empty string for success, and the first one ends
 * the parsing. The tables of keys and exit codes likewise feed both the help text and the manual
 * page.
 */
#include "platform/options.h"

#include "platform/internal/shared_list.h"

#include <charconv>
#include <cstring>
#include <ctime>
#include <functional>
#include <sstream>
#include <vector>

namespace plat {

namespace {

// Reads a whole number from `lo` to `hi`, both included. On failure `out` keeps the value it had,
// so a caller can pass the option's field itself.
bool toInt(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole text: "12x", " 5", "+5" and "" all fail. One too large for an
    // int comes back as an error from from_chars, before the range is looked at.
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// One row for each option. The parser acts on `argument` and `apply`; the other texts are for
// finding and describing the option.
struct OptionSpec {
    const char* name;
    const char* shortName;  // nullptr for none
    // A text that begins with a bracket, such as "[FILE]", marks an argument that may be left out;
    // parseOptions looks at that first character.
    const char* argument;  // nullptr for a flag
    const char* help;
    // Takes the argument (empty for a flag); returns an error text or "".
    std::function<std::string(Options&, const std::string&)> apply;
};

// The order of the rows is the order in the help text and the manual page. A row added here is
// parsed and described without any other change, but a recording may set it only when
// applyRecordedOption names it too.
const OptionSpec kOptions[] = {
    {"--help", "-h", nullptr, "print this help and exit",
     [](Options& o, const std::string&) { o.help = true; return std::string(); }},
    {"--version", nullptr, nullptr, "print the version and exit",
     [](Options& o, const std::string&) { o.version = true; return std::string(); }},
    {"--fullscreen", nullptr, nullptr, "start in fullscreen (Alt+Enter or F11 toggles it)",
     [](Options& o, const std::string&) { o.fullscreen = true; return std::string(); }},
    {"--scale", nullptr, "N", "window size as a whole multiple of 640x480 (default: the largest that fits)",
     [](Options& o, const std::string& a) {
         // A refused value leaves `scale` as it was; the error text alone reports it.
         return toInt(a, 1, 16, o.scale) ? std::string() : "--scale takes a whole number from 1 to 16";
     }},
    {"--mute", nullptr, nullptr, "no sound in the window (a --wav file is written all the same)",
     [](Options& o, const std::string&) { o.mute = true; return std::string(); }},
    {"--volume", nullptr, "N", "loudness of the speaker in per cent, 0 to 100 (default 100; F7 and F8 in the window)",
     [](Options& o, const std::string& a) {
         return toInt(a, 0, 100, o.volume) ? std::string() : "--volume takes a whole number from 0 to 100";
     }},
    {"--soft", nullptr, nullptr, "the speaker through a gentle low-pass, less harsh than the square wave",
     [](Options& o, const std::string&) { o.soft = true; return std::string(); }},
    {"--data", nullptr, "DIR",
     "keep the best list and saved games in DIR (default: $XDG_DATA_HOME/nelavi in the window, the current directory "
     "headless)",
     [](Options& o, const std::string& a) { o.dataDir = a; return std::string(); }},
    {"--warp", nullptr, "N", "begin the first game at picture N (1..10)",
     [](Options& o, const std::string& a) {
         return toInt(a, 1, 10, o.warp) ? std::string() : "--warp takes a picture number from 1 to 10";
     }},
    {"--name", nullptr, "NAME",
     "play as NAME (1 to 15 letters, digits or blanks) and skip the title and the name entry",
     [](Options& o, const std::string& a) {
         // The length counts bytes. The letters are compared as ASCII ranges, so the locale has no
         // say and an umlaut is refused, while a name of blanks alone passes.
         bool good = !a.empty() && a.size() <= 15;
         for (char c : a)
             good = good && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ');
         if (!good) return std::string("--name takes 1 to 15 letters (a-z, A-Z), digits or blanks");
         o.name = a;
         return std::string();
     }},
    {"--man", nullptr, nullptr, "print the manual page (roff) and exit",
     [](Options& o, const std::string&) { o.man = true; return std::string(); }},
    {"--headless", nullptr, nullptr, "run without window and sound, as fast as possible, on a virtual clock",
     [](Options& o, const std::string&) { o.headless = true; return std::string(); }},
    {"--script", nullptr, "FILE", "drive the program by the commands in FILE (see " NELAVI_DOC_DIR "/" NELAVI_AUTOMATION_DOC ")",
     [](Options& o, const std::string& a) { o.script = a; return std::string(); }},
    {"--shots", nullptr, "DIR", "where the script's shot, text and state files go (default: .)",
     [](Options& o, const std::string& a) { o.shots = a; return std::string(); }},
    {"--clock", nullptr, "YYYY-MM-DDTHH:MM:SS", "local time at start, headless (default 1990-01-01T12:00:00)",
     [](Options& o, const std::string& a) {
         // The seconds serve only to check the text; what is stored is the text itself.
         long long s;
         if (!parseClock(a, s)) return std::string("--clock takes a local time like 1990-01-01T12:00:00");
         o.clock = a;
         return std::string();
     }},
    {"--max-seconds", nullptr, "N", "headless: end with exit code 3 after N seconds of game time (default 600)",
     [](Options& o, const std::string& a) {
         // Noted apart from the number, so that a limit asked for can be told from the default
         // even when both are 600.
         o.maxSecondsGiven = true;
         return toInt(a, 1, 100000000, o.maxSeconds) ? std::string() : "--max-seconds takes a positive whole number";
     }},
    {"--wav", nullptr, "FILE", "write what the speaker played to FILE, at the loudness of --volume and through --soft as the window plays it (neither given: the plain speaker)",
     [](Options& o, const std::string& a) { o.wav = a; return std::string(); }},
    {"--record", nullptr, "FILE", "write the run to FILE as a script that replays it exactly",
     [](Options& o, const std::string& a) { o.record = a; return std::string(); }},
    {"--replay", nullptr, "FILE",
     "run the recording FILE (headless as fast as possible, or in the window) and compare its outcome",
     [](Options& o, const std::string& a) { o.replay = a; return std::string(); }},
    {"--verify", nullptr, nullptr,
     "replay the recording of every entry of the best list in the data directory, headless, and print one line "
     "an entry: proved, differs (with both outcomes) or no recording; exit code 5 unless each recording proves its entry",
     [](Options& o, const std::string&) { o.verify = true; return std::string(); }},
    {"--watch", nullptr, "N",
     "play the recording of place N of the best list in the window at real speed (F12 held: eight times as fast, ESC "
     "ends it); no file of the data directory is changed",
     [](Options& o, const std::string& a) {
         return toInt(a, 1, 10, o.watch) ? std::string() : "--watch takes a place of the best list from 1 to 10";
     }},
    {"--result-json", nullptr, nullptr,
     "with --replay: print the replayed result on stdout as one JSON line (whether it proves its recording, the "
     "points, name, picture, date and tempo the replay gave, a warp or a loaded saved game), for a server that ranks it",
     [](Options& o, const std::string&) { o.resultJson = true; return std::string(); }},
    {"--keep-replays", nullptr, nullptr,
     "headless: keep every game's recording in replays/ of the data directory, as the window always does",
     [](Options& o, const std::string&) { o.keepReplays = true; return std::string(); }},
    {"--server", nullptr, "URL",
     "send each result that enters the best list, with its recording, to the shared best list at URL (http://HOST[:PORT]; "
     "default: the line server URL of the settings file in the window, none headless)",
     [](Options& o, const std::string& a) {
         // The address is parsed only to refuse a bad URL at once, with the reason in `why`. The
         // option keeps the URL as it was written.
         ServerAddress address;
         std::string why;
         if (!parseServerUrl(a, address, why)) return "--server " + why;
         o.server = a;
         return std::string();
     }},
    {"--submit", nullptr, "[FILE]",
     "send the results waiting in outbox/ of the data directory (or the recording FILE) to the shared best list of "
     "--server or the settings, print one line each and exit; exit code 7 when one was refused or could not be sent",
     [](Options& o, const std::string& a) {
         // The flag is needed beside the file name: without FILE the argument is empty, and the
         // name alone could not show that sending was asked for.
         o.submit = true;
         o.submitFile = a;
         return std::string();
     }},
    {"--no-display", nullptr, nullptr, "behave as on a machine without a 640x480 16-colour screen",
     [](Options& o, const std::string&) { o.noDisplay = true; return std::string(); }},
};

}  // namespace

// Gives the seconds since 1970 with the fields read as UTC, so the machine's time zone and summer
// time do not shift the result: 1990-01-01T12:00:00 gives 631195200. `seconds` may have been
// written even when the answer is false, as for 31 April.
bool parseClock(const std::string& text, long long& seconds) {
    std::tm tm{};
    int consumed = 0;
    // %n stores how many characters were read and does not count among the six fields. Comparing
    // it with the length refuses text after the seconds, such as a trailing "Z".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
        consumed != static_cast<int>(text.size()))
        return false;
    // Every month may have 31 days at this point; the short ones are caught at the end, once
    // timegm has worked on the date.
    if (tm.tm_year < 1980 || tm.tm_year > 2099 || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 ||
        tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return false;
    // A std::tm counts its years from 1900 and its months from 0, so 1990-01 becomes 90 and 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm puts an impossible date right in place, so the day as given has to be kept: 31 April
    // turns into 1 May, and 1 differs from 31.
    std::tm check = tm;
    seconds = static_cast<long long>(timegm(&tm));
    return tm.tm_mday == check.tm_mday;  // no 31st of a short month
}

namespace {

// Appends `text` to `out`, wrapped to 80 columns, every line indented by `indent`; the first
// line goes on from `column`.
void wrapped(std::string& out, const std::string& text, size_t indent, size_t column) {
    // Reading word by word makes one blank of any run of blanks or line breaks in the text.
    std::istringstream words(text);
    std::string word;
    size_t col = column;
    bool first = true;
    while (words >> word) {
        // `col` is the number of columns filled so far and the 1 is the blank before the word.
        // With 70 filled, a word of 8 ends at 79 and stays, while one of 9 moves to the next line.
        // The first word is never moved, and a word longer than a line is not split.
        if (!first && col + 1 + word.size() > 79) {
            out.push_back('\n');
            out.append(indent, ' ');
            col = indent;
        } else if (!first) {
            // The blank is written only once the word is known to fit, so no line ends in one.
            out += ' ';
            ++col;
        }
        out += word;
        // This counts bytes, so a letter of two bytes in UTF-8 takes two columns here.
        col += word.size();
        first = false;
    }
    out += "\n";
}

// What the player presses, and what the program's exit code says.
constexpr const char* kKeys[][2] = {
    {"cursor keys", "steer the worm"},
    {"F1", "help"},
    {"F2", "the main menu"},
    {"ESC", "leave the game"},
    {"SPACE", "the panic screen (ESC returns)"},
    {"Alt+Enter, F11", "fullscreen on or off"},
    {"F12 (held)", "the clock eight times as fast"},
    {"Pause, F9", "the clock stands until Pause or F9 again, with the window's keys shown over the picture (it "
                  "stands too while the window is minimised, hidden or, unless the settings say pause-unfocused 0, "
                  "without focus)"},
    {"F10, Print Screen", "save the screen as nelavi-NNN.png in the data directory"},
    {"F7, F8, F6", "speaker softer, louder, off or on (remembered; shown over the picture for two seconds)"},
    {"remapped keys", "lines key FROM TO in the settings file make the key FROM (a character, or Up, Enter, Space, "
                      "F1 ... F5) enter the game as TO (Enter, Esc, F1 ... or one character): key w Up, key a Left, "
                      "key s Down, key d Right; the window's keys F6 to F12 and Pause stay as they are"},
    {"gamepad", "d-pad or left stick steer (one key for each change of direction); A Enter, B ESC, Y j, X n, "
                "Start F2, Back F1, changed by lines gamepad BUTTON KEY in the settings file"},
};
// Pairs of code and meaning, kept as text because they are only printed.
constexpr const char* kExitCodes[][2] = {
    {"0", "the game was left through its exit screen, or there is no screen to play on"},
    {"1", "the main loop ended without a worm left, which play never reaches: after the last worm the game "
          "asks for another game, J plays on and N leaves through the exit screen with 0"},
    {"2", "a bad command line, script or data directory"},
    {"3", "headless: the script was used up, or --max-seconds passed"},
    {"4", "a file the automation asked for (shot, text, state, --wav, --record) could not be written"},
    {"5", "--replay, --watch: the run ended otherwise than its recording says; --verify: an entry is not proved by its recording"},
    {"6", "--submit: the shared best list refused a result, or could not be reached (what was not taken stays in outbox/)"},
};

}  // namespace

std::string usageText() {
    // The column where the descriptions begin; wrapped gets it both as the indent and as the
    // starting point, since the left part has filled the line up to there.
    constexpr size_t kColumn = 24;
    std::string s = "usage: nelavi [options]\n\nNelavi, das Apfelwürmchen: a worm eats apples across ten walled pictures.\n\noptions:\n";
    for (const auto& o : kOptions) {
        std::string left = "  ";
        if (o.shortName) left.append(o.shortName).append(", ");
        left.append(o.name);
        if (o.argument) left.append(" ").append(o.argument);
        // Up to 22 characters are padded to the column, which leaves at least two blanks before
        // the help. A longer left part keeps its line and the help begins below it: "  --clock
        // YYYY-MM-DDTHH:MM:SS" has 29.
        if (left.size() + 1 < kColumn) left.resize(kColumn, ' ');
        else left += "\n" + std::string(kColumn, ' ');
        s += left;
        wrapped(s, o.help, kColumn, kColumn);
    }
    s += "\nkeys:\n";
    for (const auto& k : kKeys) {
        std::string left = std::string("  ") + k[0];
        // resize would also cut, so a key's name must stay below 22 characters to be whole and
        // keep a blank after it. The longest now, "F10, Print Screen", has 17.
        left.resize(kColumn, ' ');
        s += left;
        wrapped(s, k[1], kColumn, kColumn);
    }
    s += "\nexit codes:\n";
    for (const auto& e : kExitCodes) {
        std::string left = std::string("  ") + e[0];
        // The codes need far less room than the options, so their meanings begin at column 8, and
        // wrapped gets the same number.
        left.resize(8, ' ');
        s += left;
        wrapped(s, e[1], 8, 8);
    }
    return s;
}

namespace {
// Text for roff: a backslash doubled, a leading dot or quote guarded, minus signs as such.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        // "\e" prints a backslash; a bare one would begin a roff command.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // A line that begins with a dot or a quote is a request to roff. "\&" has no width and moves
    // that character away from the start. Only the start of the whole text is guarded, so callers
    // must pass text without line breaks.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}
}  // namespace

// Builds the page as roff source. Text from the tables goes through roff, while the strings
// written here hold their markup already and are added as they are; passing them through roff
// would print their commands as text.
std::string manPage() {
    // The version and date are string literals set in by the preprocessor, joined with their
    // neighbours at compile time. Section 6 is the one for games.
    std::string s = ".TH NELAVI 6 \"" NELAVI_DATE "\" \"nelavi " NELAVI_VERSION "\" \"Games\"\n";
    // The NAME section has the fixed form "name \- description", from which whatis and apropos
    // build their index.
    s += ".SH NAME\nnelavi \\- Nelavi, das Apfelw\u00fcrmchen: a worm eats apples across ten walled pictures\n";
    s += ".SH SYNOPSIS\n.B nelavi\n[\\fIoptions\\fR]\n";
    s += ".SH DESCRIPTION\nA single-player action game in the manner of the DOS and VGA era, in 640x480 with 16 "
         "colours and PC-speaker sound, in German. Steer the worm to every apple of a picture, then out through "
         "its exit.\n";
    s += ".SH OPTIONS\n";
    for (const auto& o : kOptions) {
        // .TP takes the next line as the tag and what follows as its indented text, so the names
        // and the argument must share one line and the help must begin a new one.
        s += ".TP\n\\fB";
        // The short name comes first, and its closing "\fR, \fB" ends the bold for the comma and
        // begins it again for the long name.
        if (o.shortName) {
            s += roff(o.shortName);
            s += "\\fR, \\fB";
        }
        // Each piece is escaped by itself and the font changes are put between the pieces, since
        // roff would double their backslashes.
        s += roff(o.name);
        s += "\\fR";
        if (o.argument) {
            s += " \\fI";
            s += roff(o.argument);
            s += "\\fR";
        }
        // Ends the tag; the help then stands at the start of a line, where the guard for a leading
        // dot matters.
        s += '\n';
        s += roff(o.help);
        s += '\n';
    }
    s += ".SH KEYS\n";
    for (const auto& k : kKeys) {
        s += ".TP\n\\fB";
        s += roff(k[0]);
        s += "\\fR\n";
        s += roff(k[1]);
        s += '\n';
    }
    s += ".SH EXIT STATUS\n";
    for (const auto& e : kExitCodes) {
        // The tag is the bare number here, without a font change.
        s += ".TP\n";
        s += roff(e[0]);
        s += '\n';
        s += roff(e[1]);
        s += '\n';
    }
    // Where the game keeps its files; what the installation puts beside it.
    s += ".SH FILES\n"
         ".TP\n\\fI$XDG_DATA_HOME/nelavi/\\fR\nThe data directory of the game in the window "
         "(\\fI~/.local/share/nelavi/\\fR when XDG_DATA_HOME is not set), made when missing. Headless runs use the "
         "current directory; \\fB\\-\\-data\\fR \\fIDIR\\fR (which must exist) chooses the data directory for both. "
         "It holds the files below.\n"
         ".TP\n\\fBbesten.dat\\fR\nThe best list: ten lines of points, name and date.\n"
         ".TP\n\\fBgesamt.spl\\fR\nThe names of the saved games, ten places.\n"
         ".TP\n\\fBbesten.dat.lock\\fR, \\fBgesamt.spl.lock\\fR\nEmpty files whose locks give two games of one data "
         "directory their turns at the best list and at the saved games; left in place, and harmless to remove "
         "while no game runs.\n"
         ".TP\n\\fINAME\\fB.spl\\fR\nOne saved game (NAME: 1 to 8 letters or digits): points, worms, apples, tempo, "
         "picture and the player's name.\n"
         ".TP\n\\fBdisk.dat\\fR\nOptional, written by hand: two whole numbers. When the first is 1, the second is "
         "the speed class the game uses in place of the one it measures at start. The measurement gives 6, 8, 10, "
         "12, 14, 16 or 20, and 20 on any machine of today; a lower class makes the worm's pauses shorter.\n"
         ".TP\n\\fBreplays/\\fR\nThe recording of every game played in the window, made as it is played. A result "
         "of the best list keeps its recording as \\fIPOINTS\\fB\\-\\fINAME\\fB\\-\\fIYYYY\\fB\\-\\fIMM\\fB\\-\\fIDD\\fB.rec\\fR, "
         "tied to it by \\fBreplays/index\\fR (points, name, date, file, checksum); the last three games that entered "
         "nothing are kept as \\fBlast\\-1.rec\\fR to \\fBlast\\-3.rec\\fR. \\fB\\-\\-verify\\fR proves the entries by "
         "them, \\fB\\-\\-watch\\fR plays one.\n"
         ".TP\n\\fBoutbox/\\fR\nWith a shared best list (\\fB\\-\\-server\\fR or the setting \\fBserver\\fR), the kept recordings "
         "of the results still to be sent to it, under the names they have in \\fBreplays/\\fR; a file leaves when the server took or "
         "refused it. \\fB\\-\\-submit\\fR sends them.\n"
         ".TP\n\\fBnelavi\\-\\fINNN\\fB.png\\fR\nThe screen as shown, saved by F10 or Print Screen in the window "
         "under the next free number (nelavi\\-001.png, nelavi\\-002.png, ...).\n"
         ".TP\n\\fI$XDG_CONFIG_HOME/nelavi/settings\\fR\nWhat the player chose in the window "
         "(in \\fI~/.config/nelavi/settings\\fR when XDG_CONFIG_HOME is not set), read at start and written when a "
         "choice changes: one setting a line, a name and a number: \\fBscale\\fR \\fIN\\fR (0: the largest window "
         "that fits, or 1 to 16), \\fBfullscreen\\fR 0 or 1, \\fBvolume\\fR 0 to 100, \\fBmute\\fR 0 or 1, "
         "\\fBsoft\\fR 0 or 1, \\fBpause\\-unfocused\\fR 0 or 1 (0: the clock runs on while the window has no focus); "
         "\\fBgamepad\\fR \\fIBUTTON KEY\\fR for the buttons a, b, x, y, start and back, the "
         "key a name as a script gives it (Enter, Esc, F1 ...) or one character; and \\fBkey\\fR \\fIFROM TO\\fR, "
         "the key FROM of the keyboard (one character, or Up, Enter, Space, Tab, F1 ... F5) entering the game as TO "
         "(named as for a gamepad button), such as key w Up; the window's keys F6 to F12 and Pause cannot be remapped; \\fBserver\\fR \\fIURL\\fR, written by hand, the "
         "shared best list the window's results go to (as \\fB\\-\\-server\\fR). An option on the command line wins over the file; a file with a line that is no "
         "setting is passed over with one line on stderr and left as it is.\n"
         ".TP\n\\fI" NELAVI_DOC_DIR "/\\fR\nThe documentation: " NELAVI_README " (building, options, keys, files), "
         NELAVI_AUTOMATION_DOC " (the commands of \\fB\\-\\-script\\fR files, recordings and the headless backend) and "
         "the other notes in docs/; the copyright file with the licences of the game and of its fonts.\n";
    // .br breaks the line between the two paths, which roff would otherwise fill into one.
    s += ".SH SEE ALSO\n\\fI" NELAVI_DOC_DIR "/" NELAVI_README "\\fR\n.br\n\\fI" NELAVI_DOC_DIR "/" NELAVI_AUTOMATION_DOC "\\fR\n";
    return s;
}

// The long names only, in the order of the table.
std::vector<std::string> optionNames() {
    std::vector<std::string> names;
    for (const auto& o : kOptions) names.push_back(o.name);
    return names;
}

// Goes through the words from left to right, one option a turn, with argv[0] left out. It stops at
// the first error, and `options` then holds what the words before it had set, so a caller has to
// look at `error` first.
ParseResult parseOptions(int argc, char** argv) {
    ParseResult r;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A word without two leading dashes must be a short name in full. It is exchanged for the
        // long one, so the rest of the loop knows long names only.
        if (arg.rfind("--", 0) != 0) {
            bool isShort = false;
            for (const auto& o : kOptions)
                if (o.shortName && arg == o.shortName) {
                    arg = o.name;
                    isShort = true;
                }
            if (!isShort) {
                // "-x" is reported as an unknown option, "game.rec" as an argument the game does
                // not take.
                r.error = arg.rfind('-', 0) == 0 ? "unknown option '" + arg + "'"
                                                 : "the game takes no arguments, only options ('" + arg + "')";
                return r;
            }
        }
        std::string value;
        bool inlineValue = false;
        // The first '=' divides the word, so a value may hold more of them: "--data=a=b" gives
        // "a=b". `inlineValue` is kept apart from the text because "--wav=" gives a value too, an
        // empty one.
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const OptionSpec* option = nullptr;
        // Names must match in full; a shortened "--full" is unknown.
        for (const auto& o : kOptions)
            if (arg == o.name) option = &o;
        if (!option) {
            r.error = "unknown option '" + arg + "'";
            return r;
        }
        // "--submit run.rec" takes the file, while in "--submit --server URL" the next word begins
        // with a dash and the value stays empty. After "--submit=run.rec" the next word is left
        // alone.
        if (option->argument && option->argument[0] == '[' && !inlineValue) {
            // An argument that may be left out: taken when the next word is no option.
            if (i + 1 < argc && argv[i + 1][0] != '-') value = argv[++i];
        } else if (option->argument && !inlineValue) {
            // A required argument takes the next word even when it begins with a dash, so
            // "--volume -5" reaches the range check and gets the message about 0 to 100.
            if (i + 1 >= argc) {
                r.error = arg + " needs " + option->argument;
                return r;
            }
            // Moving `i` on keeps the loop from reading the value as an option of its own.
            value = argv[++i];
        } else if (!option->argument && inlineValue) {
            // A flag cannot be switched off by a value: "--mute=0" is an error.
            r.error = arg + " takes no value";
            return r;
        }
        // Noted under the long name before the value is checked. An option given twice is listed
        // twice, and its later value replaces the earlier one.
        r.options.given.push_back(option->name);
        if (std::string e = option->apply(r.options, value); !e.empty()) {
            r.error = e;
            return r;
        }
    }
    return r;
}

// Sets an option that a recording carries, through the same function as the command line, so the
// same limits hold: a recorded "--warp" of 11 is refused. Unlike parseOptions it adds nothing to
// `given`. The result is an error text, or empty when the value was taken.
std::string applyRecordedOption(Options& options, const std::string& name, const std::string& value) {
    // A recording may set these and no others, so replaying one cannot choose a data directory, a
    // server or a file to write by this way.
    static constexpr const char* kShaping[] = {"--warp", "--name", "--clock", "--max-seconds"};
    bool shaping = false;
    for (const char* n : kShaping) shaping = shaping || name == n;
    if (!shaping) return "a recording may set only --warp, --name, --clock and --max-seconds, not '" + name + "'";
    for (const auto& o : kOptions)
        if (name == o.name) return o.apply(options, value);
    // Reached only when a name in kShaping has no row in kOptions; all four have one now, so this
    // matters when an option is renamed.
    return "unknown option '" + name + "'";
}

}  // namespace plat
