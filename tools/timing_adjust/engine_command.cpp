// timing-adjust engine SCAN: the engine analysis and adjustment of one scan.
#include <iostream>
#include <memory>
#include <string>

#include "analysis_overlay.h"
#include "chart_analysis.h"
#include "cli_failure.h"
#include "command.h"
#include "device_scan.h"
#include "report_json.h"
#include "report_text.h"
#include "scan_input.h"
#include "trace_tee.h"

namespace timing_adjust {
namespace {

// CLI11 fills these fields while parsing; device stays empty unless --scan was given.
struct engine_options {
    std::string scan;
    bool reduced = false;
    bool json = false;
    std::string overlay;
    bool assume_600dpi = false;
    device_scan_options device;
};

int run_engine(const engine_options& o) {
    // SCAN is no longer required once --scan is offered, so giving neither option is caught here
    // rather than by the parser.
    if (o.scan.empty() && o.device.device.empty()) throw usage_failure("engine: give a SCAN file or --scan DEVICE");
    // A scan from a device is saved first and then named by its file.
    const scanned_chart chart = o.device.device.empty()
                                    ? scanned_chart{o.scan, load_scan(o.scan, o.assume_600dpi)}
                                    : scan_charts(o.device, o.assume_600dpi, {"scan"}).front();
    // From here on a device scan and a file scan are handled alike, named by chart.saved_path.
    const auto& image = chart.image;
    tovelandrix::host::image_scanner scanner;
    // The backend and the trace sink hold only for the rest of this run; trace keeps the lines for
    // the JSON report.
    tovelandrix::host::scoped_scanner_backend backend(scanner);
    trace_tee trace;
    tovelandrix::host::scoped_trace_sink sink(trace);

    // !o.reduced asks for the full probe set; --reduced asks for the reduced one.
    const engine_analysis analysis = run_engine_analysis(scanner, chart.saved_path, image, !o.reduced);
    if (!o.overlay.empty()) {
        // Without a result the overlay is still drawn, only with no value lines.
        const auto values = analysis.result ? engine_value_lines(*analysis.result) : std::vector<std::string>{};
        write_analysis_overlay(analysis, analysis_scene(analysis, "Engine chart", values), o.overlay);
    }
    if (o.json) {
        std::cout << engine_report_json(analysis, trace.lines()).dump(2) << std::endl;
    } else {
        print_engine_report(std::cout, analysis);
        if (!o.overlay.empty()) std::cout << "\nOverlay picture: " << o.overlay << std::endl;
    }
    // The report is printed either way; only the exit status tells whether the adjustment
    // succeeded.
    return analysis.code == tovelandrix::UTL_LIB_ADJUST_OK ? exit_ok : exit_analysis_failed;
}

}  // namespace

void add_engine_command(CLI::App& app, pending_command& chosen) {
    // Shared so that the options outlive this function and stay alive inside both lambdas.
    auto o = std::make_shared<engine_options>();
    CLI::App* sub = app.add_subcommand("engine", "Analyse a scanned engine chart and compute the engine adjustment");
    CLI::Option* scan =
        sub->add_option("SCAN", o->scan, "The scanned engine chart (PNG, TIFF or binary PGM at 600 dpi)")->required();
    sub->add_flag("--reduced", o->reduced,
                  "Probe only the reduced set (v_top[0..2], h_front[0], h_rear[0]); the adjustment then "
                  "takes every other position as 0");
    sub->add_flag("--json", o->json, "Print one JSON object on standard output instead of the table");
    sub->add_option("--overlay", o->overlay, "Write a picture of the probe windows and what they found (PNG)");
    sub->add_flag("--assume-600dpi", o->assume_600dpi,
                  "Take the pixels as 600-dpi pixels whatever resolution the file states");
    add_device_scan_options(sub, o->device, 1, {scan});
    // The callback only records which run to do in chosen; run_engine is called later, after
    // parsing has finished.
    sub->callback([o, &chosen] { chosen = [o] { return run_engine(*o); }; });
}

}  // namespace timing_adjust
