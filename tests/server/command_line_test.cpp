// The server's command line and start: one line on stderr and its exit code for what cannot be.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "server_support.h"

using namespace servertest;

namespace {

// Starts the real server program through the shell with one command line after another and
// compares its exit code and output with what is expected. runServer gathers code, stdout and
// stderr into a Ran, which the single test then checks for the bad command lines, for --help and
// for --version.
struct Ran {
    int code;
    std::string out, err;
};

// The shell splits args at spaces and sends both streams to files in dir, which the next call
// overwrites. A server ended by a signal has no exit code and gives -1, which matches none of the
// expected codes.
Ran runServer(const std::string& dir, const std::string& args) {
    const std::string command = std::string(NELAVI_SERVER) + " " + args + " >" + dir + "/out 2>" + dir + "/err";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir + "/out"), readFile(dir + "/err")};
}

TEST(ServerCommandLine, EachProblemIsOneLineWithItsExitCode) {
    TempDir dir;
    writeFile(dir.path + "/not-a-db", "this is no SQLite file, but long enough to be read as one and refused: " + std::string(200, 'x'));
    // Code 2 stands for a command line that cannot be understood, code 1 for a well-formed one
    // whose database or game cannot be used.
    struct Case {
        std::string args;
        int code;
        const char* says;
    } cases[] = {
        {"--frobnicate", 2, "unknown option --frobnicate"},
        {"--listen 127.0.0.1", 2, "--listen takes HOST:PORT"},
        {"--rate -1", 2, "--rate takes"},
        {"--listen", 2, "--listen needs HOST:PORT"},
        {"--database sqlite:" + dir.path + "/not-a-db --listen 127.0.0.1:0", 1, "not-a-db"},
        {"--database sqlite:" + dir.path + "/no/such/dir/r.db --listen 127.0.0.1:0", 1, "cannot open the database"},
        {"--database postgresql:///x?host=" + dir.path + " --listen 127.0.0.1:0", 1, "cannot open the database"},
        {"--game " + dir.path + "/no-game --database sqlite:" + dir.path + "/r.db --listen 127.0.0.1:0", 1, "cannot run the game"},
    };
    for (const auto& k : cases) {
        Ran r = runServer(dir.path, k.args);
        EXPECT_EQ(r.code, k.code) << k.args << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << k.args << ": " << r.err;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(r.err.rfind("nelavi-server: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << k.args << ": " << r.err;
    }
    Ran help = runServer(dir.path, "--help");
    EXPECT_EQ(help.code, 0);
    for (const char* option : {"--listen HOST:PORT", "--database URL", "--rate N", "--replay-seconds N", "exit codes:"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    Ran version = runServer(dir.path, "--version");
    EXPECT_EQ(version.out, "nelavi-server " NELAVI_PROJECT_VERSION "\n");
}

}  // namespace
