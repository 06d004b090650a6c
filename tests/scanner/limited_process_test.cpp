// Work in a child process: how it ended, what it handed back, and that the
// parent's signal handlers and blocked signals do not follow it there.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu_budget.h"
#include "image_decoder.h"
#include "limited_process.h"
#include "pdf_builder.h"
#include "test_files.h"

namespace tovelandrix::testing {
namespace {

using host::image_load_error;
using host::detail::limited_process;
using host::detail::process_outcome;
using host::detail::shared_block;

// Limits of whole seconds of CPU; the times of the others as given.
host::detail::process_limits limits(unsigned cpu_seconds, std::chrono::milliseconds stall = std::chrono::seconds{60},
                                    std::chrono::milliseconds wall = std::chrono::seconds{60}) {
    host::detail::process_limits l;
    l.cpu = std::chrono::seconds{cpu_seconds};
    l.stall = stall;
    l.wall = wall;
    return l;
}

// The read end of a pipe nothing is written to, for a child to wait on.
int never_written = -1;

// Uses a little CPU now and then, never stopping for long.
void works_slowly() {
    for (;;) {
        for (volatile unsigned long n = 0; n < 100000; n = n + 1) {
        }
        ::usleep(20000);
    }
}

TEST(LimitedProcess, HowTheWorkEnded) {
    using kind = process_outcome::kind;
    using std::chrono::milliseconds;
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    never_written = pipe_ends[0];
    // A child that uses no CPU is ended after the stall time, one that
    // uses a little after the wall time; the long limits never come into
    // play, so no verdict depends on how busy the machine is.
    const struct {
        const char* name;
        void (*work)();
        host::detail::process_limits limits;
        kind how;
        int signal;  // -1: either of the two that mean out of time
    } cases[] = {
        {"returns", [] {}, limits(1), kind::finished, 0},
        {"spins past its second of CPU", [] { for (volatile unsigned long n = 0;; n = n + 1) {} }, limits(1), kind::out_of_time, -1},
        {"sleeps", [] { for (;;) ::pause(); }, limits(60, milliseconds{200}), kind::stalled, SIGKILL},
        {"waits on a pipe", [] { char c; (void)!::read(never_written, &c, 1); }, limits(60, milliseconds{200}), kind::stalled, SIGKILL},
        {"works slowly past its time", works_slowly, limits(60, std::chrono::seconds{60}, milliseconds{300}), kind::overran, SIGKILL},
        {"crashes", [] { std::raise(SIGSEGV); }, limits(1), kind::ended, SIGSEGV},
        {"exits early", [] { ::_exit(3); }, limits(1), kind::ended, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        limited_process child(c.limits, c.work);
        const process_outcome outcome = child.wait();
        EXPECT_EQ(outcome.how, c.how);
        if (c.signal >= 0) {
            EXPECT_EQ(outcome.signal, c.signal);
        } else {
            EXPECT_TRUE(outcome.signal == SIGXCPU || outcome.signal == SIGKILL) << outcome.signal;
        }
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

// Children waited for together share their CPU time: two that spin are
// both ended once they have used one second between them, each of them far
// from its own limit.
TEST(LimitedProcess, ChildrenWaitedForTogetherShareTheirCpuTime) {
    const auto spin = [] { for (volatile unsigned long n = 0;; n = n + 1) {} };
    limited_process a(limits(30), spin), b(limits(30), spin);
    const std::vector<process_outcome> outcomes = limited_process::wait_all({&a, &b}, std::chrono::seconds{1});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].how, process_outcome::kind::out_of_time);
    EXPECT_EQ(outcomes[1].how, process_outcome::kind::out_of_time);
    EXPECT_GE(outcomes[0].cpu_used + outcomes[1].cpu_used, std::chrono::seconds{1});
    EXPECT_LT(outcomes[0].cpu_used + outcomes[1].cpu_used, std::chrono::seconds{30});
}

TEST(LimitedProcess, HandsBackThroughSharedMemory) {
    shared_block block(1 << 20);
    limited_process child(limits(5), [&] {
        for (std::size_t i = 0; i < block.size(); ++i) block.data()[i] = static_cast<unsigned char>(i % 251);
    });
    ASSERT_EQ(child.wait().how, process_outcome::kind::finished);
    for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block.data()[i], i % 251) << i;
}

// Set by the parent's handler, in memory the child shares: a child that ran
// it would be seen.
unsigned char* handler_ran = nullptr;
extern "C" void note_handler(int) { *handler_ran = 1; }

TEST(LimitedProcess, ParentsHandlersAndBlockedSignalsStayBehind) {
    shared_block flag(1);
    handler_ran = flag.data();
    struct sigaction handler {}, previous {};
    handler.sa_handler = note_handler;
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(::sigaction(SIGTERM, &handler, &previous), 0);
    // SIGTERM held in the parent: a child that kept the mask would not end.
    sigset_t term, saved;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &saved), 0);

    limited_process child(limits(5), [] { std::raise(SIGTERM); });
    const process_outcome outcome = child.wait();

    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::sigaction(SIGTERM, &previous, nullptr);
    EXPECT_EQ(outcome.how, process_outcome::kind::ended);
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_EQ(*flag.data(), 0) << "the parent's handler ran in the child";
}

TEST(LimitedProcess, ChildNotWaitedForIsEndedAndReaped) {
    shared_block pid_of_child(sizeof(pid_t));
    const auto child_pid = [&] {
        pid_t pid = 0;
        std::memcpy(&pid, pid_of_child.data(), sizeof pid);
        return pid;
    };
    {
        limited_process child(limits(60), [&] {
            const pid_t self = ::getpid();
            std::memcpy(pid_of_child.data(), &self, sizeof self);
            for (;;) ::pause();
        });
        while (child_pid() == 0) ::usleep(1000);
    }
    // Gone, not a zombie: the pid is no process any more.
    EXPECT_EQ(::kill(child_pid(), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Busy processes holding every core four times over, as long as it lives:
// a machine far busier than it has cores.
class busy_machine {
public:
    busy_machine() {
        const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < 4 * cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~busy_machine() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    busy_machine(const busy_machine&) = delete;
    busy_machine& operator=(const busy_machine&) = delete;
    bool busy() const { return !pids_.empty(); }

private:
    std::vector<pid_t> pids_;
};

// A JBIG2 page of 20000 x 20000 pixels whose generic region is coded in a
// few bytes: template 0 without typical prediction, its adaptive pixels off
// their usual places, then a few bytes and the end marker. Its decodings
// take seconds of CPU.
std::string slow_generic_page(unsigned side) {
    const std::string few_bytes = std::string("\x00\xFC\xFF\x04\xFF\xFE\xFE\x01\xFE", 9) + "\x12\x34\xFF\xAC";
    return jbig2_generic_page(side, side, few_bytes);
}

// Decodes the page within the budget; returns the refusal, or "decoded".
std::string jbig2_refusal(const std::string& jbig2, unsigned width, unsigned height, host::cpu_budget& budget) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(jbig2.data());
    try {
        host::detail::decode_jbig2("slow.pdf", bytes, jbig2.size(), nullptr, 0, static_cast<int>(width),
                                   static_cast<int>(height), budget);
        return "decoded";
    } catch (const image_load_error& e) {
        return e.what();
    }
}

// A JBIG2 page whose decoding takes longer than its CPU time is refused,
// naming the limit, however the time is spent: a large generic region coded
// in a few bytes, a symbol drawn over the whole region at each of its
// instances, or a symbol dictionary whose every pixel is coded.
TEST(LimitedProcess, Jbig2DecodingPastItsCpuTimeIsRefused) {
    temp_dir dir;
    const auto bomb = [&](const std::string& arguments) {
        const std::string raw = dir.file("bomb.jb2");
        const std::string command =
            "python3 '" JBIG2_BOMB_SCRIPT "' " + arguments + " " + dir.file("bomb.pdf") + " --raw " + raw + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return read_bytes(raw);
    };
    constexpr unsigned side = 20000;
    const struct {
        const char* name;
        std::string jbig2;
        unsigned width, height;
    } cases[] = {
        {"generic region", slow_generic_page(side), side, side},
        {"text region", bomb("text --instances 2000 --width 5400 --height 8000"), 5400, 8000},
        {"symbol dictionary", bomb("symbols --dictionaries 1 --width 5400 --height 8000"), 5400, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::cpu_budget budget(std::chrono::seconds{1});
        EXPECT_EQ(jbig2_refusal(c.jbig2, c.width, c.height, budget),
                  "slow.pdf: decoding it takes more than 1 s of CPU in all (the limit)");
        // What the decodings used is the budget's, spent.
        EXPECT_TRUE(budget.spent());
    }
}

// The same refusal beside processes that keep every core busy: a decoding
// is ended for the CPU time it used, not for the time it waited.
TEST(LimitedProcess, Jbig2CpuLimitHoldsOnABusyMachine) {
    constexpr unsigned side = 20000;
    const std::string page = slow_generic_page(side);
    const busy_machine machine;
    ASSERT_TRUE(machine.busy());
    host::cpu_budget budget(std::chrono::seconds{1});
    EXPECT_EQ(jbig2_refusal(page, side, side, budget),
              "slow.pdf: decoding it takes more than 1 s of CPU in all (the limit)");
}

// What earlier decodings of the analysis used is not there for the next:
// a budget nearly spent ends a decoding that its whole limit would let
// finish, and one spent starts none.
TEST(LimitedProcess, Jbig2DecodingGetsWhatIsLeftOfTheBudget) {
    constexpr unsigned side = 20000;
    const std::string page = slow_generic_page(side);
    const struct {
        const char* name;
        std::chrono::milliseconds used_before;
        unsigned decodings;  // started
    } cases[] = {
        {"half a second left", std::chrono::milliseconds{29500}, 1},
        {"nothing left", std::chrono::milliseconds{30000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::cpu_budget budget(std::chrono::seconds{30});
        budget.charge(c.used_before);
        EXPECT_EQ(jbig2_refusal(page, side, side, budget),
                  "slow.pdf: decoding it takes more than 30 s of CPU in all (the limit)");
        EXPECT_EQ(budget.jbig2_decodings(), c.decodings);
    }
}

}  // namespace
}  // namespace tovelandrix::testing
