// For the kill trials: writes a data file again and again, in turns two contents of 64 KiB,
// through the game's atomic writer, until it is killed.
//   write_probe DATA-DIR NAME         write for ever
//   write_probe DATA-DIR NAME once    write once (as the next start does) and end
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {
std::string name;
bool once = false;

int writer(int, char**) {
    const std::string a(65536, 'A'), b(65536, 'B');
    for (long i = 0;; ++i) {
        plat::writeDataFileAtomic(name, i % 2 ? b : a);
        if (once) return 0;
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    name = argv[2];
    once = argc > 3 && std::strcmp(argv[3], "once") == 0;
    char a0[] = "write_probe", a1[] = "--headless", a2[] = "--data";
    char* args[] = {a0, a1, a2, argv[1], nullptr};
    return plat::run(4, args, writer);
}
