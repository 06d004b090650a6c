# Charts rendered by the module are the command's renders, truth included;
# the printable chart is a PDF of the paper's size.
import json
import subprocess

import numpy as np
import pytest

import timing_adjust as ta

from conftest import run_program


def test_engine_render_is_the_commands(scans):
    pixels, truth = ta.render_engine(du_mm=1.3, dv_mm=-0.7, main_scale_pct=0.2, skew_mrad=0.8, blur=1.2, noise=3,
                                     seed=7)
    np.testing.assert_array_equal(pixels, ta.load_scan(scans["engine"]))
    assert truth == json.loads(scans["engine_truth"].read_text())
    # The array is the caller's own.
    pixels[0, 0] = 17
    assert pixels[0, 0] == 17


def test_office_scan_render_is_the_commands(tmp_path):
    # The same table gives the command's options and the keywords: a chart on
    # a bed, tilted, at 300 dpi and written turned.
    path = tmp_path / "bed.png"
    truth_path = tmp_path / "bed.json"
    run_program("render", "engine", "-o", str(path), "--truth", str(truth_path), "--bed", "4", "--tilt-deg", "0.3",
                "--dpi", "300", "--rotate", "90", "--blur", "0.6", "--background", "30", "--seed", "2")
    pixels, truth = ta.render_engine(bed_mm=4, tilt_deg=0.3, dpi=300, rotate=90, blur=0.6, background=30, seed=2)
    # Read by Pillow: load_scan takes 600-dpi scans of a whole sheet only.
    image = pytest.importorskip("PIL.Image")
    with image.open(path) as written:
        assert written.info["dpi"] == pytest.approx((300, 300), abs=0.01)
        np.testing.assert_array_equal(pixels, np.asarray(written))
    assert truth == json.loads(truth_path.read_text())
    # Written turned: the A3 sheet lies across the image.
    assert pixels.shape[1] > pixels.shape[0]


# Each defect's keyword is the command's option of the same setting: the
# module renders what the command writes, truth and all.
DEFECTS = {
    "crop and pen stroke": (
        ["--crop-top-mm", "4", "--crop-front-mm", "2.5", "--stroke-u0-mm", "60", "--stroke-v0-mm", "90",
         "--stroke-u1-mm", "70", "--stroke-v1-mm", "95", "--stroke-px", "5", "--stroke-level", "30", "--dpi", "150"],
        dict(crop_top_mm=4, crop_front_mm=2.5, stroke_u0_mm=60, stroke_v0_mm=90, stroke_u1_mm=70, stroke_v1_mm=95,
             stroke_px=5, stroke_level=30, dpi=150)),
    "line on a bed": (
        ["--line-mm", "30", "--line-px", "2.5", "--line-level", "200", "--bed", "5", "--dpi", "150", "--rotate", "270",
         "--blur", "0.8"],
        dict(line_mm=30, line_px=2.5, line_level=200, bed_mm=5, dpi=150, rotate=270, blur=0.8)),
    "photograph": (
        ["--perspective-deg", "12", "--perspective-side-deg", "-4", "--background", "40", "--dpi", "150"],
        dict(perspective_deg=12, perspective_side_deg=-4, background=40, dpi=150)),
    "planes out of register": (
        ["--misregister-dx-px", "1.5", "--misregister-dy-px", "-3", "--dpi", "150", "--toner", "20"],
        dict(misregister_dx_px=1.5, misregister_dy_px=-3, dpi=150, toner=20)),
}


@pytest.mark.parametrize("case", DEFECTS)
def test_defects_render_as_the_command_renders_them(tmp_path, case):
    options, keywords = DEFECTS[case]
    path = tmp_path / "scan.png"
    truth_path = tmp_path / "scan.json"
    run_program("render", "engine", "-o", str(path), "--truth", str(truth_path), *options)
    pixels, truth = ta.render_engine(**keywords)
    assert truth == json.loads(truth_path.read_text())
    written = truth["defects"]["written_image"]
    assert pixels.shape == ((written["height"], written["width"], 3) if written["channels"] == 3
                            else (written["height"], written["width"]))
    image = pytest.importorskip("PIL.Image")
    with image.open(path) as scan:
        assert scan.mode == ("RGB" if written["channels"] == 3 else "L")
        np.testing.assert_array_equal(pixels, np.asarray(scan))


def test_dp_pair_carries_the_defects_on_both_charts():
    reference, target, truth = ta.render_dp(crop_bottom_mm=3, misregister_dy_px=2, dpi=150)
    # 3 mm at 150 dpi are 18 rows; both charts are RGB.
    assert reference.shape == target.shape == (2481 - 18, 1754, 3)
    assert truth["reference"]["defects"] == truth["target"]["defects"]


def test_defect_refusals_name_the_keyword_where_the_command_names_the_option(tmp_path):
    cases = [
        (["--line-mm", "40"], dict(line_mm=40)),
        (["--stroke-u1-mm", "40"], dict(stroke_u1_mm=40)),
        (["--line-mm", "300", "--line-px", "1"], dict(line_mm=300, line_px=1)),
        (["--line-mm", "30", "--line-px", "1", "--perspective-deg", "5"],
         dict(line_mm=30, line_px=1, perspective_deg=5)),
    ]
    for options, keywords in cases:
        done = run_program("render", "engine", "-o", str(tmp_path / "refused.png"), *options, check=False)
        assert done.returncode == 2
        line = done.stderr.strip()[len("timing-adjust: "):]
        with pytest.raises(ta.UsageError) as refused:
            ta.render_engine(**keywords)
        for option in ("--line-mm", "--line-px", "--stroke-px", "--perspective-deg"):
            line = line.replace(option, option[2:].replace("-", "_"))
        assert str(refused.value) == line
    assert not (tmp_path / "refused.png").exists()


def test_dp_render_is_the_commands(scans):
    reference, target, truth = ta.render_dp(paper="11x17", du_mm=-0.9, dv_mm=1.1, sub_scale_pct=0.15, blur=1,
                                            noise=2, seed=3, steps=(1000, 4233, 4233))
    np.testing.assert_array_equal(reference, ta.load_scan(scans["dp_reference"]))
    np.testing.assert_array_equal(target, ta.load_scan(scans["dp_target"]))
    assert truth == json.loads(scans["dp_truth"].read_text())


@pytest.mark.parametrize("kind, paper, points", [
    ("engine", "a3", "841.89 x 1190.55"),
    ("dp", "11x17", "792 x 1224"),
])
def test_printable_chart_is_one_page_of_the_papers_size(tmp_path, kind, paper, points):
    chart = tmp_path / "chart.pdf"
    ta.write_printable_chart(chart, kind=kind, paper=paper)
    assert [p.name for p in tmp_path.iterdir()] == ["chart.pdf"]  # no temporary file left
    info = subprocess.run(["pdfinfo", str(chart)], capture_output=True, text=True, check=True).stdout
    assert "Pages:           1\n" in info
    assert f"Page size:       {points} pts" in info
