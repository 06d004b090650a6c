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
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "chart_analysis.h"
#include "chart_synth.h"
#include "cli_failure.h"
#include "numpy_scan.h"
#include "output_file.h"
#include "paper_format.h"
#include "printable_chart.h"
#include "python_json.h"
#include "report_json.h"
#include "scan_input.h"
#include "scene.h"
#include "step_sizes.h"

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

void check_page(int page) {
    if (page < 1) throw py::value_error("page counts from 1, not " + std::to_string(page));
}

// The command's papers: "a3" or "11x17".
host::paper paper_named(const std::string& name) {
    if (name != "a3" && name != "11x17") {
        throw usage_failure("paper '" + name + "': expected a3 (297 x 420 mm) or 11x17");
    }
    return host::paper_from_name(name.c_str());
}

host::chart_kind chart_kind_named(const std::string& name) {
    if (name == "engine") return host::chart_kind::engine;
    if (name == "dp") return host::chart_kind::dp;
    throw usage_failure("chart kind '" + name + "': expected engine or dp");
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
        report = engine_report_json(run_engine_analysis(loaded(input, assume_600dpi, page), !reduced, nullptr));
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

// The chart options of render engine and render dp.
struct render_arguments {
    std::string paper;
    host::misalignment mis;
    host::scan_model scan;
};

host::chart_params params_of(host::chart_kind kind, const render_arguments& r) {
    host::chart_params p;
    p.kind = kind;
    p.paper = paper_named(r.paper);
    p.mis = r.mis;
    p.scan = r.scan;
    return p;
}

py::tuple render_engine(const render_arguments& r) {
    const host::chart_params params = params_of(host::chart_kind::engine, r);
    std::shared_ptr<host::gray_image> image;
    nlohmann::json truth;
    {
        py::gil_scoped_release unlocked;
        host::validate_params(params);
        image = host::render_chart(params);
        truth = host::make_truth(params);
    }
    return py::make_tuple(array_of_image(std::move(image)), python_of(truth));
}

py::tuple render_dp(const render_arguments& r, const py::object& steps) {
    const host::onestep_sizes sizes = steps_of(steps);
    const host::chart_params target = params_of(host::chart_kind::dp, r);
    const host::chart_params reference = host::dp_reference_of(target);
    std::shared_ptr<host::gray_image> reference_image;
    std::shared_ptr<host::gray_image> target_image;
    nlohmann::json truth;
    {
        py::gil_scoped_release unlocked;
        host::validate_params(reference);
        host::validate_params(target);
        reference_image = host::render_chart(reference);
        target_image = host::render_chart(target);
        truth = host::make_dp_pair_truth(reference, target, sizes);
    }
    return py::make_tuple(array_of_image(std::move(reference_image)), array_of_image(std::move(target_image)),
                          python_of(truth));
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
    host::write_printable_pdf(chart, sheet, file);
}

// The command's failures become these exceptions, with the line it prints
// after "timing-adjust: ".
void add_exceptions(py::module_& m) {
    const py::object usage = py::exception<usage_failure>(m, "UsageError", PyExc_ValueError);
    usage.attr("__doc__") =
        "What the command refuses with exit status 2: a scan file that cannot be read or used, or bad arguments.";
    const py::object output = py::exception<host::output_file_error>(m, "OutputError", PyExc_OSError);
    output.attr("__doc__") = "An output file that could not be written; whatever was there before is untouched.";
    py::register_exception_translator([](std::exception_ptr failure) {
        const auto raise = [](const char* type, const char* what) {
            const py::object error = py::module_::import("timing_adjust").attr(type);
            PyErr_SetString(error.ptr(), what);
        };
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const usage_failure& e) {
            raise("UsageError", e.what());
        } catch (const host::image_load_error& e) {
            raise("UsageError", e.what());
        } catch (const host::synth_error& e) {
            raise("UsageError", e.what());
        } catch (const host::output_file_error& e) {
            raise("OutputError", e.what());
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

    const auto render_args = [](const std::string& paper, double du_mm, double dv_mm, double main_scale_pct,
                                double sub_scale_pct, double skew_mrad, double blur, double noise, int toner,
                                int paper_level, int background, unsigned seed, bool turned_180) {
        render_arguments r;
        r.paper = paper;
        r.mis = {du_mm, dv_mm, main_scale_pct, sub_scale_pct, skew_mrad};
        r.scan.blur_sigma_px = blur;
        r.scan.noise_sigma = noise;
        r.scan.toner = toner;
        r.scan.paper_level = paper_level;
        r.scan.background = background;
        r.scan.seed = seed;
        r.scan.turned_180 = turned_180;
        return r;
    };
    m.def(
        "render_engine",
        [render_args](const std::string& paper, double du_mm, double dv_mm, double main_scale_pct,
                      double sub_scale_pct, double skew_mrad, double blur, double noise, int toner, int paper_level,
                      int background, unsigned seed, bool turned_180) {
            return render_engine(render_args(paper, du_mm, dv_mm, main_scale_pct, sub_scale_pct, skew_mrad, blur,
                                             noise, toner, paper_level, background, seed, turned_180));
        },
        py::kw_only(), "paper"_a = "a3", "du_mm"_a = 0.0, "dv_mm"_a = 0.0, "main_scale_pct"_a = 0.0,
        "sub_scale_pct"_a = 0.0, "skew_mrad"_a = 0.0, "blur"_a = 0.0, "noise"_a = 0.0, "toner"_a = 0,
        "paper_level"_a = 255, "background"_a = 255, "seed"_a = 0u, "turned_180"_a = false,
        "A scanned engine chart with the given misalignment, as 'timing-adjust render engine' renders it.\n"
        "Returns (pixels, truth): a 2-D uint8 array and the truth file's content as a dict.");
    m.def(
        "render_dp",
        [render_args](const std::string& paper, double du_mm, double dv_mm, double sub_scale_pct, double skew_mrad,
                      double blur, double noise, int toner, int paper_level, int background, unsigned seed,
                      bool turned_180, const py::object& steps) {
            return render_dp(render_args(paper, du_mm, dv_mm, 0.0, sub_scale_pct, skew_mrad, blur, noise, toner,
                                         paper_level, background, seed, turned_180),
                             steps);
        },
        py::kw_only(), "paper"_a = "a3", "du_mm"_a = 0.0, "dv_mm"_a = 0.0, "sub_scale_pct"_a = 0.0,
        "skew_mrad"_a = 0.0, "blur"_a = 0.0, "noise"_a = 0.0, "toner"_a = 0, "paper_level"_a = 255,
        "background"_a = 255, "seed"_a = 0u, "turned_180"_a = false, "steps"_a = "1000,4233,4233",
        "A DP target chart with the misalignment and its reference without it, as 'timing-adjust render dp'\n"
        "renders them. Returns (reference, target, truth); the truth's expected result uses these steps.");

    m.def("write_printable_chart", &write_printable_chart, "path"_a, py::kw_only(), "kind"_a = "engine",
          "paper"_a = "a3",
          "Write the nominal chart ('engine' or 'dp') to print: a vector PDF of the paper's size, written to a\n"
          "temporary file beside path and renamed into place when complete. Print at 100 %.");
}
