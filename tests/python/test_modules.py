# The module finds the command's modules from where it lies itself (the
# interpreter's folder says nothing of them): a PDF scan is read through the
# PDF reader module, and without the modules a PDF is one error naming the
# module it lacks while every other scan still loads.
import os
import shutil
import subprocess
import sys

import numpy as np

import timing_adjust as ta
from conftest import ENGINE_RENDER, command_json, run_program


def test_pdf_scan_is_read_through_the_pdf_module(scans, tmp_path):
    pdf = tmp_path / "engine.pdf"
    run_program("render", "engine", "-o", str(pdf), *ENGINE_RENDER)
    # The same chart as the PNG scan, its pixels kept losslessly.
    np.testing.assert_array_equal(ta.load_scan(pdf), ta.load_scan(scans["engine"]))
    assert ta.analyse_engine(pdf) == command_json("engine", str(pdf))


def test_without_the_modules_a_pdf_scan_is_one_error_naming_the_module(scans, tmp_path):
    pdf = tmp_path / "engine.pdf"
    run_program("render", "engine", "-o", str(pdf), *ENGINE_RENDER)
    # The module alone in a folder of its own, finding the toolkit's
    # libraries through the loader's path.
    alone = tmp_path / "alone"
    (alone / "timing_adjust").mkdir(parents=True)
    shutil.copy(ta.__file__, alone / "timing_adjust")
    script = """
import sys, timing_adjust as ta
print(ta.load_scan(sys.argv[2]).shape)
try:
    ta.load_scan(sys.argv[1])
except ta.UsageError as e:
    print(e)
"""
    env = dict(os.environ, PYTHONPATH=str(alone), LD_LIBRARY_PATH=os.environ["TIMING_ADJUST_LIBRARY_DIR"])
    done = subprocess.run([sys.executable, "-c", script, str(pdf), str(scans["engine"])],
                          capture_output=True, text=True, env=env, check=True)
    lines = done.stdout.splitlines()
    assert lines[0] == str(ta.load_scan(scans["engine"]).shape)
    assert len(lines) == 2, done.stdout
    assert lines[1].startswith(f"{pdf}: cannot read PDF scans: cannot find the PDF reader module "), lines[1]
    assert lines[1].endswith("/timing-adjust/timing-adjust-pdf.so (nor beside the program)"), lines[1]
