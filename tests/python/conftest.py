# Scans shared by the module's tests: rendered once per run by the built
# command (not by the module under test), and the command's own reports on
# them.
import json
import os
import subprocess

import pytest

PROGRAM = os.environ["TIMING_ADJUST_PROGRAM"]

# A misaligned engine chart, blurred and noisy as a scanner would give it.
ENGINE_RENDER = ["--du-mm", "1.3", "--dv-mm", "-0.7", "--main-scale-pct", "0.2",
                 "--skew-mrad", "0.8", "--blur", "1.2", "--noise", "3", "--seed", "7"]
# A DP target off by a lateral shift, a timing shift and a magnification.
DP_RENDER = ["--paper", "11x17", "--du-mm", "-0.9", "--dv-mm", "1.1", "--sub-scale-pct", "0.15",
             "--blur", "1", "--noise", "2", "--seed", "3"]
DP_STEPS = "1000,4233,4233"


def run_program(*args, check=True):
    """The command's exit status, standard output and standard error."""
    done = subprocess.run([PROGRAM, *args], capture_output=True, text=True)
    if check and done.returncode not in (0, 3):
        raise AssertionError(f"timing-adjust {' '.join(args)}: status {done.returncode}: {done.stderr}")
    return done


def command_json(*args):
    """The document 'timing-adjust ... --json' prints."""
    return json.loads(run_program(*args, "--json").stdout)


@pytest.fixture(scope="session")
def scans(tmp_path_factory):
    d = tmp_path_factory.mktemp("scans")
    files = {
        "engine": d / "engine.png",
        "engine_truth": d / "engine.json",
        "dp_pair": d / "dp-pair.tif",
        "dp_truth": d / "dp.json",
    }
    run_program("render", "engine", "-o", str(files["engine"]), "--truth", str(files["engine_truth"]),
                *ENGINE_RENDER)
    # The DP pair in one file of two pages, and each page on its own as
    # libtiff's tiffsplit cuts them out.
    run_program("render", "dp", "--two-pages", "-o", str(files["dp_pair"]), "--truth", str(files["dp_truth"]),
                "--steps", DP_STEPS, *DP_RENDER)
    subprocess.run(["tiffsplit", str(files["dp_pair"]), str(d / "page-")], check=True)
    # A DP chart in a compressed file, decoded only in its windows.
    files["dp_png"] = d / "dp.png"
    run_program("render", "dp", "-o", str(files["dp_png"]), "--blur", "1", "--noise", "2")
    files["dp_reference"], files["dp_target"] = sorted(d.glob("page-*.tif"))
    return files
