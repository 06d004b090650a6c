// A program's loadable modules. Code whose libraries would cost every run
// at start-up (qpdf, cairo, SANE) lives in a module that the program opens
// the first time it needs it.
//
// Every module is found and checked the same way. It is looked for beside
// the file that holds the loading code (the program itself, or the shared
// object it is linked into, such as the Python module), then in the module
// folder the program sets, relative to that same file: a build tree keeps
// its files where an installation puts them, so one relative folder serves
// both. Its entry point, an extern "C" function taking nothing, returns its
// table, whose first member is the build tag of the module's build; a table
// from another build is refused. A module is never closed: what it allocates
// is freed by its own code, and its libraries keep state until the process
// ends.
#ifndef TOVELANDRIX_HOST_LOADABLE_MODULE_H
#define TOVELANDRIX_HOST_LOADABLE_MODULE_H

#include <cstddef>
#include <string>
#include <type_traits>

namespace tovelandrix::host {

// The build this code comes from, the first member of every module's table.
extern const char module_build_tag[];

// The folder of the program's modules, relative to the file holding the
// loading code ("../lib/timing-adjust"). Set by the program before the first
// module is loaded.
void set_module_folder(const std::string& relative_folder);

class loadable_module {
public:
    // Finds, opens and checks the module: what names it in messages
    // ("overlay"), file is its file name, entry its entry point. Never
    // throws but std::bad_alloc; a failure is kept.
    loadable_module(const std::string& what, const std::string& file, const char* entry);
    loadable_module(const loadable_module&) = delete;
    loadable_module& operator=(const loadable_module&) = delete;

    // The module's table, or nullptr when it could not be loaded.
    template <class Api>
    const Api* table() const {
        static_assert(std::is_standard_layout_v<Api> && offsetof(Api, build_tag) == 0,
                      "a module's table starts with its build tag");
        return static_cast<const Api*>(table_);
    }
    // Why it could not be loaded: one line naming the module and its path.
    const std::string& failure() const { return failure_; }

private:
    const void* table_ = nullptr;
    std::string failure_;
};

}  // namespace tovelandrix::host

#endif
