// While SDL starts its video and audio, the libraries below it (ALSA, the Wayland and X
// clients) write their own complaints to stderr: eight lines without a sound card, one
// without XDG_RUNTIME_DIR. They go to a scratch file meanwhile; the program says in one
// clear line what it means for the player.
//
// The sound device is opened on a thread of its own, and a sound server that stands still
// can hold that open for long: the program's own lines ("nelavi: ...") that other threads
// write meanwhile are passed on when stderr is given back, and the end of a run can give it
// back before the open returns (endNow). One quiet at a time; a second one meanwhile does
// nothing.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace plat {

class QuietStderr {
public:
    QuietStderr() {
        std::lock_guard<std::mutex> lock(mutex());
        if (active()) return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        scratch_ = std::tmpfile();
        if (saved_ < 0 || !scratch_) {
            if (scratch_) std::fclose(scratch_);
            if (saved_ >= 0) ::close(saved_);
            return;
        }
        ::dup2(::fileno(scratch_), STDERR_FILENO);
        active() = this;
    }
    ~QuietStderr() {
        std::lock_guard<std::mutex> lock(mutex());
        if (active() == this) giveBack();
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

    // Gives stderr back now, whoever holds the quiet.
    static void endNow() {
        std::lock_guard<std::mutex> lock(mutex());
        if (active()) active()->giveBack();
    }

private:
    void giveBack() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::rewind(scratch_);
        char line[1024];
        while (std::fgets(line, sizeof line, scratch_))
            if (std::strncmp(line, "nelavi: ", 8) == 0) std::fputs(line, stderr);
        std::fflush(stderr);
        std::fclose(scratch_);
        active() = nullptr;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QuietStderr*& active() {
        static QuietStderr* a = nullptr;
        return a;
    }
    int saved_ = -1;
    std::FILE* scratch_ = nullptr;
};

}  // namespace plat
