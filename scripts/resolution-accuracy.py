#!/usr/bin/env python3
"""Accuracy of the engine analysis at each scan resolution, against the truth.

    scripts/resolution-accuracy.py [--build build/default] [--seeds 3]

Renders the engine chart with a known misalignment as an office scan would
show it (a dark bed around the sheet, a slight tilt) at 150, 200, 300, 600 and
1200 dpi, and as the machine's own scan (600 dpi, no bed), analyses each with
`timing-adjust engine --json`, and compares with the render's truth file:
each probe's position against the true edge (in 600-dpi pixels) and each
adjustment field against the library's answer on the true edges (in LSB).
Prints one line a case: the largest and the mean probe error, and the
largest field error. Not part of the test run.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

FIELDS = ("main_scale", "sub_scale", "timing", "center")
LISTS = ("angle", "margin")


def run(program, args):
    done = subprocess.run([program, *args], capture_output=True, text=True)
    if done.returncode not in (0, 3):
        sys.exit(f"{' '.join(args)}: exit {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def scored(report, truth):
    """(probe errors in 600-dpi pixels, largest field error in LSB)."""
    true_edges = {(tuple(w["window"]), w["edge_dir"]): w["edge_px"] for w in truth["windows"] if w["edge_px"] is not None}
    errors = [abs(p["position_tenths"] / 10 - true_edges[(tuple(p["window"]), p["edge_dir"])])
              for p in report["probes"]
              if p["position_tenths"] is not None and (tuple(p["window"]), p["edge_dir"]) in true_edges]
    want = truth["expected"]["engine"]["full_chart"]["result"]
    got = report["result"]
    field = max([abs(got[n] - want[n]) for n in FIELDS] +
                [abs(got[n][i] - want[n][i]) for n in LISTS for i in range(4)])
    return errors, field


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/default", help="build folder holding bin/timing-adjust")
    parser.add_argument("--seeds", type=int, default=3, help="renders per case (noise seeds)")
    args = parser.parse_args()
    program = os.path.join(args.build, "bin", "timing-adjust")
    cases = [("machine frame", 600, "0", "0")] + [(f"bed, tilted", dpi, "12", "0.6")
                                                   for dpi in (150, 200, 300, 600, 1200)]
    print("case            dpi  probes  largest px  mean px  largest field LSB")
    with tempfile.TemporaryDirectory() as work:
        for name, dpi, bed, tilt in cases:
            all_errors, worst_field = [], 0
            for seed in range(1, args.seeds + 1):
                scan, truth_file = os.path.join(work, "scan.png"), os.path.join(work, "truth.json")
                run(program, ["render", "engine", "-o", scan, "--truth", truth_file, "--dv-mm", "0.6",
                              "--du-mm", "-0.4", "--main-scale-pct", "0.1", "--skew-mrad", "0.5",
                              "--blur", str(1.2 * dpi / 600), "--noise", "2", "--toner", "25",
                              "--paper-level", "235", "--background", "35", "--bed", bed, "--tilt-deg",
                              str(float(tilt) * (1 if seed % 2 else -1)), "--dpi", str(dpi), "--seed", str(seed)])
                with open(truth_file) as f:
                    truth = json.load(f)
                report = json.loads(run(program, ["engine", scan, "--json", "-q"]))
                if report["code"] != 0:
                    sys.exit(f"{name} at {dpi} dpi, seed {seed}: code {report['code_name']}")
                errors, field = scored(report, truth)
                all_errors += errors
                worst_field = max(worst_field, field)
            print(f"{name:14s} {dpi:5d} {len(all_errors):7d} {max(all_errors):11.3f} "
                  f"{sum(all_errors) / len(all_errors):8.3f} {worst_field:18d}")


if __name__ == "__main__":
    main()
