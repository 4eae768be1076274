// What the server's tests share: a temporary directory of each test's own, a PostgreSQL
// cluster of the test run's own (initdb in a temporary directory, a Unix socket there, run as
// an unprivileged user), a server process on a free loopback port, and the recordings.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace servertest {

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
std::string fixture(const std::string& name);  // a recording of tests/fixtures/recordings

// A temporary directory removed at the end.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    std::string path;
};

// A PostgreSQL cluster of its own; each database() is a fresh database in it.
class Postgres {
public:
    Postgres();
    ~Postgres();
    bool ok() const { return ok_; }
    const std::string& problem() const { return problem_; }
    std::string database();  // a URL for the server
    // Stops the cluster (fast shutdown) and starts it again.
    bool stop();
    bool start();

private:
    bool asOwner(const std::string& command);
    TempDir dir_;
    bool ok_ = false;
    std::string problem_;
    int databases_ = 0;
};
// The cluster of this test run, made at the first use.
Postgres& postgres();

// A server process; killed (SIGTERM, then SIGKILL) at the end.
class Server {
public:
    // `database` is a URL or "" for SQLite in `dir`.
    Server(const std::string& dir, const std::string& database, std::vector<std::string> extra = {});
    ~Server();
    Server(const Server&) = delete;
    bool start();        // false when it did not come up; its stderr in log()
    void kill9();
    int stop();          // SIGTERM; its exit code
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Resident memory now and at its peak, in KiB (from /proc).
    long residentKb(const char* field = "VmRSS:") const;
    std::string log() const;
    httplib::Client client() const;
    const std::string& database() const { return database_; }

private:
    std::string dir_, database_;
    std::vector<std::string> extra_;
    pid_t pid_ = -1;
    int port_ = 0;
    int runs_ = 0;
};

// The storage kinds every server test runs against.
std::vector<std::string> storageKinds();

}  // namespace servertest
