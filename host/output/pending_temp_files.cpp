#include "pending_temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "stop_signals.h"

namespace tovelandrix::host {
namespace {

constexpr int slots_per_block = 32;
constexpr std::size_t longest_path = 4096;

// Written by the owning thread before `used` is set; read by the handler only
// while `used` is set.
struct slot {
    std::atomic<bool> used{false};
    char path[longest_path];
};

// The table grows by blocks chained one after another, allocated outside the
// handler and never freed: the handler walks the chain without a lock and
// finds every file in progress, however many threads write at once.
struct block {
    slot slots[slots_per_block];
    std::atomic<block*> next{nullptr};
};
block first_block;
std::mutex claim_mutex;  // claiming a slot and growing the chain; the handler never takes it

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<block*>::is_always_lock_free,
              "the clean-up runs in a signal handler");

extern "C" void remove_pending() {
    for (block* b = &first_block; b != nullptr; b = b->next.load(std::memory_order_acquire)) {
        for (slot& s : b->slots) {
            if (s.used.load(std::memory_order_acquire)) ::unlink(s.path);
        }
    }
}

slot* slot_numbered(int number) {
    if (number < 0) return nullptr;
    block* b = &first_block;
    for (int i = number / slots_per_block; i > 0 && b != nullptr; --i) b = b->next.load(std::memory_order_acquire);
    return b == nullptr ? nullptr : &b->slots[number % slots_per_block];
}

}  // namespace

void remove_pending_temp_files_on_stop() { end_with_clean_up_on_stop(remove_pending); }

int register_pending_temp_file(const char* path) {
    remove_pending_temp_files_on_stop();
    const std::size_t n = std::strlen(path);
    if (n >= longest_path) return -1;
    const std::lock_guard<std::mutex> lock(claim_mutex);
    int number = 0;
    for (block* b = &first_block;; b = b->next.load(std::memory_order_relaxed)) {
        for (slot& s : b->slots) {
            if (!s.used.load(std::memory_order_relaxed)) {
                std::memcpy(s.path, path, n + 1);
                s.used.store(true, std::memory_order_release);
                return number;
            }
            ++number;
        }
        if (b->next.load(std::memory_order_relaxed) == nullptr) {
            // Complete before it is linked, so that the handler sees it whole.
            block* grown = new (std::nothrow) block;
            if (grown == nullptr) return -1;
            b->next.store(grown, std::memory_order_release);
        }
    }
}

void unregister_pending_temp_file(int slot_number) {
    if (slot* s = slot_numbered(slot_number)) s->used.store(false, std::memory_order_release);
}

}  // namespace tovelandrix::host
