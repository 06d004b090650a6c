#!/usr/bin/env python3
"""Prints the table of scripts/bench.sh from the results it collected.

usage: print_table.py RESULTS_DIR --host-ready 0|1 --cli-ready 0|1
"""
import argparse
import json
import os
import platform
import re
import subprocess

MIB = 1024 * 1024


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = re.sub(r"\s+", " ", line.split(":", 1)[1].strip())
                    break
    except OSError:
        pass
    gcc = subprocess.run(["c++", "-dumpfullversion"], capture_output=True, text=True).stdout.strip()
    return "%s, %d cores, Linux %s, g++ %s, Release build" % (model, os.cpu_count() or 0, platform.release(), gcc)


def load_gbench(path):
    """name -> (real time in ns, counters) from Google Benchmark JSON: the
    median of the repetitions, or the single run."""
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    runs, medians, mins = {}, {}, {}
    for b in data["benchmarks"]:
        if "error_message" in b:
            raise SystemExit("benchmark %s failed: %s" % (b.get("run_name", b["name"]), b["error_message"]))
        t = b["real_time"] * scale[b["time_unit"]]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[b["run_name"]] = t
            elif b.get("aggregate_name") == "min":
                mins[b["run_name"]] = t
        else:
            runs.setdefault(b["run_name"], t)
    runs.update(medians)
    # name -> (median, fastest repetition or None)
    return {name: (t, mins.get(name)) for name, t in runs.items()}


def fmt_time(ns):
    if ns < 1e3:
        return "%.1f ns" % ns
    if ns < 1e6:
        return "%.2f µs" % (ns / 1e3)
    if ns < 1e9:
        return "%.1f ms" % (ns / 1e6)
    return "%.2f s" % (ns / 1e9)


def load_instructions(path):
    counts = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                op, own, with_facade = line.split()
                counts[op] = (int(own) / 100.0, int(with_facade) / 100.0)
    return counts


def load_process(results, name):
    """(median s, min s, peak RSS bytes, mean CPU s) of one process, or None."""
    tpath = os.path.join(results, "time_%s.json" % name)
    rpath = os.path.join(results, "rss_%s.txt" % name)
    if not os.path.exists(tpath):
        return None
    with open(tpath) as f:
        r = json.load(f)["results"][0]
    with open(rpath) as f:
        rss = max(int(x) for x in f.read().split()) * 1024
    ipath = os.path.join(results, "instr_%s.txt" % name)
    instr = None
    if os.path.exists(ipath):
        with open(ipath) as f:
            text = f.read().strip()
        instr = int(text) if text else None
    spath = os.path.join(results, "split_%s.txt" % name)
    split = None
    if os.path.exists(spath):
        with open(spath) as f:
            anon, file_pages, _ = (int(x) * 1024 for x in f.read().split())
        split = (anon, file_pages)
    return r["median"], r["min"], rss, r["user"] + r["system"], instr, split


def verdict(ok):
    return "**met**" if ok else "**missed**"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--host-ready", type=int, default=0)
    ap.add_argument("--cli-ready", type=int, default=0)
    a = ap.parse_args()

    lib = load_gbench(os.path.join(a.results, "library.json"))
    host = load_gbench(os.path.join(a.results, "host.json"))
    ins = load_instructions(os.path.join(a.results, "instructions.txt"))

    rows = []  # (layer, measurement, time, instructions, peak RSS, goal)

    def row(layer, what, time="", instr="", rss="", goal=""):
        rows.append((layer, what, time, instr, rss, goal))

    # Library.
    lib_rows = [
        ("engine `edge_param_convert` (one entry)", "BM_engine_edge_param_convert", "engine_edge_param_convert", None),
        ("DP `edge_param_convert` (one entry)", "BM_dp_edge_param_convert", "dp_edge_param_convert", None),
        ("engine analysis, full chart (24 probes)", "BM_engine_analysis_full_chart", "engine_analysis_full", 24),
        ("engine analysis, reduced (7 probes)", "BM_engine_analysis_reduced", "engine_analysis_reduced", 7),
        ("DP analysis (9 probes)", "BM_dp_analysis", "dp_analysis", 9),
        ("`calc_engine_adjust`", "BM_calc_engine_adjust", "calc_engine_adjust", None),
        ("`calc_dp_adjust`", "BM_calc_dp_adjust", "calc_dp_adjust", None),
        ("whole engine adjustment (full analysis + `calc_engine_adjust`)", "BM_engine_adjustment_whole",
         "engine_adjustment_whole", None),
    ]
    whole_instr = None
    for label, bname, op, probes in lib_rows:
        t = fmt_time(lib[bname][0]) if bname in lib else "n/a"
        if probes and bname in lib:
            t += " (%s per probe)" % fmt_time(lib[bname][0] / probes)
        instr = ""
        if op in ins:
            own, with_facade = ins[op]
            instr = "%.0f (%.0f with the host facade)" % (own, with_facade)
            if probes:
                instr = "%.0f, %.0f per probe (%.0f with the host facade)" % (own, own / probes, with_facade)
        goal = ""
        if op == "engine_adjustment_whole" and op in ins:
            whole_instr = ins[op][0]
            goal = "a few thousand instructions: %s" % verdict(whole_instr < 10000)
        if op in ins and ins[op][1] < ins[op][0]:
            raise SystemExit("instruction counts of %s are inconsistent: %s" % (op, ins[op]))
        row("library", label, t, instr, "", goal)

    def htime(entry):
        median, fastest = entry
        return fmt_time(median) + ("" if fastest is None else " (min %s)" % fmt_time(fastest))

    # Host, in one process.
    if a.host_ready and host:
        for label, bname in [
            ("load A3 PNG (decode to a plane)", "load/png"),
            ("load A3 PNG keeping the probe windows only", "load_windows/png"),
            ("load A3 JPEG (decode to a plane)", "load/jpeg"),
            ("load A3 JPEG keeping the probe windows only", "load_windows/jpeg"),
            ("load A3 TIFF, Deflate, keeping the probe windows only", "load_windows/tiff_deflate"),
            ("load A3 TIFF, Deflate (decode to a plane)", "load/tiff_deflate"),
            ("load A3 TIFF, uncompressed strips (rows read from the file)", "load/tiff_strips"),
            ("load A3 PGM (rows read from the file)", "load/pgm"),
            ("load 4×A3 TIFF, uncompressed strips (rows read from the file)", "load/tiff_strips_x4"),
            ("load 4×A3 PGM (rows read from the file)", "load/pgm_x4"),
            ("floor: libpng decode of the A3 PNG alone", "BM_png_decode_floor"),
            ("floor: libjpeg-turbo decode of the A3 JPEG alone", "BM_jpeg_decode_floor"),
        ]:
            if bname in host:
                row("host", label, htime(host[bname]))
        for label, bname in [
            ("edge finder, H window 472×32 (entry 1)", "edge_finder/h_rear_entry1"),
            ("edge finder, H window 1110×32 (entry 12)", "edge_finder/h_front_entry12_wide"),
            ("edge finder, V window 32×472 (entry 6)", "edge_finder/v_top_entry6"),
            ("edge finder, V window 32×756 (entry 9)", "edge_finder/v_top_entry9_tall"),
            ("engine adjustment on a decoded scan (24 windows, image scanner)", "engine_on_image/decoded_png"),
            ("engine adjustment on a PGM read from the file (opened afresh, file cached)", "engine_on_image/file_pgm"),
        ]:
            if bname in host:
                row("host", label, htime(host[bname]))
        g = host.get("render/geometry")
        gb = host.get("render/geometry_blur")
        gbn = host.get("render/geometry_blur_noise")
        ri = {}
        for stage in ("geometry", "blur", "noise"):
            path = os.path.join(a.results, "render_%s.txt" % stage)
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read().strip()
                if text:
                    ri[stage] = int(text)

        def rinstr(stage, below=None):
            if stage not in ri or (below is not None and below not in ri):
                return ""
            return "%.0f M" % ((ri[stage] - (ri[below] if below else 0)) / 1e6)

        def added(more, less):
            # Stages added one at a time: the difference of the fastest
            # repetitions (of the medians where there are none), which other
            # load can still turn negative.
            a = more[1] if more[1] is not None else more[0]
            b = less[1] if less[1] is not None else less[0]
            return fmt_time(a - b) if a > b else "lost in the noise"

        if g and gb and gbn:
            row("synth", "render A3 chart: geometry (scene + exact area coverage)", htime(g), rinstr("geometry"))
            row("synth", "render A3 chart: blur (added, fastest runs)", added(gb, g), rinstr("blur", "geometry"))
            row("synth", "render A3 chart: noise (added, fastest runs)", added(gbn, gb), rinstr("noise", "blur"))
            row("synth", "render A3 chart: total", htime(gbn), rinstr("noise"))
        if "BM_make_scene" in host:
            row("synth", "of which building the scene", fmt_time(host["BM_make_scene"][0]))

    # Whole processes.
    loads = []
    lpath = os.path.join(a.results, "loadavg.txt")
    if os.path.exists(lpath):
        with open(lpath) as f:
            loads = [float(line.split()[0]) for line in f if line.strip()]
    loaded = bool(loads) and max(loads) > (os.cpu_count() or 1)

    procs = {}
    if a.host_ready and a.cli_ready:
        for name in ["png_floor", "engine_png", "png_floor_bed", "engine_png_bed", "jpeg_floor", "engine_jpeg", "engine_tiff_deflate", "engine_tiff_strips", "engine_pgm",
                     "engine_tiff_strips_x4", "engine_pgm_x4", "baseline_version", "driver_pgm",
                     "engine_pgm_report"]:
            p = load_process(a.results, name)
            if p:
                procs[name] = p
    if procs:
        base = procs["baseline_version"][2]

        def ptime(p):
            return "%.1f ms (min %.1f, CPU %.1f)" % (p[0] * 1e3, p[1] * 1e3, p[3] * 1e3)

        def pinstr(p):
            return "" if p[4] is None else "%.1f M" % (p[4] / 1e6)

        def prss(p):
            text = "%.1f MiB" % (p[2] / MIB)
            if p[5] is not None:
                text += " (driver: private %.1f, file pages %.1f)" % (p[5][0] / MIB, p[5][1] / MIB)
            return text

        row("process", "baseline: `timing-adjust --version`", ptime(procs["baseline_version"]), pinstr(procs["baseline_version"]),
            prss(procs["baseline_version"]))
        if "driver_pgm" in procs:
            row("process", "lean driver: load + engine adjustment of the A3 PGM, without the command's libraries",
                ptime(procs["driver_pgm"]), pinstr(procs["driver_pgm"]), prss(procs["driver_pgm"]))
        row("process", "floor: decode the A3 PNG with libpng, nothing else", ptime(procs["png_floor"]), pinstr(procs["png_floor"]),
            prss(procs["png_floor"]))
        # Compressed scans keep only the probe windows: time against a decode
        # that keeps nothing (medians), memory against the baseline process.
        window_limit = 16e6 + base
        p = procs["engine_png"]
        over = (p[0] / procs["png_floor"][0] - 1.0) * 100.0
        goal = "≤ 3 %% over the floor: median %+.1f %%, %s" % (over, verdict(over <= 3.0))
        if p[4] is not None and procs["png_floor"][4]:
            goal += " (instructions %+.1f %%)" % ((p[4] / procs["png_floor"][4] - 1.0) * 100.0)
        goal += "; RSS < baseline + 16 MB (%.1f MiB): %s" % (window_limit / MIB, verdict(p[2] < window_limit))
        row("process", "`timing-adjust engine` A3 PNG (probe windows kept)", ptime(p), pinstr(p), prss(p), goal)
        if "png_floor_bed" in procs and "engine_png_bed" in procs:
            f = procs["png_floor_bed"]
            row("process", "floor: decode the A3 PNG on a bed with libpng, nothing else", ptime(f), pinstr(f), prss(f))
            p = procs["engine_png_bed"]
            # Instructions decide (load-independent); the median only where they are missing.
            if p[4] is not None and f[4]:
                times = p[4] / f[4]
                goal = "≤ 2 decodes: instructions %.2f × the floor's, %s" % (times, verdict(times <= 2.0))
            else:
                times = p[0] / f[0]
                goal = "≤ 2 decodes: median %.2f × the floor's, %s" % (times, verdict(times <= 2.0))
            size_path = os.path.join(a.results, "bed_size.txt")
            if os.path.exists(size_path):
                with open(size_path) as fs:
                    w, h = (int(x) for x in fs.read().split())
                half = w * h / 2.0
                goal += "; RSS < half the decoded image (%d × %d: %.1f MiB): %s" % (
                    w, h, half / MIB, verdict(p[2] < half))
            row("process", "`timing-adjust engine` A3 PNG on a bed (sheet found, windows mapped)", ptime(p), pinstr(p),
                prss(p), goal)
        if "jpeg_floor" in procs and "engine_jpeg" in procs:
            f = procs["jpeg_floor"]
            row("process", "floor: decode the A3 JPEG whole with libjpeg-turbo, nothing else", ptime(f), pinstr(f), prss(f))
            p = procs["engine_jpeg"]
            share = p[0] / f[0] * 100.0
            goal = "≤ 50 %% of the floor's time: median %.0f %%, %s" % (share, verdict(share <= 50.0))
            if p[4] is not None and f[4]:
                goal += " (instructions %.0f %%)" % (p[4] / f[4] * 100.0)
            goal += "; RSS < baseline + 16 MB (%.1f MiB): %s" % (window_limit / MIB, verdict(p[2] < window_limit))
            row("process", "`timing-adjust engine` A3 JPEG (probe windows kept)", ptime(p), pinstr(p), prss(p), goal)
        p = procs["engine_tiff_deflate"]
        row("process", "`timing-adjust engine` A3 TIFF, Deflate (probe windows kept)", ptime(p), "", prss(p),
            "RSS < baseline + 16 MB (%.1f MiB): %s" % (window_limit / MIB, verdict(p[2] < window_limit)))
        file_limit = 10e6 + base
        for a3, x4, label in [("engine_tiff_strips", "engine_tiff_strips_x4", "TIFF, uncompressed strips"),
                              ("engine_pgm", "engine_pgm_x4", "PGM")]:
            for name, size in [(a3, "A3"), (x4, "4×A3")]:
                p = procs[name]
                # Other load only slows a run down: a fast enough run shows the goal met
                # even on a loaded machine, a slow one shows nothing there.
                if p[1] < 0.020 or not loaded:
                    goal = "< 20 ms: %s" % verdict(p[1] < 0.020)
                else:
                    goal = "< 20 ms: not judged, machine under load (fastest run %.1f ms)" % (p[1] * 1e3)
                goal += "; RSS < 10 MB + baseline (%.1f MiB): %s" % (file_limit / MIB, verdict(p[2] < file_limit))
                if name == x4 and p[4] is not None and procs[a3][4]:
                    # Instructions decide: wall-clock growth is lost in the noise of a shared machine.
                    growth = (p[4] / procs[a3][4] - 1.0) * 100.0
                    goal += "; no growth over A3: instructions %+.1f %%, %s (RSS %+.1f MiB)" % (
                        growth, verdict(growth <= 5.0), (p[2] - procs[a3][2]) / MIB)
                row("process", "`timing-adjust engine` %s %s (read from the file)" % (size, label), ptime(p), pinstr(p), prss(p),
                    goal)
        if "engine_pgm_report" in procs:
            p = procs["engine_pgm_report"]
            if p[1] < 1.0 or not loaded:
                goal = "< 1 s: %s" % verdict(p[1] < 1.0)
            else:
                goal = "< 1 s: not judged, machine under load (fastest run %.0f ms)" % (p[1] * 1e3)
            row("process", "`timing-adjust engine` A3 PGM `--report` (the whole PDF report)", ptime(p), pinstr(p),
                prss(p), goal)

    print()
    print("Machine: " + machine())
    if loads:
        print("Load average (1 min) at the start and the end of the run: %s%s" % (
            ", ".join("%.2f" % x for x in loads), " (more than the cores: other work ran alongside)" if loaded else ""))
    print()
    print("Times are medians; library times per call, host times per operation in one process (min: fastest")
    print("repetition), process times of whole runs with the files in the page cache (min: fastest run, CPU:")
    print("user + system). Goals on time are judged on instruction counts where they can be, otherwise on the")
    print("fastest run; a run too slow for its goal is not judged when the load average exceeded the cores.")
    print("Instructions: callgrind counts, per call of the library's own code (scanner facade excluded) and")
    print("per whole process (rendering: whole process of bench/render_stages.cpp, one render, start-up included).")
    print("Peak RSS: /usr/bin/time; in brackets the resident size after the same load")
    print("and analysis in a small driver (bench/rss_split.cpp), split into private memory and pages of")
    print("mapped files (the shared libraries).")
    print()
    print("| Layer | Measurement | Time | Instructions | Peak RSS | Goal |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    if not a.host_ready:
        print("\nHost benchmarks left out: the image loader, scanner or synthesizer is not in the build.")
    if not a.cli_ready:
        print("\nProcess benchmarks left out: the timing-adjust command is not in the build.")


if __name__ == "__main__":
    main()
