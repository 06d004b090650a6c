#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs a consumer
# against it twice: through find_package and through pkg-config. Where the
# command is installed too, it must find its overlay module from there, its
# JSON Schema and its manual page; where the Python module is, its interpreter
# (the eighth argument) imports it from the prefix and analyses a scan with it.
set -euo pipefail
build_dir="$1"; source_dir="$2"; host_lib="$3"; host_include="$4"; work="$5"; python="$6"; json_validator="$7"
module_python="${8:-}"
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" --component Runtime >/dev/null
cmake --install "$build_dir" --prefix "$prefix" --component Development >/dev/null

test -f "$prefix/include/utl_lib_adjust.h"
lib=$(find "$prefix" -name 'libutllibtimingadjustment.so.1.0.0')
test -n "$lib"
libdir=$(dirname "$lib")
test "$(readlink "$libdir/libutllibtimingadjustment.so.1")" = libutllibtimingadjustment.so.1.0.0
test "$(readlink "$libdir/libutllibtimingadjustment.so")" = libutllibtimingadjustment.so.1
platform_include="$prefix/include/utllibtimingadjustment/platform"
test -f "$platform_include/dvc_scn_facade.h"

cmake -S "$source_dir" -B "$work/cmake-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DHOST_PLATFORM_LIB="$host_lib" \
  -DHOST_PLATFORM_INCLUDE="$host_include" -DPLATFORM_INCLUDE="$platform_include" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH="$libdir:$(dirname "$host_lib")" "$work/cmake-build/consumer"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
pkg-config --exact-version=1.0.0 utllibtimingadjustment
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Wextra -o "$work/pkgconfig-consumer" "$source_dir/main.cpp" \
  $(pkg-config --cflags utllibtimingadjustment) -I"$host_include" -I"$platform_include" \
  $(pkg-config --libs utllibtimingadjustment) "$host_lib"
LD_LIBRARY_PATH="$libdir:$(dirname "$host_lib")" "$work/pkgconfig-consumer"

# The installed command draws its overlay through the installed module, and
# the JSON it prints follows the schema installed with it.
if [ -x "$prefix/bin/timing-adjust" ]; then
  "$prefix/bin/timing-adjust" render engine -o "$work/chart.pgm" >/dev/null
  "$prefix/bin/timing-adjust" engine "$work/chart.pgm" --overlay "$work/overlay.png" --json >"$work/engine.json"
  test -s "$work/overlay.png"
  schema="$prefix/share/timing-adjust/timing-adjust-output.schema.json"
  test -s "$schema"
  "$python" "$json_validator" "$schema" "$work/engine.json" >/dev/null
  # man finds the installed page under the prefix, as man timing-adjust does
  # after an installation to /usr or /usr/local.
  test "$(MANPATH="$prefix/share/man" man -w timing-adjust)" = "$prefix/share/man/man1/timing-adjust.1"
  MANPATH="$prefix/share/man" MANPAGER=cat MANWIDTH=100 man timing-adjust >"$work/man.txt"
  grep -qx "   timing-adjust engine" "$work/man.txt"
fi

# The installed Python module finds the toolkit's libraries from the prefix,
# and the command's PDF reader module in its installed folder.
if [ -n "$module_python" ]; then
  module=$(find "$prefix" -path '*/timing_adjust/__init__.*.so' -print -quit)
  test -n "$module"
  package=$(dirname "$module")
  test -f "$package/__init__.pyi"
  test -f "$package/py.typed"
  "$prefix/bin/timing-adjust" render engine -o "$work/chart.pdf" >/dev/null
  # A user's mypy finds the installed types (a PEP 561 package).
  (cd "$work" && env -u MYPYPATH PYTHONPATH="$(dirname "$package")" "$module_python" -m mypy.stubtest timing_adjust)
  PYTHONPATH="$(dirname "$package")" "$module_python" -c '
import sys, timing_adjust
for scan in sys.argv[1:]:
    report = timing_adjust.analyse_engine(scan)
    assert report["code"] == 0 and "result" in report, report["code_name"]
' "$work/chart.pgm" "$work/chart.pdf"
fi
