#include "numpy_scan.h"

#include <cstring>
#include <string>
#include <utility>

#include "sample_gray.h"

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

namespace {

// What the numpy user may hand in, and how each sample becomes gray: the
// file readers' conversions (sample_gray.h), so that an array and a PNG file of the
// same pixels are one scan.
enum class sample_kind { gray8, gray16, bilevel };

sample_kind sample_kind_of(const py::array& array) {
    const py::dtype type = array.dtype();
    if (type.is(py::dtype::of<std::uint8_t>())) return sample_kind::gray8;
    if (type.is(py::dtype::of<std::uint16_t>())) return sample_kind::gray16;
    if (type.is(py::dtype::of<bool>())) return sample_kind::bilevel;
    const std::string name = py::str(static_cast<const py::handle&>(type));
    if (type.kind() == 'f') {
        throw py::type_error("a scan array holds uint8, uint16 or bool pixels, not " + name +
                             ": convert gray levels 0..255 with np.clip(a, 0, 255).round().astype(np.uint8), "
                             "or levels 0..1 with (np.clip(a, 0, 1) * 255).round().astype(np.uint8)");
    }
    throw py::type_error("a scan array holds uint8, uint16 or bool pixels, not " + name +
                         ": convert it with a.astype(np.uint8) or a.astype(np.uint16)");
}

template <class Sample>
Sample sample_at(const char* pixel, std::ptrdiff_t channel_stride, int channel) {
    Sample v;
    std::memcpy(&v, pixel + channel * channel_stride, sizeof v);
    return v;
}

// One gray pixel of the array's samples at pixel, as the file readers
// convert them: colour to its lightest channel with alpha ignored, 16 bits scaled,
// bilevel True (paper, as a 1-bit PNG reads) to 255.
std::uint8_t gray_at(const char* pixel, sample_kind kind, int channels, std::ptrdiff_t channel_stride) {
    using namespace tovelandrix::host::detail;
    switch (kind) {
    case sample_kind::gray8:
        if (channels == 1) return sample_at<std::uint8_t>(pixel, channel_stride, 0);
        return gray8_from_rgb8(sample_at<std::uint8_t>(pixel, channel_stride, 0),
                               sample_at<std::uint8_t>(pixel, channel_stride, 1),
                               sample_at<std::uint8_t>(pixel, channel_stride, 2));
    case sample_kind::gray16:
        if (channels == 1) return gray8_from_gray16(sample_at<std::uint16_t>(pixel, channel_stride, 0));
        return gray8_from_rgb16(sample_at<std::uint16_t>(pixel, channel_stride, 0),
                                sample_at<std::uint16_t>(pixel, channel_stride, 1),
                                sample_at<std::uint16_t>(pixel, channel_stride, 2));
    case sample_kind::bilevel:
        return sample_at<bool>(pixel, channel_stride, 0) ? 255 : 0;
    }
    return 0;
}

}  // namespace

std::shared_ptr<gray_image> image_of_array(const py::array& array) {
    const sample_kind kind = sample_kind_of(array);
    const py::ssize_t dimensions = array.ndim();
    const int channels = dimensions == 3 ? static_cast<int>(array.shape(2)) : 1;
    if (!(dimensions == 2 || (dimensions == 3 && (channels == 3 || channels == 4) && kind != sample_kind::bilevel))) {
        std::string shape;
        for (py::ssize_t i = 0; i < dimensions; ++i) shape += (i == 0 ? "" : ", ") + std::to_string(array.shape(i));
        throw py::value_error("a scan array is (rows, columns) of gray, or (rows, columns, 3 or 4) of RGB or RGBA "
                              "uint8 or uint16 samples, not (" + shape + ") of " + std::string(py::str(static_cast<py::handle>(array.dtype()))));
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
    std::shared_ptr<gray_image> image;
    if (kind == sample_kind::gray8 && channels == 1 && array.strides(1) == 1) {
        // Read in place: each row's pixels lie side by side (a C-ordered
        // array, or rows sliced out of one).
        const auto* first = static_cast<const std::uint8_t*>(array.data());
        image = gray_image::from_plane(
            {first, array.strides(0), static_cast<int>(width), static_cast<int>(height), keep_alive(array)});
    } else {
        // Any other layout or sample is converted into a plane of its own;
        // the array's memory is read at its strides, without the GIL (the
        // array is held by the caller throughout).
        tovelandrix::host::writable_plane plane = tovelandrix::host::allocate_plane(static_cast<int>(width),
                                                                                      static_cast<int>(height));
        const auto* base = static_cast<const char*>(array.data());
        const std::ptrdiff_t row_stride = array.strides(0);
        const std::ptrdiff_t column_stride = array.strides(1);
        const std::ptrdiff_t channel_stride = dimensions == 3 ? array.strides(2) : 0;
        {
            py::gil_scoped_release unlocked;
            for (py::ssize_t y = 0; y < height; ++y) {
                const char* pixel = base + y * row_stride;
                std::uint8_t* out = plane.pixels + y * plane.view.stride;
                for (py::ssize_t x = 0; x < width; ++x, pixel += column_stride) {
                    out[x] = gray_at(pixel, kind, channels, channel_stride);
                }
            }
        }
        image = gray_image::from_plane(plane.view);
    }
    image->set_bilevel(kind == sample_kind::bilevel);
    return image;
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
