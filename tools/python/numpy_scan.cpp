#include "numpy_scan.h"

#include <string>
#include <utility>
#include <vector>

namespace timing_adjust::python {

namespace py = pybind11;
using tovelandrix::host::gray_image;

namespace {

// Holds a Python object for C++ code that may let go of it without the GIL.
std::shared_ptr<const void> keep_alive(py::object object) {
    return std::shared_ptr<const void>(new py::object(std::move(object)), [](const void* held) {
        py::gil_scoped_acquire gil;
        delete static_cast<const py::object*>(held);
    });
}

// The plane of an image held in memory whose rows lie apart from each other,
// one after the other at the plane's stride; nullptr otherwise.
const tovelandrix::host::plane_view* rows_apart(const gray_image& image) {
    const tovelandrix::host::plane_view* plane = image.plane();
    return plane != nullptr && plane->stride >= plane->width ? plane : nullptr;
}

}  // namespace

std::shared_ptr<gray_image> image_of_array(const py::array& array) {
    if (array.ndim() != 2) {
        throw py::value_error("a scan array has 2 dimensions (rows, columns), not " + std::to_string(array.ndim()));
    }
    if (!array.dtype().is(py::dtype::of<std::uint8_t>())) {
        throw py::type_error("a scan array holds uint8 pixels, not " + std::string(py::str(array.dtype())));
    }
    // Sizes no gray image has are refused before any copy: a broadcast view
    // of a few bytes could otherwise ask for gigabytes.
    const py::ssize_t height = array.shape(0);
    const py::ssize_t width = array.shape(1);
    const py::ssize_t largest = tovelandrix::host::gray_image_max_dimension;
    if (height < 1 || width < 1 || height > largest || width > largest) {
        throw py::value_error("gray image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels: dimensions must lie in 1.." + std::to_string(largest));
    }
    // The pixels are read in place when each row's pixels lie side by side
    // (a C-ordered array, or rows sliced out of one); any other layout (a
    // transposed or Fortran-ordered array, every other column) is copied.
    py::array rows = array;
    if (array.strides(1) != 1) {
        rows = py::array_t<std::uint8_t, py::array::c_style>::ensure(array);
        if (!rows) throw py::error_already_set();
    }
    const auto* first = static_cast<const std::uint8_t*>(rows.data());
    const std::ptrdiff_t stride = rows.strides(0);
    return gray_image::from_plane({first, stride, static_cast<int>(width), static_cast<int>(height), keep_alive(rows)});
}

py::array_t<std::uint8_t> array_of_image(std::shared_ptr<const gray_image> image) {
    const py::ssize_t height = image->height();
    const py::ssize_t width = image->width();
    if (const tovelandrix::host::plane_view* plane = rows_apart(*image)) {
        // The array owns the image now; no one else reads it, so the array
        // may be written.
        const py::ssize_t stride = plane->stride;
        auto* pixels = const_cast<std::uint8_t*>(plane->data);
        auto* owner = new std::shared_ptr<const gray_image>(std::move(image));
        const py::capsule base(owner, [](void* held) { delete static_cast<std::shared_ptr<const gray_image>*>(held); });
        return py::array_t<std::uint8_t>({height, width}, {stride, py::ssize_t{1}}, pixels, base);
    }
    py::array_t<std::uint8_t> copy({height, width});
    std::uint8_t* out = copy.mutable_data();
    {
        py::gil_scoped_release unlocked;
        image->read_block(0, 0, static_cast<int>(width), static_cast<int>(height), out);
    }
    return copy;
}

}  // namespace timing_adjust::python
