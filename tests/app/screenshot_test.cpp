// The program's screenshot variable: a relative file name is written where
// the program was started, whatever directory the program moves to.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// environ is the POSIX process environment; it is declared here because unistd.h need not declare
// it, and it is copied and filtered below.
extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(Screenshot, ARelativeFileIsWrittenWhereTheProgramWasStarted) {
    // The process id in the directory name keeps runs of this test in separate processes apart.
    const fs::path dir = fs::temp_directory_path() / ("tavrelix-shot-" + std::to_string(getpid()));
    // Removing leftovers from an earlier run with the same id keeps the final check on home from
    // seeing an old image.
    fs::remove_all(dir);
    // here is the directory the child starts in; home, config and data become its HOME and XDG
    // directories, so it reads no settings of the user running the test.
    for (const char* sub : {"here", "home", "config", "data"}) fs::create_directories(dir / sub);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // rfind(prefix, 0) returns 0 only when v starts with prefix, so the && chain keeps a
        // variable only if it starts with none of the six names; each of those is then set once
        // below.
        if (v.rfind("HOME=", 0) && v.rfind("XDG_CONFIG_HOME=", 0) && v.rfind("XDG_DATA_HOME=", 0) &&
            v.rfind("QT_QPA_PLATFORM=", 0) && v.rfind("TNS_ADMIN=", 0) && v.rfind("TAVRELIX_SCREENSHOT=", 0))
            env.push_back(v);
    }
    // The program's first directory is its home's (INITIAL_DIR's default).
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
    // offscreen lets the program create and draw its window with no display.
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("TAVRELIX_SCREENSHOT=main.png");
    std::vector<char*> envp;
    // envp points into the strings held by env, so env must stay alive and unchanged until
    // posix_spawn has copied them.
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = TAVRELIX_PROGRAM, logon = "LOGON=DEMO/demo@DEMO";
    char* argv[] = {program.data(), logon.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // This glibc extension changes only the child's start directory, so the test process keeps its
    // own.
    posix_spawn_file_actions_addchdir_np(&actions, (dir / "here").c_str());
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno; a nonzero value ends the test
    // before any waiting.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The program ends by itself once the window is written.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    pid_t ended = 0;
    // Polling with WNOHANG every 50 ms turns a hung program into a failure after 120 s instead of
    // a test that never ends.
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Still 0 only when the deadline passed with the child running; the kill and blocking wait
    // reap it so no zombie is left.
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not end";
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "here" / "main.png"));
    // file_size throws for a missing file, so exists guards it; more than 1000 bytes shows an
    // image was written, not just an empty file.
    EXPECT_GT(fs::exists(dir / "here" / "main.png") ? fs::file_size(dir / "here" / "main.png") : 0u, 1000u);
    // The name must not have been resolved against home, the directory the program moves to.
    EXPECT_FALSE(fs::exists(dir / "home" / "main.png"));
    fs::remove_all(dir);
}

} // namespace
