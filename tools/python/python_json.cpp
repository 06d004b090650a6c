/*
 * Turns nlohmann JSON values, ordered or not, into Python objects by recursing on each value's
 * type. Null and discarded become None, integers keep their signed or unsigned width, and strings
 * and object keys are decoded from UTF-8. Arrays become lists, and objects become dicts in
 * iteration order. Binary values have no Python form and raise TypeError.
 */
#include "python_json.h"

#include <cstdint>
#include <string>

namespace timing_adjust::python {

namespace py = pybind11;

namespace {

// Bytes that are not UTF-8 (a file name may hold any) become U+FFFD, as in
// the command's printed JSON.
py::str text_of(const std::string& text) {
    // "replace" turns each bad byte sequence into U+FFFD instead of failing; a null result means
    // Python has already set an error, which is rethrown.
    PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (s == nullptr) throw py::error_already_set();
    // Takes over the new reference, so it is released exactly once.
    return py::reinterpret_steal<py::str>(s);
}

template <class Json>
py::object convert(const Json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            return py::none();
        case nlohmann::json::value_t::boolean:
            return py::bool_(j.template get<bool>());
        case nlohmann::json::value_t::number_integer:
            return py::int_(j.template get<std::int64_t>());
        // Read as uint64, so values above INT64_MAX, such as 2^64−1, stay exact as Python ints.
        case nlohmann::json::value_t::number_unsigned:
            return py::int_(j.template get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return py::float_(j.template get<double>());
        case nlohmann::json::value_t::string:
            return text_of(j.template get_ref<const std::string&>());
        case nlohmann::json::value_t::array: {
            py::list list;
            // Items recurse with the same Json type, so nested objects of an ordered_json keep
            // their order.
            for (const Json& item : j) list.append(convert(item));
            return list;
        }
        case nlohmann::json::value_t::object: {
            py::dict dict;
            for (auto it = j.begin(); it != j.end(); ++it) dict[text_of(it.key())] = convert(it.value());
            return dict;
        }
        // Leaves the switch for the TypeError below.
        case nlohmann::json::value_t::binary:
            break;
    }
    throw py::type_error("a JSON value with no Python form");
}

}  // namespace

py::object python_of(const nlohmann::ordered_json& document) { return convert(document); }
py::object python_of(const nlohmann::json& document) { return convert(document); }

}  // namespace timing_adjust::python
