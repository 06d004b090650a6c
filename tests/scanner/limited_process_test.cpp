// Work in a child process: how it ended, what it handed back, and that the
// parent's signal handlers and blocked signals do not follow it there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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

TEST(LimitedProcess, HowTheWorkEnded) {
    using kind = process_outcome::kind;
    const struct {
        const char* name;
        void (*work)();
        unsigned cpu_seconds, wall_seconds;
        kind how;
        int signal;
    } cases[] = {
        {"returns", [] {}, 1, 60, kind::finished, 0},
        {"spins past its second of CPU", [] { for (volatile unsigned long n = 0;; n = n + 1) {} }, 1, 60, kind::out_of_time, SIGXCPU},
        {"waits past its second of time", [] { for (;;) ::pause(); }, 60, 1, kind::stalled, SIGKILL},
        {"crashes", [] { std::raise(SIGSEGV); }, 1, 60, kind::ended, SIGSEGV},
        {"exits early", [] { ::_exit(3); }, 1, 60, kind::ended, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        limited_process child(c.cpu_seconds, c.wall_seconds, c.work);
        const process_outcome outcome = child.wait();
        EXPECT_EQ(outcome.how, c.how);
        EXPECT_EQ(outcome.signal, c.signal);
    }
}

TEST(LimitedProcess, HandsBackThroughSharedMemory) {
    shared_block block(1 << 20);
    limited_process child(5, 60, [&] {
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

    limited_process child(5, 60, [] { std::raise(SIGTERM); });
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
        limited_process child(60, 60, [&] {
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
    // Template 0 without typical prediction, its adaptive pixels off their
    // usual places, then a few bytes and the end marker.
    const std::string few_bytes = std::string("\x00\xFC\xFF\x04\xFF\xFE\xFE\x01\xFE", 9) + "\x12\x34\xFF\xAC";
    const struct {
        const char* name;
        std::string jbig2;
        unsigned width, height;
    } cases[] = {
        {"generic region", jbig2_generic_page(side, side, few_bytes), side, side},
        {"text region", bomb("text --instances 2000 --width 5400 --height 8000"), 5400, 8000},
        {"symbol dictionary", bomb("symbols --dictionaries 1 --width 5400 --height 8000"), 5400, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.jbig2.data());
        try {
            host::detail::decode_jbig2("slow.pdf", bytes, c.jbig2.size(), nullptr, 0, static_cast<int>(c.width),
                                       static_cast<int>(c.height), 1);
            ADD_FAILURE() << "decoded";
        } catch (const image_load_error& e) {
            EXPECT_STREQ(e.what(), "slow.pdf: its JBIG2 data takes more than 1 s of CPU to decode (the limit)");
        }
    }
}

}  // namespace
}  // namespace tovelandrix::testing
