"""Writes the page's worker as one script the page can start from anywhere.

A page opened from the file system may not start a worker from a file nor
fetch one; it may load a script. So the worker (the module, its WebAssembly
inlined, then worker.js) becomes a JavaScript string in worker-source.js,
which the page loads with a script tag and starts from a blob.

    bundle_worker.py MODULE.js WORKER.js OUTPUT.js
"""
import json
import os
import sys


def main():
    module_path, worker_path, output_path = sys.argv[1:4]
    with open(module_path, encoding="utf-8") as f:
        module = f.read()
    with open(worker_path, encoding="utf-8") as f:
        worker = f.read()
    source = module + "\n" + worker
    text = ("// Made by the build from the module and worker.js: the worker's source.\n"
            "var timingAdjustWorkerSource = " + json.dumps(source) + ";\n")
    temporary = output_path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, output_path)


if __name__ == "__main__":
    main()
