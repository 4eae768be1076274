// nelavi-server: the shared best list. Every result in it is proved by replaying its
// recording in the game.
#include <cstdio>

#include "server/options.h"
#include "server/service.h"

int main(int argc, char** argv) {
    const server::ServerParse parsed = server::parseServerOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "nelavi-server: %s (try nelavi-server --help)\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(server::serverUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("nelavi-server %s\n", NELAVI_VERSION);
        return 0;
    }
    return server::serve(parsed.options);
}
