# The module's analyses give the documents the command prints with --json,
# key for key and in the same order, on the same scan files.
import json

import numpy as np
import pytest

import timing_adjust as ta
from conftest import DP_STEPS, command_json, run_program


def same_document(got, expected):
    assert got == expected
    assert list(got) == list(expected)


@pytest.mark.parametrize("reduced", [False, True])
def test_engine_analysis_is_the_commands_report(scans, reduced):
    flags = ["--reduced"] if reduced else []
    expected = command_json("engine", str(scans["engine"]), *flags)
    assert expected["code"] == 0 and "result" in expected
    same_document(ta.analyse_engine(scans["engine"], reduced=reduced), expected)
    # A path as str, bytes or os.PathLike names the same file.
    same_document(ta.analyse_engine(str(scans["engine"]).encode(), reduced=reduced), expected)


def test_failed_engine_analysis_is_a_result_like_the_commands(tmp_path):
    # A blank A3 sheet: no probe finds an edge, the library answers non-zero.
    blank = tmp_path / "blank.pgm"
    with open(blank, "wb") as f:
        f.write(b"P5\n7015 9921\n255\n")
        f.write(np.full((9921, 7015), 250, np.uint8).tobytes())
    done = run_program("engine", str(blank), "--json")
    assert done.returncode == 3
    expected = json.loads(done.stdout)
    assert expected["code"] != 0 and "result" not in expected
    got = ta.analyse_engine(blank)
    same_document(got, expected)
    assert got["probes"][-1]["position_tenths"] is None


def test_dp_analysis_is_the_commands_report(scans):
    reference, target = str(scans["dp_reference"]), str(scans["dp_target"])
    expected = command_json("dp", reference, target, "--paper", "11x17", "--steps", DP_STEPS)
    assert "result" in expected
    same_document(ta.analyse_dp(reference, target, paper="11x17", steps=DP_STEPS), expected)
    # The steps as three numbers are the same steps.
    same_document(ta.analyse_dp(reference, target, paper="11x17", steps=(1000, 4233, 4233)), expected)


def test_two_page_file_is_read_like_the_command(scans):
    # Without a target, the reference on page 1 and the target on page 2.
    pair = scans["dp_pair"]
    expected = command_json("dp", str(pair), "--paper", "11x17", "--steps", DP_STEPS)
    assert expected["target"]["page"] == 2 and "result" in expected
    same_document(ta.analyse_dp(pair, paper="11x17", steps=DP_STEPS), expected)
    np.testing.assert_array_equal(ta.load_scan(pair, page=2), ta.load_scan(scans["dp_target"]))
