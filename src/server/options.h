// The server's command line, declared once in the table in options.cpp (which prints --help).
#pragma once

#include <string>

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8090;
    std::string database = "sqlite:nelavi-results.db";
    std::string game;     // the game's program; empty: beside this program, else /usr/games/nelavi
    std::string web;      // the browser build served under /play/; empty: none
    std::string workDir;  // where replays get their temporary directories; empty: $TMPDIR or /tmp
    std::string portFile; // the port listened on is written here (for --listen HOST:0)
    int rate = 30;        // submissions an address may make a minute; 0: no limit
    int replays = 0;      // replays at once; 0: one a core
    int threads = 64;     // connections served at once
    long replayMemoryMb = 512;
    int replaySeconds = 30;
    bool behindProxy = false;  // the client's address is the last of X-Forwarded-For
    bool help = false, version = false;
};

struct ServerParse {
    ServerOptions options;
    std::string error;
};

ServerParse parseServerOptions(int argc, char** argv);
std::string serverUsage();

}  // namespace server
