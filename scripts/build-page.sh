#!/usr/bin/env bash
# Builds the analysis page (build/wasm/page/: index.html, its scripts and the
# WebAssembly module) with Debian's emscripten, through the wasm preset.
# Options are passed on to cmake's configure step (e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
cd "$(dirname "$0")/.."
# Emscripten's JavaScript optimiser needs acorn, which Debian keeps in its
# own Node.js module folder; another node first on PATH would not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --preset wasm -Wno-dev "$@"
cmake --build --preset wasm --target timing-adjust-page
echo "The page: $(pwd)/build/wasm/page/index.html"
