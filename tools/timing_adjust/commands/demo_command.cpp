// timing-adjust demo: renders an engine chart and a DP pair with a stated
// misalignment, analyses the rendered scans with the library, and sets each
// injected error beside what the library recovers, both from the scan and
// from the exact edges.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "analysis_overlay.h"
#include "chart_analysis.h"
#include "chart_synth.h"
#include "cli_failure.h"
#include "code_text.h"
#include "command.h"
#include "file_name_text.h"
#include "output_directory.h"
#include "output_set.h"
#include "report_pdf.h"
#include "report_text.h"
#include "stderr_trace.h"
#include "truth_sidecar.h"

namespace timing_adjust {
namespace {

using namespace tovelandrix::host;
using nlohmann::json;

// Options of the demo command. An empty out means the demo makes a new temporary directory.
// Without keep_scans the rendered scans are never written and are passed to the analysis in
// memory.
struct demo_options {
    std::string out;
    bool keep_scans = false;
};

// A scan as a good office scanner gives it: some blur, some noise, toner not
// quite black, paper not quite white, the platen cover darker than the paper.
scan_model realistic_scan(unsigned seed) {
    scan_model s;
    s.blur_sigma_px = 1.2;
    s.noise_sigma = 3.0;
    s.toner = 28;
    s.paper_level = 236;
    s.background = 90;
    // Each chart passes its own seed: 11 for the engine chart and 12 for the DP target.
    s.seed = seed;
    return s;
}

// The engine chart sets all five misalignment components, and run_engine_part prints these same
// values in its injected column. With dv_mm 1.0, for example, the timing row reads "+1.00 mm
// late".
chart_params demo_engine_chart() {
    chart_params p;
    p.kind = chart_kind::engine;
    p.paper = paper::a3;
    p.mis.dv_mm = 1.0;
    p.mis.du_mm = 0.5;
    p.mis.main_scale_pct = 0.3;
    p.mis.sub_scale_pct = -0.2;
    p.mis.skew_mrad = 1.0;
    p.scan = realistic_scan(11);
    return p;
}

// The DP target leaves main_scale_pct at its default. dp_reference_of builds the reference from
// this target, and the printed header calls it fed straight.
chart_params demo_dp_target() {
    chart_params p;
    p.kind = chart_kind::dp;
    p.paper = paper::a3;
    p.mis.dv_mm = 0.8;
    p.mis.du_mm = -0.6;
    p.mis.sub_scale_pct = -0.25;
    p.mis.skew_mrad = 0.5;
    p.scan = realistic_scan(12);
    return p;
}

// The DP rows are reported in these steps, in units of 0.00001 % or 0.00001 mm as run_dp_part
// prints them. For example, 0.8 mm of timing is 0.8 / 0.04233, roughly 19 steps.
onestep_sizes demo_steps() {
    onestep_sizes s;
    s.sub_scale_step = 1000;  // 0.01 %
    s.timing_step = 4233;     // 0.04233 mm, about one pixel
    s.center_step = 4233;
    return s;
}

// Formats v with the printf format, by default signed with two decimals: 0.5 gives "+0.50" and
// -0.2 gives "-0.20". snprintf cuts the result to fit the 32-byte buffer.
std::string number(double v, const char* format = "%+.2f") {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Left-justifies to width with trailing spaces. A longer string is returned whole, not cut, so its
// row's later columns shift right.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Right-justifies to width with leading spaces. A longer string is returned whole, like padded.
std::string right(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// One row: the field, the error injected, the library's value on the exact
// edges, the library's value on the rendered scan, and whether they agree.
void print_row(const std::string& field, const std::string& injected, const std::string& unit, long exact,
               long scanned) {
    // A positive diff means the scan gave a larger value than the exact edges, for example exact
    // 10 and scan 11 print "differs by 1".
    const long diff = scanned - exact;
    // The column widths 11, 24, 7, 8 and 9 must match print_head's so the values line up under
    // their headings.
    std::cout << "  " << padded(field, 11) << padded(injected, 24) << right(std::to_string(exact), 7)
              << right(std::to_string(scanned), 8) << "  " << padded(unit, 9)
              << (diff == 0 ? "same" : "differs by " + std::to_string(diff)) << "\n";
}

void print_head(const char* unit_head) {
    std::cout << "  " << padded("field", 11) << padded("injected", 24) << right("exact", 7) << right("scan", 8)
              << "  " << padded(unit_head, 9) << "\n";
}

// Without keep the returned text is only a label naming the in-memory scan for the analysis and
// its messages. With keep the PNG goes through outputs, so it is written together with every other
// file at commit.
std::string save_scan(output_set& outputs, const std::string& dir, const std::string& name, const gray_image& image,
                      bool keep) {
    if (!keep) return "(rendered in memory) " + name;
    std::string path = (std::filesystem::path(dir) / name).string();
    write_image(image, outputs.add(path), image_format::png);
    return path;
}

// Steps in order: the truth is computed from the parameters and saved, the chart is rendered and
// analysed, and the overlay and report are written. Only then are the numbers compared, so the
// overlay and report exist even when the analysis fails.
int run_engine_part(output_set& outputs, const std::string& dir, bool keep_scans) {
    const chart_params params = demo_engine_chart();
    const misalignment& m = params.mis;
    std::cout << "Engine chart, " << format_of(params.paper).name << ", misaligned: " << number(m.dv_mm)
              << " mm along the feed (late), " << number(m.du_mm) << " mm across, main scale "
              << number(m.main_scale_pct) << " %, sub scale " << number(m.sub_scale_pct) << " %, skew "
              << number(m.skew_mrad) << " mrad\n"
              << "Scan: blur " << params.scan.blur_sigma_px << " px, noise " << params.scan.noise_sigma
              << " gray levels, toner " << params.scan.toner << ", paper " << params.scan.paper_level << "\n";
    // Flushes the header now so it comes before the trace lines that stderr_trace writes to
    // standard error during the analysis.
    std::cout.flush();

    // The truth holds the exact edges and, in expected, the library's outcome on them. That
    // outcome fills the exact column.
    const chart_truth truth = chart_truth_of(params);
    write_json(truth.json, outputs.add((std::filesystem::path(dir) / "engine-truth.json").string()));
    const auto image = render_chart(params);
    const std::string scan_name = save_scan(outputs, dir, "engine-chart.png", *image, keep_scans);

    stderr_trace echo;
    // Passes true for the second argument, as the engine command does without --reduced, so the
    // analysis probes the full set.
    const engine_analysis a = run_engine_analysis({scan_name, 1, image}, true, &echo);
    const std::string overlay = (std::filesystem::path(dir) / "engine-overlay.png").string();
    // When the analysis found no result, the overlay still shows the probe windows, with no value
    // lines.
    write_analysis_overlay(a, analysis_scene(a, "Engine chart (demo)",
                                             a.result ? engine_value_lines(*a.result, a.full_chart) : std::vector<std::string>{}),
                           outputs.add(overlay));
    const std::string report = (std::filesystem::path(dir) / "engine-report.pdf").string();
    // The report receives the truth JSON so it can also show the true edges. The first field is
    // the flag that the engine command fills from --assume-600dpi.
    write_engine_report_pdf(a, {false, &truth.json, "engine-truth.json"}, outputs.add(report));

    const engine_outcome& expected = truth.expected.engine_full_chart;
    std::cout << "Analysis of the rendered scan: " << a.code << " " << library_code_name(a.code) << "\n";
    // If either the scan or the exact edges gave no result, there is nothing to compare. The
    // failure and the file paths are printed, and the demo still runs its DP part.
    if (!a.result || !expected.result) {
        std::cout << "  " << failure_text(a) << "\n  Overlay: " << overlay << "\n  Report: " << report << "\n\n";
        return exit_analysis_failed;
    }
    const auto& e = *expected.result;
    const auto& r = *a.result;
    print_head("unit");
    print_row("timing", number(m.dv_mm) + " mm late", "0.1 mm", e.timing, r.timing);
    print_row("center", number(m.du_mm) + " mm across", "0.1 mm", e.center, r.center);
    print_row("main_scale", number(m.main_scale_pct) + " %", "0.1 %", e.main_scale, r.main_scale);
    print_row("sub_scale", number(m.sub_scale_pct) + " %", "0.1 %", e.sub_scale, r.sub_scale);
    // Each of the four angle entries is set beside the one injected skew.
    for (int i = 0; i < 4; ++i) {
        print_row("angle[" + std::to_string(i) + "]", number(m.skew_mrad) + " mrad skew", "0.1 mm", e.angle[i],
                  r.angle[i]);
    }
    for (int i = 0; i < 4; ++i) {
        print_row("margin[" + std::to_string(i) + "]", "(follows from the above)", "0.1 mm", e.margin[i],
                  r.margin[i]);
    }
    std::cout << "  exact: the library on the true edge positions; scan: the library on the rendered scan\n"
              << "  Overlay: " << tovelandrix::host::file_name_text(overlay) << "\n  Report: " << tovelandrix::host::file_name_text(report) << "\n\n";
    return exit_ok;
}

// The same sequence as run_engine_part, for a reference and target pair. The reference comes from
// dp_reference_of(target), and every value is in the steps of demo_steps.
int run_dp_part(output_set& outputs, const std::string& dir, bool keep_scans) {
    const chart_params target = demo_dp_target();
    const chart_params reference = dp_reference_of(target);
    const onestep_sizes steps = demo_steps();
    const misalignment& m = target.mis;
    std::cout << "DP charts, " << format_of(target.paper).name << ": reference fed straight, target misaligned: "
              << number(m.dv_mm) << " mm along the feed (late), " << number(m.du_mm) << " mm across, sub scale "
              << number(m.sub_scale_pct) << " %, skew " << number(m.skew_mrad) << " mrad\n"
              << "One step: sub_scale " << steps.sub_scale_step << " x 0.00001 %, timing " << steps.timing_step
              << " x 0.00001 mm, center " << steps.center_step << " x 0.00001 mm\n";
    std::cout.flush();

    // The truth is computed with the same steps as the analysis, so the exact and scan columns are
    // both in steps.
    const dp_pair_truth truth = dp_pair_truth_of(reference, target, steps);
    write_json(truth.json, outputs.add((std::filesystem::path(dir) / "dp-truth.json").string()));
    const auto ref_image = render_chart(reference);
    const auto target_image = render_chart(target);
    const std::string ref_name = save_scan(outputs, dir, "dp-reference.png", *ref_image, keep_scans);
    const std::string target_name = save_scan(outputs, dir, "dp-target.png", *target_image, keep_scans);

    stderr_trace echo;
    // The destination passed to run_dp_pair comes from the paper format of the target's sheet.
    const unsigned destination = format_of(target.paper).destination;
    const dp_pair_analysis pair =
        run_dp_pair({ref_name, 1, ref_image}, {target_name, 1, target_image}, destination, steps, &echo);
    const std::string reference_overlay = (std::filesystem::path(dir) / "dp-reference-overlay.png").string();
    const std::string target_overlay = (std::filesystem::path(dir) / "dp-target-overlay.png").string();
    write_dp_overlays(pair, outputs.add(reference_overlay), outputs.add(target_overlay));
    const std::string overlays = reference_overlay + ", " + target_overlay;
    const std::string report = (std::filesystem::path(dir) / "dp-report.pdf").string();
    write_dp_report_pdf(pair, {false, &truth.json, "dp-truth.json"}, outputs.add(report));

    std::cout << "Analyses of the rendered scans: reference " << pair.reference.code << " "
              << library_code_name(pair.reference.code) << ", target " << pair.target.code << " "
              << library_code_name(pair.target.code) << "\n";
    const dp_pair_outcome& expected = truth.expected;
    if (!pair.result || !expected.result) {
        // Only an analysis with a nonzero code has a failure to print. A pair can lack a result
        // while one of its two scans succeeded.
        for (const chart_analysis* c : {&pair.reference, &pair.target}) {
            if (c->code != 0) std::cout << "  " << failure_text(*c) << "\n";
        }
        std::cout << "  Overlays: " << tovelandrix::host::file_name_text(overlays) << "\n  Report: " << tovelandrix::host::file_name_text(report) << "\n";
        return exit_analysis_failed;
    }
    const auto& e = *expected.result;
    const auto& r = *pair.result;
    print_head("unit");
    print_row("sub_scale", number(m.sub_scale_pct) + " %", "steps", e.sub_scale, r.sub_scale);
    print_row("timing", number(m.dv_mm) + " mm late", "steps", e.timing, r.timing);
    print_row("center", number(m.du_mm) + " mm across", "steps", e.center, r.center);
    std::cout << "  Overlays: " << tovelandrix::host::file_name_text(overlays) << "\n  Report: " << tovelandrix::host::file_name_text(report) << "\n";
    return exit_ok;
}

// Prepares the output directory, runs the engine part and then the DP part, and commits all files
// at the end. The exit is exit_ok only when both parts give exit_ok.
int run_demo(const demo_options& o) {
    std::string dir = o.out;
    if (dir.empty()) {
        // With no --out a new directory named with this prefix is made in the system's temporary
        // directory.
        dir = make_temporary_directory("timing-adjust-demo-");
    } else {
        make_output_directory(dir);
    }
    std::cout << "timing-adjust demo: pictures and truth files go to " << tovelandrix::host::file_name_text(dir) << "\n\n";
    try {
        // Every file is put in place at the end, all of them or none.
        output_set outputs;
        // The DP part runs even when the engine part returned exit_analysis_failed. Only an
        // exception stops the demo before commit, and then no file is put in place.
        const int engine = run_engine_part(outputs, dir, o.keep_scans);
        const int dp = run_dp_part(outputs, dir, o.keep_scans);
        outputs.commit();
        std::cout << "\nDone; everything is in " << dir << std::endl;
        return engine == exit_ok && dp == exit_ok ? exit_ok : exit_analysis_failed;
    } catch (const synth_error& e) {
        throw usage_failure(e.what());
    }
}

}  // namespace

void add_demo_command(CLI::App& app, pending_command& chosen) {
    // The options live in a shared_ptr because CLI11 fills them during parsing, after
    // add_demo_command has returned.
    auto o = std::make_shared<demo_options>();
    CLI::App* sub = app.add_subcommand(
        "demo", "Render misaligned charts, analyse them, and show the errors injected beside the values recovered");
    sub->add_option("--out", o->out,
                    "Directory for the overlay pictures, reports and truth files (default: a new folder in the system's "
                    "temporary directory)");
    sub->add_flag("--keep-scans", o->keep_scans, "Also write the rendered scans (large PNG files) to the directory");
    // Parsing only records the chosen command. The closure placed in chosen runs run_demo later.
    sub->callback([o, &chosen] { chosen = [o] { return run_demo(*o); }; });
}

}  // namespace timing_adjust
