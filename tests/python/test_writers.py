# Everything the command writes, written from Python: the overlay pictures,
# the PDF report and the chart in every format. Both go through the same
# writer, so the files are the command's byte for byte (PDFs are dated: both
# are made with the clock stopped at one instant), and a failure leaves what
# was there untouched, with no temporary file beside it.
import json
import os
import shutil
import subprocess
import sys

import pytest

import timing_adjust as ta
from conftest import DP_STEPS, PROGRAM

# faketime stops the clock by preloading its library into the program. Beside
# the sanitizer's runtime, which the sanitizer build preloads into the
# interpreter, the interpreter hangs at start: there the dated files (PDFs)
# are not compared, and the others are made without it.
FAKETIME = shutil.which("faketime")
if "asan" in os.environ.get("LD_PRELOAD", ""):
    FAKETIME = None
CLOCK = ["faketime", "-f", "2026-01-02 03:04:05"]


def made_at_one_instant(args, cwd):
    """Runs args with the clock stopped, in cwd."""
    done = subprocess.run([*(CLOCK if FAKETIME else []), *args], cwd=cwd, capture_output=True, text=True)
    assert done.returncode in (0, 3), done.stderr


def module_call(code):
    """A Python process that imports the module and runs code."""
    return [sys.executable, "-c", "import timing_adjust as ta\n" + code]


def same_bytes(a, b):
    assert a.read_bytes() == b.read_bytes(), (a, b)


@pytest.fixture
def folders(tmp_path):
    command, module = tmp_path / "command", tmp_path / "module"
    command.mkdir()
    module.mkdir()
    return command, module


# The pictures are drawn in a fresh interpreter, as the command draws them in
# a fresh process: the drawing library's font caches are the process's own,
# and a vector chart drawn earlier in the same process can shift a glyph of
# a later picture by a shade.
def test_engine_overlay_is_the_commands(scans, folders):
    command, module = folders
    scan = str(scans["engine"])
    subprocess.run([PROGRAM, "engine", scan, "--overlay", str(command / "o.png")], check=True, capture_output=True)
    done = subprocess.run(
        [*module_call("import json, sys\nprint(json.dumps(ta.analyse_engine(sys.argv[1], overlay=sys.argv[2])))"),
         scan, str(module / "o.png")], check=True, capture_output=True, text=True)
    same_bytes(module / "o.png", command / "o.png")
    # The document is the one an analysis alone gives.
    assert json.loads(done.stdout) == ta.analyse_engine(scan)


def test_dp_overlays_are_the_commands(scans, folders):
    command, module = folders
    reference, target = str(scans["dp_reference"]), str(scans["dp_target"])
    subprocess.run([PROGRAM, "dp", reference, target, "--overlay-dir", str(command / "pictures")], check=True,
                   capture_output=True)
    subprocess.run([*module_call("import sys\nta.analyse_dp(sys.argv[1], sys.argv[2], overlay_dir=sys.argv[3])"),
                    reference, target, str(module / "pictures")], check=True, capture_output=True)  # made when missing
    for name in ["reference-overlay.png", "target-overlay.png"]:
        same_bytes(module / "pictures" / name, command / "pictures" / name)


@pytest.mark.skipif(FAKETIME is None, reason="needs faketime")
@pytest.mark.parametrize("kind", ["engine", "dp"])
def test_report_is_the_commands(scans, folders, kind):
    command, module = folders
    if kind == "engine":
        options = [str(scans["engine"]), "--truth", str(scans["engine_truth"])]
        call = (f"ta.analyse_engine({str(scans['engine'])!r}, report='r.pdf', "
                f"truth={str(scans['engine_truth'])!r})")
    else:
        options = [str(scans["dp_pair"]), "--steps", DP_STEPS, "--truth", str(scans["dp_truth"])]
        call = f"ta.analyse_dp({str(scans['dp_pair'])!r}, report='r.pdf', truth={str(scans['dp_truth'])!r})"
    made_at_one_instant([PROGRAM, kind, *options, "--report", "r.pdf"], command)
    made_at_one_instant(module_call(call), module)
    same_bytes(module / "r.pdf", command / "r.pdf")
    text = subprocess.run(["pdftotext", str(module / "r.pdf"), "-"], capture_output=True, text=True,
                          check=True).stdout
    assert "True edges from" in text


@pytest.mark.parametrize("kind, paper, name", [
    ("engine", "a3", "chart.pdf"),
    ("dp", "11x17", "chart.PDF"),
    ("engine", "11x17", "chart.png"),
    ("dp", "a3", "chart.tif"),
    ("engine", "a3", "chart.tiff"),
    ("dp", "11x17", "chart.pgm"),
])
def test_chart_in_every_format_is_the_commands(folders, kind, paper, name):
    if name.lower().endswith(".pdf") and FAKETIME is None:
        pytest.skip("needs faketime")
    command, module = folders
    made_at_one_instant([PROGRAM, "chart", kind, "--paper", paper, "-o", name], command)
    made_at_one_instant(module_call(f"ta.write_printable_chart({name!r}, kind={kind!r}, paper={paper!r})"), module)
    same_bytes(module / name, command / name)
    assert os.listdir(module) == [name]  # no temporary file left


def test_chart_of_another_format_is_refused_as_the_command_refuses_it(folders):
    command, module = folders
    done = subprocess.run([PROGRAM, "chart", "engine", "-o", str(module / "chart.jpg")], capture_output=True,
                          text=True)
    assert done.returncode == 2
    with pytest.raises(ta.UsageError) as refused:
        ta.write_printable_chart(module / "chart.jpg")
    assert str(refused.value) == done.stderr.strip()[len("timing-adjust: "):]
    assert os.listdir(module) == []


KEPT = b"what the user had\n"


def test_a_failed_analysis_file_leaves_existing_files_untouched(scans, tmp_path):
    # The overlay is drawn, then the report refuses the truth of a chart on
    # the other paper: neither name changes, and no temporary file is left.
    truth = json.loads(scans["engine_truth"].read_text())
    truth["destination"] = 1 - truth["destination"]
    other = tmp_path / "other-truth.json"
    other.write_text(json.dumps(truth))
    overlay, report = tmp_path / "o.png", tmp_path / "r.pdf"
    overlay.write_bytes(KEPT)
    report.write_bytes(KEPT)
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(ta.UsageError) as refused:
        ta.analyse_engine(scans["engine"], overlay=overlay, report=report, truth=other)
    assert str(refused.value).startswith(f"{other}: the truth of a chart on ")
    assert overlay.read_bytes() == KEPT and report.read_bytes() == KEPT
    assert sorted(os.listdir(tmp_path)) == before


def test_a_destination_the_writer_refuses_keeps_what_it_points_to(tmp_path):
    kept = tmp_path / "kept.png"
    kept.write_bytes(KEPT)
    (tmp_path / "link.png").symlink_to(kept)
    with pytest.raises(ta.OutputError):
        ta.write_printable_chart(tmp_path / "link.png")
    assert kept.read_bytes() == KEPT
    assert sorted(os.listdir(tmp_path)) == ["kept.png", "link.png"]


@pytest.mark.parametrize("call, message", [
    (lambda s, d: ta.analyse_engine(s["engine"], overlay=d / "o.jpg"),
     "overlay {d}/o.jpg: the overlay is a PNG picture; name it .png"),
    (lambda s, d: ta.analyse_engine(s["engine"], truth=s["engine_truth"]),
     "truth is shown in the report: give report as well"),
])
def test_output_arguments_that_make_no_sense_are_refused(scans, tmp_path, call, message):
    with pytest.raises(ta.UsageError) as refused:
        call(scans, tmp_path)
    assert str(refused.value) == message.format(d=tmp_path)
    assert os.listdir(tmp_path) == []
