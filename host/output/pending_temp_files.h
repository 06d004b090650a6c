// Temporary output files that exist right now, removed should the process be
// stopped by SIGINT, SIGTERM or SIGHUP before they are renamed into place.
//
// The clean-up is installed on the first registration, only for the signals
// whose handling is still the default, and only touches storage allocated
// before (a table that grows by blocks, so that it holds every file however
// many threads write at once): it unlinks the files, then the signal ends the
// process as it would have.
#ifndef TOVELANDRIX_HOST_OUTPUT_PENDING_TEMP_FILES_H
#define TOVELANDRIX_HOST_OUTPUT_PENDING_TEMP_FILES_H

namespace tovelandrix::host {

// Installs, once, the clean-up that removes them when a stop signal ends
// the process (stop_signals.h).
void remove_pending_temp_files_on_stop();

// A slot number for unregister_pending_temp_file, or -1 when the path could
// not be kept (too long, or no memory to grow the table): the file is then
// only removed by its owner.
int register_pending_temp_file(const char* path);
void unregister_pending_temp_file(int slot);

}  // namespace tovelandrix::host

#endif
