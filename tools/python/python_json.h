// JSON documents as plain Python objects: objects become dicts (keys in the
// document's order), arrays lists, and numbers, strings, booleans and null
// the Python values of the same name, so that a result compares equal to
// the command's --json output read by json.loads.
#ifndef TIMING_ADJUST_PYTHON_PYTHON_JSON_H
#define TIMING_ADJUST_PYTHON_PYTHON_JSON_H

#include <nlohmann/json.hpp>
#include <pybind11/pybind11.h>

namespace timing_adjust::python {

pybind11::object python_of(const nlohmann::ordered_json& document);
pybind11::object python_of(const nlohmann::json& document);

}  // namespace timing_adjust::python

#endif
