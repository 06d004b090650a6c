# Scans given as numpy arrays: the same analysis as the file they came from,
# read in place when each row's pixels lie side by side (a C-contiguous array
# or rows sliced out of a wider one), copied otherwise.
import sys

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
    expected["reference"]["scan"] = None
    expected["target"]["scan"] = None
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
    (np.zeros((100, 100, 3), np.uint8), ValueError, "a scan array has 2 dimensions (rows, columns), not 3"),
    (np.zeros((100, 100), np.uint16), TypeError, "a scan array holds uint8 pixels, not uint16"),
    (np.zeros((0, 100), np.uint8), ValueError, "gray image of 100 x 0 pixels: dimensions must lie in 1..20000"),
    # A view of one byte as 10^10 pixels is refused, not copied.
    (np.broadcast_to(np.uint8(255), (100000, 100000)), ValueError,
     "gray image of 100000 x 100000 pixels: dimensions must lie in 1..20000"),
    (np.zeros((100, 200), np.uint8), ta.UsageError,
     "array: image of 200 x 100 pixels is too small for a 600-dpi scan of a chart sheet "
     "(at least 5280 x 7937 pixels)"),
])
def test_arrays_that_are_no_scan_are_refused(array, error, message):
    with pytest.raises(error) as refused:
        ta.analyse_engine(array)
    assert str(refused.value) == message
