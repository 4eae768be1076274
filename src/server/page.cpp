/*
 * Builds the page of the best lists as one string: a fixed head, the line linking the two views, a
 * table or an empty note for each section, the footer and, when recordings can be watched, the
 * script. Text from the sections passes through htmlEscaped on its way into the markup; numbers go
 * in as digits. The head leaves the body element open, and bestListPage closes it at the end.
 */
#include "server/page.h"

namespace server {

// Goes over the text once and writes to a new string, so the & that begins an entity is not
// escaped in turn. As both kinds of quote are replaced, the result also fits inside an attribute
// value. The bytes of UTF-8 letters pass unchanged.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Relies on the fixed layout: the first 10 characters are the date, and the first 8 end with the
// dash after the month, ready for the 01.
std::string startOfDay(const std::string& nowUtc) { return nowUtc.substr(0, 10) + "T00:00:00Z"; }
std::string startOfMonth(const std::string& nowUtc) { return nowUtc.substr(0, 8) + "01T00:00:00Z"; }

namespace {

// The game shows a date as day.month.year.
std::string germanDate(const std::string& iso) {
    // Only the length is tested here; a part that does not start with a number makes stoi throw,
    // and the text then comes back as it was.
    if (iso.size() != 10) return iso;
    // The trip through int drops a leading zero: 05 gives 5.
    auto part = [&](size_t at, size_t n) { return std::to_string(std::stoi(iso.substr(at, n))); };
    try {
        return part(8, 2) + "." + part(5, 2) + "." + iso.substr(0, 4);
    } catch (const std::exception&) {
        return iso;
    }
}

// The rules for td.points, td.place and p.empty belong to class names bestListPage writes, so a
// rename must be made in both.
const char* const kHead = R"(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Nelavi – die gemeinsame Bestenliste</title>
<style>
  body { background: #000; color: #aaa; font-family: "DejaVu Sans Mono", monospace; margin: 2em auto; max-width: 46em; }
  h1 { color: #ffff55; background: #0000aa; padding: .3em .6em; font-size: 1.4em; }
  h2 { color: #55ffff; font-size: 1.1em; border-bottom: 1px solid #00aaaa; }
  table { border-collapse: collapse; width: 100%; margin-bottom: 1.5em; }
  td, th { padding: .15em .5em; text-align: left; }
  th { color: #ff5555; font-weight: normal; }
  td.points { color: #ffff55; text-align: right; }
  td.place { color: #55ff55; text-align: right; }
  a { color: #55ffff; }
  p.empty { color: #555; }
  footer { color: #555; font-size: .9em; }
</style>
</head>
<body>
<h1>NELAVI – DIE GEMEINSAME BESTENLISTE</h1>
<p>Jedes Ergebnis hier ist von seiner Aufzeichnung bewiesen: der Server hat das Spiel nachgespielt.</p>
)";

// Watching: the recording is fetched and handed to the browser build as a dropped recording
// is (kept for the tab), then the build plays it. Without JavaScript the link downloads it.
const char* const kWatchScript = R"(<script>
document.addEventListener('click', async (event) => {
  const link = event.target.closest('a.watch');
  if (!link) return;
  event.preventDefault();
  const answer = await fetch(link.href);
  if (!answer.ok) { link.textContent = 'nicht da'; return; }
  sessionStorage.setItem('nelaviDropped', await answer.text());
  location.href = '/play/#--replay&/tmp/dropped.rec';
});
</script>
)";

}  // namespace

std::string bestListPage(const std::vector<PageSection>& sections, bool watchable, bool hundred) {
    std::string out = kHead;
    // `hundred` picks just this line; how many entries appear is up to the sections given.
    out += hundred ? "<p><a href=\"/\">die besten 10</a> · die besten 100</p>\n"
                   : "<p>die besten 10 · <a href=\"/?n=100\">die besten 100</a></p>\n";
    for (const auto& s : sections) {
        out += "<h2>" + htmlEscaped(s.title) + "</h2>\n";
        if (s.entries.empty()) {
            out += "<p class=\"empty\">Noch kein Ergebnis.</p>\n";
            continue;
        }
        out += "<table>\n<tr><th>Platz</th><th>Punkte</th><th>Name</th><th>Bild</th><th>Tempo</th><th>Datum</th><th></th></tr>\n";
        // Places count from 1 in the order of the entries, afresh for each section, so equal
        // points still get different places.
        int place = 0;
        for (const auto& e : s.entries) {
            const std::string id = std::to_string(e.id);
            out += "<tr><td class=\"place\">" + std::to_string(++place) + ".</td><td class=\"points\">" +
                   std::to_string(e.points) + "</td><td>" + htmlEscaped(e.name) + "</td><td>" +
                   std::to_string(e.picture) + "</td><td>" + std::to_string(e.tempo) + "</td><td>" +
                   htmlEscaped(germanDate(e.played)) + "</td><td><a class=\"watch\" href=\"/api/v1/results/" + id +
                   "/recording\">ansehen</a></td></tr>\n";
        }
        out += "</table>\n";
    }
    out += "<footer>Die Liste als JSON: <a href=\"/api/v1/results?period=all&amp;limit=100\">/api/v1/results</a>";
    if (watchable) out += " · <a href=\"/play/\">selbst spielen</a>";
    out += "</footer>\n";
    if (watchable) out += kWatchScript;
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace server
