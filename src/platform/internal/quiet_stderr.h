// While SDL starts its video and audio, the libraries below it (ALSA, the Wayland and X
// clients) write their own complaints to stderr: eight lines without a sound card, one
// without XDG_RUNTIME_DIR. They go to a scratch file meanwhile; the program says in one
// clear line what it means for the player.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace plat {

class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        std::FILE* scratch = std::tmpfile();
        if (saved_ < 0 || !scratch) {
            if (scratch) std::fclose(scratch);
            return;
        }
        ::dup2(::fileno(scratch), STDERR_FILENO);
        std::fclose(scratch);  // stderr keeps it open until it is given back
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace plat
