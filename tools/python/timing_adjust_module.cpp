// timing_adjust: the toolkit from Python. Scans loaded into numpy arrays,
// engine and DP analyses of scan files or arrays with the results the
// command prints with --json, synthesized charts with their truth, and the
// printable chart; the overlay pictures, PDF reports and charts are written
// as the command writes them.
//
// Decoding, analysing and rendering run without the GIL, so that Python
// threads analyse at once: each analysis installs its scanner and trace sink
// on its own thread.
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "analysis_overlay.h"
#include "chart_analysis.h"
#include "chart_file.h"
#include "chart_settings.h"
#include "office_scan.h"
#include "chart_synth.h"
#include "cli_failure.h"
#include "dp_paper.h"
#include "command_modules.h"
#include "loadable_module.h"
#include "numpy_scan.h"
#include "output_directory.h"
#include "output_set.h"
#include "paper_format.h"
#include "pdf_module.h"
#include "python_json.h"
#include "report_json.h"
#include "report_pdf.h"
#include "report_text.h"
#include "scan_defects.h"
#include "scan_input.h"
#include "scene.h"
#include "step_sizes.h"
#include "vocabulary.h"
#include "work_cancellation.h"

#ifndef TIMING_ADJUST_VERSION
#error "TIMING_ADJUST_VERSION must name the project version"
#endif

namespace timing_adjust::python {

// An integer parameter: a Python int (or what has __index__), never a bool,
// although bool is an int to Python: page=True is a mistake, not page 1.
template <class T>
struct whole_number {
    T value{};
    operator T() const { return value; }
};

// The parameter's own type for a setting of type T.
template <class T>
using parameter_of = std::conditional_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, whole_number<T>, T>;

}  // namespace timing_adjust::python

namespace pybind11::detail {

template <class T>
struct type_caster<timing_adjust::python::whole_number<T>> {
    PYBIND11_TYPE_CASTER(timing_adjust::python::whole_number<T>, const_name("int"));
    bool load(handle src, bool convert) {
        if (!src || PyBool_Check(src.ptr())) return false;
        make_caster<T> inner;
        if (!inner.load(src, convert)) return false;
        value.value = cast_op<T>(inner);
        return true;
    }
    static handle cast(const timing_adjust::python::whole_number<T>& v, return_value_policy policy, handle parent) {
        return make_caster<T>::cast(v.value, policy, parent);
    }
};

}  // namespace pybind11::detail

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

// The scan itself, loaded and checked as the command loads it: for an
// analysis alone (windows_only) a file keeps only the pixels of the probe
// windows, so that a worker analysing many files never holds a whole plane;
// a picture or a report shows the whole scan, held whole only when it is
// small (whole_plane_limit). Runs without the GIL.
// A DP scan, read as the command reads it: in the machine's frame at the
// resolution dpi names (0: the file's, else its size's); an array has no
// resolution of its own.
analysed_scan loaded_dp(const scan_argument& a, int dpi, int page, bool windows_only) {
    if (a.pixels != nullptr) return {std::string(), 1, a.pixels, place_dp_image(*a.pixels, a.parameter, dpi, 0)};
    placed_scan placed = load_dp_scan(a.path, dpi, page, true, !windows_only);
    return {a.path, page, std::move(placed.image), placed.placement};
}

// An engine scan, placed as the command places it (its sheet found on a
// scan of a bed); an array is placed too.
analysed_scan loaded_engine(const scan_argument& a, const placement_request& request, int page, bool windows_only) {
    if (a.pixels != nullptr) {
        return {std::string(), 1, a.pixels, place_engine_image(*a.pixels, a.parameter, request, 0)};
    }
    placed_scan placed = load_engine_scan(a.path, request, page, true, !windows_only);
    return {a.path, page, std::move(placed.image), placed.placement};
}

// dpi, rotate and frame as the command's --dpi, --rotate and --frame;
// assume_600dpi is dpi=600.
placement_request placement_of(const py::object& dpi, int rotate, const std::string& frame, bool assume_600dpi) {
    placement_request request;
    if (!dpi.is_none()) {
        if (py::isinstance<py::bool_>(dpi) || PyIndex_Check(dpi.ptr()) == 0) {
            throw py::type_error("dpi is a whole number or None, not " +
                                 std::string(py::str(py::type::of(dpi).attr("__name__"))));
        }
        if (assume_600dpi) throw usage_failure("give dpi or assume_600dpi, not both (assume_600dpi is dpi=600)");
        const long long value = py::int_(dpi).cast<long long>();
        if (value < lowest_dpi || value > highest_dpi) {
            throw usage_failure("dpi is from " + std::to_string(lowest_dpi) + " to " + std::to_string(highest_dpi) +
                                ", not " + std::to_string(value));
        }
        request.dpi = static_cast<int>(value);
    } else if (assume_600dpi) {
        request.dpi = 600;
    }
    if (rotate != 0 && rotate != 90 && rotate != 180 && rotate != 270) {
        throw usage_failure("rotate is 0, 90, 180 or 270 (degrees clockwise), not " + std::to_string(rotate));
    }
    request.rotate_deg = rotate;
    if (frame != "auto" && frame != "machine") throw usage_failure("frame is 'auto' or 'machine', not '" + frame + "'");
    request.machine_frame = frame == "machine";
    return request;
}

void check_page(int page) {
    if (page < 1) throw py::value_error("page counts from 1, not " + std::to_string(page));
}

// The work of a call, without the GIL, in a thread of its own: its numbers
// are written and read in the C locale whatever the process's is (Python's
// locale.setlocale changes it for every thread), and this thread, waiting,
// looks for Ctrl-C every tenth of a second. A KeyboardInterrupt cancels the
// work, which unwinds at its next look (work_cancellation.h) leaving no file
// of it behind, and is raised once it has.
template <class Work>
void outside_python(Work work) {
    static const locale_t c_numbers = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool cancel_asked = false;
    host::cancellable_work* running = nullptr;
    std::exception_ptr fault;
    std::thread worker([&] {
        const locale_t previous = c_numbers != static_cast<locale_t>(nullptr) ? ::uselocale(c_numbers) : nullptr;
        {
            host::cancellable_work scope;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                running = &scope;
                if (cancel_asked) scope.cancel();
            }
            try {
                work();
            } catch (...) {
                fault = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            running = nullptr;
        }
        if (previous != static_cast<locale_t>(nullptr)) ::uselocale(previous);
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    bool interrupted = false;
    for (;;) {
        {
            py::gil_scoped_release unlocked;
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) break;
        }
        // Signals reach Python's handlers in the main thread only; this
        // asks nothing of another thread.
        if (!interrupted && PyErr_CheckSignals() != 0) {
            interrupted = true;
            const std::lock_guard<std::mutex> lock(mutex);
            cancel_asked = true;
            if (running != nullptr) running->cancel();
        }
    }
    worker.join();
    if (interrupted) throw py::error_already_set();
    if (fault) std::rethrow_exception(fault);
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

py::array_t<std::uint8_t> load(const py::object& path, whole_number<int> page, bool assume_600dpi) {
    check_page(page);
    const std::string file = scan_file_path(path, "path");
    std::shared_ptr<const host::gray_image> image;
    outside_python([&] { image = load_scan(file, assume_600dpi, page); });
    return array_of_image(std::move(image));
}

// An output file a parameter names, or "" for None.
std::string output_path(const py::object& path, const char* parameter) {
    return path.is_none() ? std::string() : file_system_path(path, parameter);
}

// The files of an analysis besides its result, as the command's --overlay
// (--overlay-dir), --report and --truth write them: checked and begun before
// the analysis, put in place together after it, or not at all.
struct analysis_files {
    std::string overlay;  // engine: the picture; dp: the folder of both pictures
    std::string report;
    std::string truth;
};

analysis_files files_of(const py::object& overlay, const char* overlay_parameter, const py::object& report,
                        const py::object& truth) {
    analysis_files f{output_path(overlay, overlay_parameter), output_path(report, "report"),
                     output_path(truth, "truth")};
    if (!f.truth.empty() && f.report.empty()) {
        throw usage_failure("truth is shown in the report: give report as well");
    }
    return f;
}

py::object analyse_engine(const py::object& scan, bool reduced, whole_number<int> page, bool assume_600dpi,
                          bool bilevel, const py::object& dpi, whole_number<int> rotate, const std::string& frame,
                          const py::object& overlay, const py::object& report, const py::object& truth) {
    check_page(page);
    const placement_request request = placement_of(dpi, rotate, frame, assume_600dpi);
    const scan_argument input = scan_argument_of(scan, "scan", bilevel);
    if (input.pixels != nullptr && page != 1) throw py::value_error("page applies to scan files, not to arrays");
    const analysis_files files = files_of(overlay, "overlay", report, truth);
    if (!files.overlay.empty() && !overlay_name_is_png(files.overlay)) {
        throw usage_failure("overlay " + files.overlay + ": the overlay is a PNG picture; name it .png");
    }
    nlohmann::ordered_json document;
    outside_python([&] {
        host::output_set outputs;
        if (input.pixels == nullptr) outputs.add_input(input.path);
        if (!files.truth.empty()) outputs.add_input(files.truth);
        host::output_file* overlay_file = files.overlay.empty() ? nullptr : &outputs.add(files.overlay);
        host::output_file* report_file = files.report.empty() ? nullptr : &outputs.add(files.report);
        const nlohmann::json truth_document =
            files.truth.empty() ? nlohmann::json() : read_truth_file(files.truth, host::probe_table::engine);
        const bool windows_only = overlay_file == nullptr && report_file == nullptr;
        const engine_analysis analysis =
            run_engine_analysis(loaded_engine(input, request, page, windows_only), !reduced, nullptr);
        if (overlay_file != nullptr) {
            const auto values = analysis.result ? engine_value_lines(*analysis.result, analysis.full_chart)
                                                : std::vector<std::string>{};
            write_analysis_overlay(analysis, analysis_scene(analysis, "Engine chart", values), *overlay_file);
        }
        if (report_file != nullptr) {
            write_engine_report_pdf(
                analysis, {assume_600dpi, files.truth.empty() ? nullptr : &truth_document, files.truth},
                *report_file);
        }
        outputs.commit();
        document = engine_report_json(analysis);
    });
    name_scan(document, input);
    return python_of(document);
}

// The name of a scan in messages: its path, or its parameter for an array.
std::string scan_name(const scan_argument& a) { return a.pixels != nullptr ? a.parameter : a.path; }

constexpr dp_paper_words python_words{"", "paper"};

py::object analyse_dp(const py::object& reference, const py::object& target, const py::object& paper,
                      const py::object& steps, bool assume_600dpi, bool bilevel, const py::object& dpi,
                      const py::object& overlay_dir, const py::object& report, const py::object& truth) {
    const host::onestep_sizes sizes = steps_of(steps);
    // As analyse_engine takes it; a DP scan is never turned or placed.
    const int scan_dpi = placement_of(dpi, 0, "auto", assume_600dpi).dpi;
    std::optional<host::paper> given;
    if (!paper.is_none()) {
        if (!py::isinstance<py::str>(paper)) {
            throw py::type_error("paper is 'a3', '11x17' or None, not " +
                                 std::string(py::str(py::type::of(paper).attr("__name__"))));
        }
        given = paper_named(paper.cast<std::string>());
    }
    const scan_argument first = scan_argument_of(reference, "reference", bilevel);
    // Without a target, the reference file holds both charts: the reference
    // on page 1, the target on page 2.
    const bool two_pages = target.is_none();
    if (two_pages && first.pixels != nullptr) {
        throw py::value_error("give the target: only a scan file holds both charts, on two pages");
    }
    const scan_argument second = two_pages ? first : scan_argument_of(target, "target", bilevel);
    const analysis_files files = files_of(overlay_dir, "overlay_dir", report, truth);
    nlohmann::ordered_json document;
    outside_python([&] {
        host::output_set outputs;
        if (first.pixels == nullptr) outputs.add_input(first.path);
        if (second.pixels == nullptr) outputs.add_input(second.path);
        if (!files.truth.empty()) outputs.add_input(files.truth);
        host::output_file* reference_overlay = nullptr;
        host::output_file* target_overlay = nullptr;
        if (!files.overlay.empty()) {
            make_output_directory(files.overlay);
            reference_overlay = &outputs.add(files.overlay + "/reference-overlay.png");
            target_overlay = &outputs.add(files.overlay + "/target-overlay.png");
        }
        host::output_file* report_file = files.report.empty() ? nullptr : &outputs.add(files.report);
        const nlohmann::json truth_document =
            files.truth.empty() ? nlohmann::json() : read_truth_file(files.truth, host::probe_table::dp);
        const bool windows_only = reference_overlay == nullptr && report_file == nullptr;
        analysed_scan reference_scan = loaded_dp(first, scan_dpi, 1, windows_only);
        analysed_scan target_scan = loaded_dp(second, scan_dpi, two_pages ? 2 : 1, windows_only);
        // The scans' size names the paper, as the command decides it.
        const host::paper sheet = dp_scan_paper(given, scan_name(first), *reference_scan.image,
                                                reference_scan.placement.dpi, python_words);
        check_same_paper(scan_name(first), sheet, scan_name(second),
                         dp_scan_paper(given, scan_name(second), *target_scan.image, target_scan.placement.dpi,
                                       python_words),
                         python_words);
        const dp_pair_analysis pair = run_dp_pair(std::move(reference_scan), std::move(target_scan),
                                                  host::format_of(sheet).destination, sizes, nullptr);
        if (reference_overlay != nullptr) write_dp_overlays(pair, *reference_overlay, *target_overlay);
        if (report_file != nullptr) {
            write_dp_report_pdf(pair, {assume_600dpi, files.truth.empty() ? nullptr : &truth_document, files.truth},
                                *report_file);
        }
        outputs.commit();
        document = dp_report_json(name_of(sheet), pair);
    });
    name_scan(document["reference"], first);
    name_scan(document["target"], second);
    return python_of(document);
}

// The object a batch of the command prints for a scan it could not analyse.
py::object engine_error_record(const py::object& scan, const std::string& message, whole_number<int> page) {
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

// A rendered scan as an array: (rows, columns) of a gray scan, (rows,
// columns, 3) of an RGB one; the array owns the pixels.
py::array_t<std::uint8_t> array_of_raster(host::raster image) {
    if (image.channels == 1) {
        return array_of_image(host::gray_image::from_pixels(image.width, image.height, std::move(image.pixels)));
    }
    const py::ssize_t height = image.height, width = image.width, channels = image.channels;
    auto* owner = new host::raster(std::move(image));
    const py::capsule base(owner, [](void* held) { delete static_cast<host::raster*>(held); });
    return py::array_t<std::uint8_t>({height, width, channels}, {width * channels, channels, py::ssize_t{1}},
                                     owner->pixels.data(), base);
}

py::tuple render_engine(const host::chart_params& params) {
    host::raster image;
    nlohmann::json truth;
    outside_python([&] {
        synthesized([&] {
            image = host::render_scan_raster(params);
            truth = host::make_truth(params);
        });
    });
    return py::make_tuple(array_of_raster(std::move(image)), python_of(truth));
}

py::tuple render_dp(const host::chart_params& target, const py::object& steps) {
    const host::onestep_sizes sizes = steps_of(steps);
    host::chart_params reference;
    host::raster reference_image;
    host::raster target_image;
    nlohmann::json truth;
    synthesized([&] { reference = host::dp_reference_of(target); });
    outside_python([&] {
        synthesized([&] {
            host::validate_scan(reference);
            host::validate_scan(target);
            reference_image = host::render_scan_raster(reference);
            target_image = host::render_scan_raster(target);
            truth = host::make_dp_pair_truth(reference, target, sizes);
        });
    });
    return py::make_tuple(array_of_raster(std::move(reference_image)), array_of_raster(std::move(target_image)),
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
    const auto render = [settings, run](const std::string& paper, parameter_of<typename Setting::value_type>... values,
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
    outside_python([&] { write_chart_file(chart, sheet, file); });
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
          "assume_600dpi"_a = false, "bilevel"_a = false, "dpi"_a = py::none(), "rotate"_a = 0, "frame"_a = "auto",
          "overlay"_a = py::none(), "report"_a = py::none(), "truth"_a = py::none(),
          "The engine analysis of a scan and, when it answers 0, the engine adjustment.\n\n"
          "Parameters\n"
          "  scan: a file path (only the probe windows of the file are decoded), or an array: (rows, columns)\n"
          "    of uint8, uint16 or bool (True is paper; analysed as bilevel), or (rows, columns, 3 or 4) of\n"
          "    RGB or RGBA uint8 or uint16 samples, at any strides, converted as the file readers convert them\n"
          "  reduced: probe only the reduced set\n"
          "  page: the page of a scan file of several pages, counting from 1\n"
          "  assume_600dpi: the same as dpi=600\n"
          "  bilevel: analyse an array's pixels as a black-and-white scan\n"
          "  dpi: the scan's resolution, 150 to 1200, whatever the file states (None: the file's, else the\n"
          "    sheet's size), as the command's --dpi\n"
          "  rotate: turn the scan clockwise by 0, 90, 180 or 270 degrees before the analysis (--rotate)\n"
          "  frame: 'auto' finds the sheet on a scan of a bed; 'machine' takes the image as the machine's\n"
          "    frame whatever its size (--frame)\n"
          "  overlay: write a PNG picture of the probe windows and what they found here (--overlay)\n"
          "  report: write the PDF report here: summary, overview picture, every window enlarged (--report)\n"
          "  truth: the truth file 'render --truth' wrote for this scan, shown in the report (--truth)\n"
          "    The files are written as the command writes them: each to a temporary file beside it, all put\n"
          "    in place when complete, or none (what was there before stays untouched).\n\n"
          "Returns\n"
          "  dict: the document 'timing-adjust engine SCAN --json' prints: code, code_name, placement (where\n"
          "  the sheet lay: found or taken as the machine frame, offset, angle, resolution and its source,\n"
          "  rotation), verdict, check, edge_info, result (only when verdict is 'enter': the numbers to\n"
          "  enter), probes, trace, ...; 'scan' is None for an array. A non-zero code, a refused or a\n"
          "  withheld verdict is a result, not an error.\n\n"
          "Raises\n"
          "  OSError when a scan file cannot be opened; UsageError (a ValueError) for a file that is no\n"
          "  usable scan or bad values; OutputError (an OSError) when an output file cannot be written;\n"
          "  TypeError for arguments of the wrong type.");

    const std::string dp_doc =
          "Both DP analyses and, when both answer 0, the DP adjustment in steps.\n\n"
          "Parameters\n"
          "  reference, target: file paths or arrays, as analyse_engine's scan; without a target, reference\n"
          "    is a file of two pages (reference on page 1, target on page 2)\n"
          "  paper: 'a3' or '11x17'; None: the paper whose sheet the scans are at their resolution, as the\n"
          "    command decides without --paper (a given paper the scans' size contradicts is refused)\n"
          "  steps: 'SUB,TIMING,CENTER' or a sequence of three whole numbers from 1 to 65535 (default\n"
          "    '" + std::string(timing_adjust::default_step_sizes) + "', as the command's)\n"
          "  assume_600dpi: the same as dpi=600\n"
          "  bilevel: analyse the arrays' pixels as black-and-white scans\n"
          "  dpi: the scans' resolution, 150 to 1200, whatever the files state (None: each file's, else the\n"
          "    size of a sheet at it, else 600), as the command's --dpi; the scans stay in the machine's frame\n"
          "  overlay_dir: write reference-overlay.png and target-overlay.png into this folder, made when\n"
          "    missing (--overlay-dir)\n"
          "  report, truth: the PDF report and the pair's truth file, as analyse_engine's\n\n"
          "Returns\n"
          "  dict: the document 'timing-adjust dp --json' prints (paper, reference, target, result, ...);\n"
          "  each chart's placement states the resolution read and its source.\n\n"
          "Raises\n"
          "  as analyse_engine.";
    m.def("analyse_dp", &analyse_dp, "reference"_a, "target"_a = py::none(), py::kw_only(), "paper"_a = py::none(),
          "steps"_a = timing_adjust::default_step_sizes, "assume_600dpi"_a = false, "bilevel"_a = false,
          "dpi"_a = py::none(), "overlay_dir"_a = py::none(), "report"_a = py::none(), "truth"_a = py::none(), dp_doc.c_str());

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
        "\nReturns\n  (pixels, truth): a uint8 array of shape (rows, columns), (rows, columns, 3) of RGB when the "
        "colour\n  planes are out of register, and the truth file's content as a dict.");
    def_render<host::chart_kind::dp, py::object>(
        m, "render_dp", host::chart_settings_of<host::chart_kind::dp>(),
        [](const host::chart_params& chart, const py::object& steps) { return render_dp(chart, steps); },
        "A DP target chart with the misalignment and its reference without it, as 'timing-adjust render dp'\n"
        "renders them.",
        "  steps: 'SUB,TIMING,CENTER' or three whole numbers, for the truth's expected result\n\n"
        "Returns\n  (reference, target, truth): two uint8 arrays of shape (rows, columns) ((rows, columns, 3)\n"
        "  of RGB when the colour planes are out of register) and the truth file's content as a dict.",
        "steps"_a = timing_adjust::default_step_sizes);

    m.def("write_printable_chart", &write_printable_chart, "path"_a, py::kw_only(), "kind"_a = "engine",
          "paper"_a = "a3",
          "Write the nominal chart as 'timing-adjust chart KIND -o PATH' writes it: .pdf is the vector chart\n"
          "to print at 100 % on one page of the paper's size; .png, .tif (.tiff) or .pgm a 600-dpi raster of\n"
          "it. Written to a temporary file beside path and put in place when complete.\n\n"
          "Parameters\n"
          "  path: str, bytes or os.PathLike, ending in .pdf, .png, .tif, .tiff or .pgm\n"
          "  kind: 'engine' or 'dp'\n"
          "  paper: 'a3' or '11x17'\n\n"
          "Raises\n"
          "  UsageError for another extension; OutputError (an OSError) when the file cannot be written\n"
          "  (what was there before stays untouched).");

    name_only_argument_types(m);
}
