/*
 * Starts and stops the real processes that the tests talk to, and cleans up after them. A server
 * is forked with its output sent to a log file, and counts as up once its port file has content.
 * The PostgreSQL cluster is driven through shell commands, with their output collected in a log
 * that becomes the problem text on failure. Both keep their files in a temporary directory, which
 * has to outlive the processes using it.
 */
#include "server_support.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace servertest {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string fixture(const std::string& name) {
    return readFile(std::string(NELAVI_SOURCE_DIR) + "/tests/fixtures/recordings/" + name);
}

TempDir::TempDir() {
    std::string t = (fs::temp_directory_path() / "nelavi-server-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself. On failure path stays empty, which tests can
    // check and the destructor respects.
    if (::mkdtemp(t.data())) path = t;
}
TempDir::~TempDir() {
    // The overload with an error code does not throw, as a destructor must not.
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
}

namespace {
const char* const kPgBin = "/usr/lib/postgresql/15/bin";

// Wraps a string for the shell. A quote inside closes the string, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

// As root (CI) the cluster belongs to the `postgres` system user: PostgreSQL refuses to run as root.
bool Postgres::asOwner(const std::string& command) {
    const std::string line = ::geteuid() == 0 ? "runuser -u postgres -- sh -c " + quoted(command) : command;
    // The redirection stands outside the quoted command, so the log is opened by the calling user
    // and not by postgres.
    return std::system((line + " >>" + dir_.path + "/commands.log 2>&1").c_str()) == 0;
}

Postgres::Postgres() {
    if (::access((std::string(kPgBin) + "/initdb").c_str(), X_OK) != 0) {
        problem_ = "no PostgreSQL in " + std::string(kPgBin);
        return;
    }
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("postgres");
        // mkdtemp gives the directory to its creator alone; without the change of owner, initdb as
        // postgres could not write there.
        if (!pw || ::chown(dir_.path.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            problem_ = "no user postgres to run the cluster as";
            return;
        }
    }
    const std::string data = dir_.path + "/data";
    if (!asOwner(std::string(kPgBin) + "/initdb -D " + data + " -U postgres --auth=trust -E UTF8 --locale=C.UTF-8")) {
        problem_ = "initdb failed: " + readFile(dir_.path + "/commands.log");
        return;
    }
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // start() reads them. With no listen address, the socket in the directory is the way in.
    std::ofstream(data + "/postgresql.conf", std::ios::app)
        << "listen_addresses = ''\nunix_socket_directories = '" << dir_.path << "'\nmax_connections = 300\n"
        << "shared_buffers = 32MB\n";
    ok_ = start();
    if (!ok_) problem_ = "the cluster did not start: " + readFile(dir_.path + "/commands.log");
}

Postgres::~Postgres() {
    // A cluster that did not come up is not stopped. dir_ is removed after this body, when the
    // processes have let go of it.
    if (ok_) stop();
}

// -w makes pg_ctl wait, up to 60 seconds, until the cluster takes connections, so callers can
// connect as soon as this returns true.
bool Postgres::start() {
    return asOwner(std::string(kPgBin) + "/pg_ctl -D " + dir_.path + "/data -l " + dir_.path + "/server.log -w -t 60 start");
}
bool Postgres::stop() {
    return asOwner(std::string(kPgBin) + "/pg_ctl -D " + dir_.path + "/data -m fast -w -t 60 stop");
}

std::string Postgres::database() {
    // The counter gives t1, t2 and so on, so tests sharing the cluster do not see each other's
    // entries.
    const std::string name = "t" + std::to_string(++databases_);
    asOwner(std::string(kPgBin) + "/createdb -h " + dir_.path + " -U postgres " + name);
    return "postgresql:///" + name + "?host=" + dir_.path + "&user=postgres";
}

Postgres& postgres() {
    // Built at the first call and destroyed at exit, so a run that does not use PostgreSQL does
    // not pay for initdb.
    static Postgres cluster;
    return cluster;
}

std::vector<std::string> storageKinds() { return {"sqlite", "postgresql"}; }

Server::Server(const std::string& dir, const std::string& database, std::vector<std::string> extra)
    : dir_(dir), database_(database.empty() ? "sqlite:" + dir + "/results.db" : database), extra_(std::move(extra)) {}

Server::~Server() {
    if (pid_ > 0) stop();
}

bool Server::start() {
    // The old file has to go before the fork: servers may share a directory, and the loop below
    // would take the earlier server's port for this one's.
    const std::string portFile = dir_ + "/port";
    ::unlink(portFile.c_str());
    // A new number per start keeps the log of a killed run beside that of the next.
    const std::string logFile = dir_ + "/server-" + std::to_string(++runs_) + ".log";
    std::vector<std::string> args = {NELAVI_SERVER, "--listen", "127.0.0.1:0", "--port-file", portFile,
                                     "--database", database_, "--game", NELAVI_EXECUTABLE, "--work-dir", dir_,
                                     "--replay-memory", NELAVI_REPLAY_MEMORY};
    args.insert(args.end(), extra_.begin(), extra_.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // execv needs the closing null. If it fails, the child leaves through _exit, which skips
        // the exit handlers copied from the test process.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // 300 waits of 20 ms: about 6 seconds to come up.
    for (int i = 0; i < 300; ++i) {
        const std::string p = readFile(portFile);
        if (!p.empty()) {
            port_ = std::atoi(p.c_str());
            return true;
        }
        int status = 0;
        // The process ended before giving a port. This call has reaped it, so the pid is cleared
        // and is not signalled later.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Out of time, but the process still runs; pid_ is kept so that the destructor stops it.
    return false;
}

void Server::kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Reaped above, so the number may go to another process and must not be kept.
    pid_ = -1;
}

int Server::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // 500 waits of 20 ms give about 10 seconds for an orderly end before SIGKILL.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // As in a shell, death by a signal gives 128 plus its number: 143 for SIGTERM.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill9();
    return -1;
}

long Server::residentKb(const char* field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    // The field must start the line. atol skips the blanks after it and stops at the unit.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

std::string Server::log() const {
    std::string all;
    for (int i = 1; i <= runs_; ++i) all += readFile(dir_ + "/server-" + std::to_string(i) + ".log");
    return all;
}

httplib::Client Server::client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(5);
    c.set_read_timeout(60);
    c.set_write_timeout(10);
    return c;
}

}  // namespace servertest
