// The shared best list in PostgreSQL, so that several servers on several machines share one
// list. A small pool of connections; one that broke (the database restarted, the network
// went) is dropped and a fresh one made at the next request, and the request meanwhile is
// told to come back (StorageUnavailable: 503). The schema's version is kept in a table of
// its own; migrations run under an advisory lock, so servers starting together take turns.
#include <pqxx/pqxx>

#include <condition_variable>
#include <mutex>

#include "server/storage.h"

namespace server {

namespace {

// Element i takes the schema from version i to i + 1. Databases past that version do not run it
// again, so a change belongs in a new element at the end.
const char* const kMigrations[] = {
    "CREATE TABLE results ("
    "  id BIGSERIAL PRIMARY KEY,"
    "  hash TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  points INTEGER NOT NULL,"
    "  picture INTEGER NOT NULL,"
    "  tempo INTEGER NOT NULL,"
    "  played TEXT NOT NULL,"
    "  version TEXT NOT NULL,"
    "  received TEXT NOT NULL,"
    "  recording BYTEA NOT NULL);"
    "CREATE INDEX results_rank ON results (points DESC, id);"
    "CREATE INDEX results_received ON results (received);",
};

constexpr int kPoolSize = 8;
// The order is fixed by entryOf(), which reads these columns by position, 0 to 8.
const char* const kColumns = "id, name, points, picture, tempo, played, version, hash, received";

Entry entryOf(const pqxx::row& r) {
    Entry e;
    e.id = r[0].as<long long>();
    e.name = r[1].as<std::string>();
    e.points = r[2].as<int>();
    e.picture = r[3].as<int>();
    e.tempo = r[4].as<int>();
    e.played = r[5].as<std::string>();
    e.version = r[6].as<std::string>();
    e.hash = r[7].as<std::string>();
    e.received = r[8].as<std::string>();
    return e;
}

class PostgresStorage : public Storage {
public:
    // Connects and migrates at once, so a wrong URL fails at the start. The runtime_error for a
    // schema that is too new is no pqxx::failure and passes through unchanged.
    explicit PostgresStorage(std::string url) : url_(std::move(url)) {
        try {
            auto c = std::make_unique<pqxx::connection>(url_);
            migrate(*c);
            idle_.push_back(std::move(c));
        } catch (const pqxx::failure& e) {
            throw std::runtime_error(std::string("cannot open the database: ") + firstLine(e.what()));
        }
    }

    Stored store(const Entry& in, const std::string& recording) override {
        return withConnection<Stored>([&](pqxx::connection& c) {
            pqxx::work w(c);
            Stored out;
            // A known hash inserts nothing and returns no row, which is how a duplicate is
            // recognised. The recording goes as binary, since BYTEA's text form would read
            // backslashes as escapes.
            pqxx::result inserted = w.exec_params(
                "INSERT INTO results (hash, name, points, picture, tempo, played, version, received, recording) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (hash) DO NOTHING RETURNING id",
                in.hash, in.name, in.points, in.picture, in.tempo, in.played, in.version, in.received,
                pqxx::binarystring(recording.data(), recording.size()));
            out.duplicate = inserted.empty();
            // Finds the new row or the earlier one alike. If another server is inserting the same
            // hash, the INSERT waits for its transaction to end, and this later statement then
            // sees the committed row.
            pqxx::result r = w.exec_params(std::string("SELECT ") + kColumns + " FROM results WHERE hash = $1", in.hash);
            if (r.empty()) throw std::runtime_error("postgresql: the entry just stored is not there");
            out.entry = entryOf(r[0]);
            w.commit();
            return out;
        });
    }

    long long placeOf(const Entry& e) override {
        return withConnection<long long>([&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            // Counts the entries ahead and adds one. With points 50, 40, 40 and ids 3, 1, 2, entry
            // 2 has one with more points and one equal but earlier, so its place is 3.
            pqxx::result r = w.exec_params(
                "SELECT COUNT(*) FROM results WHERE points > $1 OR (points = $1 AND id < $2)", e.points, e.id);
            return r[0][0].as<long long>() + 1;
        });
    }

    std::vector<Entry> best(const std::string& since, int limit) override {
        return withConnection<std::vector<Entry>>([&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            // Times are text in one fixed format, so comparing them as strings compares them in
            // time; an empty since admits all.
            pqxx::result r = w.exec_params(std::string("SELECT ") + kColumns +
                                               " FROM results WHERE received >= $1 ORDER BY points DESC, id LIMIT $2",
                                           since, limit);
            std::vector<Entry> out;
            for (const auto& row : r) out.push_back(entryOf(row));
            return out;
        });
    }

    std::optional<std::string> recording(long long id) override {
        return withConnection<std::optional<std::string>>([&](pqxx::connection& c) -> std::optional<std::string> {
            pqxx::read_transaction w(c);
            pqxx::result r = w.exec_params("SELECT recording FROM results WHERE id = $1", id);
            if (r.empty()) return std::nullopt;
            pqxx::binarystring b(r[0][0]);
            return b.str();
        });
    }

    std::optional<Entry> byHash(const std::string& hash) override {
        return withConnection<std::optional<Entry>>([&](pqxx::connection& c) -> std::optional<Entry> {
            pqxx::read_transaction w(c);
            pqxx::result r = w.exec_params(std::string("SELECT ") + kColumns + " FROM results WHERE hash = $1", hash);
            if (r.empty()) return std::nullopt;
            return entryOf(r[0]);
        });
    }

    long long count() override {
        return withConnection<long long>([&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            return w.exec("SELECT COUNT(*) FROM results")[0][0].as<long long>();
        });
    }

    bool healthy() override {
        try {
            // Takes a pooled connection like any request, so it waits while all are lent out, and
            // a broken one it meets is dropped.
            count();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    static std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

    // Runs `work` on a pooled connection. A connection that broke is dropped; the request is
    // told to come back. A connection that failed otherwise goes back to the pool.
    template <typename T, typename F>
    T withConnection(F work) {
        std::unique_ptr<pqxx::connection> c = take();
        try {
            // The transaction object lives inside `work` and has ended before the connection goes
            // back, also when an exception leaves it. pqxx allows a connection only one open
            // transaction at a time.
            T result = work(*c);
            give(std::move(c));
            return result;
        } catch (const pqxx::broken_connection& e) {
            drop();
            throw StorageUnavailable(std::string("postgresql: ") + firstLine(e.what()));
        } catch (const pqxx::in_doubt_error& e) {
            // Whether the commit happened is not known: the client sends it again, and the
            // hash makes a second store of the same recording its first entry.
            drop();
            throw StorageUnavailable(std::string("postgresql: ") + firstLine(e.what()));
        } catch (const pqxx::sql_error& e) {
            // The server shutting down or in recovery answers in SQL state class 57 or 08.
            const std::string state = e.sqlstate();
            // For example 57P01, sent when an administrator shuts the server down, begins with 57.
            // A connection found closed counts as away whatever the state says.
            const bool away = state.rfind("57", 0) == 0 || state.rfind("08", 0) == 0 || !c->is_open();
            if (away) {
                drop();
                throw StorageUnavailable(std::string("postgresql: ") + firstLine(e.what()));
            }
            give(std::move(c));
            throw std::runtime_error(std::string("postgresql: ") + firstLine(e.what()));
        } catch (...) {
            // Reached by errors that are not the database's, such as the runtime_error in store();
            // each path must give or drop, or the pool loses a place for good.
            if (c->is_open()) give(std::move(c));
            else drop();
            throw;
        }
    }

    std::unique_ptr<pqxx::connection> take() {
        {
            std::unique_lock lock(mutex_);
            // open_ counts idle connections, lent ones and those being made. With 8 open and none
            // idle, the caller sleeps until give() or drop() wakes it.
            available_.wait(lock, [&] { return !idle_.empty() || open_ < kPoolSize; });
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
            // The place is reserved under the lock, but connecting happens outside it, so a slow
            // database does not hold up threads returning connections. If connecting fails, the
            // place is given back below.
            ++open_;
        }
        try {
            return std::make_unique<pqxx::connection>(url_);
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            --open_;
            available_.notify_one();
            throw StorageUnavailable(std::string("postgresql: ") + firstLine(e.what()));
        }
    }

    void give(std::unique_ptr<pqxx::connection> c) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
        available_.notify_one();
    }

    // A dropped connection frees its place in the pool.
    void drop() {
        std::lock_guard lock(mutex_);
        --open_;
        available_.notify_one();
    }

    static void migrate(pqxx::connection& c) {
        pqxx::work w(c);
        // Held until the transaction ends. The number matters only in being the same for all
        // servers, and it comes before CREATE TABLE so that two first starts cannot collide there.
        w.exec("SELECT pg_advisory_xact_lock(7405611)");
        w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        pqxx::result r = w.exec("SELECT version FROM schema_version");
        long long have = 0;
        // A new database starts with a single row of version 0: have is 0, want is 1, so element 0
        // runs and the row becomes 1. The UPDATE needs no WHERE because there is just this row.
        if (r.empty()) w.exec("INSERT INTO schema_version VALUES (0)");
        else have = r[0][0].as<long long>();
        const long long want = static_cast<long long>(std::size(kMigrations));
        if (have > want)
            throw std::runtime_error("the database has schema version " + std::to_string(have) +
                                     ", newer than this server knows (" + std::to_string(want) + ")");
        // PostgreSQL can roll back DDL, so a step that fails undoes all of them together with the
        // version.
        for (long long i = have; i < want; ++i) w.exec(kMigrations[i]);
        w.exec_params("UPDATE schema_version SET version = $1", want);
        w.commit();
    }

    std::string url_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    int open_ = 1;  // the first connection, made by the constructor
};

}  // namespace

std::unique_ptr<Storage> openPostgres(const std::string& url) { return std::make_unique<PostgresStorage>(url); }

}  // namespace server
