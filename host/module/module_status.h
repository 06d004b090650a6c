// No exception crosses a module's edge (the module and the program may not
// even share the unwinder's view of their types): the module runs each call
// through run_in_module, which answers a status and a message, and the
// caller turns that back into the same exception with
// rethrow_module_failure.
#ifndef TOVELANDRIX_HOST_MODULE_STATUS_H
#define TOVELANDRIX_HOST_MODULE_STATUS_H

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace tovelandrix::host {

enum class module_status {
    ok = 0,
    failed = 1,         // one of the failures the call names; the message says which
    out_of_memory = 2,  // std::bad_alloc
    other_failure = 3,  // any other exception; the message is its what()
    interrupted = 4,    // module_interrupted: a signal stopped the work
};

// Thrown inside a module by work that a signal stops.
struct module_interrupted {};

// Runs work inside a module. Exceptions of the types Failed (and those
// derived from them) answer failed, std::bad_alloc out_of_memory, any other
// std::exception other_failure, each with its message in *error.
template <class... Failed, class Work>
module_status run_in_module(std::string* error, Work&& work) noexcept {
    try {
        work();
        return module_status::ok;
    } catch (const module_interrupted&) {
        return module_status::interrupted;
    } catch (const std::bad_alloc&) {
        return module_status::out_of_memory;
    } catch (const std::exception& e) {
        try {
            *error = e.what();
        } catch (const std::bad_alloc&) {
            return module_status::out_of_memory;
        }
        const bool named = (false || ... || (dynamic_cast<const Failed*>(&e) != nullptr));
        return named ? module_status::failed : module_status::other_failure;
    }
}

// On the caller's side: returns on ok, throws Failed for failed,
// std::bad_alloc for out_of_memory and std::runtime_error otherwise, each
// with the module's message. An interruption is the caller's to handle
// before.
template <class Failed>
void rethrow_module_failure(module_status status, const std::string& error) {
    switch (status) {
        case module_status::ok:
            return;
        case module_status::failed:
            throw Failed(error);
        case module_status::out_of_memory:
            throw std::bad_alloc();
        case module_status::other_failure:
        case module_status::interrupted:
            break;
    }
    throw std::runtime_error(error);
}

}  // namespace tovelandrix::host

#endif
