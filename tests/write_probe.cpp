// For the kill trials and the games-at-once trials, a writer of data files through the game's
// own file layer:
//   write_probe DATA-DIR NAME         writes NAME again and again, in turns two contents of
//                                     64 KiB, until it is killed
//   write_probe DATA-DIR NAME once    writes NAME once (as the next start does) and ends
//   write_probe DATA-DIR NAME start   starts, writes nothing and ends
//   write_probe DATA-DIR GAME keep    saves a game under the new name GAME, as the save
//                                     window does, and ends
#include <cstring>
#include <string>

#include "core/game_state.h"
#include "platform/platform.h"
#include "store/store.h"

namespace {
std::string name;
enum class Mode { Forever, Once, Start, Keep } mode = Mode::Forever;

int writer(int, char**) {
    if (mode == Mode::Start) return 0;
    if (mode == Mode::Keep) {
        gs.score = 1234;
        keepGame(name);
        return 0;
    }
    const std::string a(65536, 'A'), b(65536, 'B');
    for (long i = 0;; ++i) {
        plat::writeDataFileAtomic(name, i % 2 ? b : a);
        if (mode == Mode::Once) return 0;
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    name = argv[2];
    if (argc > 3) {
        const std::string m = argv[3];
        mode = m == "once" ? Mode::Once : m == "start" ? Mode::Start : m == "keep" ? Mode::Keep : Mode::Forever;
    }
    char a0[] = "write_probe", a1[] = "--headless", a2[] = "--data";
    char* args[] = {a0, a1, a2, argv[1], nullptr};
    return plat::run(4, args, writer);
}
