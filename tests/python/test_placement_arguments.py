# dpi, rotate and frame are the command's --dpi, --rotate and --frame: the
# same file analysed either way gives the same document, placement included.
# analyse_dp finds its paper from the scans' size and takes the command's
# default steps, as 'timing-adjust dp' does without --paper and --steps.
import numpy as np
import pytest

import timing_adjust as ta
from conftest import command_json, run_program

Image = pytest.importorskip("PIL.Image")


@pytest.fixture(scope="module")
def placed_files(scans, tmp_path_factory):
    d = tmp_path_factory.mktemp("placed")
    chart = Image.open(scans["engine"]).convert("L")
    # On a dark bed, at 300 dpi, written turned by 90 degrees clockwise:
    # rotate=270 undoes the turn.
    bed = 236
    padded = Image.new("L", (chart.width + 2 * bed, chart.height + 2 * bed), 30)
    padded.paste(chart, (bed, bed))
    small = padded.resize((padded.width // 2, padded.height // 2), resample=Image.LANCZOS)
    turned = small.transpose(Image.Transpose.ROTATE_270)
    turned.save(d / "bed-turned.png", dpi=(300, 300))
    # The chart in the corner of a larger, lighter image: only frame='machine'
    # takes it as it lies.
    corner = Image.new("L", (chart.width + 300, chart.height + 200), 255)
    corner.paste(chart, (0, 0))
    corner.save(d / "corner.png", dpi=(600, 600))
    return d


CASES = [
    ("bed-turned.png", dict(rotate=270), ["--rotate", "270"]),
    ("bed-turned.png", dict(rotate=270, dpi=300), ["--rotate", "270", "--dpi", "300"]),
    ("corner.png", dict(frame="machine"), ["--frame", "machine"]),
    ("corner.png", dict(frame="machine", dpi=600, reduced=True), ["--frame", "machine", "--dpi", "600", "--reduced"]),
]


@pytest.mark.parametrize("name, keywords, options", CASES)
def test_placement_arguments_are_the_commands_options(placed_files, name, keywords, options):
    path = placed_files / name
    expected = command_json("engine", str(path), *options)
    got = ta.analyse_engine(path, **keywords)
    assert got == expected
    assert list(got) == list(expected)
    if name == "bed-turned.png":
        assert got["placement"]["frame"] == "sheet found" and got["placement"]["rotate"] == 270
        assert got["code"] == 0


def test_an_array_is_placed_as_its_file(placed_files):
    path = placed_files / "bed-turned.png"
    from_file = ta.analyse_engine(path, rotate=270, dpi=300, reduced=True)
    from_array = ta.analyse_engine(np.asarray(Image.open(path)), rotate=270, dpi=300, reduced=True)
    assert from_array["scan"] is None
    from_array["scan"] = from_file["scan"]
    assert from_array == from_file


@pytest.mark.parametrize("keywords, error, message", [
    (dict(rotate=45), ta.UsageError, "rotate is 0, 90, 180 or 270 (degrees clockwise), not 45"),
    (dict(dpi=100), ta.UsageError, "dpi is from 150 to 1200, not 100"),
    (dict(dpi=1201), ta.UsageError, "dpi is from 150 to 1200, not 1201"),
    (dict(dpi=300.0), TypeError, "dpi is a whole number or None, not float"),
    (dict(dpi=600, assume_600dpi=True), ta.UsageError,
     "give dpi or assume_600dpi, not both (assume_600dpi is dpi=600)"),
    (dict(frame="sheet"), ta.UsageError, "frame is 'auto' or 'machine', not 'sheet'"),
])
def test_placement_arguments_out_of_range_are_refused(scans, keywords, error, message):
    with pytest.raises(error) as refused:
        ta.analyse_engine(scans["engine"], **keywords)
    assert str(refused.value) == message


def test_dp_without_paper_and_steps_is_the_commands_dp_without_them(scans):
    reference, target = str(scans["dp_reference"]), str(scans["dp_target"])
    expected = command_json("dp", reference, target)
    assert expected["paper"] == "11x17" and "result" in expected
    assert ta.analyse_dp(reference, target) == expected
    # Arrays are sheets of their size as well.
    got = ta.analyse_dp(ta.load_scan(reference), ta.load_scan(target))
    assert got["paper"] == "11x17" and got["result"] == expected["result"]


def test_dp_paper_the_scans_contradict_is_refused_as_the_command_refuses_it(scans):
    reference, target = str(scans["dp_reference"]), str(scans["dp_target"])
    done = run_program("dp", reference, target, "--paper", "a3", check=False)
    assert done.returncode == 2
    with pytest.raises(ta.UsageError) as refused:
        ta.analyse_dp(reference, target, paper="a3")
    assert str(refused.value) == done.stderr.strip().replace("timing-adjust: dp: --paper", "paper")
    assert "contradicts the scans" in str(refused.value)


def test_dp_arrays_of_no_papers_size_need_the_paper(scans):
    reference = ta.load_scan(scans["dp_reference"])
    target = ta.load_scan(scans["dp_target"])
    cut = (slice(0, reference.shape[0] * 9 // 10), slice(None))  # 10 % shorter than any sheet
    with pytest.raises(ta.UsageError) as refused:
        ta.analyse_dp(reference[cut], target[cut])
    assert str(refused.value).startswith(f"reference is {reference.shape[1]} x {reference.shape[0] * 9 // 10} "
                                         "pixels, the sheet of no paper at 600 dpi (a3 (")
    assert str(refused.value).endswith("); give paper")
    # Given, the paper is taken.
    assert ta.analyse_dp(reference[cut], target[cut], paper="11x17")["paper"] == "11x17"
