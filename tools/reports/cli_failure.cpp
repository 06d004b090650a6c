/*
 * Maps a thrown exception to a failure kind, and each failure to its row in failure_outcomes,
 * which gives the exit status and how the failure is shown; only a stop by a signal overrides its
 * row's status.
 */
#include "cli_failure.h"

#include <iterator>

#include "image_load_error.h"
#include "output_file.h"

namespace timing_adjust {

const failure_outcome& failure::outcome() const {
    for (const failure_outcome& o : failure_outcomes) {
        if (o.kind == kind) return o;
    }
    // A kind missing from the table falls to the last row, the internal one, so every kind has an
    // outcome.
    return failure_outcomes[std::size(failure_outcomes) - 1];
}

int failure::exit_status() const {
    // SIGTERM (15) gives 143; a signal number of 0 falls back to the row's 130.
    if (kind == failure_kind::interrupted && signal_number > 0) return 128 + signal_number;
    return outcome().exit_status;
}

failure failure_of(const std::exception& e) {
    if (dynamic_cast<const usage_failure*>(&e) != nullptr) return {failure_kind::usage, e.what()};
    if (dynamic_cast<const tovelandrix::host::image_load_error*>(&e) != nullptr) {
        return {failure_kind::unreadable_input, e.what()};
    }
    if (dynamic_cast<const tovelandrix::host::output_file_error*>(&e) != nullptr) {
        return {failure_kind::output, e.what()};
    }
    if (const auto* stopped = dynamic_cast<const interrupted_failure*>(&e)) {
        return {failure_kind::interrupted, e.what(), stopped->signal_number()};
    }
    // Any other exception, including a plain runtime_error, counts as a fault of the program
    // itself.
    return {failure_kind::internal, e.what()};
}

}  // namespace timing_adjust
