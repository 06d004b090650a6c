#!/usr/bin/env bash
# Writes every kind of output the toolkit gives into OUT_DIR, so that two
# builds can be compared with diff -r: engine and dp reports (text, JSON,
# single and batch), overlays, report pages as pictures, renders, charts,
# demo, Python results, and the lines and statuses of failures.
# Usage: output-snapshot.sh BUILD_DIR OUT_DIR
#   e.g. build the commit before a change into /tmp/before, then
#   scripts/output-snapshot.sh /tmp/before/build/default /tmp/a
#   scripts/output-snapshot.sh build/default /tmp/b && diff -r /tmp/a /tmp/b
# Needs faketime (Debian faketime), poppler-utils and Debian's python3-numpy.
set -uo pipefail
command -v faketime >/dev/null || { echo "$0: needs faketime (apt-get install faketime)" >&2; exit 2; }
build=$(realpath "$1"); out=$2
rm -rf "$out"; mkdir -p "$out"; out=$(realpath "$out")
ta=$build/bin/timing-adjust
# The folder Python imports timing_adjust from: the package's parent, or
# (a build of before the module became a package) the module's own folder.
pymod_file=$(find "$build/lib" \( -path '*/timing_adjust/__init__*.so' -o -name 'timing_adjust.*.so' \) | head -1)
pymod=$(dirname "$pymod_file")
case $pymod in */timing_adjust) pymod=$(dirname "$pymod") ;; esac
ft=(faketime -f '2026-01-02 03:04:05')
cd "$out"
mkdir in
run() {  # run NAME ARGS...: stdout, stderr and status of one command
  local name=$1; shift
  # The clock stands still for what dates its outputs (reports, PDFs); a
  # stopped clock would hang what waits (scanner discovery).
  local clock=("${ft[@]}")
  case " $* " in *" scanners "*) clock=() ;; esac
  "${clock[@]}" "$ta" "$@" >"$name.out" 2>"$name.err"; echo $? >"$name.status"
}
# Inputs rendered by the build under test (render outputs are outputs too).
run r-eng-png render engine -o in/e.png --truth in/e.json --dv-mm 1 --du-mm 0.5 --main-scale-pct 0.3 --sub-scale-pct -0.2 --skew-mrad 1 --blur 1.2 --noise 3 --seed 5
run r-eng-tif render engine -o in/e.tif --dv-mm -0.4 --blur 1 --noise 2 --seed 2
run r-eng-jpg render engine -o in/e.jpg --du-mm 0.7 --blur 1 --noise 2 --seed 3 --quality 85
run r-eng-pdf render engine -o in/e.pdf --skew-mrad -0.8 --blur 1 --seed 4
run r-eng-pgm render engine -o in/e.pgm --paper 11x17 --dv-mm 0.3 --blur 1 --seed 6
run r-eng-bil render engine -o in/eb.png --bilevel diffuse --blur 1 --noise 2 --seed 7 --dv-mm 0.2
run r-eng-g4 render engine -o in/eb.tif --bilevel threshold --blur 1 --seed 8
run r-eng-bpdf render engine -o in/eb.pdf --bilevel threshold --blur 1 --seed 9
run r-eng-turn render engine -o in/turned.png --turned-180 --blur 1
run r-dp render dp -o in/t.png --reference-output in/r.png --truth in/dp.json --dv-mm 0.8 --du-mm -0.5 --sub-scale-pct 0.1 --skew-mrad 0.5 --blur 1 --noise 2 --seed 11
run r-dp2 render dp -o in/pair.pdf --two-pages --dv-mm -0.6 --blur 1 --seed 12 --truth in/pair.json
run r-dp3 render dp -o in/pair.tif --two-pages --paper 11x17 --du-mm 0.4 --blur 1 --seed 13
for f in in/*; do case $f in *.pdf) pdftoppm -r 30 -gray "$f" "$f-p" ;; esac; done
cp -r in inputs-copy  # byte compare of every rendered file (PDF included)
# engine: every format, text and JSON, overlays, reports
for f in e.png e.tif e.jpg e.pdf e.pgm eb.png eb.tif eb.pdf turned.png; do
  run "eng-$f" engine "in/$f"
  run "eng-$f-json" engine "in/$f" --json
done
run eng-reduced engine in/e.png --reduced
run eng-reduced-json engine in/e.png --reduced --json
run eng-page2 engine in/pair.pdf --page 2 --json
run eng-overlay engine in/e.png --overlay ov-e.png
run eng-overlay-fail engine in/turned.png --overlay ov-turned.png
run eng-report engine in/e.png --report rep-e.pdf --truth in/e.json
run eng-report-fail engine in/turned.png --report rep-turned.pdf
# dp
run dp dp in/r.png in/t.png --paper a3 --steps 1000,4233,4233
run dp-json dp in/r.png in/t.png --paper a3 --steps 1000,4233,4233 --json
run dp-two dp in/pair.pdf --paper a3 --steps 1000,4233,4233
run dp-two-tif dp in/pair.tif --paper 11x17 --steps 1000,4233,4233 --json
run dp-wrong-paper dp in/pair.tif --paper a3 --steps 1000,4233,4233 --json
run dp-overlay dp in/r.png in/t.png --paper a3 --steps 1000,4233,4233 --overlay-dir ov-dp
run dp-report dp in/r.png in/t.png --paper a3 --steps 1000,4233,4233 --report rep-dp.pdf --truth in/dp.json
# batches
run b-eng engine in/e.png in/e.tif in/missing.png in/turned.png in/e.pgm --jobs 2
run b-eng-json engine in/e.png in/e.tif in/missing.png in/turned.png in/e.pgm --jobs 2 --json
run b-dp dp in/r.png in/t.png in/r.png in/missing.png --paper a3 --steps 1000,4233,4233 --jobs 2 --json
run b-dp2 dp --two-pages in/pair.pdf in/pair.tif --paper a3 --steps 1000,4233,4233 --jobs 2
# failures and usage
printf 'not an image' > in/bad.png
run f-missing engine in/missing.png
run f-bad engine in/bad.png
run f-usage engine
run f-usage2 dp in/r.png in/t.png --paper a4 --steps 1,2,3
run f-help --help
run f-help-engine engine --help
run f-help-dp dp --help
run f-help-render render --help
# SANE's pseudo devices only, as the tests configure them
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
if cmake -DDIR="$out/sane" -P "$src/tests/tools/write_sane_config.cmake" >/dev/null; then
  export SANE_CONFIG_DIR=$out/sane
  run f-scanners scanners
  run scan-test engine --scan test:0 --json
fi
# charts
run c-eng-pdf chart engine -o c-engine.pdf
run c-dp-png chart dp --paper 11x17 -o c-dp.png
run c-eng-tif chart engine -o c-engine.tif
# demo
run demo demo --out demo-out
# report and chart PDFs as pictures and text
for f in rep-*.pdf c-*.pdf; do
  [ -f "$f" ] || continue
  pdftoppm -r 40 "$f" "pic-${f%.pdf}"; pdftotext "$f" "txt-${f%.pdf}.txt"
done
for f in demo-out/*.pdf; do pdftoppm -r 40 "$f" "${f%.pdf}-pic"; pdftotext "$f" "${f%.pdf}.txt"; done
# PDF bytes can hold dates and ids; the pictures and the text above are what is compared
find . -name 'rep-*.pdf' -delete; find demo-out -name '*.pdf' -delete
# Python
PYTHONPATH=$pymod "${ft[@]}" /usr/bin/python3 - >python.out 2>python.err <<'PY'
import json, timing_adjust as ta, numpy as np
def show(name, v): print(name, json.dumps(v, sort_keys=True))
show("engine-png", ta.analyse_engine("in/e.png"))
show("engine-pdf", ta.analyse_engine("in/e.pdf"))
show("engine-reduced", ta.analyse_engine("in/e.png", reduced=True))
a = ta.load_scan("in/e.tif"); print("load", a.shape, a.dtype, int(a.sum()))
show("engine-array", ta.analyse_engine(a))
show("engine-array-strided", ta.analyse_engine(np.asfortranarray(a)))
show("dp", ta.analyse_dp("in/r.png", "in/t.png", paper="a3", steps="1000,4233,4233"))
show("dp-two", ta.analyse_dp("in/pair.pdf", paper="a3", steps=[1000, 4233, 4233]))
p, t = ta.render_engine(dv_mm=0.5, blur=1.0, noise=2.0, seed=3); print("render", p.shape, int(p.sum())); show("truth", t)
r, tg, t2 = ta.render_dp(du_mm=0.3, blur=1.0, seed=4); print("render-dp", int(r.sum()), int(tg.sum())); show("truth-dp", t2)
ta.write_printable_chart("py-chart.pdf")
for bad in ["in/missing.png", "in/bad.png"]:
    try: ta.analyse_engine(bad)
    except Exception as e: print("error", type(e).__name__, e)
PY
echo $? >python.status
[ -f py-chart.pdf ] && pdftoppm -r 30 py-chart.pdf py-chart-pic && rm -f py-chart.pdf
rm -rf sane
# absolute paths of this run are not outputs
grep -rlI -- "$out" . | xargs -r sed -i "s|$out|OUT|g"
exit 0
