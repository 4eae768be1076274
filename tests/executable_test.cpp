// The real executable, started as a newcomer starts it: its own process, a clean environment,
// a fresh working directory; what it prints, what it leaves behind and its exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/cp437.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;  // -1 when it had to be killed
    std::string out, err;
};

// Starts the program in `cwd` with exactly the environment `env`; kills it after `seconds`.
Outcome runExecutable(const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& env = {"PATH=/usr/bin:/bin"}, int seconds = 20) {
    const std::string outFile = cwd + "/../stdout.txt", errFile = cwd + "/../stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!freopen(outFile.c_str(), "w", stdout) || !freopen(errFile.c_str(), "w", stderr)) _exit(126);
        std::vector<std::string> all = {NELAVI_EXECUTABLE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The sanitizer build's settings are all the environment keeps of the test's own.
        std::vector<std::string> allEnv = env;
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = getenv(keep)) allEnv.push_back(std::string(keep) + "=" + v);
        for (auto& e : allEnv) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(NELAVI_EXECUTABLE, argv.data(), envp.data());
        _exit(127);
    }
    Outcome r;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.out = test::readFile(outFile);
    r.err = test::readFile(errFile);
    return r;
}

// A fresh working directory inside a scratch folder (the captured output goes beside it).
std::string workDir(const std::string& name) {
    std::string d = test::freshDir(name) + "/work";
    fs::create_directories(d);
    return d;
}

long lines(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(Executable, HelpAndVersionFitATerminalAndEndWithZero) {
    std::string dir = workDir("exe-help");
    for (const char* flag : {"--help", "-h"}) {
        Outcome r = runExecutable({flag}, dir);
        EXPECT_EQ(r.code, 0) << flag;
        EXPECT_EQ(r.out.rfind("usage: nelavi", 0), 0u) << r.out;
        for (const char* part : {"--data DIR", "--no-display", "keys:", "F2", "exit codes:", "  4 "})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            EXPECT_LE(plat::utf8Characters(line).size(), 80u) << line;
        EXPECT_EQ(r.err, "");
    }
    Outcome v = runExecutable({"--version"}, dir);
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out.rfind("nelavi ", 0), 0u);
    EXPECT_EQ(lines(v.out), 1);
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST(Executable, ABadCommandLineIsOneLineAndExitCodeTwo) {
    std::string dir = workDir("exe-usage");
    fs::create_directories(dir + "/../plain");
    test::writeFile(dir + "/../a-file", "x");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"help"}, "help"},
        {{"-x"}, "-x"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"--scale"}, "--scale"},
        {{"--data", "../no-such-dir"}, "no-such-dir"},
        {{"--data", "../a-file"}, "no directory"},
        {{"--headless", "--script", "../plain"}, "is a directory"},
        {{"--headless", "--replay", "../plain"}, "is a directory"},
        {{"--headless", "--script", "../missing.txt"}, "missing.txt"},
    };
    for (const Case& c : cases) {
        Outcome r = runExecutable(c.args, dir);
        EXPECT_EQ(r.code, 2) << c.args[0];
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("nelavi: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(filesIn(dir).empty());
}

// Without any display the program shows the four lines of its text screen and ends with exit
// code 0, writing nothing; SDL's invisible drivers do not count as a screen.
TEST(Executable, WithoutADisplayTheFourLinesAndExitCodeZero) {
    std::string dir = workDir("exe-display");
    for (std::vector<std::string> env : {std::vector<std::string>{"PATH=/usr/bin:/bin"},
                                         {"PATH=/usr/bin:/bin", "DISPLAY=:199"},
                                         {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "TERM=dumb"}}) {
        Outcome r = runExecutable({}, dir, env, 20);
        EXPECT_EQ(r.code, 0) << env.back();
        for (const char* line : {"Ihr System besitzt K E I N E  VGA-Karte.", "Das Spiel kann nicht gestartet werden.",
                                 "Nächste Anschaffung -> V G A  -  Karte", "       !! es lohnt sich  !!"})
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("cannot start"), std::string::npos) << r.err;
        EXPECT_TRUE(filesIn(dir).empty()) << filesIn(dir).front();
    }
}

TEST(Executable, AScriptThatRunsOutEndsWithThreeAndFilesThatCannotBeWrittenWithFour) {
    std::string dir = workDir("exe-script");
    test::writeFile(dir + "/../play.txt", "wait 3000\nshot a.png\n");
    Outcome r = runExecutable({"--headless", "--script", "../play.txt", "--shots", "."}, dir);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_GT(fs::file_size(dir + "/a.png"), 1000u);
    // A directory no one can write, not even root.
    Outcome shot = runExecutable({"--headless", "--script", "../play.txt", "--shots", "/proc"}, dir);
    EXPECT_EQ(shot.code, 4) << shot.err;
    EXPECT_NE(shot.err.find("cannot write /proc/a.png"), std::string::npos) << shot.err;
    Outcome wav = runExecutable({"--headless", "--script", "../play.txt", "--wav", "/proc/x.wav"}, dir);
    EXPECT_EQ(wav.code, 4) << wav.err;
    EXPECT_EQ(lines(wav.err), 1) << wav.err;
    // A data directory that cannot be written: one line, and the game plays on.
    Outcome ro = runExecutable({"--headless", "--script", "../play.txt", "--data", "/proc", "--shots", "."}, dir);
    EXPECT_EQ(ro.code, 3) << ro.err;
    EXPECT_EQ(lines(ro.err), 1) << ro.err;
    EXPECT_NE(ro.err.find("will not be kept"), std::string::npos) << ro.err;
}

namespace {

// A process id that no process has now: a child that has ended.
pid_t deadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

bool anyTemporaryIn(const std::string& dir) {
    for (const auto& name : filesIn(dir))
        if (name.find(".tmp") != std::string::npos) return true;
    return false;
}

}  // namespace

// A start that writes nothing removes what runs killed while they wrote left behind, for
// every file the game writes; a temporary of a run that still lives, and files that are none
// of the game's, stay.
TEST(Executable, AStartRemovesTheTemporariesOfDeadRunsEvenWhenItWritesNothing) {
    std::string dir = workDir("exe-stray");
    const std::string data = dir + "/../data", config = dir + "/../config/nelavi";
    fs::create_directories(data);
    fs::create_directories(config);
    test::writeFile(dir + "/../play.txt", "wait 1000\n");
    test::writeFile(data + "/besten.dat", "500 Anna 01 02 1991\n");
    test::writeFile(config + "/settings", "volume 40\n");
    const std::string dead = std::to_string(deadPid()), alive = std::to_string(getpid());
    const std::vector<std::string> stray = {"besten.dat.tmp" + dead, "gesamt.spl.tmp" + dead, "Otto.spl.tmp" + dead,
                                            "nelavi-001.png.tmp" + dead};
    const std::vector<std::string> kept = {"besten.dat.tmp" + alive, "notes.txt.tmp" + dead, "besten.dat.tmpx"};
    for (const auto& name : stray) test::writeFile(data + "/" + name, "half");
    for (const auto& name : kept) test::writeFile(data + "/" + name, "other");
    test::writeFile(config + "/settings.tmp" + dead, "half");
    // Headless: the data directory; without a display the window game reads its settings only.
    Outcome r = runExecutable({"--headless", "--script", "../play.txt", "--data", data}, dir);
    EXPECT_EQ(r.code, 3) << r.err;
    Outcome w = runExecutable({"--data", data}, dir, {"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + config + "/.."});
    EXPECT_EQ(w.code, 0) << w.err;
    for (const auto& name : stray) EXPECT_FALSE(fs::exists(data + "/" + name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(data + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(config + "/settings.tmp" + dead));
    EXPECT_EQ(test::readFile(data + "/besten.dat"), "500 Anna 01 02 1991\n");
    EXPECT_EQ(test::readFile(config + "/settings"), "volume 40\n");
}

// Under a file-size limit (ulimit -f 0) a write fails as on a full disk: one line, no
// temporary left, and play goes on to the script's end. What the program says goes through a
// pipe, which the limit does not bound.
TEST(Executable, AFileSizeLimitIsAWriteThatFailsNotACrash) {
    std::string dir = workDir("exe-fsize");
    test::writeFile(dir + "/../play.txt", "wait 3000\n");
    fs::create_directories(dir + "/../data");
    const std::string command = "cd '" + dir + "' && (ulimit -f 0; exec env -i PATH=/usr/bin:/bin '" NELAVI_EXECUTABLE
                                "' --headless --script ../play.txt --data ../data) 2>&1; echo \"exit code $?\"";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) said.append(buf, n);
    pclose(pipe);
    EXPECT_EQ(lines(said), 2) << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
    EXPECT_EQ(said.find("the old file is kept"), std::string::npos) << "there was no old file: " << said;
    EXPECT_NE(said.find("exit code 3\n"), std::string::npos) << said;
    EXPECT_FALSE(anyTemporaryIn(dir + "/../data"));
}

// disk.dat that cannot be read as its two numbers is said in one line; the calibration stands.
TEST(Executable, ADiskDatThatCannotBeReadIsSaidInOneLine) {
    struct Case {
        const char* content;  // nullptr: a directory of that name
        bool said;
    } cases[] = {{"1 20\n", false}, {"0x1 020\n", false}, {"abc\n", true}, {"1\n", true}, {"", true}, {nullptr, true}};
    for (const Case& c : cases) {
        std::string dir = workDir("exe-diskdat");
        test::writeFile(dir + "/../play.txt", "wait 1000\n");
        if (c.content) test::writeFile(dir + "/disk.dat", c.content);
        else fs::create_directories(dir + "/disk.dat");
        Outcome r = runExecutable({"--headless", "--script", "../play.txt", "--data", "."}, dir);
        const std::string shown = c.content ? c.content : "a directory";
        EXPECT_EQ(r.code, 3) << shown << r.err;
        EXPECT_EQ(lines(r.err), c.said ? 1 : 0) << shown << ": " << r.err;
        EXPECT_EQ(r.err.find("disk.dat") != std::string::npos, c.said) << r.err;
    }
}

// Scripts and recordings are read with bounds: a line longer than 64 KiB is one line naming
// the file and the line, exit code 2; what a pipe or a device gives is held up to 8 MiB. Endless
// input (/dev/zero, an endless pipe) ends the same way, in little memory and time.
TEST(Executable, EndlessOrOverlongScriptsAndRecordingsAreOneLineAndExitCodeTwo) {
    std::string dir = workDir("exe-bounds");
    test::writeFile(dir + "/../long-line.txt", "wait 10\n" + std::string(70000, ' ') + "wait 10\n");
    test::writeFile(dir + "/../long-line.rec", "# recorded by nelavi 0.1.0\n# " + std::string(70000, 'x') + "\n");
    struct Case {
        const char* option;
        std::string file, says;
    } cases[] = {
        {"--script", "/dev/zero", "line 1 is longer than 65536 bytes"},
        {"--replay", "/dev/zero", "line 1 is longer than 65536 bytes"},
        {"--script", "../long-line.txt", "long-line.txt line 2 is longer than 65536 bytes"},
        {"--replay", "../long-line.rec", "long-line.rec line 2 is longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        Outcome r = runExecutable({"--headless", c.option, c.file}, dir, {"PATH=/usr/bin:/bin"}, 20);
        EXPECT_EQ(r.code, 2) << c.option << " " << c.file << ": " << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // An endless pipe of good lines: held up to the bound, then one line.
    const std::string command = "cd '" + dir + "' && yes 'wait 1' | env -i PATH=/usr/bin:/bin '" NELAVI_EXECUTABLE
                                "' --headless --script /dev/stdin 2>&1; echo \"exit code $?\"";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) said.append(buf, n);
    pclose(pipe);
    EXPECT_NE(said.find("is larger than 8 MiB"), std::string::npos) << said;
    EXPECT_NE(said.find("exit code 2\n"), std::string::npos) << said;
    EXPECT_EQ(lines(said), 2) << said;
}

// A FIFO named settings does not hold the start: one line, and the window game goes on (here to
// its text screen, without a display).
TEST(Executable, ASettingsFileThatIsAFifoDoesNotBlockTheStart) {
    std::string dir = workDir("exe-settings-fifo");
    const std::string config = dir + "/../config";
    fs::create_directories(config + "/nelavi");
    ASSERT_EQ(mkfifo((config + "/nelavi/settings").c_str(), 0644), 0);
    Outcome r = runExecutable({"--data", "."}, dir, {"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + config}, 10);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("settings"), std::string::npos) << r.err;
    EXPECT_EQ(fs::status(config + "/nelavi/settings").type(), fs::file_type::fifo);
}

// What a server ranks: the result the replay gave, as one JSON line, and whether it proves
// its recording; a warp or a loaded saved game is said, so that such a game is not ranked
// with games played from picture 1.
TEST(Executable, AReplayWithResultJsonPrintsTheResultTheReplayGaveAsOneLine) {
    const std::string dir = workDir("exe-result-json");
    const std::string fixtures = std::string(NELAVI_SOURCE_DIR) + "/tests/fixtures/recordings/";
    std::string claimsMore = test::readFile(fixtures + "full-game.rec");
    claimsMore.replace(claimsMore.find("# outcome score 2554"), 20, "# outcome score 9999");
    test::writeFile(dir + "/../claims-more.rec", claimsMore);
    struct Case {
        std::string file;
        int code;
        std::vector<std::string> parts;  // pieces of the line
    } cases[] = {
        {fixtures + "full-game.rec", 0,
         {"{\"proved\": true, \"exit\": 0, \"version\": \"0.1.0\", \"recorded_version\": \"0.1.0\", \"warp\": 0, \"date\": \"1991-06-15\"",
          "\"differs\": \"\"", "\"points\": 2554, \"picture\": 10, \"worms\": 1, \"tempo\": 3, \"name\": \" Tester\", \"loaded\": false}"}},
        {fixtures + "lost-at-picture-3.rec", 0, {"\"proved\": true", "\"warp\": 3", "\"picture\": 3", "\"loaded\": false"}},
        {fixtures + "menu-manual-save-load.rec", 0, {"\"proved\": true", "\"warp\": 6", "\"loaded\": true"}},
        // The claim is not the result: the points are the replay's, and it does not prove.
        {dir + "/../claims-more.rec", 5, {"\"proved\": false", "\"differs\": \"the replay of ", "recorded score 9999"}},
    };
    for (const auto& k : cases) {
        Outcome r = runExecutable({"--headless", "--replay", k.file, "--result-json"}, dir);
        EXPECT_EQ(r.code, k.code) << k.file << "\n" << r.err;
        EXPECT_EQ(lines(r.out), 1) << r.out;
        for (const auto& part : k.parts) EXPECT_NE(r.out.find(part), std::string::npos) << k.file << ": " << part << "\n" << r.out;
        EXPECT_EQ(r.out.find("\"points\": 9999"), std::string::npos) << "the points claimed reached the result";
    }
}
