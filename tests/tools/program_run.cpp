/*
 * Starts a copy of the program as a child process with posix_spawn and waits for it. The child's
 * standard streams are wired to files, and its exit status, ending signal, peak memory and
 * captured output are gathered into a program_result. The three run entry points all go through
 * run_spawned. The other helpers make and remove scratch directories, set up a relocated copy of
 * the program beside symlinks to its libraries, and read and write whole files.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace timing_adjust_tests {

std::string program_path() { return TIMING_ADJUST_PROGRAM; }

program_result run_program(const std::vector<std::string>& args) { return run_program_at(TIMING_ADJUST_PROGRAM, args); }

namespace {

program_result run_spawned(const std::string& program, const std::vector<std::string>& args,
                           const program_streams& streams) {
    // The captured files live in this scratch directory and are removed when it is destroyed on
    // return, so their contents are read into strings first.
    scratch_dir capture;
    const std::string out_path = streams.output.empty() ? capture.file("stdout") : streams.output;
    const std::string err_path = capture.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, streams.input.c_str(), O_RDONLY, 0);
    if (streams.close_output) {
        // With descriptor 1 closed, nothing is captured and out stays empty.
        posix_spawn_file_actions_addclose(&actions, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> full{program};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of full, so full must stay alive and unchanged until
    // posix_spawn has run.
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        // When a tmpdir is given, every inherited TMPDIR entry is dropped, so the one appended
        // below is the only one in the child's environment.
        if (streams.tmpdir.empty() || std::string(*e).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*e);
    }
    if (!streams.tmpdir.empty()) environment.push_back("TMPDIR=" + streams.tmpdir);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn, not posix_spawnp, so argv[0] is taken as a path with no PATH search.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + full[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 blocks until the child ends and also fills usage, which supplies ru_maxrss for
    // max_rss_kib.
    if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("cannot wait for " + full[0]);

    program_result r;
    // A child killed by signal 9 gives exit_status -1 and end_signal 9; a normal exit with code 2
    // gives 2 and 0.
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.max_rss_kib = usage.ru_maxrss;
    if (streams.output.empty() && !streams.close_output) r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

}  // namespace

program_result run_program_at(const std::string& program, const std::vector<std::string>& args) {
    return run_spawned(program, args, {});
}

program_result run_program_with(const std::vector<std::string>& args, const program_streams& streams) {
    return run_spawned(TIMING_ADJUST_PROGRAM, args, streams);
}

// A last line without a line feed is not counted: "a\nb" gives 1.
int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

scratch_dir::scratch_dir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern then holds the created directory's
    // path.
    std::string pattern = (std::filesystem::temp_directory_path() / "timing-adjust-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a removal failure is ignored.
    std::filesystem::remove_all(path_, ec);
}

std::string program_without_modules(const scratch_dir& dir) {
    std::filesystem::create_directories(dir.file("bin"));
    std::filesystem::create_directories(dir.file("lib"));
    const std::string copy = dir.file("bin/timing-adjust");
    // copy_file with default options throws if the copy already exists, so this is meant for a
    // fresh directory.
    std::filesystem::copy_file(program_path(), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    // Only non-directory entries whose names begin with "lib" are linked. canonical makes each
    // link point at the final real file, not at another link.
    for (const auto& entry : std::filesystem::directory_iterator(TIMING_ADJUST_LIBRARY_DIR)) {
        if (entry.path().filename().string().rfind("lib", 0) == 0 && !entry.is_directory()) {
            std::filesystem::create_symlink(std::filesystem::canonical(entry.path()),
                                            dir.file("lib/" + entry.path().filename().string()));
        }
    }
    return copy;
}

// A file that cannot be opened yields an empty string, with no error raised.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // The check comes after writing, so both a failed open and a failed write throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) { return std::filesystem::is_regular_file(path); }

}  // namespace timing_adjust_tests
