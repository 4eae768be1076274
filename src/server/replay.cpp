/*
 * Runs the game on a submitted recording in a child process and reports how it ended. The
 * recording goes into a fresh directory that is removed on return; the child gets that directory,
 * its own process group, resource limits and two pipes as stdout and stderr. The parent reads both
 * pipes until they close or the deadline passes, then reaps the child and takes the result from
 * the last line of stdout and the error from the first line of stderr. Paths and environment are
 * made ready before the fork, as the child may not allocate memory before exec.
 */
#include "server/replay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace server {

namespace {

constexpr size_t kOutputCap = 64 * 1024;  // of stdout and stderr each; the rest is read and dropped

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void limit(int resource, rlim_t value) {
    // Soft and hard limit are the same, so an unprivileged child cannot raise its limit again.
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execGame(const char* game, const char* dir, const char* file, int out, int err,
                           const ReplayLimits& limits, char* const* env) {
    ::setpgid(0, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    // The pipe ends already live on as 1 and 2, so the originals can go with whatever else was
    // inherited below 1024.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (::chdir(dir) != 0) ::_exit(126);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds));
    limit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileMb) << 20);
    limit(RLIMIT_NOFILE, 64);
    // Shifting by 20 turns MiB into bytes, 512 into 536870912; a memoryMb of 0 sets no limit here.
    if (limits.memoryMb > 0) limit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryMb) << 20);
    const char* argv[] = {game, "--headless", "--replay", file, "--result-json", "--data", dir, "--shots", dir, nullptr};
    ::execve(game, const_cast<char* const*>(argv), env);
    ::_exit(127);
}

}  // namespace

ReplayRun replayInChild(const std::string& recording, const ReplayLimits& limits) {
    namespace fs = std::filesystem;
    ReplayRun run;
    const auto start = std::chrono::steady_clock::now();
    std::string dir = (fs::path(limits.workDir) / "replay-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        run.firstError = "cannot make a directory for the replay in " + limits.workDir + " (" + std::strerror(errno) + ")";
        return run;
    }
    // Removes the directory on every return from here on. The error_code form keeps a failed
    // removal from throwing out of the destructor.
    struct Gone {
        std::string path;
        ~Gone() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } gone{dir};
    const std::string file = dir + "/submitted.rec";
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool ok = fd >= 0 && writeAll(fd, recording);
        if (fd >= 0) ::close(fd);
        if (!ok) {
            run.firstError = "cannot write " + file + " (" + std::strerror(errno) + ")";
            return run;
        }
    }
    int out[2], err[2];
    // Close-on-exec keeps a replay started by another thread from holding these ends past its
    // exec; a stray write end would delay the end of file awaited below. dup2 leaves the flag off
    // the child's 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    // The child's whole environment: nothing of the server's reaches it.
    const std::string tmp = "TMPDIR=" + dir, home = "HOME=" + dir;
    char* env[] = {const_cast<char*>(tmp.c_str()), const_cast<char*>(home.c_str()),
                   const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("LC_ALL=C"), nullptr};
    const pid_t pid = ::fork();
    // execGame never returns, so the child runs no destructor and leaves the directory to the
    // parent.
    if (pid == 0) execGame(limits.game.c_str(), dir.c_str(), file.c_str(), out[1], err[1], limits, env);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        run.firstError = std::string("cannot start the replay (") + std::strerror(errno) + ")";
        return run;
    }
    ::setpgid(pid, pid);  // also here, so that the kill below finds the group whichever ran first
    std::string stdoutText, stderrText;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const auto deadline = start + std::chrono::seconds(limits.wallSeconds);
    bool killed = false;
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Kills the group first, to reach processes the game may have started, then the child by
        // itself in case its group is not set up.
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                std::string& text = i == 0 ? stdoutText : stderrText;
                // Past the cap the pipe is still emptied, so the child does not block on a full
                // one. With 64000 bytes kept, a read of 4096 adds 1536 and drops the rest.
                if (text.size() < kOutputCap) text.append(buf, std::min<size_t>(static_cast<size_t>(got), kOutputCap - text.size()));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                // poll passes over a negative descriptor, so the finished pipe can stay in the
                // array.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (killed) {
        run.ending = ReplayRun::KilledByTime;
    } else if (WIFEXITED(status)) {
        run.ending = WEXITSTATUS(status) == 127 ? ReplayRun::CouldNotStart : ReplayRun::Finished;
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // The CPU limit ends the child with SIGXCPU (or SIGKILL past the hard limit).
        const int sig = WTERMSIG(status);
        run.ending = sig == SIGXCPU || sig == SIGKILL ? ReplayRun::KilledByTime : ReplayRun::Crashed;
        run.signal = sig;
    }
    while (!stdoutText.empty() && stdoutText.back() == '\n') stdoutText.pop_back();
    // Trailing newlines are gone by now, so this finds the start of the last line with text;
    // without a newline the whole output is that line.
    const size_t lineStart = stdoutText.rfind('\n');
    run.resultLine = lineStart == std::string::npos ? stdoutText : stdoutText.substr(lineStart + 1);
    run.firstError = stderrText.substr(0, stderrText.find('\n'));
    if (run.ending == ReplayRun::CouldNotStart && run.firstError.empty())
        run.firstError = "cannot run the game " + limits.game;
    return run;
}

}  // namespace server
