#include "pending_temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "stop_signals.h"

namespace tovelandrix::host {
namespace {

constexpr int slot_count = 32;
constexpr std::size_t longest_path = 4096;

// Written by the owning thread before `used` is set; read by the handler only
// while `used` is set.
struct slot {
    std::atomic<bool> used{false};
    char path[longest_path];
};
slot slots[slot_count];
std::mutex claim_mutex;  // claiming a slot; the handler never takes it

extern "C" void remove_pending() {
    for (slot& s : slots) {
        if (s.used.load(std::memory_order_acquire)) ::unlink(s.path);
    }
}

}  // namespace

void remove_pending_temp_files_on_stop() { end_with_clean_up_on_stop(remove_pending); }

int register_pending_temp_file(const char* path) {
    remove_pending_temp_files_on_stop();
    const std::size_t n = std::strlen(path);
    if (n >= longest_path) return -1;
    const std::lock_guard<std::mutex> lock(claim_mutex);
    for (int i = 0; i < slot_count; ++i) {
        slot& s = slots[i];
        if (s.used.load(std::memory_order_relaxed)) continue;
        std::memcpy(s.path, path, n + 1);
        s.used.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void unregister_pending_temp_file(int slot_number) {
    if (slot_number < 0 || slot_number >= slot_count) return;
    slots[slot_number].used.store(false, std::memory_order_release);
}

}  // namespace tovelandrix::host
