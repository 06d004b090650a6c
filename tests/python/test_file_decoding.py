# An analysis of a scan file decodes it as the command's analysis does: only
# the pixels of the probe windows are kept, never the whole plane (a 600-dpi
# A3 scan is 70 MB of gray), so that a process analysing file after file
# stays small. Measured as the growth of the peak resident size of a fresh
# interpreter, against loading the same file whole. The peak is the memory
# map's own (VmHWM), which starts anew at exec: getrusage's ru_maxrss
# carries the peak of the large test process the child was forked from.
import subprocess
import sys

import pytest

PEAK_GROWTH = """
import sys
import numpy, timing_adjust as ta
def peak_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
before = peak_kib()
{call}
print(peak_kib() - before)
"""


def peak_growth_kib(call, scan):
    done = subprocess.run([sys.executable, "-c", PEAK_GROWTH.format(call=call), str(scan)],
                          capture_output=True, text=True, check=True)
    return int(done.stdout)


WHOLE_PLANE_KIB = 9921 * 7015 // 1024


@pytest.mark.parametrize("call,scan", [
    ("ta.analyse_engine(sys.argv[1])", "engine"),
    ("ta.analyse_dp(sys.argv[1], sys.argv[1], paper='a3', steps='1000,4233,4233')", "dp_png"),
])
def test_analysing_a_file_keeps_only_its_probe_windows(call, scan, scans):
    assert peak_growth_kib("ta.load_scan(sys.argv[1])", scans[scan]) > WHOLE_PLANE_KIB
    assert peak_growth_kib(call, scans[scan]) < WHOLE_PLANE_KIB // 3
