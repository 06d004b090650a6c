# What the command refuses with one line and exit status 2, the module raises
# with that line (without the program's name); the library's own non-zero
# codes are results (test_command_reports.py).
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
    "missing file": (["engine", "{d}/missing.png"], lambda d, s: ta.analyse_engine(f"{d}/missing.png"), ta.UsageError),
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
    "shift out of range": (["render", "engine", "-o", "{d}/far.png", "--du-mm", "80"],
                           lambda d, s: ta.render_engine(du_mm=80), ta.UsageError),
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
    assert str(refused.value) == line[len("timing-adjust: "):]


def test_error_classes_are_the_usual_python_ones():
    assert issubclass(ta.UsageError, ValueError)
    assert issubclass(ta.OutputError, OSError)


@pytest.mark.parametrize("call, message", [
    (lambda s: ta.analyse_dp(s["engine"], s["engine"], paper="a4", steps="1,1,1"),
     "paper 'a4': expected a3 (297 x 420 mm) or 11x17"),
    (lambda s: ta.analyse_dp(np.zeros((9921, 7015), np.uint8), paper="a3", steps="1,1,1"),
     "give the target: only a scan file holds both charts, on two pages"),
    (lambda s: ta.analyse_engine(s["engine"], bilevel=True),
     "bilevel applies to arrays; a scan file states whether it is bilevel"),
    (lambda s: ta.load_scan(s["engine"], page=0), "page counts from 1, not 0"),
    (lambda s: ta.write_printable_chart("chart.png"), "chart.png: the printable chart is a PDF file (expected .pdf)"),
    (lambda s: ta.write_printable_chart("chart.pdf", kind="sheet"), "chart kind 'sheet': expected engine or dp"),
])
def test_arguments_the_command_has_no_word_for_are_refused(call, message, scans):
    with pytest.raises(ValueError) as refused:
        call(scans)
    assert str(refused.value) == message
