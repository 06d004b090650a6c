/*
 * Starts the built program in the background with posix_spawn and lets a test reach it while it
 * runs. Its standard output and error go to files in the scratch_dir that running_program owns. A
 * test constructs running_program, may poll wait_until_handling or wait_for_error_text, then calls
 * wait once; wait reaps the child, sets pid_ to -1 and reads both capture files. If wait is never
 * called, the destructor kills and reaps the child. run_program_with constructs and then waits,
 * for a test that needs no contact with the program while it runs.
 */
#include "background_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace timing_adjust_tests {

running_program::running_program(const std::vector<std::string>& args, const run_setup& setup) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.standard_input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, setup.standard_input, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, capture_.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, capture_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!setup.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.folder.c_str());

    std::vector<std::string> env;
    // Copies the test's environment but drops each entry whose name setup.environment overrides.
    // The check is a prefix match on NAME=, so overriding PATH keeps PATHX. The overrides are
    // appended afterwards in their order, so a name given twice yields two entries.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : setup.environment) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : setup.environment) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    // These pointers point into env and full, which both live until the constructor ends, past the
    // posix_spawn call.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> full{program_path()};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The program starts with SIGINT and SIGTERM handled the default way,
    // whatever the test runner left.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    // argv[0] is program_path(), taken as the path to execute with no PATH search.
    const int spawned = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error("cannot start " + full[0]);
}

running_program::~running_program() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool running_program::wait_until_handling(int signal, int limit_ms) const {
    // Bit signal-1 of the SigCgt mask marks signal n as caught: SIGINT (2) is 0x2 and SIGTERM (15)
    // is 0x4000. The status file is reread every 10 ms, so a limit of 100 gives ten tries and a
    // limit of 0 gives none.
    const unsigned long long bit = 1ULL << (signal - 1);
    for (int waited = 0; waited < limit_ms; waited += 10) {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            // Skips the seven characters of SigCgt: and reads the rest of the line as hex.
            if (line.rfind("SigCgt:", 0) == 0 && (std::strtoull(line.c_str() + 7, nullptr, 16) & bit) != 0) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool running_program::wait_for_error_text(const std::string& text, int limit_ms) const {
    for (int waited = 0; waited < limit_ms; waited += 10) {
        if (read_file(capture_.file("stderr")).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

program_result running_program::wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) throw std::runtime_error("cannot wait for the program");
    // Once the child is reaped, pid_ is -1, so the destructor sends no SIGKILL. exit_status is -1
    // when a signal ended the program, and end_signal is 0 for a normal exit.
    pid_ = -1;
    program_result r;
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = read_file(capture_.file("stdout"));
    r.err = read_file(capture_.file("stderr"));
    return r;
}

program_result run_program_with(const std::vector<std::string>& args, const run_setup& setup) {
    running_program p(args, setup);
    return p.wait();
}

}  // namespace timing_adjust_tests
