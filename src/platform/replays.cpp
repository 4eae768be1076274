#include "platform/replays.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "platform/drives.h"
#include "platform/messages.h"
#include "platform/internal/recording.h"
#include "platform/internal/replay_data.h"
#include "platform/internal/resume.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/script.h"
#include "platform/internal/shared_list.h"

namespace plat {

namespace {

constexpr const char* kFolder = "replays";
constexpr const char* kIndex = "replays/index";
constexpr const char* kStreamPrefix = ".playing-";
constexpr int kKeptLast = 3;

std::string streamName() { return std::string(kFolder) + "/" + kStreamPrefix + std::to_string(::getpid()) + ".rec"; }

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return !in.bad();
}

bool exists(const std::string& name) {
    struct stat st{};
    return ::lstat(dataPath(name).c_str(), &st) == 0;
}

struct IndexLine {
    std::vector<std::string> fields;  // the entry as besten.dat holds it
    std::string file;                 // in replays/
    std::string checksum;
    bool used = false;
};

// The index holds a line for each of the ten entries: anything far larger is none of ours and
// is not read (a file of gigabytes would cost as much memory).
constexpr size_t kLargestIndex = 16 * 1024;
constexpr size_t kLongestIndexLine = 512;
constexpr int kMostIndexLines = 10;
// The most recordings looked at when the index is made again from them.
constexpr int kMostRecordingsLooked = 200;
constexpr const char* kUnmatched = "unmatched-";

// Whether `name` is a file name the game gives a kept recording of an entry: its points first,
// then letters, digits, '_' and '-', ending ".rec", perhaps after "unmatched-". The index, the
// last games' recordings and the streams of games in play are never of this form.
bool recordingOfAnEntry(const std::string& name) {
    std::string n = name.rfind(kUnmatched, 0) == 0 ? name.substr(std::strlen(kUnmatched)) : name;
    if (n.size() < 6 || n.size() > 90 || n.compare(n.size() - 4, 4, ".rec") != 0) return false;
    n.resize(n.size() - 4);
    const size_t digit = n[0] == '-' ? 1 : 0;
    if (digit >= n.size() || !std::isdigit(static_cast<unsigned char>(n[digit]))) return false;
    for (unsigned char c : n)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

// A checksum of another form names no file and harms nothing: it only never matches, and the
// entry's recording is then said to have been changed.
bool checksumText(const std::string& s) { return !s.empty() && s.size() <= 64; }

// Reads the index into `lines`; false with `why` when it is none the game wrote: too large, a
// line of another form, a file named twice or of another form.
bool readIndexLines(std::vector<IndexLine>& lines, std::string& why) {
    lines.clear();
    const int fd = ::open(dataPath(kIndex).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        why = std::strerror(errno);
        return false;
    }
    struct stat st{};
    std::string text;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = "not a regular file";
    else if (static_cast<unsigned long long>(st.st_size) > kLargestIndex)
        why = "it is " + std::to_string(st.st_size) + " bytes, more than " + std::to_string(kLargestIndex);
    else {
        char buf[4096];
        ssize_t n;
        while (text.size() <= kLargestIndex && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        if (n < 0) why = std::strerror(errno);
        else if (text.size() > kLargestIndex) why = "it grew while it was read";
    }
    ::close(fd);
    if (!why.empty()) return false;
    std::istringstream in(text);
    std::string l;
    for (int lineNo = 1; std::getline(in, l); ++lineNo) {
        std::vector<std::string> f = entryFields(l);
        const std::string at = "line " + std::to_string(lineNo);
        const bool control = std::any_of(l.begin(), l.end(), [](unsigned char c) { return c < 0x20 && c != '\t' && c != '\r'; });
        if (l.size() > kLongestIndexLine || lineNo > kMostIndexLines) why = at + " is beyond the ten entries";
        else if (control) why = at + " holds control bytes";
        else if (f.size() != 7) why = at + " has not the fields of an entry, a file and a checksum";
        else if (!recordingOfAnEntry(f[5])) why = at + " names a file that is no recording of an entry";
        else if (!checksumText(f[6])) why = at + " has no checksum";
        for (const IndexLine& i : lines)
            if (why.empty() && i.file == f[5]) why = at + " names a file that another line names";
        if (!why.empty()) {
            lines.clear();
            return false;
        }
        lines.push_back(IndexLine{{f.begin(), f.begin() + 5}, f[5], f[6]});
    }
    return true;
}

// The index made from the kept recordings themselves: each says the line it entered.
std::vector<IndexLine> indexFromRecordings() {
    std::vector<IndexLine> lines;
    DIR* dir = ::opendir(dataPath(kFolder).c_str());
    if (!dir) return lines;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (recordingOfAnEntry(e->d_name) && names.size() < kMostRecordingsLooked) names.push_back(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dataPath(std::string(kFolder) + "/" + name);
        RecordingHeader h;
        std::string why, text;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<unsigned long long>(st.st_size) > 4 * kLargestInputHeld)
            continue;
        if (!readRecordingHeader(path, h, why) || h.entered.empty() || !readWhole(path, text)) continue;
        const std::vector<std::string> f = entryFields(h.entered);
        if (f.size() == 5) lines.push_back(IndexLine{f, name, recordingChecksum(text)});
    }
    return lines;
}

// The index as the game wrote it, or (said once) made again from the recordings.
std::vector<IndexLine> readIndex() {
    std::vector<IndexLine> lines;
    std::string why;
    if (readIndexLines(lines, why)) return lines;
    tellOnce(dataPath(kIndex) + " is no index of kept recordings (" + why + "): it is made again from the recordings");
    return indexFromRecordings();
}

std::string joined(const std::vector<std::string>& fields, const char* between) {
    std::string s;
    for (const auto& f : fields) s += (s.empty() ? "" : between) + f;
    return s;
}

// The entry as a person reads it: "120 Anna 24.12.2026".
std::string shown(const std::vector<std::string>& f) {
    if (f.size() != 5) return joined(f, " ");
    return f[0] + " " + f[1] + " " + f[2] + "." + f[3] + "." + f[4];
}

// A file name made from the entry: points, name and date (year first), only letters, digits,
// '_' and '-', and a number added when the name is taken.
std::string fileNameFor(const std::vector<std::string>& f) {
    auto clean = [](const std::string& s) {
        std::string out;
        for (unsigned char c : s) out += std::isalnum(c) || c == '_' || c == '-' ? static_cast<char>(c) : '_';
        return out;
    };
    std::string base;
    if (f.size() == 5) {
        auto two = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
        base = clean(f[0]) + "-" + clean(f[1]) + "-" + clean(f[4]) + "-" + clean(two(f[3])) + "-" + clean(two(f[2]));
    } else {
        base = clean(joined(f, "-"));
    }
    if (base.size() > 60) base.resize(60);
    std::string name = base + ".rec";
    for (int n = 2; exists(std::string(kFolder) + "/" + name); ++n) name = base + "-" + std::to_string(n) + ".rec";
    return name;
}

// How much of points, name and date an index line shares with an entry of five fields.
int sharedFields(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != 5 || b.size() != 5) return 0;
    return (a[0] == b[0]) + (a[1] == b[1]) + (a[2] == b[2] && a[3] == b[3] && a[4] == b[4]);
}

// Ties each entry of `entries` to a line of `pool`: the one that names it exactly, or else the
// one that shares the most of points, name and date with it (two at least), so an entry edited
// after its game is still tied to the recording that tells what it was.
std::vector<IndexLine*> tieEntries(const std::vector<std::vector<std::string>>& entries, std::vector<IndexLine>& pool) {
    std::vector<IndexLine*> tied(entries.size(), nullptr);
    for (size_t e = 0; e < entries.size(); ++e)
        for (IndexLine& i : pool)
            if (!i.used && i.fields == entries[e]) {
                i.used = true;
                tied[e] = &i;
                break;
            }
    for (size_t e = 0; e < entries.size(); ++e) {
        if (tied[e]) continue;
        IndexLine* best = nullptr;
        int bestShared = 1;
        for (IndexLine& i : pool) {
            const int shared = i.used ? 0 : sharedFields(i.fields, entries[e]);
            if (shared > bestShared) {
                best = &i;
                bestShared = shared;
            }
        }
        if (best) {
            best->used = true;
            tied[e] = best;
        }
    }
    return tied;
}

// Rewrites the index for the best list `listText`: each of its entries keeps the recording the
// index had for it, or takes `fresh` when that is its own; recordings no entry keeps are removed.
// An entry changed after its game keeps its recording, named unmatched-…, and the index line
// keeps the entry as the game entered it: --verify goes on saying that the two differ.
void rewriteIndex(const std::string& listText, const IndexLine* fresh) {
    std::vector<IndexLine> pool = readIndex();
    if (fresh) {
        std::erase_if(pool, [&](const IndexLine& i) { return i.file == fresh->file; });
        pool.push_back(*fresh);
    }
    std::vector<std::vector<std::string>> entries;
    std::istringstream in(listText);
    for (std::string l; std::getline(in, l);) entries.push_back(entryFields(l));
    const std::vector<IndexLine*> tied = tieEntries(entries, pool);
    std::string index;
    for (size_t e = 0; e < entries.size(); ++e) {
        IndexLine* i = tied[e];
        if (!i) continue;
        if (i->fields != entries[e] && i->file.rfind(kUnmatched, 0) != 0) {
            const std::string renamed = kUnmatched + i->file;
            const std::string from = std::string(kFolder) + "/" + i->file, to = std::string(kFolder) + "/" + renamed;
            if (!exists(to) && std::rename(dataPath(from).c_str(), dataPath(to).c_str()) == 0) i->file = renamed;
        }
        index += joined(i->fields, " ") + " " + i->file + " " + i->checksum + "\n";
    }
    std::string why;
    if (!writeDataFileAtomic(kIndex, index, &why)) {
        tellOnce("cannot write " + dataPath(kIndex) + " (" + why + "): the best list is kept, its recordings are not tied to it");
        return;
    }
    // A file is removed only when no line keeps it (the index made again from the recordings
    // holds the fresh one too).
    std::set<std::string> kept;
    for (const IndexLine& i : pool)
        if (i.used) kept.insert(i.file);
    for (const IndexLine& i : pool)
        if (!i.used && !kept.count(i.file)) removeDataFile(std::string(kFolder) + "/" + i.file);
}

void keepLast(const std::string& text) {
    const std::string last = std::string(kFolder) + "/last-";
    removeDataFile(last + std::to_string(kKeptLast) + ".rec");
    for (int n = kKeptLast - 1; n >= 1; --n)
        std::rename(dataPath(last + std::to_string(n) + ".rec").c_str(), dataPath(last + std::to_string(n + 1) + ".rec").c_str());
    std::string why;
    if (!writeDataFileAtomic(last + "1.rec", text, &why))
        tellOnce("cannot keep the recording of the game in " + dataPath(last + "1.rec") + " (" + why + ")");
}

bool& keeping = rt.keepingGames;

// A recording of the run so far that ends at this game end; false (said once) when the stream
// could not be written whole.
bool recordingSoFar(int gameEnd, const std::string& entered, std::string& text) {
    std::string why;
    if (!streamWhole(why) || !readWhole(dataPath(streamName()), text)) {
        if (why.empty()) why = std::strerror(errno ? errno : EIO);
        tellOnce("the recording of this game is lost: cannot write " + dataPath(streamName()) + " (" + why + ")");
        return false;
    }
    text += gameEndFooter(gameEnd, entered);
    return true;
}

// Whether the stream `path` belongs to a game that no longer plays: a playing game holds its
// stream's lock. Where the file system has no locks, the process number tells, as far as it
// can (a game in another PID namespace looks dead then). A stream written to in the last
// seconds is left alone: its game may be about to take the lock.
bool streamOfADeadGame(const std::string& path, long pid) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::time(nullptr) - st.st_mtime < 5) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int err = errno;
    ::close(fd);
    if (unlocked) return true;
    if (err == EWOULDBLOCK) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM;
}

// Removes the streams of games that no longer play (killed while they played).
void removeStaleStreams() {
    DIR* dir = ::opendir(dataPath(kFolder).c_str());
    if (!dir) return;
    std::vector<std::string> dead;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        const size_t p = std::strlen(kStreamPrefix);
        if (n.size() <= p + 4 || n.compare(0, p, kStreamPrefix) != 0 || n.compare(n.size() - 4, 4, ".rec") != 0) continue;
        const std::string pid = n.substr(p, n.size() - p - 4);
        if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const long id = std::stol(pid);
        if (id == ::getpid()) continue;
        if (streamOfADeadGame(dataPath(std::string(kFolder) + "/" + n), id)) dead.push_back(n);
    }
    ::closedir(dir);
    for (const std::string& n : dead) removeDataFile(std::string(kFolder) + "/" + n);
}

// Where a result of the game does not fit on the disk, the recording of the game in play
// gives way: it holds blocks the result needs, and a result counts for more than its proof.
bool dropStreamForRoom() {
    if (!keeping) return false;
    keeping = false;
    rt.drives.makeRoom = nullptr;
    abandonStream();
    removeDataFile(streamName());
    tellOnce("the disk is full: the recording of this game is dropped to make room for its result");
    return true;
}

}  // namespace

std::vector<std::string> entryFields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    std::string w;
    while (in >> w) f.push_back(w);
    return f;
}

std::string recordingChecksum(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

void startKeepingGames(long long startSeconds) {
    keeping = false;
    if (!dataDirectoryWritable()) return;  // said at start: nothing is kept there
    const std::string folder = dataPath(kFolder);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        tellOnce("cannot record the games in " + folder + " (" + std::strerror(errno) + "): results are kept without recordings");
        return;
    }
    removeStaleStreams();
    std::string why;
    if (!startStream(dataPath(streamName()), shapingOptions(startSeconds), why)) {
        // Not even its first lines could be written: nothing of it is left to fill the disk.
        abandonStream();
        removeDataFile(streamName());
        tellOnce("cannot record the games in " + folder + " (" + why + "): results are kept without recordings");
        return;
    }
    keeping = true;
    rt.drives.makeRoom = dropStreamForRoom;
}

void finishKeepingGames(int exitCode) {
    rt.drives.makeRoom = nullptr;
    if (!keeping) return;
    keeping = false;
    std::string why;
    const bool whole = finishStream(exitCode, why);
    // A run that ended before any game end (the window closed mid-game) is kept as a game
    // that entered nothing; its recording ends with the run.
    if (whole && streamGameEnds() == 0) {
        std::string text;
        // Under the best list's lock, as at every game end: two games sharing the directory
        // take turns at replays/.
        DataLock lock("besten.dat.lock");
        if (!lock.held()) tellOnce("cannot keep the recording of the game (" + lock.why() + ")");
        else if (readWhole(dataPath(streamName()), text)) keepLast(text);
    } else if (!whole) {
        tellOnce("the recording of this game is lost: cannot write " + dataPath(streamName()) + " (" + why + ")");
    }
    removeDataFile(streamName());
}

// Where a game begins, the stream begins afresh with the resume line of that moment.
void gameBegins(const void* state, size_t size) {
    if (!keeping) return;
    std::string why;
    if (!restartStream(dataPath(streamName()), shapingOptions(rt.startSeconds), resumeLine(state, size), why)) {
        keeping = false;
        rt.drives.makeRoom = nullptr;
        abandonStream();
        removeDataFile(streamName());
        tellOnce("the recording of this game is lost: cannot write " + dataPath(streamName()) + " (" + why + ")");
    }
}

void gameEnded(const std::string& enteredLine, const std::string& bestListText) {
    noteGameEnd(enteredLine);  // a replay that ends here ends now
    std::string text;
    const bool recorded = keeping && recordingSoFar(streamGameEnds(), enteredLine, text);
    if (enteredLine.empty()) {
        if (recorded) keepLast(text);
        return;
    }
    IndexLine fresh;
    bool kept = false;
    if (recorded) {
        fresh.fields = entryFields(enteredLine);
        fresh.file = fileNameFor(fresh.fields);
        fresh.checksum = recordingChecksum(text);
        std::string why;
        const std::string name = std::string(kFolder) + "/" + fresh.file;
        kept = writeDataFileAtomic(name, text, &why);
        if (!kept)
            tellOnce("cannot keep the recording of " + shown(fresh.fields) + " in " + dataPath(name) + " (" + why +
                     "): the result is in the best list without it");
        else queueResult(fresh.file, text);  // for the shared best list, when there is one
    }
    // The index follows the best list also where this game has no recording: an entry that
    // fell off takes its recording with it.
    if (kept || exists(kIndex)) rewriteIndex(bestListText, kept ? &fresh : nullptr);
}

void bestListReplaced(const std::string& bestListText) {
    if (!exists(kIndex)) return;
    rewriteIndex(bestListText, nullptr);
}

namespace {

struct ListEntry {
    int place = 0;
    std::vector<std::string> fields;
    const IndexLine* recording = nullptr;
};

bool wholeNumber(const std::string& s) {
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    return i < s.size() && s.find_first_not_of("0123456789", i) == std::string::npos;
}

// The entries of besten.dat as the game reads them (the first ten lines of five fields with
// points), each with the index line of its recording (tieEntries).
bool readEntries(std::vector<ListEntry>& entries, std::vector<IndexLine>& index, std::string& why) {
    std::string text;
    // No best list yet (a fresh data directory) holds no results, as the game reads it.
    if (!exists("besten.dat")) return true;
    if (!readWhole(dataPath("besten.dat"), text)) {
        why = "cannot read " + dataPath("besten.dat") + " (" + std::strerror(errno ? errno : EIO) + ")";
        return false;
    }
    std::istringstream in(text);
    std::string l;
    while (entries.size() < 10 && std::getline(in, l)) {
        std::vector<std::string> f = entryFields(l);
        if (f.size() != 5 || !wholeNumber(f[0])) continue;
        entries.push_back({static_cast<int>(entries.size()) + 1, f, nullptr});
    }
    index = readIndex();
    std::vector<std::vector<std::string>> fields;
    for (const ListEntry& e : entries) fields.push_back(e.fields);
    const std::vector<IndexLine*> tied = tieEntries(fields, index);
    for (size_t e = 0; e < entries.size(); ++e) entries[e].recording = tied[e];
    return true;
}

int runReplay(EntryPoint entry, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"nelavi"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    return run(static_cast<int>(all.size()), argv.data(), entry, RunHooks{.quiet = true});
}

}  // namespace

int verifyBestList(EntryPoint entry) {
    std::vector<ListEntry> entries;
    std::vector<IndexLine> index;
    std::string why;
    if (!readEntries(entries, index, why)) {
        std::cerr << "nelavi: " << printable(why) << "\n";
        return kExitUsage;
    }
    // Every path is taken now: each replay starts the program afresh, with options of its own.
    struct Check {
        std::string line, path, text;
        const ListEntry* entry;
        bool found;
    };
    std::vector<Check> checks;
    for (const ListEntry& e : entries) {
        // An empty place holds the default entry, which the game shows blank.
        if (e.fields == std::vector<std::string>{"0", "Wurmfreund_Nr1.", "24", "12", "1989"} && !e.recording) continue;
        Check c{std::to_string(e.place) + ". " + shown(e.fields) + ": ", "", "", &e, false};
        if (e.recording) {
            c.path = dataPath(std::string(kFolder) + "/" + e.recording->file);
            c.found = readWhole(c.path, c.text);
        }
        checks.push_back(c);
    }
    // Each replay plays in a data directory of its own; this one takes the pictures of a
    // screen that went otherwise, which nobody asked for here.
    ScratchDirectory shots;
    if (!shots.make(why)) {
        std::cerr << "nelavi: " << printable(why) << "\n";
        return kExitUsage;
    }
    bool allProved = true, allRecorded = true;
    for (const Check& c : checks) {
        if (endingSignal()) break;
        if (!c.entry->recording) {
            std::cout << printable(c.line) << "no recording\n";
            allRecorded = false;
            continue;
        }
        if (!c.found) {
            std::cout << printable(c.line) << "no recording (" << printable(c.path) << " is missing)\n";
            allRecorded = false;
            continue;
        }
        const bool unchanged = recordingChecksum(c.text) == c.entry->recording->checksum;
        const int code = runReplay(entry, {"--headless", "--replay", c.path, "--shots", shots.path()});
        if (endingSignal()) break;
        const std::vector<std::string> replayed = entryFields(lastEnteredLine());
        const bool same = replayed == c.entry->fields;
        if (unchanged && same && code == kExitOk) {
            std::cout << printable(c.line) << "proved by " << printable(c.path) << "\n";
            continue;
        }
        allProved = false;
        std::string says = "differs: the list says " + shown(c.entry->fields) + ", the replay of " + c.path;
        says += replayed.empty() ? " enters no result (exit code " + std::to_string(code) + ")" : " gives " + shown(replayed);
        if (!unchanged) says += "; the recording was changed after it was kept";
        else if (same) says += "; the replay ended otherwise than the recording says (exit code " + std::to_string(code) + ")";
        std::cout << printable(c.line) << printable(says) << "\n";
    }
    if (checks.empty()) std::cout << "the best list holds no results\n";
    std::cout.flush();
    if (const int s = endingSignal()) return 128 + s;
    // What differs outweighs what has nothing to prove it; only a list proved whole is 0.
    return !allProved ? kExitReplayDiffers : !allRecorded ? kExitNotProved : kExitOk;
}

std::string recordingOfPlace(int place, std::string& why, std::string* entry) {
    std::vector<ListEntry> entries;
    std::vector<IndexLine> index;
    if (!readEntries(entries, index, why)) return "";
    if (place < 1 || place > static_cast<int>(entries.size())) {
        why = "the best list in " + dataPath("besten.dat") + " has no place " + std::to_string(place);
        return "";
    }
    const ListEntry& e = entries[place - 1];
    if (!e.recording) {
        why = "place " + std::to_string(place) + " of the best list (" + shown(e.fields) + ") has no recording";
        return "";
    }
    const std::string path = dataPath(std::string(kFolder) + "/" + e.recording->file);
    if (!exists(std::string(kFolder) + "/" + e.recording->file)) {
        why = "the recording of place " + std::to_string(place) + " (" + path + ") is missing";
        return "";
    }
    if (entry && e.fields.size() == 5)
        *entry = "Platz " + std::to_string(place) + ", " + e.fields[0] + " Punkte, " + e.fields[1];
    return path;
}

}  // namespace plat
