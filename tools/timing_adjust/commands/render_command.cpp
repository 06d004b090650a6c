// timing-adjust render engine|dp: synthesized chart scans with a known
// misalignment, and their truth.
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <vector>

#include "chart_settings.h"
#include "chart_synth.h"
#include "cli_failure.h"
#include "command.h"
#include "file_name_text.h"
#include "office_scan.h"
#include "output_set.h"
#include "scan_defects.h"
#include "scene.h"
#include "step_sizes.h"
#include "vocabulary.h"

namespace timing_adjust {
namespace {

using namespace tovelandrix::host;

// What one render subcommand collects from its options; each subcommand fills its own copy, and
// params_of sets the chart's kind when it runs.
struct render_options {
    chart_params chart;  // its kind is set by the subcommand
    std::string out;
    std::string format;
    int quality = 0;  // 0: the JPEG default
    std::string bilevel;
    std::string truth;
    std::string reference_out;  // dp only
    bool two_pages = false;     // dp only
    // SUB,TIMING,CENTER text, parsed only by run_render_dp for the truth's expected result.
    std::string steps = default_step_sizes;
};

// One entry of the chart settings as an option.
template <class Setting>
void add_setting(CLI::App* sub, const Setting& setting, chart_params& chart) {
    // A boolean setting becomes a flag with no value and no range check.
    if constexpr (std::is_same_v<typename Setting::value_type, bool>) {
        sub->add_flag(setting.option, setting.field(chart), setting.help);
    } else {
        using value = typename Setting::value_type;
        // Shown in the help of non-integers and in the out-of-range message, so both state the
        // same bounds.
        const std::string range = setting_number_text(setting.lowest) + " to " + setting_number_text(setting.highest);
        // An integer's range is shown by decimal_integer, a number's here.
        const std::string help = std::string(setting.help) + (std::is_integral_v<value> ? "" : " (" + range + ")");
        CLI::Option* option = sub->add_option(setting.option, setting.field(chart), help);
        // The integer path goes through decimal_integer, so a leading zero is read as decimal and
        // the range appears as [lowest..highest] in the help.
        if constexpr (std::is_integral_v<value>) {
            decimal_integer(option, setting.lowest, setting.highest);
        } else {
            // A number out of range is refused as it was written, never
            // printed back with hundreds of digits.
            const double lowest = setting.lowest, highest = setting.highest;
            option->check(CLI::Validator(
                [lowest, highest, range](std::string& text) {
                    double v = 0.0;
                    std::size_t used = 0;
                    try {
                        // std::stod stops at the first character it cannot use; used tells how far
                        // it got, which the next check needs.
                        v = std::stod(text, &used);
                    } catch (const std::exception&) {
                        return text + " is not a number";
                    }
                    // Text after the number is refused: "1.5mm" parses 1.5 but leaves "mm" unused.
                    if (used != text.size()) return text + " is not a number";
                    // Numbers are decimal everywhere, as the integers are.
                    if (text.find_first_of("xX") != std::string::npos) return text + " is not a decimal number";
                    // Written as a negated conjunction so that a NaN, which compares false both
                    // ways, is refused as out of range.
                    if (!(v >= lowest && v <= highest)) return text + " is out of range (" + range + ")";
                    return std::string();
                },
                std::string()));
        }
        // The help shows the field's value at the time the option is added, the setting's default.
        option->capture_default_str();
    }
}

// Adds every option a render subcommand shares, with the chart settings of Kind among them.
template <chart_kind Kind>
void add_chart_options(CLI::App* sub, render_options& o) {
    // The default is shown by its paper name, not by the enum number the validator produces.
    add_paper_option(sub, o.chart.paper, "Chart paper: " + paper_choices())->default_str(name_of(o.chart.paper));
    // Each element of the settings tuple becomes one option bound to its field in o.chart.
    std::apply([&](const auto&... setting) { (add_setting(sub, setting, o.chart), ...); }, chart_settings_of<Kind>());
    sub->add_option("--format", o.format, "Image format: png, tiff, jpeg, pdf or pgm (default: from the file name)")
        ->check(CLI::IsMember({"png", "tiff", "tif", "jpeg", "jpg", "pdf", "pgm"}));
    // Zero cannot be given, since the range is 1..100, so 0 in o.quality still means --quality was
    // not used.
    decimal_integer(sub->add_option("--quality", o.quality, "JPEG quality, 1..100 (default 90); JPEG only"), 1, 100);
    sub->add_option("--bilevel", o.bilevel,
                    "Write the scan black and white: threshold at the midpoint between toner and paper, or "
                    "Floyd-Steinberg error diffusion; PNG, TIFF or PDF only")
        ->check(CLI::IsMember({"threshold", "diffuse"}));
    sub->add_option("--truth", o.truth, "Also write the truth (exact edges and expected results) as JSON");
}

// The encoding of the scan written to path; throws invalid_chart_error on
// options that do not go together.
image_encoding encoding_for(const render_options& o, const std::string& path) {
    // With no file name to infer a format from, standard output needs --format.
    if (path == "-" && o.format.empty()) {
        throw invalid_chart_error("- writes standard output: name its format with --format");
    }
    image_encoding e;
    // An explicit --format wins over the file name's extension.
    e.format = o.format.empty() ? image_format_from_path(path) : image_format_from_name(o.format);
    if (o.quality != 0) {
        if (e.format != image_format::jpeg) throw invalid_chart_error("--quality applies to JPEG output only");
        e.jpeg_quality = o.quality;
    }
    // An empty --bilevel matches neither word and leaves e.bilevel as image_encoding sets it.
    if (o.bilevel == "threshold") e.bilevel = bilevel_mode::threshold;
    if (o.bilevel == "diffuse") e.bilevel = bilevel_mode::diffuse;
    e.toner = o.chart.scan.toner;
    e.paper = o.chart.scan.paper_level;
    e.dpi = o.chart.office.dpi;
    // False for a photograph, where the perspective settings leave no single resolution; the
    // checks below depend on it.
    e.states_resolution = states_resolution(o.chart);
    // Colour defects make the scan three-channel, which rules out PGM and bilevel output below.
    e.channels = o.chart.defects.colour() ? 3 : 1;
    if (!e.states_resolution && e.format == image_format::pdf) {
        throw invalid_chart_error("a photograph (--perspective-deg, --perspective-side-deg) states no resolution, "
                                  "which a PDF page's size would: write PNG, TIFF, JPEG or PGM");
    }
    if (!e.states_resolution && e.bilevel != bilevel_mode::none) {
        throw invalid_chart_error("a photograph (--perspective-deg, --perspective-side-deg) is not bilevel: "
                                  "--bilevel has no place");
    }
    if (e.channels == 3 && e.format == image_format::pgm) {
        throw invalid_chart_error("colour planes out of register (--misregister-dx-px, --misregister-dy-px) make an "
                                  "RGB scan: write PNG, TIFF, JPEG or PDF, not PGM");
    }
    if (e.channels == 3 && e.bilevel != bilevel_mode::none) {
        throw invalid_chart_error("colour planes out of register (--misregister-dx-px, --misregister-dy-px) make an "
                                  "RGB scan, not a bilevel one: --bilevel has no place");
    }
    // Whatever image_encoding itself requires is checked after the combinations of options above.
    check_encoding(e);
    return e;
}

// How the report line states a written scan's kind and resolution.
std::string scan_kind_text(const image_encoding& encoding) {
    // Gives for example "RGB, 600 dpi" for a colour scan at 600 dpi, or "no resolution stated" for
    // a photograph.
    std::string text = encoding.channels == 3 ? "RGB, " : "";
    return text + (encoding.states_resolution ? std::to_string(encoding.dpi) + " dpi" : "no resolution stated");
}

// The options' chart is copied and given the kind of the subcommand that runs, since the options
// leave it unset.
chart_params params_of(const render_options& o, chart_kind kind) {
    chart_params p = o.chart;
    p.kind = kind;
    return p;
}

// The reference beside the target: charts/dp.png gives charts/dp-reference.png.
std::string reference_path_for(const std::string& target) {
    // The stem and extension are split so that the suffix goes before the extension; a name
    // without extension just gets "-reference" appended.
    std::filesystem::path p(target);
    const std::string name = p.stem().string() + "-reference" + p.extension().string();
    return (p.parent_path() / name).string();
}

// The files of one render: all of them are written, or none is put in
// place, and nothing is reported until all are in place.
class render_outputs {
public:
    // Checks the destination and begins its file.
    output_file& add(const std::string& path) { return add_output(files_, path); }
    // The file is written first, and its report line is only queued, so nothing is printed until
    // commit.
    void image(const std::string& what, const raster& img, output_file& out, const image_encoding& encoding) {
        write_image(img, out, encoding);
        std::ostringstream line;
        line << "Wrote " << what << ": " << tovelandrix::host::file_name_text(out.path()) << " (" << img.width << " x "
             << img.height << " pixels, " << scan_kind_text(encoding) << ")";
        report_.push_back(line.str());
    }
    // Writes several rasters as pages of one file; the report counts pages, not pixels.
    void pages(const std::string& what, const std::vector<const raster*>& imgs, output_file& out,
               const image_encoding& encoding) {
        write_pages(imgs, out, encoding);
        std::ostringstream line;
        line << "Wrote " << what << ": " << tovelandrix::host::file_name_text(out.path()) << " (" << imgs.size()
             << " pages, " << scan_kind_text(encoding) << ")";
        report_.push_back(line.str());
    }
    void truth(const nlohmann::json& json, output_file& out) {
        write_json(json, out);
        report_.push_back("Wrote truth: " + tovelandrix::host::file_name_text(out.path()));
    }
    // Files go into place before any line is printed, so a failed commit reports nothing.
    void commit() {
        files_.commit();
        // Standard output carries that output alone.
        if (files_.standard_output() != nullptr) return;
        // Lines come in the order the files were written.
        for (const std::string& line : report_) std::cout << line << '\n';
        std::cout.flush();
    }

private:
    // Every destination added; commit puts all of them in place together.
    output_set files_;
    // Report lines held back until commit.
    std::vector<std::string> report_;
};

// Checks and destinations come before any rendering, so a bad option fails without a scan being
// drawn.
int run_render_engine(const render_options& o) {
    try {
        const chart_params params = params_of(o, chart_kind::engine);
        // Every setting is checked, and named as the command names it,
        // before anything is begun.
        validate_scan(params, setting_naming::option);
        const image_encoding format = encoding_for(o, o.out);
        render_outputs outputs;
        output_file& scan = outputs.add(o.out);
        // The truth file is added only when --truth names one; a null pointer means none.
        output_file* truth = o.truth.empty() ? nullptr : &outputs.add(o.truth);
        // The truth stays in the machine frame wherever the sheet lies.
        outputs.image("engine chart", render_scan_raster(params), scan, format);
        if (truth != nullptr) outputs.truth(make_truth(params), *truth);
        outputs.commit();
    } catch (const synth_error& e) {
        throw usage_failure(e.what());
    }
    return exit_ok;
}

int run_render_dp(const render_options& o) {
    // Parsed before the try, so its errors are not rewrapped as usage failures here.
    const onestep_sizes steps = parse_step_sizes(o.steps);
    try {
        const chart_params target = params_of(o, chart_kind::dp);
        // The reference is derived from the target, then both are validated, the reference first.
        const chart_params reference = dp_reference_of(target);
        // Every argument is checked before anything is written.
        validate_scan(reference, setting_naming::option);
        validate_scan(target, setting_naming::option);
        const image_encoding target_format = encoding_for(o, o.out);
        // Only a format that holds pages can carry the reference and the target in one file.
        if (o.two_pages && !holds_pages(target_format.format)) {
            throw invalid_chart_error("--two-pages writes a TIFF or PDF file");
        }
        if (o.two_pages && !o.reference_out.empty()) {
            throw invalid_chart_error("--two-pages puts the reference into the output; --reference-output has no place");
        }
        // Without --reference-output the reference's name would be derived from "-", so standard
        // output needs it named.
        if (o.out == "-" && !o.two_pages && o.reference_out.empty()) {
            throw invalid_chart_error("-o - writes the target to standard output: name the reference's file with "
                                      "--reference-output");
        }
        // Under --two-pages this derived name goes unused, as the reference's format is the
        // target's and no file is added for it.
        const std::string reference_out = o.reference_out.empty() ? reference_path_for(o.out) : o.reference_out;
        // Without --two-pages each file gets its own encoding: -o dp.png --reference-output
        // ref.tif writes PNG and TIFF, unless --format names one for both.
        const image_encoding reference_format = o.two_pages ? target_format : encoding_for(o, reference_out);
        render_outputs outputs;
        // One file of two pages: reference on page 1, target on page 2, with one shared encoding.
        if (o.two_pages) {
            output_file& pair = outputs.add(o.out);
            output_file* truth = o.truth.empty() ? nullptr : &outputs.add(o.truth);
            const raster reference_scan = render_scan_raster(reference);
            const raster target_scan = render_scan_raster(target);
            outputs.pages("DP reference and target charts", {&reference_scan, &target_scan}, pair, target_format);
            if (truth != nullptr) outputs.truth(make_dp_pair_truth(reference, target, steps), *truth);
            outputs.commit();
            return exit_ok;
        }
        // All destinations are added, and so checked, before either scan is rendered.
        output_file& reference_scan = outputs.add(reference_out);
        output_file& target_scan = outputs.add(o.out);
        output_file* truth = o.truth.empty() ? nullptr : &outputs.add(o.truth);
        outputs.image("DP reference chart", render_scan_raster(reference), reference_scan, reference_format);
        outputs.image("DP target chart", render_scan_raster(target), target_scan, target_format);
        if (truth != nullptr) outputs.truth(make_dp_pair_truth(reference, target, steps), *truth);
        outputs.commit();
    } catch (const synth_error& e) {
        throw usage_failure(e.what());
    }
    return exit_ok;
}

}  // namespace

// Adds render with its engine and dp subcommands, one of which must be given.
void add_render_command(CLI::App& app, pending_command& chosen) {
    CLI::App* render = app.add_subcommand("render", "Render a synthetic chart scan with a known misalignment");
    render->require_subcommand(1);

    // Shared pointers keep each subcommand's options alive after this function returns, as the
    // callbacks hold them.
    auto e = std::make_shared<render_options>();
    CLI::App* engine = render->add_subcommand("engine", "Render a scanned engine chart");
    engine->add_option("-o,--output", e->out, "The scan to write (.png, .tif, .jpg, .pdf or .pgm; - writes standard output, in --format)")->required();
    add_chart_options<chart_kind::engine>(engine, *e);
    // Runs only when engine was parsed; it records the work in chosen, which run calls after
    // parsing has finished.
    engine->callback([e, &chosen] { chosen = [e] { return run_render_engine(*e); }; });

    auto d = std::make_shared<render_options>();
    CLI::App* dp = render->add_subcommand(
        "dp", "Render a DP target chart with the misalignment, and its reference chart without it");
    dp->add_option("-o,--output", d->out, "The target scan to write (.png, .tif, .jpg, .pdf or .pgm; - writes standard output, in --format)")->required();
    dp->add_option("--reference-output", d->reference_out,
                   "The reference scan to write (default: beside the target, named <target>-reference)");
    // Excludes --reference-output and needs a TIFF or PDF output, both checked in run_render_dp.
    dp->add_flag("--two-pages", d->two_pages,
                 "Write one TIFF or PDF file of two pages: the reference on page 1, the target on page 2");
    dp->add_option("--steps", d->steps,
                   "One-step sizes SUB,TIMING,CENTER for the expected result in the truth")
        ->capture_default_str();
    // The dp chart options come after the dp-only ones.
    add_chart_options<chart_kind::dp>(dp, *d);
    dp->callback([d, &chosen] { chosen = [d] { return run_render_dp(*d); }; });
}

}  // namespace timing_adjust
