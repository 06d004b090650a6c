// timing-adjust scanners: the devices SANE finds, to name one with --scan.
#include <iostream>
#include <memory>
#include <string>

#include "cli_failure.h"
#include "command.h"
#include "loaded_scanner.h"

namespace timing_adjust {
namespace {

int run_scanners() {
    const std::vector<scanner_device> devices = list_scanner_devices();
    // No scanner is an answer, not a failure (as scanimage -L has it); the
    // list on standard output stays empty for scripts.
    if (devices.empty()) {
        std::cerr << "timing-adjust: SANE finds no scanner (is it switched on and connected, its SANE backend "
                     "installed and enabled?)"
                  << std::endl;
        return exit_ok;
    }
    for (const scanner_device& d : devices) {
        std::cout << d.name << '\t' << d.vendor << '\t' << d.model << '\t' << d.type << '\n';
    }
    std::cout << std::flush;
    return exit_ok;
}

}  // namespace

void add_scanners_command(CLI::App& app, pending_command& chosen) {
    CLI::App* sub = app.add_subcommand(
        "scanners", "List the scanners SANE finds: name (for --scan), vendor, model and type, tab-separated");
    sub->callback([&chosen] { chosen = [] { return run_scanners(); }; });
}

}  // namespace timing_adjust
