// timing_adjust: the toolkit from Python. Scans loaded into numpy arrays,
// engine and DP analyses of scan files or arrays with the results the
// command prints with --json, synthesized charts with their truth, and the
// printable chart.
//
// Decoding, analysing and rendering run without the GIL, so that Python
// threads analyse at once: each analysis installs its scanner and trace sink
// on its own thread.
#include <cctype>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "chart_analysis.h"
#include "chart_settings.h"
#include "chart_synth.h"
#include "cli_failure.h"
#include "command_modules.h"
#include "loadable_module.h"
#include "numpy_scan.h"
#include "output_file.h"
#include "paper_format.h"
#include "pdf_module.h"
#include "printable_chart.h"
#include "python_json.h"
#include "report_json.h"
#include "scan_input.h"
#include "scene.h"
#include "step_sizes.h"
#include "vocabulary.h"

namespace timing_adjust::python {
namespace {

namespace py = pybind11;
namespace host = tovelandrix::host;

// What a scan argument names: a file, or pixels given as an array.
struct scan_argument {
    std::string path;                          // file-system bytes; empty for an array
    std::shared_ptr<host::gray_image> pixels;  // an array's pixels
};

std::string file_system_path(const py::handle& path) {
    // str, bytes or os.PathLike, encoded as the interpreter encodes file names.
    return std::string(py::bytes(py::module_::import("os").attr("fsencode")(path)));
}

scan_argument scan_argument_of(const py::handle& scan, bool bilevel) {
    scan_argument a;
    if (py::isinstance<py::array>(scan)) {
        a.pixels = image_of_array(py::reinterpret_borrow<py::array>(scan));
        a.pixels->set_bilevel(bilevel);
        return a;
    }
    if (bilevel) throw py::value_error("bilevel applies to arrays; a scan file states whether it is bilevel");
    a.path = file_system_path(scan);
    return a;
}

// The scan itself, loaded and checked as the command loads a scan. Runs
// without the GIL.
analysed_scan loaded(const scan_argument& a, bool assume_600dpi, int page) {
    if (a.pixels != nullptr) {
        check_scan_size(*a.pixels, "array");
        return {std::string(), 1, a.pixels};
    }
    return {a.path, page, load_scan(a.path, assume_600dpi, page)};
}

// An engine scan, placed as the command places it (its sheet found on a
// scan of a bed); an array is placed too.
analysed_scan loaded_engine(const scan_argument& a, bool assume_600dpi, int page) {
    placement_request request;
    request.dpi = assume_600dpi ? 600 : 0;
    if (a.pixels != nullptr) {
        return {std::string(), 1, a.pixels, place_engine_image(*a.pixels, "array", request, 0)};
    }
    placed_scan placed = load_engine_scan(a.path, request, page);
    return {a.path, page, std::move(placed.image), placed.placement};
}

void check_page(int page) {
    if (page < 1) throw py::value_error("page counts from 1, not " + std::to_string(page));
}

// What the synthesizer refuses is the command's usage error.
template <class Work>
void synthesized(Work work) {
    try {
        work();
    } catch (const host::synth_error& e) {
        throw usage_failure(e.what());
    }
}

// "SUB,TIMING,CENTER", or three whole numbers, read as --steps reads them.
host::onestep_sizes steps_of(const py::handle& steps) {
    if (py::isinstance<py::str>(steps)) return parse_step_sizes(steps.cast<std::string>());
    std::string text;
    for (const py::handle& value : steps) {
        if (!text.empty()) text += ',';
        text += py::str(value).cast<std::string>();
    }
    return parse_step_sizes(text);
}

// The report's "scan" of an array is null: no file was read.
void name_scan(nlohmann::ordered_json& chart, const scan_argument& a) {
    if (a.pixels != nullptr) chart["scan"] = nullptr;
}

py::array_t<std::uint8_t> load(const py::object& path, int page, bool assume_600dpi) {
    check_page(page);
    const std::string file = file_system_path(path);
    std::shared_ptr<const host::gray_image> image;
    {
        py::gil_scoped_release unlocked;
        image = load_scan(file, assume_600dpi, page);
    }
    return array_of_image(std::move(image));
}

py::object analyse_engine(const py::object& scan, bool reduced, int page, bool assume_600dpi, bool bilevel) {
    check_page(page);
    const scan_argument input = scan_argument_of(scan, bilevel);
    if (input.pixels != nullptr && page != 1) throw py::value_error("page applies to scan files, not to arrays");
    nlohmann::ordered_json report;
    {
        py::gil_scoped_release unlocked;
        report = engine_report_json(run_engine_analysis(loaded_engine(input, assume_600dpi, page), !reduced, nullptr));
    }
    name_scan(report, input);
    return python_of(report);
}

py::object analyse_dp(const py::object& reference, const py::object& target, const std::string& paper,
                      const py::object& steps, bool assume_600dpi, bool bilevel) {
    const host::onestep_sizes sizes = steps_of(steps);
    const unsigned int destination = host::format_of(paper_named(paper)).destination;
    const scan_argument first = scan_argument_of(reference, bilevel);
    // Without a target, the reference file holds both charts: the reference
    // on page 1, the target on page 2.
    const bool two_pages = target.is_none();
    if (two_pages && first.pixels != nullptr) {
        throw py::value_error("give the target: only a scan file holds both charts, on two pages");
    }
    const scan_argument second = two_pages ? first : scan_argument_of(target, bilevel);
    nlohmann::ordered_json report;
    {
        py::gil_scoped_release unlocked;
        analysed_scan reference_scan = loaded(first, assume_600dpi, 1);
        analysed_scan target_scan = loaded(second, assume_600dpi, two_pages ? 2 : 1);
        report = dp_report_json(paper, run_dp_pair(std::move(reference_scan), std::move(target_scan), destination,
                                                   sizes, nullptr));
    }
    name_scan(report["reference"], first);
    name_scan(report["target"], second);
    return python_of(report);
}

py::array_t<std::uint8_t> scan_pixels(const py::array& array) { return array_of_image(image_of_array(array)); }

// The chart of render engine or render dp: the paper, then the chart
// settings' values in the order of their table.
template <host::chart_kind Kind, class Settings, class... Values, std::size_t... I>
host::chart_params params_of(const Settings& settings, const std::string& paper, std::index_sequence<I...>,
                             const Values&... values) {
    host::chart_params p;
    p.kind = Kind;
    p.paper = paper_named(paper);
    ((std::get<I>(settings).field(p) = values), ...);
    return p;
}

py::tuple render_engine(const host::chart_params& params) {
    std::shared_ptr<host::gray_image> image;
    nlohmann::json truth;
    {
        py::gil_scoped_release unlocked;
        synthesized([&] {
            host::validate_params(params);
            image = host::render_chart(params);
            truth = host::make_truth(params);
        });
    }
    return py::make_tuple(array_of_image(std::move(image)), python_of(truth));
}

py::tuple render_dp(const host::chart_params& target, const py::object& steps) {
    const host::onestep_sizes sizes = steps_of(steps);
    host::chart_params reference;
    std::shared_ptr<host::gray_image> reference_image;
    std::shared_ptr<host::gray_image> target_image;
    nlohmann::json truth;
    synthesized([&] { reference = host::dp_reference_of(target); });
    {
        py::gil_scoped_release unlocked;
        synthesized([&] {
            host::validate_params(reference);
            host::validate_params(target);
            reference_image = host::render_chart(reference);
            target_image = host::render_chart(target);
            truth = host::make_dp_pair_truth(reference, target, sizes);
        });
    }
    return py::make_tuple(array_of_image(std::move(reference_image)), array_of_image(std::move(target_image)),
                          python_of(truth));
}

// render_engine(*, paper, <the engine chart's settings>) and
// render_dp(*, paper, <the DP chart's settings>, steps): keywords, defaults
// and conversions come from the settings table; Extra are the types of the
// arguments after the settings, extra_args their keywords.
template <host::chart_kind Kind, class... Extra, class... Setting, class Run, class... ExtraArg>
void def_render(py::module_& m, const char* name, const std::tuple<Setting...>& settings, Run run, const char* doc,
                const ExtraArg&... extra_args) {
    using namespace pybind11::literals;
    host::chart_params defaults;
    const auto render = [settings, run](const std::string& paper, typename Setting::value_type... values,
                                        const Extra&... extra) {
        return run(params_of<Kind>(settings, paper, std::index_sequence_for<Setting...>(), values...), extra...);
    };
    std::apply(
        [&](const auto&... setting) {
            m.def(name, render, py::kw_only(), "paper"_a = name_of(defaults.paper),
                  (py::arg(setting.keyword) = setting.field(defaults))..., extra_args..., doc);
        },
        settings);
}

void write_printable_chart(const py::object& path, const std::string& kind, const std::string& paper) {
    const host::chart_kind chart = chart_kind_named(kind);
    const host::paper sheet = paper_named(paper);
    const std::string file = file_system_path(path);
    const std::string::size_type dot = file.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".pdf") throw usage_failure(file + ": the printable chart is a PDF file (expected .pdf)");
    py::gil_scoped_release unlocked;
    synthesized([&] { host::write_printable_pdf(chart, sheet, file); });
}

// The module's exceptions; each kind of failure names the one it raises
// (cli_failure.h). Their message is the line the command prints after
// "timing-adjust: ".
struct python_error {
    const char* name;
    PyObject* base;
    const char* doc;
};

void add_exceptions(py::module_& m) {
    const python_error errors[] = {
        {"UsageError", PyExc_ValueError,
         "What the command refuses with exit status 2: a scan file that cannot be read or used, or bad arguments."},
        {"OutputError", PyExc_OSError,
         "An output file that could not be written; whatever was there before is untouched."},
    };
    for (const python_error& error : errors) {
        const py::object type = py::exception<failure>(m, error.name, error.base);
        type.attr("__doc__") = error.doc;
    }
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const std::exception& e) {
            const failure f = failure_of(e);
            if (f.outcome().python_error == nullptr) throw;
            const py::object error = py::module_::import("timing_adjust").attr(f.outcome().python_error);
            PyErr_SetString(error.ptr(), f.message.c_str());
        }
    });
}

}  // namespace
}  // namespace timing_adjust::python

PYBIND11_MODULE(timing_adjust, m) {
    namespace py = pybind11;
    using namespace timing_adjust::python;
    using namespace pybind11::literals;

    m.doc() =
        "The timing-adjust toolkit from Python: scans as numpy arrays, engine and DP analyses with the results "
        "'timing-adjust engine|dp --json' prints, synthesized charts with their truth, and the printable chart.";
    add_exceptions(m);
    // The command's modules, found from where this module lies: the
    // interpreter's path says nothing of it.
    tovelandrix::host::set_module_folder(PYTHON_MODULE_FOLDER);
    tovelandrix::host::set_pdf_module_file(timing_adjust::pdf_module_file);

    m.def("load_scan", &load, "path"_a, py::kw_only(), "page"_a = 1, "assume_600dpi"_a = false,
          "Load a scan file (PNG, TIFF, JPEG, binary PGM or PDF at 600 dpi) as a 2-D uint8 array (rows, columns),\n"
          "as the command loads it. page counts from 1 (TIFF and PDF files of several pages).\n"
          "Raises UsageError with the command's message for a file that cannot be used.");

    m.def("analyse_engine", &analyse_engine, "scan"_a, py::kw_only(), "reduced"_a = false, "page"_a = 1,
          "assume_600dpi"_a = false, "bilevel"_a = false,
          "The engine analysis of a scan and, when it answers 0, the engine adjustment.\n"
          "scan is a file path or a 2-D uint8 array (read in place when each row's pixels lie side by side,\n"
          "copied otherwise).\n"
          "reduced probes only the reduced set; bilevel marks an array's pixels as a black-and-white scan.\n"
          "Returns the dict 'timing-adjust engine SCAN --json' prints (code, code_name, edge_info, result when\n"
          "code is 0, probes, trace); 'scan' is None for an array. A non-zero code is a result, not an error.");

    m.def("analyse_dp", &analyse_dp, "reference"_a, "target"_a = py::none(), py::kw_only(), "paper"_a, "steps"_a,
          "assume_600dpi"_a = false, "bilevel"_a = false,
          "Both DP analyses on the paper ('a3' or '11x17') and, when both answer 0, the DP adjustment in steps.\n"
          "reference and target are file paths or 2-D uint8 arrays; without a target, reference is a file of\n"
          "two pages (reference on page 1, target on page 2). steps is 'SUB,TIMING,CENTER' or three whole\n"
          "numbers. Returns the dict 'timing-adjust dp --json' prints.");

    m.def("scan_pixels", &scan_pixels, "array"_a,
          "The pixels an analysis of this array reads: the array's own memory when each row's pixels lie side\n"
          "by side (C-contiguous, or rows sliced out of a wider array), a C-contiguous copy otherwise.");

    def_render<host::chart_kind::engine>(
        m, "render_engine", host::chart_settings_of<host::chart_kind::engine>(),
        [](const host::chart_params& chart) { return render_engine(chart); },
        "A scanned engine chart with the given misalignment, as 'timing-adjust render engine' renders it.\n"
        "Returns (pixels, truth): a 2-D uint8 array and the truth file's content as a dict.");
    def_render<host::chart_kind::dp, py::object>(
        m, "render_dp", host::chart_settings_of<host::chart_kind::dp>(),
        [](const host::chart_params& chart, const py::object& steps) { return render_dp(chart, steps); },
        "A DP target chart with the misalignment and its reference without it, as 'timing-adjust render dp'\n"
        "renders them. Returns (reference, target, truth); the truth's expected result uses these steps.",
        "steps"_a = "1000,4233,4233");

    m.def("write_printable_chart", &write_printable_chart, "path"_a, py::kw_only(), "kind"_a = "engine",
          "paper"_a = "a3",
          "Write the nominal chart ('engine' or 'dp') to print: a vector PDF of the paper's size, written to a\n"
          "temporary file beside path and renamed into place when complete. Print at 100 %.");
}
