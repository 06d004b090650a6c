/*
 * Finds, opens and checks a module's shared object. The constructor gets the file holding this
 * code from file_holding_this_code. It tries the module's file name beside that file, then under
 * the folder stored by set_module_folder, and opens the first regular file found. It calls the
 * named entry point and keeps the table only when its first member equals module_build_tag. Any
 * failure stops the constructor with a message in failure_ and table_ left null. The folder is
 * used only when set before construction.
 */
#include "loadable_module.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "file_name_text.h"

namespace tovelandrix::host {
namespace {

// A function-local static, shared by every module and built on first use whatever the order of
// static initialization.
std::string& module_folder() {
    static std::string folder;
    return folder;
}

// The file holding this code: the running program, or the shared object it
// is linked into (the interpreter's path would say nothing of where the
// Python module lies). Empty when unknown.
std::filesystem::path file_holding_this_code() {
    std::error_code ec;
    Dl_info info{};
    link_map* map = nullptr;
    // The link map entry of the object containing this function has its path in l_name for a
    // shared object; the main program's entry has an empty name and falls through.
    if (::dladdr1(reinterpret_cast<void*>(&file_holding_this_code), &info, reinterpret_cast<void**>(&map),
                  RTLD_DL_LINKMAP) != 0 &&
        map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
        // Resolves symlinks so parent_path is the real folder the object lies in; an error gives
        // the empty path.
        const std::filesystem::path object = std::filesystem::canonical(map->l_name, ec);
        return ec ? std::filesystem::path() : object;
    }
    // The program itself, whose name in the link map is empty.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

}  // namespace

void set_module_folder(const std::string& relative_folder) { module_folder() = relative_folder; }

loadable_module::loadable_module(const std::string& what, const std::string& file, const char* entry) {
    const std::string named = "the " + what + " module";
    const std::filesystem::path holder = file_holding_this_code();
    if (holder.empty()) {
        failure_ = "cannot find " + named + ": the running program's path is unknown";
        return;
    }
    const std::filesystem::path dir = holder.parent_path();
    // The folder candidate is normalized, so /opt/p/bin with "../lib/x" becomes /opt/p/lib/x in
    // messages.
    std::vector<std::filesystem::path> candidates{dir / file};
    if (!module_folder().empty()) candidates.push_back((dir / module_folder() / file).lexically_normal());
    std::error_code ec;
    const std::filesystem::path* found = nullptr;
    for (const auto& c : candidates) {
        // Errors go into ec, so a path that cannot be checked counts as not found.
        if (std::filesystem::is_regular_file(c, ec)) {
            found = &c;
            break;
        }
    }
    if (found == nullptr) {
        // Names the last candidate tried, the module-folder one when a folder is set.
        failure_ = "cannot find " + named + " " + file_name_text(candidates.back().string()) +
                   (candidates.size() > 1 ? " (nor beside the program)" : "");
        return;
    }
    // RTLD_NOW resolves every symbol at open, so a missing one fails here rather than at a later
    // call; RTLD_LOCAL keeps the module's symbols out of the resolution of later loads.
    void* handle = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        failure_ = "cannot load " + named + " " + file_name_text(found->string()) + ": " + (why ? why : "unknown error");
        return;
    }
    using entry_fn = const void* (*)();
    const auto entry_point = reinterpret_cast<entry_fn>(::dlsym(handle, entry));
    // A missing entry point leaves table null, so it is refused with the same message as a table
    // from another build.
    const void* table = entry_point != nullptr ? entry_point() : nullptr;
    // Every table begins with the build tag (see table()).
    const char* tag = table != nullptr ? *static_cast<const char* const*>(table) : nullptr;
    if (tag == nullptr || std::strcmp(tag, module_build_tag) != 0) {
        failure_ = named + " " + found->string() + " is not from this build of the program";
        return;
    }
    table_ = table;
}

}  // namespace tovelandrix::host
