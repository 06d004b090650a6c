// timing-adjust engine SCAN...: the engine analysis and adjustment of one
// scan, or of many in worker threads.
#include <iostream>
#include <memory>
#include <string>

#include "analysis_overlay.h"
#include "batch_report.h"
#include "batch_run.h"
#include "chart_analysis.h"
#include "cli_failure.h"
#include "command.h"
#include "file_name_text.h"
#include "output_set.h"
#include "device_scan.h"
#include "report_json.h"
#include "report_pdf.h"
#include "report_text.h"
#include "scan_input.h"
#include "stderr_trace.h"

namespace timing_adjust {
namespace {

// Options of the engine command. scans holds every SCAN, and more than one selects the threaded
// batch.
struct engine_options {
    std::vector<std::string> scans;
    unsigned jobs = default_jobs();
    bool reduced = false;
    bool json = false;
    bool quiet = false;
    std::string overlay;
    bool assume_600dpi = false;  // --assume-600dpi: --dpi 600
    int dpi = 0;
    std::string frame = "auto";
    int rotate = 0;
    int page = 1;
    std::string report;
    std::string truth;
    device_scan_options device;
};

// Turns the options into a placement request: --dpi 300 gives 300, --assume-600dpi alone gives
// 600, and neither gives 0. machine_frame is set only by --frame machine.
placement_request placement_of(const engine_options& o) {
    placement_request r;
    r.machine_frame = o.frame == "machine";
    r.rotate_deg = o.rotate;
    r.dpi = o.dpi > 0 ? o.dpi : o.assume_600dpi ? 600 : 0;
    return r;
}

// The --page value is used for every file, and with windows_only only the probe windows are kept.
analysed_scan engine_scan(const engine_options& o, const std::string& path, bool windows_only) {
    placed_scan placed = load_engine_scan(path, placement_of(o), o.page, true, !windows_only);
    return {path, o.page, std::move(placed.image), placed.placement};
}

// Each scan loaded, analysed and reported on a worker thread; nothing is
// written but standard output and standard error.
int run_engine_batch(const engine_options& o) {
    // Overlay and report are single-scan outputs, so they are rejected as soon as several scans
    // are given.
    if (!o.overlay.empty() || !o.report.empty()) {
        throw usage_failure("engine: --overlay and --report take one SCAN, not " + std::to_string(o.scans.size()));
    }
    batch_setup setup;
    setup.count = o.scans.size();
    setup.jobs = o.jobs;
    setup.quiet = o.quiet;
    // Each worker's memory budget is the decoding need of its own scan file.
    setup.memory_need = [&o](std::size_t i) { return scan_decoding_need(o.scans[i]); };
    setup.item_name = [&o](std::size_t i) { return o.scans[i]; };
    return run_batch(setup, [&o](std::size_t i) {
        const std::string& path = o.scans[i];
        // The i == 0 flag marks the first item for the batch report form.
        const batch_report_form form{o.json, i == 0, o.quiet};
        try {
            const engine_analysis analysis =
                run_engine_analysis(engine_scan(o, path, true), !o.reduced, nullptr);
            return engine_batch_item(analysis, form);
        } catch (const std::exception& e) {
            // An item failure becomes an unreadable row, carrying the scan's path and page, and
            // the batch goes on. Any other failure is rethrown and ends the batch.
            const failure f = failure_of(e);
            if (!f.outcome().item_failure) throw;
            return unreadable_batch_item(engine_error_json(path, o.page, f.message), path, f.message, form);
        }
    });
}

// An empty name or "-" (standard output) skips the check. Any other name must pass
// overlay_name_is_png.
void check_overlay_name(const std::string& name) {
    if (name.empty() || name == "-") return;
    if (!overlay_name_is_png(name)) {
        throw usage_failure("engine: --overlay " + tovelandrix::host::file_name_text(name) + ": the overlay is a PNG picture; name it .png (or - for "
                            "standard output)");
    }
}

// The overlay name is checked first, before standard input is read or any scan is loaded.
int run_engine(const engine_options& o) {
    check_overlay_name(o.overlay);
    const auto piped = read_standard_input_if_named(o.scans, "engine");
    // Several scans go to the batch. This output_set only checks inputs and standard output and is
    // never committed.
    if (o.scans.size() > 1) {
        tovelandrix::host::output_set inputs;
        for (const std::string& scan : o.scans) inputs.add_input(scan);
        if (piped) inputs.add_standard_input();
        inputs.check_standard_output();
        return run_engine_batch(o);
    }
    const std::string scan = o.scans.empty() ? std::string() : o.scans.front();
    if (scan.empty() && o.device.device.empty()) throw usage_failure("engine: give a SCAN file or --scan DEVICE");
    // The outputs are checked and begun before the long work, and put in
    // place only when all of them are written.
    tovelandrix::host::output_set outputs;
    if (!scan.empty()) outputs.add_input(scan);
    if (!o.truth.empty()) outputs.add_input(o.truth);
    if (piped) outputs.add_standard_input();
    outputs.check_standard_output();
    // The overlay and report are registered before the analysis, so bad names fail before the long
    // work.
    tovelandrix::host::output_file* overlay = o.overlay.empty() ? nullptr : &add_output(outputs, o.overlay);
    tovelandrix::host::output_file* report = o.report.empty() ? nullptr : &add_output(outputs, o.report);
    const nlohmann::json truth =
        o.truth.empty() ? nlohmann::json() : read_truth_file(o.truth, tovelandrix::host::probe_table::engine);
    // The analysis reads the probe windows; a picture or a report shows the
    // whole scan, held whole when it is small and else read once more a row
    // at a time.
    const bool windows_only = overlay == nullptr && report == nullptr;
    // A scan from a device is saved first and then named by its file.
    analysed_scan input;
    if (o.device.device.empty()) {
        input = engine_scan(o, scan, windows_only);
    } else {
        // Its whole bed at the resolution nearest 600 dpi it offers; the saved
        // scan states it and is placed as any file.
        const scanned_chart chart = scan_charts(o.device, scan_resolution::from_300dpi, {"scan"}).front();
        placed_scan placed = load_engine_scan(chart.saved_path, placement_of(o), 1, true, !windows_only);
        input = {chart.saved_path, 1, std::move(placed.image), placed.placement};
    }
    stderr_trace echo;
    // With --quiet no trace object is passed, so the library prints no trace lines.
    const engine_analysis analysis = run_engine_analysis(std::move(input), !o.reduced, o.quiet ? nullptr : &echo);
    if (overlay != nullptr) {
        // With no result the overlay is still drawn, with no value lines.
        const auto values = analysis.result ? engine_value_lines(*analysis.result, analysis.full_chart) : std::vector<std::string>{};
        write_analysis_overlay(analysis, analysis_scene(analysis, "Engine chart", values), *overlay);
    }
    if (report != nullptr) {
        write_engine_report_pdf(analysis, {o.assume_600dpi, o.truth.empty() ? nullptr : &truth, o.truth}, *report);
    }
    outputs.commit();
    // Standard output carries that output alone.
    if (outputs.standard_output() == nullptr && o.json) {
        std::cout << json_text(engine_report_json(analysis)) << std::endl;
    } else if (outputs.standard_output() == nullptr) {
        print_engine_report(std::cout, analysis);
        if (!o.overlay.empty()) std::cout << "\nOverlay picture: " << tovelandrix::host::file_name_text(o.overlay) << std::endl;
        if (!o.report.empty()) std::cout << "\nReport: " << tovelandrix::host::file_name_text(o.report) << std::endl;
    }
    // The exit status follows the analysis verdict.
    return verdict_exit_status(analysis.verdict);
}

}  // namespace

void add_engine_command(CLI::App& app, pending_command& chosen) {
    // The options are shared with the stored closure, which runs after add_engine_command has
    // returned.
    auto o = std::make_shared<engine_options>();
    CLI::App* sub = app.add_subcommand("engine", "Analyse a scanned engine chart and compute the engine adjustment");
    CLI::Option* scan =
        sub->add_option("SCAN", o->scans,
                        "The scanned engine chart (PNG, TIFF, JPEG, binary PGM or PDF, 150 to 1200 dpi; - reads standard "
                        "input); several are analysed in --jobs threads and reported in the order given")
            ->required();
    sub->add_flag("--reduced", o->reduced,
                  "Probe only the reduced set (v_top[0..2], h_front[0], h_rear[0]); the adjustment then "
                  "takes every other position as 0");
    sub->add_flag("-q,--quiet", o->quiet,
                  "Print no trace lines of the library and no progress line on standard error (error lines remain)");
    sub->add_flag("--json", o->json,
                  "Print one JSON object on standard output instead of the table (several scans: one line each)");
    decimal_integer(
        sub->add_option("-j,--jobs", o->jobs, "Analyse several scans in this many threads (default: the processor count)"),
        1, 1024);
    sub->add_option("--overlay", o->overlay, "Write a picture of the probe windows and what they found (PNG; - writes standard output); on a scan of a bed, each window where it was read on the sheet found, and the sheet's outline in yellow");
    CLI::Option* dpi = decimal_integer(sub->add_option("--dpi", o->dpi,
                                                       "The scan's resolution, whatever the file states (150 to "
                                                       "1200 dpi; default: the file's, else the sheet's size)"),
                                       150, 1200);
    sub->add_flag("--assume-600dpi", o->assume_600dpi, "The same as --dpi 600")->excludes(dpi);
    sub->add_option("--frame", o->frame,
                    "auto: find the sheet on a scan of a bed; machine: the image is the machine's frame, the "
                    "sheet's corner at its first row and column (default auto)")
        ->check(CLI::IsMember({"auto", "machine"}));
    // decimal_integer first holds the value to 0..270, and IsMember then allows only 0, 90, 180
    // and 270.
    decimal_integer(sub->add_option("--rotate", o->rotate,
                                    "Turn the scan clockwise by 90, 180 or 270 degrees before the analysis (render "
                                    "--rotate N is undone by 360 - N)"),
                    0, 270)
        ->check(CLI::IsMember({0, 90, 180, 270}));
    decimal_integer(sub->add_option("--page", o->page, "The page of a TIFF or PDF file holding several, from 1 (default 1)"),
                    1, 1000000);
    CLI::Option* report = sub->add_option(
        "--report", o->report,
        "Write a PDF report: summary, overview picture, and every probe window enlarged (- writes standard output)");
    // --truth is accepted only together with --report, whose PDF shows the true edges.
    sub->add_option("--truth", o->truth,
                    "The truth file render --truth wrote for this scan: the report also shows the true edges")
        ->needs(report);
    add_device_scan_options(sub, o->device, 1, {scan});
    // Parsing only records the chosen command. run_engine runs later, when chosen is called.
    sub->callback([o, &chosen] { chosen = [o] { return run_engine(*o); }; });
}

}  // namespace timing_adjust
