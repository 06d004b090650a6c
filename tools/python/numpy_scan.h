// Gray images and numpy arrays: a 2-D uint8 array read as a scan without
// copying its pixels, and a scan's pixels handed to Python as an array.
#ifndef TIMING_ADJUST_PYTHON_NUMPY_SCAN_H
#define TIMING_ADJUST_PYTHON_NUMPY_SCAN_H

#include <memory>

#include <pybind11/numpy.h>

#include "gray_image.h"

namespace timing_adjust::python {

// The image of a scan array: (rows, columns) of uint8, uint16 or bool
// (True is paper; the image is bilevel), or (rows, columns, 3 or 4) of RGB or
// RGBA uint8 or uint16 samples, at any strides. A uint8 gray array whose rows
// each hold their pixels side by side (C-contiguous, or rows sliced out of a
// wider array) is read where it lies, as a strided plane, and kept alive by
// the image; any other is converted into a plane of its own as the file
// readers convert the same samples. Throws pybind11::type_error or
// value_error for arrays that are no scan. Call with the GIL held; the image
// may be released without it.
std::shared_ptr<tovelandrix::host::gray_image> image_of_array(const pybind11::array& array);

// The image's pixels as a 2-D uint8 array: a view of the image's memory, kept
// alive by the array, when its rows lie one after the other; a copy
// otherwise (an image read from its file). The caller must hold the only
// reference to the image, which the array may then write into. Call with the
// GIL held.
pybind11::array_t<std::uint8_t> array_of_image(std::shared_ptr<const tovelandrix::host::gray_image> image);

}  // namespace timing_adjust::python

#endif
