// Loading libSDL2 when a window is first wanted and finding the functions of its table, and
// the libraries SDL opened kept loaded for the leak checker.
#include "platform/internal/sdl_library.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

namespace plat {

SdlLibrary sdlLibrary;

// Opens SDL and finds its functions, once; false with the reason when that fails.
bool openSdl(std::string& why) {
    static bool tried = false, opened = false;
    static std::string failure;
    if (!tried) {
        tried = true;
        void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            failure = std::string("cannot load SDL (") + (e ? e : "libSDL2-2.0.so.0") + ")";
        } else {
            opened = true;
#define NELAVI_SDL_LOOKUP(name)                                                               \
    sdlLibrary.name = reinterpret_cast<decltype(sdlLibrary.name)>(dlsym(handle, #name));      \
    if (!sdlLibrary.name && opened) {                                                          \
        opened = false;                                                                        \
        failure = "the SDL library found lacks " #name;                                        \
    }
            NELAVI_SDL_FUNCTIONS(NELAVI_SDL_LOOKUP)
#undef NELAVI_SDL_LOOKUP
        }
    }
    why = failure;
    return opened;
}

// Under the leak checker: SDL_Quit unloads the X, GL and audio libraries it opened, and the
// checker, which runs after that, can then no longer name the library that allocated what
// those libraries keep for good, so its suppressions cannot match. Keep every library loaded
// until the process ends. Only the sanitizer build does this.
void keepLibrariesForTheLeakChecker() {
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace plat
