# Analyses in Python threads at once give what they give one at a time: each
# runs without the GIL, over a scanner and trace sink of its own thread.
import sys
import threading
import time

import pytest

import timing_adjust as ta


def test_two_threads_analysing_at_once_give_the_results_of_one_at_a_time(scans):
    pixels = ta.load_scan(scans["engine"])
    analyses = [
        lambda: ta.analyse_engine(scans["engine"]),
        lambda: ta.analyse_dp(scans["dp_reference"], scans["dp_target"], paper="11x17", steps="1000,4233,4233"),
        lambda: ta.analyse_engine(pixels, reduced=True),
        lambda: ta.analyse_engine(scans["engine"], reduced=True),
    ]
    alone = [analyse() for analyse in analyses]

    together = [None] * len(analyses)
    start = threading.Barrier(2)

    def run(indices):
        start.wait()
        for i in indices:
            together[i] = analyses[i]()

    threads = [threading.Thread(target=run, args=(indices,)) for indices in ([0, 2], [1, 3])]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone


# The interpreter is told never to take the GIL from a thread by itself, so
# that the counting thread runs only while the analysis has let go of the
# GIL. A call that held it throughout would leave the count where it was,
# however long it ran; a call that lets go lets the counter run at the
# scheduler's pace, which a loaded machine may slow but not stop: up to 50
# tries give it time (a short DP analysis on a busy machine needed more than 10).
GIL_RELEASING_CALLS = {
    "engine file": lambda s, pixels: ta.analyse_engine(s["engine"]),
    "engine array": lambda s, pixels: ta.analyse_engine(pixels),
    "dp arrays": lambda s, pixels: ta.analyse_dp(*dp_arrays(s)),
}


def dp_arrays(scans, kept=[]):
    if not kept:
        kept.extend([ta.load_scan(scans["dp_reference"]), ta.load_scan(scans["dp_target"])])
    return kept


@pytest.mark.parametrize("call", GIL_RELEASING_CALLS)
def test_a_python_thread_runs_while_an_analysis_runs(scans, call):
    pixels = ta.load_scan(scans["engine"])
    dp_arrays(scans)  # loaded before the count begins
    count = [0]
    stop = threading.Event()

    def counter():
        while not stop.is_set():
            count[0] += 1
            time.sleep(0.0005)  # lets go of the GIL

    interval = sys.getswitchinterval()
    thread = threading.Thread(target=counter)
    thread.start()
    try:
        sys.setswitchinterval(1000.0)
        for _ in range(50):
            before = count[0]
            GIL_RELEASING_CALLS[call](scans, pixels)
            during = count[0] - before
            if during > 0:
                break
    finally:
        sys.setswitchinterval(interval)
        stop.set()
        thread.join()
    assert during > 0
