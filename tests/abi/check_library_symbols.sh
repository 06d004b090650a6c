#!/usr/bin/env bash
# Checks the shared library's binary interface: SONAME, exactly the exported
# operations, platform symbols left undefined, no allocator, no writable data.
set -euo pipefail
lib="$1"
expected="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libutllibtimingadjustment.so.1" ] || fail "SONAME is '$soname'"

exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ {print $3}' | c++filt | sort -u)
if ! diff <(printf '%s\n' "$exported") <(sort -u "$expected"); then
  fail "exported symbols differ from the interface (< library, > expected)"
fi

undefined=$(nm -D --undefined-only "$lib" | awk '{print $2}' | c++filt)
for needed in 'tovelandrix::dvc_scn_facade::instance()' \
              'tovelandrix::dvc_scn_facade::dvc_scn_get_calib_posi_data(tovelandrix::DVC_SCN_CALIB_POSI_ATTR_, unsigned int*)' \
              'tovelandrix::dvc_scn_facade::dvc_scn_get_onestep_data(tovelandrix::DVC_SCN_CALIB_ADJUST_ONESTEPDATA_*, unsigned int)' \
              'emwGENTrcPrintf'; do
  grep -qxF "$needed" <<<"$undefined" || fail "platform symbol not left undefined: $needed"
done
if grep -E '^(malloc|calloc|realloc|free|operator new|operator delete|__cxa_allocate_exception|__cxa_throw)' <<<"$undefined"; then
  fail "the library allocates or throws"
fi
# The facade and the trace function are never defined by the library.
if nm -D --defined-only "$lib" | c++filt | grep -E 'dvc_scn_facade|emwGENTrcPrintf'; then
  fail "the library defines a platform symbol"
fi

# Writable objects of our own (toolchain bookkeeping symbols aside).
writable=$(nm -C "$lib" | awk '$2 ~ /^[bBdD]$/' | grep -v -E ' (_DYNAMIC|_GLOBAL_OFFSET_TABLE_|__TMC_END__|__dso_handle|completed\.[0-9]+|DW\.ref\.__gxx_personality_v0|__frame_dummy_init_array_entry|__do_global_dtors_aux_fini_array_entry)$' || true)
[ -z "$writable" ] || fail "writable static data: $writable"

# Exceptions from the facade must unwind through the library.
# grep reads all of readelf's output: with -q it would stop at the first
# match and the SIGPIPE sent to readelf would fail the pipeline.
readelf -S "$lib" | grep -F '.eh_frame' >/dev/null || fail "no unwind tables"
echo "library interface OK"
