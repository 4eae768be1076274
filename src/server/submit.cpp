/*
 * Takes a recording from raw bytes to an answer with an HTTP status and a JSON body. Cheap checks
 * come first: size, then a lookup of the hash in storage. Only a recording not found there is
 * replayed, and the fields of the replay's result line are checked one after another before the
 * entry is stored. Each failure leaves early through refusal, which adds German and English texts
 * to the error code.
 */
#include "server/submit.h"

#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace server {

namespace {

struct Reason {
    const char* error;
    const char* de;
    const char* en;
};

// refusal looks these rows up by their error code, so a code passed to it must match one here
// letter for letter; otherwise the answer carries the code without the two texts.
const Reason kReasons[] = {
    {"empty", "Die Aufzeichnung ist leer.", "The recording is empty."},
    {"too-large", "Die Aufzeichnung ist größer als 1 MiB.", "The recording is larger than 1 MiB."},
    {"differs", "Die Wiedergabe der Aufzeichnung ging anders aus, als sie sagt.",
     "The replay of the recording ended otherwise than it says."},
    {"refused", "Das Spiel nimmt diese Aufzeichnung nicht an.", "The game refuses this recording."},
    {"too-long", "Die Wiedergabe dauerte zu lange.", "The replay took too long."},
    {"crashed", "Die Wiedergabe brach ab.", "The replay broke off."},
    {"version", "Die Aufzeichnung stammt von einer anderen Version des Spiels.",
     "The recording was made by another version of the game."},
    {"not-from-start",
     "Das Spiel begann nicht bei Bild 1 (ein gespeichertes Spiel geladen oder --warp): es zählt nicht mit.",
     "The game did not start at picture 1 (a saved game loaded, or --warp): it is not ranked."},
    {"no-name", "Das Spiel hat keinen Namen.", "The game has no name."},
    {"too-many", "Zu viele Einsendungen von dieser Adresse; bitte später noch einmal.",
     "Too many submissions from this address; please try again later."},
    {"database", "Die Bestenliste ist gerade nicht erreichbar; bitte gleich noch einmal.",
     "The best list cannot be reached now; please try again shortly."},
    {"replay-unavailable", "Die Wiedergabe kann gerade nicht gestartet werden; bitte gleich noch einmal.",
     "The replay cannot be started now; please try again shortly."},
};

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// %n stores how many characters were read and does not count towards the 3. "2024-05-7x" has ten
// characters and yields three numbers, but n is 9, so it is refused.
bool isDate(const std::string& s) {
    int y, m, d, n = 0;
    return s.size() == 10 && std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &n) == 3 && n == 10 && m >= 1 &&
           m <= 12 && d >= 1 && d <= 31;
}

}  // namespace

Answer refusal(int status, const std::string& error) {
    Answer a;
    a.status = status;
    nlohmann::json j{{"error", error}};
    for (const auto& r : kReasons)
        if (error == r.error) {
            j["reason_de"] = r.de;
            j["reason_en"] = r.en;
        }
    a.body = j.dump();
    // Only 503 gets a waiting time here; other statuses keep the default 0.
    if (status == 503) a.retryAfter = 2;
    return a;
}

std::string sha256Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High half first, then the low half: byte 0xAF gives 10 and 15, hence "af". The 32 bytes
        // of SHA-256 become 64 characters.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string utcNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // gmtime_r fills the caller's own tm, so calls in parallel threads do not share gmtime's
    // static buffer.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string entryJson(const Entry& e, long long place, bool duplicate) {
    nlohmann::json j{{"id", e.id},          {"place", place},     {"name", e.name},       {"points", e.points},
                     {"picture", e.picture}, {"date", e.played},   {"tempo", e.tempo},     {"version", e.version},
                     {"hash", e.hash},       {"received", e.received}, {"duplicate", duplicate}};
    // A name the storage gave back that is not UTF-8 is shown with replacement characters.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Answer submit(const std::string& recording, Submission& with) {
    if (recording.empty()) return refusal(422, "empty");
    if (recording.size() > kMaxRecordingBytes) return refusal(413, "too-large");
    // Empty and oversized recordings have returned by now and are not counted.
    with.metrics.submission();
    const std::string hash = sha256Hex(recording);
    try {
        // The same recording again: its entry, without replaying it.
        if (auto known = with.storage.byHash(hash)) {
            with.metrics.duplicate();
            Answer a;
            a.status = 200;
            a.body = entryJson(*known, with.storage.placeOf(*known), true);
            return a;
        }
    } catch (const StorageUnavailable&) {
        return refusal(503, "database");
    }
    const ReplayRun run = with.replay(recording);
    if (run.ending != ReplayRun::CouldNotStart) with.metrics.replayTime(run.seconds);
    // For refusals that concern the recording itself: counted by reason and answered with 422.
    // Failures of the server call refusal directly with 503 and stay out of that count.
    auto refuse = [&](const std::string& reason) {
        with.metrics.refused(reason);
        return refusal(422, reason);
    };
    switch (run.ending) {
        case ReplayRun::CouldNotStart:
            return refusal(503, "replay-unavailable");
        case ReplayRun::KilledByTime:
            return refuse("too-long");
        case ReplayRun::Crashed:
            return refuse("crashed");
        case ReplayRun::Finished:
            break;
    }
    // The false turns parse exceptions off: bad or empty text gives a discarded value, tested
    // below.
    nlohmann::json r = nlohmann::json::parse(run.resultLine, nullptr, false);
    // No result line: the game refused the recording before it played (exit code 2).
    if (r.is_discarded() || !r.is_object()) return refuse("refused");
    const auto str = [&](const char* key) { return r.contains(key) && r[key].is_string() ? r[key].get<std::string>() : ""; };
    // Clears ok on a missing, non-integer or out-of-range value and never sets it, so one test
    // after several calls covers them all. Points of 40000 exceed 32767: ok becomes false and the
    // result 0. The range is checked before narrowing to int.
    const auto num = [&](const char* key, int lo, int hi, bool& ok) {
        if (!r.contains(key) || !r[key].is_number_integer()) return ok = false, 0;
        const long long v = r[key].get<long long>();
        if (v < lo || v > hi) return ok = false, 0;
        return static_cast<int>(v);
    };
    const auto flag = [&](const char* key) { return r.contains(key) && r[key].is_boolean() && r[key].get<bool>(); };
    // Compared before "proved", so that a recording from another version is told so even when its
    // replay also differed.
    if (str("recorded_version") != str("version")) return refuse("version");
    if (!flag("proved")) return refuse("differs");
    bool ok = true;
    Entry e;
    e.points = num("points", 0, 32767, ok);
    e.picture = num("picture", 1, 10, ok);
    e.tempo = num("tempo", 1, 7, ok);
    const int warp = num("warp", 0, 10, ok);
    if (!ok || !isDate(str("date"))) return refuse("refused");
    if (warp > 0 || flag("loaded")) return refuse("not-from-start");
    // A name of spaces alone becomes empty here and is refused below.
    e.name = trimmed(str("name"));
    if (e.name.empty()) return refuse("no-name");
    e.played = str("date");
    e.version = str("version");
    e.hash = hash;
    e.received = with.now();
    try {
        // Storage can still report a duplicate despite the lookup before the replay; that answers
        // 200 instead of 201, with the entry storage returned rather than e.
        const Stored s = with.storage.store(e, recording);
        if (s.duplicate) with.metrics.duplicate();
        else with.metrics.proved();
        Answer a;
        a.status = s.duplicate ? 200 : 201;
        a.body = entryJson(s.entry, with.storage.placeOf(s.entry), s.duplicate);
        return a;
    } catch (const StorageUnavailable&) {
        return refusal(503, "database");
    }
}

}  // namespace server
