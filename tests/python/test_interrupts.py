# What reaches a long call from outside: Ctrl-C, the process's locale, and a
# stop signal while many threads write.
import os
import re
import signal
import subprocess
import sys
import time

import pytest


def python_running(code, *args, env=None):
    """A Python process that imports the module and runs code."""
    return subprocess.Popen([sys.executable, "-c", "import sys\nimport timing_adjust as ta\n" + code, *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env={**os.environ, **(env or {})})


def wait_for_file(path, process):
    """Waits until path exists, or the process has ended."""
    while not path.exists() and process.poll() is None:
        time.sleep(0.02)
    return path.exists()


INTERRUPTED_CALLS = [
    ("engine with its overlay and report",
     "ta.analyse_engine(sys.argv[1], overlay=sys.argv[2] + '/o.png', report=sys.argv[2] + '/r.pdf')", "engine"),
    ("dp with its pictures and report",
     "ta.analyse_dp(sys.argv[1], paper='11x17', overlay_dir=sys.argv[2] + '/pictures', report=sys.argv[2] + '/r.pdf')",
     "dp_pair"),
    ("a scan loaded", "ta.load_scan(sys.argv[1])", "engine"),
]


# Ctrl-C while the call is surely under way (a test pause in the module holds
# it there until the call is cancelled): KeyboardInterrupt, and no file of
# the call is left, finished or not.
@pytest.mark.parametrize("what,call,scan", INTERRUPTED_CALLS, ids=[c[0] for c in INTERRUPTED_CALLS])
def test_ctrl_c_during_a_call_raises_keyboard_interrupt_and_leaves_no_file(scans, tmp_path, what, call, scan):
    out = tmp_path / "out"
    out.mkdir()
    paused = tmp_path / "paused"
    p = python_running("try:\n    " + call + "\nexcept KeyboardInterrupt:\n    print('KeyboardInterrupt')\n"
                       "    sys.exit(7)\nprint('returned')\n", str(scans[scan]), str(out),
                       env={"TIMING_ADJUST_TEST_PAUSE_FILE": str(paused), "TMPDIR": str(tmp_path)})
    try:
        assert wait_for_file(paused, p), p.communicate()
        p.send_signal(signal.SIGINT)
        stdout, stderr = p.communicate(timeout=600)
    finally:
        if p.poll() is None:
            p.kill()
    assert (p.returncode, stdout) == (7, "KeyboardInterrupt\n"), stderr
    assert sorted(q.name for q in out.rglob("*") if not q.is_dir()) == []


def pdf_text(path):
    """The text of a PDF, its date of making left out."""
    text = subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True, check=True).stdout
    return re.sub(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC", "DATE", text)


def pdf_pictures(path, folder):
    """The pages of a PDF drawn by poppler, as bytes."""
    subprocess.run(["pdftoppm", "-r", "20", "-gray", str(path), str(folder / "page")], check=True)
    return [q.read_bytes() for q in sorted(folder.glob("page*"))]


# Under a locale that writes numbers with a decimal comma, the reports, the
# pictures and the printable chart are what they are under the C locale.
def test_reports_are_the_same_whatever_the_locale(scans, tmp_path):
    import locale
    try:
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
    except locale.Error:
        pytest.skip("the locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)")
    finally:
        locale.setlocale(locale.LC_ALL, "C")
    code = ("import locale\n"
            "if sys.argv[3] != 'C': locale.setlocale(locale.LC_ALL, sys.argv[3])\n"
            "assert locale.localeconv()['decimal_point'] == ('.' if sys.argv[3] == 'C' else ',')\n"
            "ta.analyse_engine(sys.argv[1], overlay=sys.argv[2] + '/o.png', report=sys.argv[2] + '/r.pdf')\n"
            "ta.analyse_dp(sys.argv[4], paper='11x17', report=sys.argv[2] + '/dp.pdf')\n"
            "ta.write_printable_chart(sys.argv[2] + '/chart.pdf')\n")
    written = {}
    for name in ("C", "de_DE.UTF-8"):
        d = tmp_path / name
        d.mkdir()
        done = subprocess.run([sys.executable, "-c", "import sys\nimport timing_adjust as ta\n" + code,
                               str(scans["engine"]), str(d), name, str(scans["dp_pair"])],
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        written[name] = d
    c, de = written["C"], written["de_DE.UTF-8"]
    assert (c / "o.png").read_bytes() == (de / "o.png").read_bytes()
    for f in ("r.pdf", "dp.pdf", "chart.pdf"):
        assert pdf_text(de / f) == pdf_text(c / f), f
    assert re.search(r"\d\.\d", pdf_text(c / "r.pdf"))
    (tmp_path / "c-pages").mkdir()
    (tmp_path / "de-pages").mkdir()
    assert pdf_pictures(de / "chart.pdf", tmp_path / "de-pages") == pdf_pictures(c / "chart.pdf", tmp_path / "c-pages")
