# Analyses in Python threads at once give what they give one at a time: each
# runs without the GIL, over a scanner and trace sink of its own thread.
import threading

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
