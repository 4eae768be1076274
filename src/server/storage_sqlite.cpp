// The shared best list in one SQLite file: write-ahead log, so readers never wait for the
// writer; one connection behind a lock (a store is a few milliseconds, the replay before it
// takes longer). The schema's version is the file's user_version; each migration moves it up
// by one inside a transaction.
#include <sqlite3.h>

#include <mutex>

#include "server/storage.h"

namespace server {

namespace {

// The schema, one step a version. Only ever append: a file of an older server is brought
// forward step by step.
const char* const kMigrations[] = {
    "CREATE TABLE results ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  hash TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  points INTEGER NOT NULL,"
    "  picture INTEGER NOT NULL,"
    "  tempo INTEGER NOT NULL,"
    "  played TEXT NOT NULL,"
    "  version TEXT NOT NULL,"
    "  received TEXT NOT NULL,"
    "  recording BLOB NOT NULL);"
    "CREATE INDEX results_rank ON results (points DESC, id);"
    "CREATE INDEX results_received ON results (received);",
};

// Owns one prepared statement for the length of a block. Parameters are numbered from 1, columns
// from 0. It has to end before the connection is closed, because sqlite3_close() refuses while a
// statement is open.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before step().
        // An empty string has a non-null pointer and is stored as empty text, not NULL.
        sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& blob(int i, const std::string& s) {
        sqlite3_bind_blob(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, long long v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    // True while a row is there.
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail();
    }
    long long integer(int col) { return sqlite3_column_int64(st_, col); }
    std::string text(int col) {
        // Read as bytes with their own length, so zero bytes survive and the same method serves
        // TEXT and BLOB. SQLite returns null for NULL and for an empty blob; both become an empty
        // string.
        const void* p = sqlite3_column_blob(st_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }

private:
    [[noreturn]] void fail() {
        // Code and message belong to the connection and change with its next call, so they are
        // read before anything else.
        const int code = sqlite3_errcode(db_);
        const std::string what = std::string("sqlite: ") + sqlite3_errmsg(db_);
        // A locked or busy file is the database being away for a moment: the client retries.
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_IOERR || code == SQLITE_FULL)
            throw StorageUnavailable(what);
        throw std::runtime_error(what);
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// entryOf() reads these by position, so both must change together.
const char* const kColumns = "id, name, points, picture, tempo, played, version, hash, received";

Entry entryOf(Statement& s) {
    Entry e;
    e.id = s.integer(0);
    e.name = s.text(1);
    e.points = static_cast<int>(s.integer(2));
    e.picture = static_cast<int>(s.integer(3));
    e.tempo = static_cast<int>(s.integer(4));
    e.played = s.text(5);
    e.version = s.text(6);
    e.hash = s.text(7);
    e.received = s.text(8);
    return e;
}

class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails; it carries the reason and
            // still has to be closed. Only without memory is it null.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open the database " + path + " (" + why + ")");
        }
        // Another process holding the file is waited for up to five seconds before SQLITE_BUSY.
        // Set first, so that the migration waits too.
        sqlite3_busy_timeout(db_, 5000);
        try {
            exec("PRAGMA journal_mode=WAL");
            // Each commit reaches the disk before 201 is sent.
            exec("PRAGMA synchronous=FULL");
            migrate();
        } catch (const std::exception& e) {
            // The destructor does not run for an object whose constructor throws, so the handle is
            // closed here.
            sqlite3_close(db_);
            throw std::runtime_error("cannot open the database " + path + " (" + e.what() + ")");
        }
    }
    ~SqliteStorage() override { sqlite3_close(db_); }

    Stored store(const Entry& in, const std::string& recording) override {
        // Held over both statements: sqlite3_changes() speaks of the connection's last insert, and
        // another thread's store in between would falsify the duplicate flag.
        std::lock_guard lock(mutex_);
        Stored out;
        {
            Statement insert(db_,
                             "INSERT INTO results (hash, name, points, picture, tempo, played, version, received, "
                             "recording) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (hash) DO NOTHING");
            insert.bind(1, in.hash).bind(2, in.name).bind(3, static_cast<long long>(in.points));
            insert.bind(4, static_cast<long long>(in.picture)).bind(5, static_cast<long long>(in.tempo));
            insert.bind(6, in.played).bind(7, in.version).bind(8, in.received).blob(9, recording);
            // No transaction is opened, so SQLite commits the row by itself when this step
            // completes.
            insert.step();
            out.duplicate = sqlite3_changes(db_) == 0;
        }
        Statement find(db_, (std::string("SELECT ") + kColumns + " FROM results WHERE hash = ?1").c_str());
        find.bind(1, in.hash);
        if (!find.step()) throw std::runtime_error("sqlite: the entry just stored is not there");
        out.entry = entryOf(find);
        return out;
    }

    long long placeOf(const Entry& e) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT COUNT(*) FROM results WHERE points > ?1 OR (points = ?1 AND id < ?2)");
        // ?1 stands twice in the query and is bound once. AUTOINCREMENT ids rise and are not
        // reused, so a lower id is the earlier entry; with nobody ahead the count is 0 and the
        // place 1.
        s.bind(1, static_cast<long long>(e.points)).bind(2, e.id);
        s.step();
        return s.integer(0) + 1;
    }

    std::vector<Entry> best(const std::string& since, int limit) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, (std::string("SELECT ") + kColumns +
                          " FROM results WHERE received >= ?1 ORDER BY points DESC, id LIMIT ?2")
                             .c_str());
        s.bind(1, since).bind(2, static_cast<long long>(limit));
        std::vector<Entry> out;
        while (s.step()) out.push_back(entryOf(s));
        return out;
    }

    std::optional<std::string> recording(long long id) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT recording FROM results WHERE id = ?1");
        s.bind(1, id);
        if (!s.step()) return std::nullopt;
        return s.text(0);
    }

    std::optional<Entry> byHash(const std::string& hash) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, (std::string("SELECT ") + kColumns + " FROM results WHERE hash = ?1").c_str());
        s.bind(1, hash);
        if (!s.step()) return std::nullopt;
        return entryOf(s);
    }

    long long count() override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT COUNT(*) FROM results");
        s.step();
        return s.integer(0);
    }

    bool healthy() override {
        try {
            count();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    // Runs all statements in the text, where a Statement would prepare just the first; a migration
    // holds several. SQLite allocates the error text, so it is copied before it is freed.
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "unknown";
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + why + " in: " + sql.substr(0, 60));
        }
    }
    long long version() {
        Statement v(db_, "PRAGMA user_version");
        v.step();
        return v.integer(0);
    }
    // Called from the constructor only, before another thread can know the object, and so without
    // the lock.
    void migrate() {
        const long long have = version();
        const long long want = static_cast<long long>(std::size(kMigrations));
        if (have > want)
            throw std::runtime_error("the database has schema version " + std::to_string(have) +
                                     ", newer than this server knows (" + std::to_string(want) + ")");
        for (long long i = have; i < want; ++i) {
            // IMMEDIATE takes the write lock now, so the version read next cannot change
            // underneath. Of two servers on a new file, both read 0; the second waits here, then
            // reads 1 and skips the step.
            exec("BEGIN IMMEDIATE");
            // Another server on the same file may have taken this step while this one waited.
            if (version() > i) {
                exec("COMMIT");
                continue;
            }
            try {
                exec(kMigrations[i]);
                exec("PRAGMA user_version = " + std::to_string(i + 1));
                exec("COMMIT");
            } catch (...) {
                exec("ROLLBACK");
                throw;
            }
        }
    }
    sqlite3* db_ = nullptr;
    // Guards the one connection. It is not recursive, so a method that holds it must not call
    // another that locks; healthy() therefore calls count() without holding it.
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Storage> openSqlite(const std::string& path) { return std::make_unique<SqliteStorage>(path); }

}  // namespace server
