// The window backend's screenshot (F10, Print Screen): the screen as shown, as a PNG file in
// the data directory.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/drives.h"
#include "platform/internal/runtime.h"
#include "platform/internal/window_backend.h"

namespace plat {

// The screen as shown, into the data directory under the next free number (the one given, not
// the one a replay made for itself).
void WindowBackend::saveScreenshot() {
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "nelavi-%03d.png", n);
        const std::string path = screenshotPath(name);
        if (access(path.c_str(), F_OK) == 0) continue;
        // Written beside its name first, so a run killed meanwhile leaves no half picture
        // (and the next start removes the temporary).
        const std::string temp = path + ".tmp" + std::to_string(getpid());
        errno = 0;
        if (writeScreenPng(temp) && std::rename(temp.c_str(), path.c_str()) == 0) {
            std::fprintf(stderr, "nelavi: saved the screen as %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "nelavi: cannot save the screen as %s (%s)\n", path.c_str(),
                         std::strerror(errno ? errno : EIO));
            std::remove(temp.c_str());
        }
        return;
    }
}

}  // namespace plat
