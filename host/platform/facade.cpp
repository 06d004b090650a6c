// The scanner device facade, forwarding to the backend installed on the
// calling thread.
#include <utility>

#include "scanner_backend.h"

namespace tovelandrix {
namespace {
// One per thread, so that analyses in different threads each reach their own
// scanner through the one facade.
thread_local host::scanner_backend* installed_backend = nullptr;
}  // namespace

host::scanner_backend* host::set_scanner_backend(scanner_backend* backend) {
    return std::exchange(installed_backend, backend);
}

host::scanner_backend* host::current_scanner_backend() { return installed_backend; }

dvc_scn_facade* dvc_scn_facade::instance() {
    static dvc_scn_facade facade;
    return &facade;
}

unsigned int dvc_scn_facade::dvc_scn_get_calib_posi_data(DVC_SCN_CALIB_POSI_ATTR_ attr, unsigned int* pos) {
    host::scanner_backend* backend = installed_backend;
    if (backend == nullptr) return host::facade_code_no_backend;
    return backend->find_edge(attr, pos);
}

unsigned int dvc_scn_facade::dvc_scn_get_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int select) {
    host::scanner_backend* backend = installed_backend;
    if (backend == nullptr) return host::facade_code_no_backend;
    return backend->fill_onestep_data(data, select);
}

}  // namespace tovelandrix
