// The shared best list's storage: one interface, kept in SQLite (one file, the default) or
// PostgreSQL (several servers sharing one list). Every query is parameterised.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// One proved result, as the replay gave it.
struct Entry {
    long long id = 0;
    std::string name;
    int points = 0;
    int picture = 0;
    int tempo = 0;
    std::string played;    // the date the game was played, YYYY-MM-DD
    std::string version;   // the game's version that proved it
    std::string hash;      // SHA-256 of the recording, hex
    std::string received;  // when the server stored it, UTC, YYYY-MM-DDTHH:MM:SSZ
};

struct Stored {
    Entry entry;
    bool duplicate = false;  // the same recording was stored before: its entry
};

// The database cannot be reached or answer now: the client is told to come back (503), the
// server reconnects at the next request.
struct StorageUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Storage {
public:
    virtual ~Storage() = default;
    // Stores the entry and its recording unless a recording of the same hash is there;
    // returns once the entry is committed. Throws StorageUnavailable.
    virtual Stored store(const Entry& entry, const std::string& recording) = 0;
    // The entry's place among all entries: more points first, the earlier of equal points.
    virtual long long placeOf(const Entry& entry) = 0;
    // The best `limit` entries received at or after `since` (UTC, same format as received;
    // empty: all time), best first.
    virtual std::vector<Entry> best(const std::string& since, int limit) = 0;
    virtual std::optional<std::string> recording(long long id) = 0;
    // The entry of the recording with this hash, when it was stored before.
    virtual std::optional<Entry> byHash(const std::string& hash) = 0;
    virtual long long count() = 0;
    // Whether the database answers now.
    virtual bool healthy() = 0;
};

// "sqlite:PATH", a plain path, or "postgresql://..." / "postgres://..."; the schema is
// brought up to date (its migrations run) before this returns. Throws std::runtime_error with
// the reason when the database cannot be opened.
std::unique_ptr<Storage> openStorage(const std::string& url);
std::unique_ptr<Storage> openSqlite(const std::string& path);
std::unique_ptr<Storage> openPostgres(const std::string& url);

}  // namespace server
