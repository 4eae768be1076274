// What the shared best list answered to a submission, in one line for a person. The answer
// comes from another machine: every text of it is cut short and shown safely, and an answer
// that does not say what the contract says is taken for no answer, never for success.
#include <nlohmann/json.hpp>

#include <charconv>

#include "platform/internal/shared_list.h"
#include "platform/messages.h"

namespace plat {

namespace {

// Counted in bytes, before the "..." is added and before printable() runs.
constexpr size_t kLongestShown = 200;

// Gives an empty string for a missing key, a value that is no string, or a body that is no JSON
// object, so callers need only one test for absence.
std::string shownText(const nlohmann::json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return "";
    std::string s = j[key].get<std::string>();
    if (s.size() > kLongestShown) s = s.substr(0, kLongestShown) + "...";
    return printable(s);
}

// Leaves out unchanged when it returns false. A number written as 3.0 is a float to the parser and
// is not accepted.
bool wholeField(const nlohmann::json& j, const char* key, long long& out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return false;
    out = j[key].get<long long>();
    return true;
}

// Only a plain count of seconds is understood: "120" gives 120, while the date form of Retry-After
// gives 0, meaning no time was told. sendQueue turns that 0 into a wait of one second.
int retrySeconds(const std::string& header) {
    int s = 0;
    auto [p, ec] = std::from_chars(header.data(), header.data() + header.size(), s);
    if (ec != std::errc() || p != header.data() + header.size() || s < 0) return 0;
    return s;
}

}  // namespace

// The kind decides what becomes of a queued file: sendQueue and submitCommand delete it on Taken
// or Refused and otherwise keep it. Branches that set no kind leave the one SubmitAnswer starts
// with.
SubmitAnswer interpretAnswer(int status, const std::string& body, const std::string& retryAfterHeader,
                             const std::string& transportError) {
    SubmitAnswer a;
    if (status == 0) {
        a.line = "the shared best list cannot be reached (" + printable(transportError) + ")";
        return a;
    }
    // With exceptions off, a body that is not JSON, such as a proxy's HTML page, parses to a
    // discarded value. That is no object, so the field readers below find nothing in it.
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (status == 200 || status == 201) {
        long long place = 0, points = 0;
        const std::string name = shownText(j, "name");
        // Must come before the kind is set: a 200 from some unrelated web server would otherwise
        // count as Taken and cost the player the queued recording.
        if (!wholeField(j, "place", place) || !wholeField(j, "points", points) || name.empty()) {
            a.line = "the shared best list answered " + std::to_string(status) + " without the entry it stored";
            return a;
        }
        // The type is tested first because get<bool>() throws on a value of another type.
        const bool duplicate = j.is_object() && j.contains("duplicate") && j["duplicate"].is_boolean() &&
                               j["duplicate"].get<bool>();
        a.kind = SubmitAnswer::Taken;
        a.line = std::string(duplicate ? "was already in the shared best list" : "entered the shared best list") +
                 ": place " + std::to_string(place) + ", " + std::to_string(points) + " points by " + name;
        long long picture = 0;
        if (wholeField(j, "picture", picture)) a.line += ", picture " + std::to_string(picture);
        // The id may come as a number or as text; without either the line simply ends earlier.
        if (const std::string id = j.is_object() && j.contains("id") && j["id"].is_number_integer()
                                       ? std::to_string(j["id"].get<long long>())
                                       : shownText(j, "id");
            !id.empty())
            a.line += " (entry " + id + ")";
        return a;
    }
    if (status == 422) {
        // Final, as is 413 below: the same recording would meet the same answer again, so the file
        // need not wait.
        a.kind = SubmitAnswer::Refused;
        const std::string reason = shownText(j, "reason_en");
        a.line = "refused by the shared best list: " + (reason.empty() ? std::string("its recording does not prove it") : reason);
        return a;
    }
    if (status == 413) {
        a.kind = SubmitAnswer::Refused;
        a.line = "refused by the shared best list: the recording is larger than it takes";
        return a;
    }
    if (status == 429 || status == 503) {
        a.kind = SubmitAnswer::TryLater;
        // A header of "30" adds "(again in 30 s)" to the line; 0 adds nothing.
        a.retryAfter = retrySeconds(retryAfterHeader);
        a.line = std::string(status == 429 ? "the shared best list takes no more from this address for now"
                                           : "the shared best list is not ready") +
                 (a.retryAfter > 0 ? " (again in " + std::to_string(a.retryAfter) + " s)" : "");
        return a;
    }
    // Anything else (a wrong address that answers 404, a server fault): the result waits, and
    // the status says where to look.
    a.line = "the shared best list answered with status " + std::to_string(status);
    if (const std::string e = shownText(j, "error"); !e.empty()) a.line += " (" + e + ")";
    return a;
}

}  // namespace plat
