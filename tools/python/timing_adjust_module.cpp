// timing_adjust: the toolkit from Python. Scans loaded into numpy arrays,
// engine and DP analyses of scan files or arrays with the results the
// command prints with --json, synthesized charts with their truth, and the
// printable chart.
//
// Decoding, analysing and rendering run without the GIL, so that Python
// threads analyse at once: each analysis installs its scanner and trace sink
// on its own thread.
#include <cctype>
#include <cerrno>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "chart_analysis.h"
#include "chart_settings.h"
#include "office_scan.h"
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

#ifndef TIMING_ADJUST_VERSION
#error "TIMING_ADJUST_VERSION must name the project version"
#endif

namespace timing_adjust::python {
namespace {

namespace py = pybind11;
namespace host = tovelandrix::host;

// What a scan argument names: a file, or pixels given as an array.
struct scan_argument {
    std::string path;                          // file-system bytes; empty for an array
    std::shared_ptr<host::gray_image> pixels;  // an array's pixels
    const char* parameter = "";                // the Python parameter, for messages
};

// str, bytes or os.PathLike, encoded as the interpreter encodes file names;
// parameter is the Python parameter's name, for messages.
std::string file_system_path(const py::handle& path, const char* parameter) {
    const py::object fspath = py::module_::import("os").attr("fspath");
    py::object name;
    try {
        name = fspath(path);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_TypeError)) throw;
        throw py::type_error(std::string(parameter) + " is a file path (str, bytes or os.PathLike), not " +
                             std::string(py::str(py::type::of(path).attr("__name__"))));
    }
    const std::string file(py::bytes(py::module_::import("os").attr("fsencode")(name)));
    if (file.find('\0') != std::string::npos) {
        throw py::value_error(std::string(parameter) + ": a file path holds no NUL character");
    }
    return file;
}

// A file that cannot be opened for reading, or that is a folder, raises the
// OSError of its errno (FileNotFoundError, PermissionError,
// IsADirectoryError...) naming the path as given. What cannot be decoded is
// the loader's to tell.
void check_openable(const py::handle& path, const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            error = errno;
        } else if (S_ISDIR(status.st_mode)) {
            error = EISDIR;
        }
        ::close(fd);
    }
    if (error == 0) return;
    errno = error;
    const py::object name = py::module_::import("os").attr("fspath")(path);
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw py::error_already_set();
}

// A scan file's path, checked to be openable.
std::string scan_file_path(const py::handle& path, const char* parameter) {
    std::string file = file_system_path(path, parameter);
    check_openable(path, file);
    return file;
}

scan_argument scan_argument_of(const py::handle& scan, const char* parameter, bool bilevel) {
    scan_argument a;
    a.parameter = parameter;
    if (py::isinstance<py::array>(scan)) {
        a.pixels = image_of_array(py::reinterpret_borrow<py::array>(scan));
        if (bilevel) a.pixels->set_bilevel(true);  // a bool array is bilevel anyway
        return a;
    }
    if (bilevel) throw py::value_error("bilevel applies to arrays; a scan file states whether it is bilevel");
    a.path = scan_file_path(scan, parameter);
    return a;
}

// The scan itself, loaded and checked as the command loads a scan for an
// analysis alone: a file keeps only the pixels of the probe windows, so that
// a worker analysing many files never holds a whole plane. Runs without the
// GIL.
analysed_scan loaded(const scan_argument& a, bool assume_600dpi, int page) {
    if (a.pixels != nullptr) {
        check_scan_size(*a.pixels, a.parameter);
        return {std::string(), 1, a.pixels};
    }
    return {a.path, page, load_scan(a.path, assume_600dpi, page, true)};
}

// An engine scan, placed as the command places it (its sheet found on a
// scan of a bed); an array is placed too.
analysed_scan loaded_engine(const scan_argument& a, bool assume_600dpi, int page) {
    placement_request request;
    request.dpi = assume_600dpi ? 600 : 0;
    if (a.pixels != nullptr) {
        return {std::string(), 1, a.pixels, place_engine_image(*a.pixels, a.parameter, request, 0)};
    }
    placed_scan placed = load_engine_scan(a.path, request, page, true);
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

// "SUB,TIMING,CENTER", or three whole numbers, read as --steps reads them;
// its messages name the parameter.
host::onestep_sizes steps_of(const py::handle& steps) {
    const char* const expected = "steps is 'SUB,TIMING,CENTER' or a sequence of three whole numbers, not ";
    if (py::isinstance<py::bytes>(steps) || py::isinstance<py::bytearray>(steps) ||
        !py::isinstance<py::iterable>(steps)) {
        throw py::type_error(expected + std::string(py::str(py::type::of(steps).attr("__name__"))));
    }
    std::string text;
    if (py::isinstance<py::str>(steps)) {
        text = steps.cast<std::string>();
    } else {
        for (const py::handle& value : steps) {
            // Whole numbers: int, numpy's integers, anything with __index__.
            if (py::isinstance<py::bool_>(value) || PyIndex_Check(value.ptr()) == 0) {
                throw py::type_error(expected + std::string("a sequence holding ") +
                                     std::string(py::str(py::type::of(value).attr("__name__"))));
            }
            if (!text.empty()) text += ',';
            text += py::str(py::int_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
        }
    }
    try {
        return parse_step_sizes(text);
    } catch (const usage_failure& e) {
        // The command's message names its option; here it is the parameter.
        const std::string message = e.what();
        const std::string option = "--steps ";
        throw usage_failure(message.compare(0, option.size(), option) == 0
                                ? "steps " + message.substr(option.size())
                                : message);
    }
}

// The report's "scan" of an array is null: no file was read.
void name_scan(nlohmann::ordered_json& chart, const scan_argument& a) {
    if (a.pixels != nullptr) chart["scan"] = nullptr;
}

py::array_t<std::uint8_t> load(const py::object& path, int page, bool assume_600dpi) {
    check_page(page);
    const std::string file = scan_file_path(path, "path");
    std::shared_ptr<const host::gray_image> image;
    {
        py::gil_scoped_release unlocked;
        image = load_scan(file, assume_600dpi, page);
    }
    return array_of_image(std::move(image));
}

py::object analyse_engine(const py::object& scan, bool reduced, int page, bool assume_600dpi, bool bilevel) {
    check_page(page);
    const scan_argument input = scan_argument_of(scan, "scan", bilevel);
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
    const scan_argument first = scan_argument_of(reference, "reference", bilevel);
    // Without a target, the reference file holds both charts: the reference
    // on page 1, the target on page 2.
    const bool two_pages = target.is_none();
    if (two_pages && first.pixels != nullptr) {
        throw py::value_error("give the target: only a scan file holds both charts, on two pages");
    }
    const scan_argument second = two_pages ? first : scan_argument_of(target, "target", bilevel);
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

// The object a batch of the command prints for a scan it could not analyse.
py::object engine_error_record(const py::object& scan, const std::string& message, int page) {
    check_page(page);
    const py::object name = py::module_::import("os").attr("fsdecode")(scan);
    return python_of(engine_error_json(name.cast<std::string>(), page, message));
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
            image = host::render_scan(params);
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
                const char* extra_doc, const ExtraArg&... extra_args) {
    using namespace pybind11::literals;
    host::chart_params defaults;
    // The parameters' lines come from the same table as the keywords.
    std::string text = std::string(doc) + "\n\nParameters (keywords only)\n  paper: 'a3' or '11x17'\n";
    std::apply([&](const auto&... setting) { ((text += "  " + std::string(setting.keyword) + ": " +
                                                         setting.help + "\n"), ...); },
               settings);
    text += extra_doc;
    const auto render = [settings, run](const std::string& paper, typename Setting::value_type... values,
                                        const Extra&... extra) {
        return run(params_of<Kind>(settings, paper, std::index_sequence_for<Setting...>(), values...), extra...);
    };
    std::apply(
        [&](const auto&... setting) {
            m.def(name, render, py::kw_only(), "paper"_a = name_of(defaults.paper),
                  (py::arg(setting.keyword) = setting.field(defaults))..., extra_args..., text.c_str());
        },
        settings);
}

void write_printable_chart(const py::object& path, const std::string& kind, const std::string& paper) {
    const host::chart_kind chart = chart_kind_named(kind);
    const host::paper sheet = paper_named(paper);
    const std::string file = file_system_path(path, "path");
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
         "What the command refuses with exit status 2: a scan file that cannot be decoded or used, or bad "
         "arguments."},
        {"ScanReadError", PyExc_OSError,
         "A scan file that could no longer be read while it was analysed (it opened and decoded at first)."},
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

// pybind11 refuses a call that matches no signature with a TypeError that
// ends in the repr of every argument: for scans, pages of numbers. Each
// function of the module is wrapped to keep the signature and name only the
// arguments' types.
void name_only_argument_types(py::module_& m) {
    py::exec(R"python(
def _name_only_argument_types(function):
    import functools

    @functools.wraps(function)
    def call(*args, **kwargs):
        try:
            return function(*args, **kwargs)
        except TypeError as e:
            text = str(e)
            cut = text.find("\nInvoked with:")
            if cut < 0 or "incompatible function arguments" not in text:
                raise
            given = [type(a).__name__ for a in args] + [k + "=" + type(v).__name__ for k, v in kwargs.items()]
            error = TypeError(text[:cut] + "\nInvoked with: (" + ", ".join(given) + ")")
        raise error
    # Found by pickle (and so Dask) as the module's attribute of this name.
    call.__qualname__ = function.__name__
    return call

for _name, _value in list(globals().items()):
    if type(_value).__name__ == "builtin_function_or_method" and not _name.startswith("_"):
        globals()[_name] = _name_only_argument_types(_value)
del _name, _value, _name_only_argument_types
)python",
             m.attr("__dict__"));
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
    m.attr("__version__") = TIMING_ADJUST_VERSION;
    add_exceptions(m);
    // The command's modules, found from where this module lies: the
    // interpreter's path says nothing of it.
    tovelandrix::host::set_module_folder(PYTHON_MODULE_FOLDER);
    tovelandrix::host::set_pdf_module_file(timing_adjust::pdf_module_file);

    m.def("load_scan", &load, "path"_a, py::kw_only(), "page"_a = 1, "assume_600dpi"_a = false,
          "Load a scan file as the command loads it.\n\n"
          "Parameters\n"
          "  path: str, bytes or os.PathLike: a PNG, TIFF, JPEG, binary PGM or PDF scan at 600 dpi\n"
          "  page: the page of a TIFF or PDF file of several pages, counting from 1\n"
          "  assume_600dpi: take a file that states no resolution, or another, as 600 dpi\n\n"
          "Returns\n"
          "  numpy.ndarray of uint8, shape (rows, columns): the gray pixels\n\n"
          "Raises\n"
          "  OSError (FileNotFoundError, PermissionError, ...) when the file cannot be opened;\n"
          "  UsageError (a ValueError) when it is no usable scan.");

    m.def("analyse_engine", &analyse_engine, "scan"_a, py::kw_only(), "reduced"_a = false, "page"_a = 1,
          "assume_600dpi"_a = false, "bilevel"_a = false,
          "The engine analysis of a scan and, when it answers 0, the engine adjustment.\n\n"
          "Parameters\n"
          "  scan: a file path (only the probe windows of the file are decoded), or an array: (rows, columns)\n"
          "    of uint8, uint16 or bool (True is paper; analysed as bilevel), or (rows, columns, 3 or 4) of\n"
          "    RGB or RGBA uint8 or uint16 samples, at any strides, converted as the file readers convert them\n"
          "  reduced: probe only the reduced set\n"
          "  page: the page of a scan file of several pages, counting from 1\n"
          "  assume_600dpi: take a file that states no resolution, or another, as 600 dpi\n"
          "  bilevel: analyse an array's pixels as a black-and-white scan\n\n"
          "Returns\n"
          "  dict: the document 'timing-adjust engine SCAN --json' prints: code, code_name, edge_info,\n"
          "  result (when code is 0), probes, trace, ...; 'scan' is None for an array. A non-zero code is\n"
          "  a result, not an error.\n\n"
          "Raises\n"
          "  OSError when a scan file cannot be opened; UsageError (a ValueError) for a file that is no\n"
          "  usable scan or bad values; TypeError for arguments of the wrong type.");

    m.def("analyse_dp", &analyse_dp, "reference"_a, "target"_a = py::none(), py::kw_only(), "paper"_a, "steps"_a,
          "assume_600dpi"_a = false, "bilevel"_a = false,
          "Both DP analyses and, when both answer 0, the DP adjustment in steps.\n\n"
          "Parameters\n"
          "  reference, target: file paths or arrays, as analyse_engine's scan; without a target, reference\n"
          "    is a file of two pages (reference on page 1, target on page 2)\n"
          "  paper: 'a3' or '11x17'\n"
          "  steps: 'SUB,TIMING,CENTER' or a sequence of three whole numbers from 1 to 65535\n"
          "  assume_600dpi: take a file that states no resolution, or another, as 600 dpi\n"
          "  bilevel: analyse the arrays' pixels as black-and-white scans\n\n"
          "Returns\n"
          "  dict: the document 'timing-adjust dp --json' prints (paper, reference, target, result, ...).\n\n"
          "Raises\n"
          "  as analyse_engine.");

    m.def("engine_error_record", &engine_error_record, "scan"_a, "message"_a, py::kw_only(), "page"_a = 1,
          "The object 'timing-adjust engine --json' prints in a batch for a scan it could not analyse.\n\n"
          "Parameters\n"
          "  scan: the scan file's path, as given\n"
          "  message: the line the command prints for it, without 'timing-adjust: '\n"
          "  page: the page analysed\n\n"
          "Returns\n"
          "  dict: {'schema': ..., 'command': 'engine', 'scan': scan, ['page': page (not 1),] 'error': message}");

    m.def("scan_pixels", &scan_pixels, "array"_a,
          "The gray pixels an analysis of this array reads.\n\n"
          "Parameters\n"
          "  array: a scan array, as analyse_engine's scan\n\n"
          "Returns\n"
          "  numpy.ndarray of uint8, shape (rows, columns): the array's own memory when it is uint8 gray\n"
          "  and each row's pixels lie side by side (C-contiguous, or rows sliced out of a wider array),\n"
          "  a converted copy otherwise.");

    def_render<host::chart_kind::engine>(
        m, "render_engine", host::chart_settings_of<host::chart_kind::engine>(),
        [](const host::chart_params& chart) { return render_engine(chart); },
        "A scanned engine chart with the given misalignment, as 'timing-adjust render engine' renders it.",
        "\nReturns\n  (pixels, truth): a uint8 array of shape (rows, columns) and the truth file's content as a "
        "dict.");
    def_render<host::chart_kind::dp, py::object>(
        m, "render_dp", host::chart_settings_of<host::chart_kind::dp>(),
        [](const host::chart_params& chart, const py::object& steps) { return render_dp(chart, steps); },
        "A DP target chart with the misalignment and its reference without it, as 'timing-adjust render dp'\n"
        "renders them.",
        "  steps: 'SUB,TIMING,CENTER' or three whole numbers, for the truth's expected result\n\n"
        "Returns\n  (reference, target, truth): two uint8 arrays of shape (rows, columns) and the truth file's\n"
        "  content as a dict.",
        "steps"_a = "1000,4233,4233");

    m.def("write_printable_chart", &write_printable_chart, "path"_a, py::kw_only(), "kind"_a = "engine",
          "paper"_a = "a3",
          "Write the nominal chart to print at 100 %: a vector PDF of the paper's size, written to a\n"
          "temporary file beside path and renamed into place when complete.\n\n"
          "Parameters\n"
          "  path: str, bytes or os.PathLike, ending in .pdf\n"
          "  kind: 'engine' or 'dp'\n"
          "  paper: 'a3' or '11x17'\n\n"
          "Raises\n"
          "  OutputError (an OSError) when the file cannot be written.");

    name_only_argument_types(m);
}
