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
