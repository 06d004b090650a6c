# Scans given as numpy arrays: the same analysis as the file they came from,
# read in place when each row's pixels lie side by side (a C-contiguous array
# or rows sliced out of a wider one), copied otherwise; 16-bit, colour and
# bool arrays converted as the file readers convert the same samples.
import struct
import sys
import zlib

import numpy as np
import pytest

import timing_adjust as ta


@pytest.fixture(scope="module")
def engine_pixels(scans):
    return ta.load_scan(scans["engine"])


def test_array_and_its_file_give_one_analysis(scans, engine_pixels):
    assert engine_pixels.dtype == np.uint8 and engine_pixels.shape == (9921, 7015)
    expected = ta.analyse_engine(scans["engine"])
    expected["scan"] = None  # no file was read
    # An array states no resolution: its size as a paper's gives it.
    expected["placement"]["dpi_source"] = "image size"
    assert ta.analyse_engine(engine_pixels) == expected


def test_dp_arrays_and_their_files_give_one_analysis(scans):
    reference, target = ta.load_scan(scans["dp_reference"]), ta.load_scan(scans["dp_target"])
    expected = ta.analyse_dp(scans["dp_reference"], scans["dp_target"], paper="11x17", steps="1000,4233,4233")
    for chart in ("reference", "target"):
        expected[chart]["scan"] = None
        expected[chart]["placement"]["dpi_source"] = "image size"  # an array states no resolution
    assert ta.analyse_dp(reference, target, paper="11x17", steps="1000,4233,4233") == expected


def test_pixels_read_from_a_file_as_needed_come_back_whole(engine_pixels, tmp_path):
    # A binary PGM is read from its file as pixels are asked for; its array is
    # a copy of every pixel.
    pgm = tmp_path / "engine.pgm"
    with open(pgm, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (engine_pixels.shape[1], engine_pixels.shape[0]))
        f.write(engine_pixels.tobytes())
    np.testing.assert_array_equal(ta.load_scan(pgm), engine_pixels)


@pytest.mark.parametrize("layout", ["fortran", "reversed_columns_twice"])
def test_array_whose_columns_lie_apart_is_copied(engine_pixels, layout):
    if layout == "fortran":
        array = np.asfortranarray(engine_pixels)
        owner = array
    else:
        owner = np.ascontiguousarray(engine_pixels[:, ::-1])
        array = owner[:, ::-1]
    assert not array.flags.c_contiguous
    pixels = ta.scan_pixels(array)
    assert not np.shares_memory(pixels, owner)
    np.testing.assert_array_equal(pixels, engine_pixels)
    assert ta.analyse_engine(array, reduced=True) == ta.analyse_engine(engine_pixels, reduced=True)


def test_rows_sliced_out_of_a_wider_array_are_read_in_place(engine_pixels):
    height, width = engine_pixels.shape
    wider = np.full((height, width + 5), 255, np.uint8)
    wider[:, 2:width + 2] = engine_pixels
    array = wider[:, 2:width + 2]
    assert not array.flags.c_contiguous
    pixels = ta.scan_pixels(array)
    assert np.shares_memory(pixels, wider)
    np.testing.assert_array_equal(pixels, engine_pixels)
    wider[10, 22] ^= 0xFF
    assert pixels[10, 20] == wider[10, 22]
    assert ta.analyse_engine(array, reduced=True) == ta.analyse_engine(engine_pixels, reduced=True)


def test_contiguous_array_is_read_in_place(engine_pixels):
    array = engine_pixels.copy()
    pixels = ta.scan_pixels(array)
    assert np.shares_memory(pixels, array)
    array[10, 20] ^= 0xFF
    assert pixels[10, 20] == array[10, 20]
    # The analysis lets go of the array when done.
    before = sys.getrefcount(array)
    ta.analyse_engine(array, reduced=True)
    assert sys.getrefcount(array) == before


def test_bilevel_array_is_reported_as_the_command_reports_a_bilevel_scan(engine_pixels):
    bilevel = np.where(engine_pixels < 128, 0, 255).astype(np.uint8)
    report = ta.analyse_engine(bilevel, reduced=True, bilevel=True)
    assert report["scan_quality"] == {"bilevel": True, "expected_accuracy_px": 0.5}
    assert "scan_quality" not in ta.analyse_engine(bilevel, reduced=True)


@pytest.mark.parametrize("array, error, message", [
    (np.zeros((100, 100, 2), np.uint8), ValueError,
     "a scan array is (rows, columns) of gray, or (rows, columns, 3 or 4) of RGB or RGBA uint8 or uint16 samples, "
     "not (100, 100, 2) of uint8"),
    (np.zeros((100, 100, 3), bool), ValueError,
     "a scan array is (rows, columns) of gray, or (rows, columns, 3 or 4) of RGB or RGBA uint8 or uint16 samples, "
     "not (100, 100, 3) of bool"),
    (np.zeros(100, np.uint8), ValueError,
     "a scan array is (rows, columns) of gray, or (rows, columns, 3 or 4) of RGB or RGBA uint8 or uint16 samples, "
     "not (100) of uint8"),
    (np.zeros((100, 100), np.float64), TypeError,
     "a scan array holds uint8, uint16 or bool pixels, not float64: convert gray levels 0..255 with "
     "np.clip(a, 0, 255).round().astype(np.uint8), or levels 0..1 with "
     "(np.clip(a, 0, 1) * 255).round().astype(np.uint8)"),
    (np.zeros((100, 100), np.int32), TypeError,
     "a scan array holds uint8, uint16 or bool pixels, not int32: convert it with a.astype(np.uint8) or "
     "a.astype(np.uint16)"),
    (np.zeros((0, 100), np.uint8), ValueError, "gray image of 100 x 0 pixels: dimensions must lie in 1..24000"),
    # A view of one byte as 10^10 pixels is refused, not copied.
    (np.broadcast_to(np.uint8(255), (100000, 100000)), ValueError,
     "gray image of 100000 x 100000 pixels: dimensions must lie in 1..24000"),
    (np.broadcast_to(np.uint16(255), (100000, 100000, 3)), ValueError,
     "gray image of 100000 x 100000 pixels: dimensions must lie in 1..24000"),
    (np.zeros((100, 200), np.uint8), ta.UsageError,
     "scan: image of 200 x 100 pixels is too small for a 600-dpi scan of a chart sheet "
     "(at least 5280 x 7937 pixels)"),
])
def test_arrays_that_are_no_scan_are_refused(array, error, message):
    with pytest.raises(error) as refused:
        ta.analyse_engine(array)
    assert str(refused.value) == message


# Arrays of other samples against the same samples in a PNG file written by
# Pillow (or, for 16-bit RGB, which Pillow does not write, by the few lines
# of zlib below): the array is converted exactly as the file is read, and the
# gray levels are those of the lightest channel and 16-bit scaling, computed
# here.
def png_rgb16(path, rgb):
    height, width, _ = rgb.shape
    rows = np.zeros((height, 1 + width * 6), np.uint8)
    rows[:, 1:] = rgb.astype(">u2").view(np.uint8).reshape(height, width * 6)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows.tobytes(), 1)) + chunk(b"IEND", b""))


def lightest(rgb):
    return rgb[..., :3].astype(np.int64).max(axis=-1)


def scaled16(v):
    return np.floor(v / 257.0 + 0.5).astype(np.int64)


@pytest.fixture(scope="module")
def sample_kinds(engine_pixels):
    """Arrays of each kind made from the scan, with the gray levels they stand for."""
    rng = np.random.default_rng(5)
    gray = engine_pixels.astype(np.int64)

    def jitter(low, high):
        return rng.integers(low, high, size=gray.shape)
    # Deep samples at every rounding of v / 257, colours whose lightest
    # channel is the scan's or a little lighter, any of the three, so that the
    # analysis has a chart to find.
    deep = np.clip(gray * 257 + jitter(-128, 129), 0, 65535).astype(np.uint16)
    rgb = np.clip(np.stack([gray + jitter(-20, 4), gray, gray + jitter(-20, 4)], axis=-1), 0, 255).astype(np.uint8)
    rgba = np.concatenate([rgb, jitter(0, 256)[..., None].astype(np.uint8)], axis=-1)
    rgb16 = np.clip(np.stack([gray * 257 + jitter(-3000, 601), gray * 257, gray * 257 + jitter(-300, 301)],
                             axis=-1), 0, 65535).astype(np.uint16)
    paper = engine_pixels >= 128
    return {
        "uint16": (deep, scaled16(deep)),
        "rgb": (rgb, lightest(rgb)),
        "rgba": (rgba, lightest(rgba)),
        "rgb16": (rgb16, scaled16(lightest(rgb16))),
        "bool": (paper, np.where(paper, 255, 0)),
    }


def written_png(kind, array, path):
    if kind == "rgb16":
        png_rgb16(path, array)
    else:
        Image = pytest.importorskip("PIL.Image")
        mode = {"uint16": "I;16", "rgb": "RGB", "rgba": "RGBA", "bool": "1"}[kind]
        Image.fromarray(array, mode if kind != "bool" else None).save(path, compress_level=1)
    # The file holds the samples as given: bit depth and colour type.
    depth, colour = {"uint16": (16, 0), "rgb": (8, 2), "rgba": (8, 6), "rgb16": (16, 2), "bool": (1, 0)}[kind]
    assert path.read_bytes()[24:26] == bytes([depth, colour])
    return path


@pytest.mark.parametrize("kind", ["uint16", "rgb", "rgba", "rgb16", "bool"])
def test_arrays_of_other_samples_are_converted_as_their_png_file_is_read(kind, sample_kinds, tmp_path):
    array, gray = sample_kinds[kind]
    png = written_png(kind, array, tmp_path / f"{kind}.png")
    pixels = ta.scan_pixels(array)
    assert pixels.dtype == np.uint8 and pixels.shape == array.shape[:2]
    np.testing.assert_array_equal(pixels, gray)
    np.testing.assert_array_equal(pixels, ta.load_scan(png))
    # At any strides: columns backwards, the channels read at a stride of
    # their own.
    backwards = np.ascontiguousarray(array[:, ::-1])[:, ::-1]
    np.testing.assert_array_equal(ta.scan_pixels(backwards), gray)
    if kind in ("uint16", "rgb", "bool"):
        from_file = ta.analyse_engine(png)
        from_file["scan"] = None
        assert ta.analyse_engine(array) == from_file
        assert ta.analyse_engine(np.asfortranarray(array)) == from_file


def test_a_bool_array_is_analysed_as_bilevel(sample_kinds):
    paper, _ = sample_kinds["bool"]
    report = ta.analyse_engine(paper, reduced=True)
    assert report["scan_quality"] == {"bilevel": True, "expected_accuracy_px": 0.5}
    assert ta.analyse_engine(np.where(paper, 255, 0).astype(np.uint8), reduced=True, bilevel=True) == report
