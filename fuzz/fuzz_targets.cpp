// Fuzz targets for every parser of outside input, one executable each (FUZZ_<name> picks it).
// Beyond "no crash" each checks what the parser promises: what it accepts stays in range, and
// what the game writes from it reads back to the same and is written the same again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "platform/internal/recording.h"
#include "platform/internal/replay_data.h"
#include "platform/internal/script.h"
#include "platform/internal/shared_list.h"
#include "platform/options.h"
#include "platform/platform.h"
#include "platform/replays.h"
#include "store/best_list.h"
#include "store/disk_dat.h"
#include "store/store.h"

namespace {

[[noreturn, maybe_unused]] void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// A data directory of this process for the parsers that read files.
// It is made in the temporary directory ($TMPDIR) and goes when the fuzzer ends.
[[maybe_unused]] const std::string& scratch() {
    static const struct Scratch {
        std::string path;
        Scratch() {
            std::error_code error;
            path = (std::filesystem::temp_directory_path(error) / "nelavi-fuzz-XXXXXX").string();
            if (error || !mkdtemp(path.data())) std::abort();
        }
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir;
    return dir.path;
}

[[maybe_unused]] void writeFile(const std::string& path, const std::uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Runs `entry` on the headless platform with the scratch directory as data directory.
[[maybe_unused]] int inPlatform(plat::EntryPoint entry) {
    std::string data = scratch();
    char a0[] = "nelavi", a1[] = "--headless", a2[] = "--data";
    char* argv[] = {a0, a1, a2, data.data(), nullptr};
    return plat::run(4, argv, entry);
}

[[maybe_unused]] bool sameEntries(const std::vector<BestListEntry>& a, const std::vector<BestListEntry>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_best_list)  // besten.dat
    const std::vector<BestListEntry> list = parseBestList(text);
    if (list.size() != kBestListLength) broken("the best list has ten entries");
    for (const BestListEntry& e : list)
        if (std::strlen(e.name) > 16 || std::strlen(e.day) > 2 || std::strlen(e.month) > 2 || std::strlen(e.year) > 4)
            broken("fields within their widths");
    const std::string written = formatBestList(list);
    if (!sameEntries(parseBestList(written), list)) broken("what is written reads back the same");
    if (formatBestList(parseBestList(written)) != written) broken("and is written the same again");
#elif defined(FUZZ_saved_games)  // gesamt.spl and a game file
    const size_t cut = text.find('\0');
    const SavedGameNames names = parseSavedGameNames(text.substr(0, cut));
    if (names.count < 0 || names.count > kSavedGames) broken("at most ten names");
    for (int i = 0; i < kSavedGames; ++i)
        if (names.usable[i] && (names.raw[i].empty() || names.raw[i].size() > 8 ||
                                names.raw[i].find_first_of("./\\") != std::string::npos))
            broken("a usable name is one to eight letters or digits");
    if (cut != std::string::npos) {
        SavedGame g;
        if (parseGameFile(text.substr(cut + 1), g)) {
            if (g.score < 0 || g.worms < 1 || g.worms > 3 || g.apples < 0 || g.apples > 15 || g.tempo < 1 ||
                g.tempo > 7 || g.level < 1 || g.level > 10 || g.name.empty() || g.name.size() > 16)
                broken("a game loaded is within its ranges");
            const std::string line = formatGameFile(g, g.name.c_str());
            SavedGame again;
            if (!parseGameFile(line, again) || formatGameFile(again, again.name.c_str()) != line)
                broken("a game written reads back and is written the same");
        }
    }
#elif defined(FUZZ_disk_dat)  // disk.dat
    writeFile(scratch() + "/disk.dat", data, size);
    inPlatform([](int, char**) {
        readDiskDat();
        return 0;
    });
#elif defined(FUZZ_script)  // the automation script
    std::string error;
    const std::vector<plat::ScriptCommand> commands = plat::parseScript(text, "fuzz", error);
    if (!error.empty() && !commands.empty()) broken("a script with an error gives no commands");
    if (error.find('\x1b') != std::string::npos) broken("errors show no control bytes");
#elif defined(FUZZ_recording)  // recordings
    writeFile(scratch() + "/r.rec", data, size);
    plat::RecordingHeader h;
    std::string why;
    if (plat::readRecordingHeader(scratch() + "/r.rec", h, why) && plat::recordedDataRefused(h, "r.rec").empty()) {
        // What is accepted is set up inside a directory of its own, within the bounds, and
        // that directory goes with its holder.
        std::string path;
        {
            plat::ScratchDirectory dir;
            if (plat::setUpReplayData(h, dir, why)) {
                path = dir.path();
                size_t files = 0, bytes = 0;
                for (const auto& e : std::filesystem::recursive_directory_iterator(path)) {
                    if (e.is_symlink()) broken("a recording's data makes no link");
                    if (e.path().parent_path() != path) broken("a recording's data stays directly in its directory");
                    ++files;
                    if (e.is_regular_file()) bytes += e.file_size();
                }
                if (files > plat::kMostRecordedDataFiles + 1) broken("at most the bounded number of data files");
                if (bytes > plat::kMostRecordedDataBytes) broken("at most the bounded bytes of data files");
            }
        }
        if (!path.empty() && std::filesystem::exists(path)) broken("the replay's directory goes with it");
    }
    if (why.find('\x1b') != std::string::npos) broken("no control bytes in a message");
#elif defined(FUZZ_data_files)  // data files as a recording carries them
    // The first byte repeats the rest up to 64 times, so lines far beyond a recording's line
    // bound are reached; "\x01\x01" splits it into the files the game reads.
    std::string content;
    const int times = size ? data[0] % 64 + 1 : 1;
    for (int i = 0; i < times; ++i) content += text.substr(size ? 1 : 0);
    static const char* const kNames[] = {"besten.dat", "gesamt.spl", "a.spl", "disk.dat"};
    std::vector<std::string> files;
    for (size_t start = 0; files.size() < 4;) {
        const size_t cut = content.find("\x01\x01", start);
        files.push_back(content.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) break;
        start = cut + 2;
    }
    for (size_t i = 0; i < files.size(); ++i)
        writeFile(scratch() + "/" + kNames[i], reinterpret_cast<const std::uint8_t*>(files[i].data()), files[i].size());
    static size_t count;
    count = files.size();
    const std::string rec = scratch() + "/r.rec";
    std::string dataDir = scratch(), record = rec;
    char a0[] = "nelavi", a1[] = "--headless", a2[] = "--data", a3[] = "--record";
    char* argv[] = {a0, a1, a2, dataDir.data(), a3, record.data(), nullptr};
    plat::run(6, argv, [](int, char**) {
        for (size_t i = 0; i < count; ++i)
            if (std::FILE* f = plat::openDataFile(kNames[i])) std::fclose(f);
        return 0;
    });
    plat::RecordingHeader h;
    std::string why;
    if (!plat::readRecordingHeader(rec, h, why)) broken("what the recorder writes its reader reads");
    if (h.data.size() != files.size()) broken("every file read is carried");
    for (size_t i = 0; i < files.size(); ++i) {
        const plat::RecordedDataFile& f = h.data[kNames[i]];
        if (f.state == plat::RecordedDataFile::File ? f.content != files[i] : files[i].size() <= 256 * 1024)
            broken("a file is carried byte for byte, or said unreadable only beyond the bound");
    }
    for (size_t i = 0; i < files.size(); ++i) std::remove((scratch() + "/" + kNames[i]).c_str());
#elif defined(FUZZ_index)  // replays/index
    // Whatever the index holds, rewriting it for the best list removes only recordings of
    // entries that the list no longer holds, and writes an index of the game's own form.
    const std::string replays = scratch() + "/replays";
    std::filesystem::create_directories(replays);
    const std::string list = "5 Anna 1 1 1990\n";
    static const char* const kFiles[] = {"besten.dat", "replays/last-1.rec", "replays/5-Anna-1990-01-01.rec",
                                         "replays/unmatched-4-Anna-1990-01-01.rec"};
    for (const char* f : kFiles) writeFile(scratch() + "/" + f, reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
    writeFile(replays + "/index", data, size);
    inPlatform([](int, char**) {
        plat::bestListReplaced("5 Anna 1 1 1990\n");
        return 0;
    });
    for (const char* f : {"besten.dat", "replays/last-1.rec"})
        if (!std::filesystem::exists(scratch() + "/" + f)) broken("no file but a kept recording of an entry is removed");
    std::ifstream in(replays + "/index", std::ios::binary);
    if (!in) broken("the index is written");
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find('\0') != std::string::npos) broken("no NUL bytes in the index");
        const std::vector<std::string> f = plat::entryFields(line);
        // The entry as its game entered it: the list's, or one that shares two of points, name
        // and date with it (an entry changed after its game).
        const int shared = f.size() == 7 ? (f[0] == "5") + (f[1] == "Anna") + (f[2] == "1" && f[3] == "1" && f[4] == "1990") : 0;
        if (++lines > 1 || shared < 2 || f[5].find('/') != std::string::npos || f[5] == "index" ||
            f[5].rfind("last-", 0) == 0 || f[5].size() < 5 || f[5].compare(f[5].size() - 4, 4, ".rec") != 0)
            broken("one line for the one entry, naming a recording of an entry");
    }
    std::error_code ignored;
    std::filesystem::remove_all(replays, ignored);
#elif defined(FUZZ_options)  // the command line: arguments separated by NUL bytes
    std::vector<std::string> args = {"nelavi"};
    size_t start = 0;
    while (start <= text.size() && args.size() < 64) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const plat::ParseResult r = plat::parseOptions(static_cast<int>(args.size()), argv.data());
    if (r.error.empty()) {
        if (r.options.warp < 0 || r.options.warp > 10) broken("--warp within 1..10");
        if (r.options.name.size() > 15) broken("--name of at most 15");
    }
#elif defined(FUZZ_shared_list)  // a server's answer: status, Retry-After and body; and an address
    // The first byte picks the status (the ones the contract names, or any), the text up to the
    // first NUL is the Retry-After header, the rest the body; the whole text is an address too.
    static constexpr int kStatuses[] = {200, 201, 413, 422, 429, 503, 404, 500};
    const int status = size == 0 ? 0 : data[0] < 8 ? kStatuses[data[0]] : data[0] * 4;
    const std::string rest = text.substr(size == 0 ? 0 : 1);
    const size_t nul = rest.find('\0');
    const std::string retry = rest.substr(0, nul), body = nul == std::string::npos ? "" : rest.substr(nul + 1);
    const plat::SubmitAnswer a = plat::interpretAnswer(status, body, retry, body);
    for (unsigned char c : a.line)
        if (c < 0x20 || c == 0x7F) broken("an answer's line shows no control bytes");
    if (a.line.empty() || a.line.size() > 1200) broken("an answer is one line of bounded length");
    if (a.kind == plat::SubmitAnswer::Taken && status != 200 && status != 201) broken("only 200 and 201 are taken");
    if (a.kind == plat::SubmitAnswer::Refused && status != 413 && status != 422) broken("only 413 and 422 refuse");
    if (a.kind == plat::SubmitAnswer::TryLater && status != 429 && status != 503) broken("only 429 and 503 say later");
    if (a.retryAfter < 0) broken("no negative wait");
    plat::ServerAddress address;
    std::string why;
    if (plat::parseServerUrl(text, address, why)) {
        if (address.host.empty() || address.port < 1 || address.port > 65535) broken("an address has a host and a port");
        for (char c : address.host)
            if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '?' || c == '#')
                broken("an address's host is a name or a number");
        for (char c : address.prefix)
            if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#') broken("an address's path holds no blank, query or fragment");
    } else if (why.empty()) {
        broken("a refused address says why");
    }
#else
#error "no FUZZ_<name> picks a target"
#endif
    return 0;
}
