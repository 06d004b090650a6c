# What the command refuses with one line and exit status 2, the module raises
# with that line (without the program's name, and with the Python parameter
# where the command names its option); a file that cannot be opened raises
# the OSError of its errno. The library's own non-zero codes are results
# (test_command_reports.py).
import errno
import os
import pickle

import numpy as np
import pytest

import timing_adjust as ta
from conftest import run_program


@pytest.fixture(scope="module")
def bad_files(tmp_path_factory):
    d = tmp_path_factory.mktemp("bad")
    (d / "notes.png").write_text("not a picture\n")
    with open(d / "small.pgm", "wb") as f:
        f.write(b"P5\n300 200\n255\n" + bytes(300 * 200))
    return d


CASES = {
    "not an image": (["engine", "{d}/notes.png"], lambda d, s: ta.analyse_engine(d / "notes.png"), ta.UsageError),
    "too small": (["engine", "{d}/small.pgm"], lambda d, s: ta.load_scan(d / "small.pgm"), ta.UsageError),
    "no such page": (["engine", "{engine}", "--page", "2"],
                     lambda d, s: ta.analyse_engine(s["engine"], page=2), ta.UsageError),
    "step of 0": (["dp", "{engine}", "{engine}", "--paper", "a3", "--steps", "1000,0,4233"],
                  lambda d, s: ta.analyse_dp(s["engine"], s["engine"], paper="a3", steps=(1000, 0, 4233)),
                  ta.UsageError),
    "two steps": (["dp", "{engine}", "{engine}", "--paper", "a3", "--steps", "1000,4233"],
                  lambda d, s: ta.analyse_dp(s["engine"], s["engine"], paper="a3", steps="1000,4233"),
                  ta.UsageError),
    "toner lighter than paper": (
        ["render", "dp", "-o", "{d}/dark.png", "--toner", "200", "--paper-level", "100"],
        lambda d, s: ta.render_dp(toner=200, paper_level=100), ta.UsageError),
    "output in a missing folder": (["chart", "engine", "-o", "{d}/no/such/folder/chart.pdf"],
                                   lambda d, s: ta.write_printable_chart(d / "no/such/folder/chart.pdf"),
                                   ta.OutputError),
}


@pytest.mark.parametrize("case", CASES)
def test_refusal_has_the_commands_message(case, bad_files, scans):
    args, call, error = CASES[case]
    done = run_program(*[a.format(d=bad_files, engine=scans["engine"]) for a in args], check=False)
    assert done.returncode == 2
    line = done.stderr.strip()
    assert line.startswith("timing-adjust: ") and "\n" not in line
    with pytest.raises(error) as refused:
        call(bad_files, scans)
    # The one option the messages name is the parameter of the same name.
    assert str(refused.value) == line[len("timing-adjust: "):].replace("--steps ", "steps ")
    assert "--" not in str(refused.value)


def test_a_setting_out_of_range_names_its_range_in_both(bad_files):
    # The command refuses the value as it was written, before any work; the
    # module names its keyword.
    done = run_program("render", "engine", "-o", str(bad_files / "far.png"), "--du-mm", "80", check=False)
    assert done.returncode == 2
    assert "--du-mm: 80 is out of range (-50 to 50)" in done.stderr
    assert not (bad_files / "far.png").exists()
    with pytest.raises(ta.UsageError) as refused:
        ta.render_engine(du_mm=80)
    assert str(refused.value) == "du_mm must lie within -50 to 50 (got 80)"


def test_error_classes_are_the_usual_python_ones():
    assert issubclass(ta.UsageError, ValueError)
    assert issubclass(ta.OutputError, OSError)
    assert issubclass(ta.ScanReadError, OSError)
    assert not issubclass(ta.UsageError, OSError)


@pytest.mark.parametrize("call, message", [
    (lambda s: ta.analyse_dp(s["engine"], s["engine"], paper="a4", steps="1,1,1"),
     "paper 'a4': expected a3 (297 x 420 mm) or 11x17"),
    (lambda s: ta.analyse_dp(np.zeros((9921, 7015), np.uint8), paper="a3", steps="1,1,1"),
     "give the target: only a scan file holds both charts, on two pages"),
    (lambda s: ta.analyse_engine(s["engine"], bilevel=True),
     "bilevel applies to arrays; a scan file states whether it is bilevel"),
    (lambda s: ta.load_scan(s["engine"], page=0), "page counts from 1, not 0"),
    (lambda s: ta.write_printable_chart("chart.jpg"), "chart.jpg: unknown output type (expected .pdf, .png, .tif or .pgm)"),
    (lambda s: ta.write_printable_chart("chart.pdf", kind="sheet"), "chart kind 'sheet': expected engine or dp"),
])
def test_arguments_the_command_has_no_word_for_are_refused(call, message, scans):
    with pytest.raises(ValueError) as refused:
        call(scans)
    assert str(refused.value) == message


OPEN_FAILURES = {
    "missing file": (lambda d: d / "missing.png", FileNotFoundError, errno.ENOENT),
    "folder": (lambda d: d, IsADirectoryError, errno.EISDIR),
    "missing folder": (lambda d: d / "no" / "scan.png", FileNotFoundError, errno.ENOENT),
}
OPENING_CALLS = {
    "load_scan": lambda p: ta.load_scan(p),
    "analyse_engine": lambda p: ta.analyse_engine(p),
    "analyse_dp reference": lambda p: ta.analyse_dp(str(p), np.zeros((9921, 7015), np.uint8), paper="a3",
                                                    steps="1,1,1"),
    "analyse_dp target": lambda p: ta.analyse_dp(np.zeros((9921, 7015), np.uint8), os.fsencode(p), paper="a3",
                                                 steps="1,1,1"),
}


@pytest.mark.parametrize("call", OPENING_CALLS)
@pytest.mark.parametrize("case", OPEN_FAILURES)
def test_a_file_that_cannot_be_opened_raises_its_os_error(case, call, bad_files):
    path_of, error, number = OPEN_FAILURES[case]
    path = path_of(bad_files)
    with pytest.raises(error) as refused:
        OPENING_CALLS[call](path)
    assert refused.value.errno == number
    assert os.fsencode(refused.value.filename) == os.fsencode(path)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads any file")
def test_a_file_without_read_permission_raises_permission_error(bad_files, tmp_path):
    locked = tmp_path / "locked.png"
    locked.write_bytes((bad_files / "notes.png").read_bytes())
    locked.chmod(0)
    with pytest.raises(PermissionError) as refused:
        ta.analyse_engine(locked)
    assert refused.value.errno == errno.EACCES


def test_an_undecodable_file_is_a_value_error(bad_files):
    with pytest.raises(ValueError) as refused:
        ta.analyse_engine(bad_files / "notes.png")
    assert type(refused.value) is ta.UsageError
    assert not isinstance(refused.value, OSError)


def raised(call):
    try:
        call()
    except Exception as e:  # noqa: BLE001 -- each kind is checked below
        return e
    raise AssertionError("nothing raised")


@pytest.mark.parametrize("call", [
    lambda d: ta.analyse_engine(d / "missing.png"),
    lambda d: ta.analyse_engine(d / "notes.png"),
    lambda d: ta.analyse_dp(d / "notes.png", d / "notes.png", paper="a3", steps="1,0,1"),
    lambda d: ta.write_printable_chart(d / "no/such/folder/chart.pdf"),
    lambda d: ta.analyse_dp(paper="a3"),
    lambda d: ta.analyse_engine(np.zeros((10, 10), np.float32)),
], ids=["FileNotFoundError", "UsageError", "steps", "OutputError", "missing argument", "float array"])
def test_every_exception_survives_a_pickle_round_trip(call, bad_files):
    error = raised(lambda: call(bad_files))
    back = pickle.loads(pickle.dumps(error))
    assert type(back) is type(error)
    assert back.args == error.args and str(back) == str(error)
    if isinstance(error, OSError):
        assert (back.errno, back.filename) == (error.errno, error.filename)


@pytest.mark.parametrize("call, error, message", [
    (lambda: ta.analyse_engine("scan\0.png"), ValueError, "scan: a file path holds no NUL character"),
    (lambda: ta.load_scan(b"scan\0.png"), ValueError, "path: a file path holds no NUL character"),
    (lambda: ta.analyse_engine(3), TypeError, "scan is a file path (str, bytes or os.PathLike), not int"),
    (lambda: ta.analyse_dp("a.png", "b.png", paper="a3", steps=b"1000,4233,4233"), TypeError,
     "steps is 'SUB,TIMING,CENTER' or a sequence of three whole numbers, not bytes"),
    (lambda: ta.analyse_dp("a.png", "b.png", paper="a3", steps=1000), TypeError,
     "steps is 'SUB,TIMING,CENTER' or a sequence of three whole numbers, not int"),
    (lambda: ta.analyse_dp("a.png", "b.png", paper="a3", steps=(1000, 4233.0, 4233)), TypeError,
     "steps is 'SUB,TIMING,CENTER' or a sequence of three whole numbers, not a sequence holding float"),
])
def test_arguments_of_the_wrong_kind_are_refused_before_any_file_is_read(call, error, message):
    with pytest.raises(error) as refused:
        call()
    assert type(refused.value) is error and str(refused.value) == message


def test_a_wrong_call_with_two_scans_holds_no_array_in_its_message():
    a3 = np.full((9921, 7015), 255, np.uint8)
    a3[::97, ::89] = 0  # not one value throughout, which numpy would print briefly
    with pytest.raises(TypeError) as refused:
        ta.analyse_dp(a3, a3.copy(), paper="a3", step="1000,4233,4233")  # a keyword it does not take
    message = str(refused.value)
    assert len(message.encode()) < 1024
    assert "array(" not in message and "255" not in message
    assert "step=str" in message and "ndarray" in message



# bool is an int to Python, but True is never meant as a page, an angle or a
# gray level: every whole-number parameter refuses it, as dpi does. Each
# parameter is first shown taken, with a whole number refused for its value.
@pytest.mark.parametrize("function, args, keyword, refused_value", [
    (ta.load_scan, ("a.png",), "page", 0),
    (ta.analyse_engine, ("a.png",), "page", 0),
    (ta.analyse_engine, ("a.png",), "rotate", 45),
    (ta.analyse_engine, ("a.png",), "dpi", 100),
    (ta.engine_error_record, ("a.png", "unreadable"), "page", 0),
    (ta.render_engine, (), "toner", 256),
    (ta.render_engine, (), "dpi", 100),
    (ta.render_dp, (), "background", 256),
], ids=["load_scan page", "analyse_engine page", "analyse_engine rotate", "analyse_engine dpi",
        "engine_error_record page", "render_engine toner", "render_engine dpi", "render_dp background"])
def test_bool_is_refused_for_every_whole_number_parameter(function, args, keyword, refused_value):
    with pytest.raises(Exception) as by_value:
        function(*args, **{keyword: refused_value})
    assert not isinstance(by_value.value, TypeError), by_value.value
    for flag in (True, False):
        with pytest.raises(TypeError):
            function(*args, **{keyword: flag})
