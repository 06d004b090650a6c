# The module from Dask worker processes: its functions, results and errors
# pickle, and the shipped example maps analyse_engine over a folder on a
# LocalCluster of 2 worker processes, writing what 'timing-adjust engine
# --json' prints for the same files in the same order, a file that cannot be
# analysed as its error record.
import importlib
import json
import pickle
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import timing_adjust as ta
from conftest import run_program

EXAMPLE = Path(__file__).resolve().parents[2] / "tools" / "python" / "examples" / "dask_engine.py"


def test_functions_and_results_pickle(scans):
    for name in ("analyse_engine", "analyse_dp", "load_scan", "render_engine", "engine_error_record"):
        assert pickle.loads(pickle.dumps(getattr(ta, name))) is getattr(ta, name)
    report = ta.analyse_engine(scans["engine"], reduced=True)
    assert pickle.loads(pickle.dumps(report)) == report


def test_example_on_a_local_cluster_writes_the_commands_json_lines(scans, tmp_path):
    pytest.importorskip("distributed")
    folder = tmp_path / "scans"
    folder.mkdir()
    # 20 scans: copies of one render, one of them no picture at all.
    for i in range(20):
        shutil.copyfile(scans["engine"], folder / f"scan-{i:02}.png")
    (folder / "scan-07.png").write_text("not a picture\n")
    output = tmp_path / "engine.jsonl"
    done = subprocess.run([sys.executable, str(EXAMPLE), str(folder), str(output), "--workers", "2"],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 2, done.stderr
    files = sorted(str(p) for p in folder.iterdir())
    expected = run_program("engine", "--json", *files, check=False)
    assert expected.returncode == 2
    got = [json.loads(line) for line in output.read_text().splitlines()]
    assert got == [json.loads(line) for line in expected.stdout.splitlines()]
    assert [r["scan"] for r in got] == files
    assert got[7]["error"].startswith(files[7] + ": ") and "result" not in got[7]
    assert sum("error" in r for r in got) == 1


def test_example_records_a_file_that_cannot_be_opened_as_the_command_does(scans, tmp_path, monkeypatch):
    pytest.importorskip("distributed")
    monkeypatch.syspath_prepend(str(EXAMPLE.parent))
    example = importlib.import_module("dask_engine")
    missing = str(tmp_path / "missing.png")
    expected = run_program("engine", "--json", missing, str(scans["engine"]), check=False)
    assert example.analysed(missing) == json.loads(expected.stdout.splitlines()[0])
