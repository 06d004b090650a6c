// timing-adjust dp REFERENCE [TARGET]: the DP analyses of two scans (or of the
// two pages of one file) and the DP adjustment between them; given more
// pairs, each pair in a worker thread.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "analysis_overlay.h"
#include "batch_report.h"
#include "batch_run.h"
#include "chart_analysis.h"
#include "cli_failure.h"
#include "command.h"
#include "device_scan.h"
#include "file_name_text.h"
#include "dp_paper.h"
#include "output_directory.h"
#include "output_set.h"
#include "paper_format.h"
#include "report_json.h"
#include "report_pdf.h"
#include "report_text.h"
#include "scan_input.h"
#include "step_sizes.h"
#include "stderr_trace.h"
#include "vocabulary.h"

namespace timing_adjust {
namespace {

// Options of the dp command. reference and more hold the positional files, and the two *_given
// flags record which defaults were overridden.
struct dp_options {
    std::string reference;
    std::vector<std::string> more;  // the target, then further REFERENCE TARGET pairs
    bool two_pages = false;         // every file holds a pair
    // The default is the processor count. The --jobs option limits the value to the range 1 to
    // 1024.
    unsigned jobs = default_jobs();
    tovelandrix::host::paper paper = tovelandrix::host::paper::a3;
    bool paper_given = false;  // else the scans' size names it
    // Parsed by parse_step_sizes as SUB,TIMING,CENTER only when the command runs, so a malformed
    // value fails then and not during option parsing.
    std::string steps = default_step_sizes;
    bool steps_given = false;
    bool json = false;
    bool quiet = false;
    std::string overlay_dir;
    bool assume_600dpi = false;  // --assume-600dpi: --dpi 600
    // A value of 0 means no --dpi was given. When set, decimal_integer holds it to the range 150
    // to 1200.
    int dpi = 0;
    std::string report;
    std::string truth;
    device_scan_options device;
};

// A target_page of 2 means reference and target name the same file, the target being its second
// page.
struct scan_pair {
    std::string reference;
    std::string target;
    int target_page = 1;
};

// Gives messages about the paper their "dp: " prefix and the option name --paper.
constexpr dp_paper_words command_words{"dp: ", "--paper"};

// The resolution --dpi (or --assume-600dpi) names; 0: each scan's own.
int dpi_of(const dp_options& o) { return o.dpi > 0 ? o.dpi : o.assume_600dpi ? 600 : 0; }

// With windows_only the last argument to load_dp_scan is false, and only the probe windows are
// needed. The page chooses which page of a multi-page file is loaded.
analysed_scan dp_scan(const dp_options& o, const std::string& path, int page, bool windows_only) {
    placed_scan placed = load_dp_scan(path, dpi_of(o), page, true, !windows_only);
    return {path, page, std::move(placed.image), placed.placement};
}

// The paper of a DP scan: the one its size names at its resolution
// (dp_paper.h).
tovelandrix::host::paper scan_paper(const dp_options& o, const analysed_scan& scan) {
    // The --paper value reaches dp_scan_paper only when it was given. Otherwise nullopt lets the
    // scan's size at its resolution decide.
    return dp_scan_paper(o.paper_given ? std::optional<tovelandrix::host::paper>(o.paper) : std::nullopt,
                         scan.scan_path, *scan.image, scan.placement.dpi, command_words);
}

// The qualified call reaches the five-argument check_same_paper outside this unnamed namespace,
// not this four-argument wrapper, so it does not recurse.
void check_same_paper(const std::string& reference, tovelandrix::host::paper reference_paper,
                      const std::string& target, tovelandrix::host::paper target_paper) {
    timing_adjust::check_same_paper(reference, reference_paper, target, target_paper, command_words);
}

// Builds the pairs from files such as "a b c d", which give (a,b) and (c,d) on page 1. With
// --two-pages, "a b" gives (a,a) and (b,b), each target on page 2.
std::vector<scan_pair> pairs_of(const dp_options& o) {
    std::vector<std::string> files{o.reference};
    files.insert(files.end(), o.more.begin(), o.more.end());
    std::vector<scan_pair> pairs;
    if (o.two_pages) {
        for (const std::string& file : files) pairs.push_back({file, file, 2});
        return pairs;
    }
    // An odd count cannot be split into REFERENCE TARGET pairs. For example, three files is
    // rejected here before any scan is read.
    if (files.size() % 2 != 0) {
        throw usage_failure("dp: several pairs are given as REFERENCE TARGET REFERENCE TARGET ..., but " +
                            std::to_string(files.size()) + " files is an odd count (files of two pages: --two-pages)");
    }
    for (std::size_t i = 0; i < files.size(); i += 2) pairs.push_back({files[i], files[i + 1], 1});
    return pairs;
}

// Each pair loaded, analysed and reported on a worker thread; nothing is
// written but standard output and standard error.
int run_dp_batch(const dp_options& o, const std::vector<scan_pair>& pairs) {
    // Overlay pictures and a PDF report are single-pair outputs, so asking for either with several
    // pairs is a usage failure.
    if (!o.overlay_dir.empty() || !o.report.empty()) {
        throw usage_failure("dp: --overlay-dir and --report take one pair, not " + std::to_string(pairs.size()));
    }
    // The steps are parsed once, before any worker starts, and every pair shares them.
    const tovelandrix::host::onestep_sizes steps = parse_step_sizes(o.steps);
    batch_setup setup;
    setup.count = pairs.size();
    setup.jobs = o.jobs;
    setup.unit = "pairs";
    setup.quiet = o.quiet;
    // A pair's two scans are analysed one after the other.
    setup.memory_need = [&pairs](std::size_t i) {
        return std::max(scan_decoding_need(pairs[i].reference), scan_decoding_need(pairs[i].target));
    };
    setup.item_name = [&pairs](std::size_t i) {
        return pairs[i].target_page == 2 ? pairs[i].reference : pairs[i].reference + " and " + pairs[i].target;
    };
    return run_batch(setup, [&](std::size_t i) {
        const scan_pair& p = pairs[i];
        const std::string title = p.target_page == 2 ? p.reference : p.reference + " and " + p.target;
        // The i == 0 flag marks the first item for the batch report form, and steps_given is
        // passed along with it.
        const batch_report_form form{o.json, i == 0, o.quiet, o.steps_given};
        try {
            // The reference's size names the paper before either analysis.
            analysed_scan reference = dp_scan(o, p.reference, 1, true);
            const tovelandrix::host::paper paper = scan_paper(o, reference);
            // run_dp_pair_in_turn takes the reference already loaded and moved out, and a second
            // callable that loads the target. The target's paper is checked against the
            // reference's inside that callable, so a mismatch throws before the target is
            // analysed.
            const dp_pair_analysis pair = run_dp_pair_in_turn(
                [&] { return std::move(reference); },
                [&] {
                    analysed_scan target = dp_scan(o, p.target, p.target_page, true);
                    check_same_paper(p.reference, paper, p.target, scan_paper(o, target));
                    return target;
                },
                tovelandrix::host::format_of(paper).destination, steps);
            return dp_batch_item(name_of(paper), pair, title, form);
        } catch (const std::exception& e) {
            // A failure that counts as an item failure becomes an unreadable row, and the other
            // pairs go on. Any other failure is rethrown and ends the batch.
            const failure f = failure_of(e);
            if (!f.outcome().item_failure) throw;
            return unreadable_batch_item(dp_error_json(p.reference, p.target, p.target_page, f.message), title,
                                         f.message, form);
        }
    });
}

int run_dp(const dp_options& o) {
    std::vector<std::string> named{o.reference};
    named.insert(named.end(), o.more.begin(), o.more.end());
    // The named files are checked for "-", and standard input is read in their place.
    const auto piped = read_standard_input_if_named(named, "dp");
    // One file, or one pair, is the command as it always was.
    if (!o.reference.empty() && (o.two_pages || o.more.size() > 1)) {
        const std::vector<scan_pair> pairs = pairs_of(o);
        if (pairs.size() > 1) {
            // This output_set is used only to check that the inputs and standard output do not
            // clash. The batch writes no files, so it is never committed.
            tovelandrix::host::output_set inputs;
            for (const std::string& scan : named) inputs.add_input(scan);
            if (piped) inputs.add_standard_input();
            inputs.check_standard_output();
            return run_dp_batch(o, pairs);
        }
    }
    const std::string target = o.more.empty() ? std::string() : o.more.front();
    const nlohmann::json truth =
        o.truth.empty() ? nlohmann::json() : read_truth_file(o.truth, tovelandrix::host::probe_table::dp);
    const tovelandrix::host::onestep_sizes steps = parse_step_sizes(o.steps);
    if (o.reference.empty() && o.device.device.empty()) {
        throw usage_failure("dp: give REFERENCE [TARGET] or --scan DEVICE");
    }
    // A scanner scans the area of the paper it is told.
    if (!o.device.device.empty() && !o.paper_given) {
        throw usage_failure("dp: --scan needs --paper: the scanner scans the area of that sheet");
    }
    // One file of two pages: the reference on page 1, the target on page 2.
    const bool two_pages = o.device.device.empty() && target.empty();
    const std::string& target_path = two_pages ? o.reference : target;
    tovelandrix::host::output_set outputs;
    if (!o.reference.empty()) outputs.add_input(o.reference);
    if (!target_path.empty()) outputs.add_input(target_path);
    if (!o.truth.empty()) outputs.add_input(o.truth);
    if (piped) outputs.add_standard_input();
    outputs.check_standard_output();
    // The report is registered before the long analysis, so a bad report name fails first. It is
    // written only at commit.
    tovelandrix::host::output_file* report = o.report.empty() ? nullptr : &add_output(outputs, o.report);
    analysed_scan scans[2];
    if (o.device.device.empty()) {
        // Pictures and the report show whole scans (held whole when small,
        // else read once more a row at a time); the analysis reads the probe
        // windows.
        const bool windows_only = o.overlay_dir.empty() && report == nullptr;
        scans[0] = dp_scan(o, o.reference, 1, windows_only);
        scans[1] = dp_scan(o, target_path, two_pages ? 2 : 1, windows_only);
    } else {
        // The machine's own scanner reads a DP pair at 600 dpi; --dpi (or
        // --assume-600dpi) takes the device's resolution nearest 600 dpi
        // and reads the pages at the resolution it names.
        const tovelandrix::host::paper_format& sheet = tovelandrix::host::format_of(o.paper);
        // Any --dpi or --assume-600dpi value switches the device to its resolution nearest 600
        // dpi. Otherwise it must scan at 600 dpi.
        const scan_resolution resolution =
            dpi_of(o) > 0 ? scan_resolution::nearest_600dpi : scan_resolution::at_600dpi;
        const std::vector<scanned_chart> charts =
            scan_charts(o.device, resolution, {"reference", "target"}, sheet.width_mm, sheet.length_mm);
        for (int i = 0; i < 2; ++i) {
            const scanned_chart& c = charts[static_cast<std::size_t>(i)];
            // Each device scan is placed with dpi_of(o) and the resolution its image states.
            scans[i] = {c.saved_path, 1, c.image,
                        place_dp_image(*c.image, c.saved_path, dpi_of(o), c.image->stated_dpi())};
        }
    }
    // The reference's scan names the paper, and the target's paper must be the same. The
    // destination used below comes from that paper.
    const tovelandrix::host::paper paper = scan_paper(o, scans[0]);
    check_same_paper(scans[0].scan_path, paper, scans[1].scan_path, scan_paper(o, scans[1]));
    const unsigned int destination = tovelandrix::host::format_of(paper).destination;
    stderr_trace echo;
    const dp_pair_analysis pair =
        run_dp_pair(std::move(scans[0]), std::move(scans[1]), destination, steps, o.quiet ? nullptr : &echo);
    if (!o.overlay_dir.empty()) {
        // Made only now that there is something to write into it: scans that
        // cannot be read leave no folder behind.
        make_output_directory(o.overlay_dir);
        write_dp_overlays(pair, outputs.add(o.overlay_dir + "/reference-overlay.png"),
                          outputs.add(o.overlay_dir + "/target-overlay.png"));
    }
    if (report != nullptr) {
        write_dp_report_pdf(pair, {o.assume_600dpi, o.truth.empty() ? nullptr : &truth, o.truth}, *report);
    }
    // The overlays and report appear only here, all together, after every one of them has been
    // written.
    outputs.commit();
    // Standard output carries that output alone.
    if (outputs.standard_output() == nullptr && o.json) {
        std::cout << json_text(dp_report_json(name_of(paper), pair)) << std::endl;
    } else if (outputs.standard_output() == nullptr) {
        print_dp_report(std::cout, pair, o.steps_given);
        if (!o.overlay_dir.empty()) {
            std::cout << "\nOverlay pictures: " << tovelandrix::host::file_name_text(o.overlay_dir)
                      << "/reference-overlay.png, " << tovelandrix::host::file_name_text(o.overlay_dir)
                      << "/target-overlay.png" << std::endl;
        }
        if (!o.report.empty()) std::cout << "\nReport: " << tovelandrix::host::file_name_text(o.report) << std::endl;
    }
    // The exit status follows the pair's verdict.
    return verdict_exit_status(pair.verdict);
}

}  // namespace

void add_dp_command(CLI::App& app, pending_command& chosen) {
    // The options live in a shared_ptr because CLI11 fills them during parsing and the stored
    // closure uses them later.
    auto o = std::make_shared<dp_options>();
    CLI::App* sub = app.add_subcommand(
        "dp", "Analyse a reference and a target DP chart and compute the DP adjustment in steps");
    CLI::Option* reference = sub->add_option("REFERENCE", o->reference, "The scanned reference DP chart (- reads standard input, for one of the scans)")->required();
    // Every positional file after REFERENCE lands in more: first the target, then further pairs.
    CLI::Option* target = sub->add_option(
        "TARGET", o->more,
        "The scanned target DP chart; without it, REFERENCE is a file of two pages (TIFF or PDF): "
        "the reference on page 1, the target on page 2. Further REFERENCE TARGET pairs may follow: "
        "they are analysed in --jobs threads and reported in the order given");
    CLI::Option* paper = add_paper_option(
        sub, o->paper,
        "The paper of both charts: " + paper_choices() +
            " (default: the one whose 600-dpi sheet the scans are; needed with --scan)");
    CLI::Option* steps = sub->add_option(
        "--steps", o->steps,
        "The DP's one-step sizes SUB,TIMING,CENTER in 0.00001 %, 0.00001 mm, 0.00001 mm, as the machine's DP "
        "adjustment items step (default " + std::string(default_step_sizes) + ", as render dp)");
    sub->add_flag("-q,--quiet", o->quiet,
                  "Print no trace lines of the library and no progress line on standard error (error lines remain)");
    sub->add_flag("--json", o->json,
                  "Print one JSON object on standard output instead of the tables (several pairs: one line each)");
    CLI::Option* two_pages = sub->add_flag(
        "--two-pages", o->two_pages,
        "Every file given is a pair of two pages (TIFF or PDF): the reference on page 1, the target on page 2");
    decimal_integer(
        sub->add_option("-j,--jobs", o->jobs, "Analyse several pairs in this many threads (default: the processor count)"),
        1, 1024);
    sub->add_option("--overlay-dir", o->overlay_dir,
                    "Write reference-overlay.png and target-overlay.png into this directory (created if missing)");
    CLI::Option* dpi = decimal_integer(
        sub->add_option("--dpi", o->dpi,
                        "The scans' resolution, whatever the files state (150 to 1200 dpi; default: each file's, "
                        "else the size of a sheet at it, else 600); the scans stay in the machine's frame"),
        150, 1200);
    // --assume-600dpi and --dpi cannot be given together.
    sub->add_flag("--assume-600dpi", o->assume_600dpi, "The same as --dpi 600")->excludes(dpi);
    CLI::Option* report = sub->add_option(
        "--report", o->report, "Write a PDF report: summary, overview pictures, and every probe window enlarged (- writes standard "
        "output)");
    // --truth is accepted only together with --report, because only the report shows the true
    // edges.
    sub->add_option("--truth", o->truth,
                    "The truth file render dp --truth wrote for this pair: the report also shows the true edges")
        ->needs(report);
    add_device_scan_options(sub, o->device, 2, {reference, target, two_pages});
    // Records whether --paper and --steps appeared, because a default value cannot be told apart
    // from one given explicitly.
    sub->callback([o, paper, steps, &chosen] {
        o->paper_given = paper->count() > 0;
        o->steps_given = steps->count() > 0;
        chosen = [o] { return run_dp(*o); };
    });
}

}  // namespace timing_adjust
