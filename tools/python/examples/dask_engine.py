#!/usr/bin/env python3
"""Engine analyses of a folder of scans spread over Dask worker processes.

    python3 dask_engine.py SCANS OUTPUT.jsonl [--workers N] [--scheduler ADDRESS]

Maps timing_adjust.analyse_engine over the scan files in the folder SCANS
(sorted by name) with dask.bag and writes JSON Lines to OUTPUT.jsonl: for
each scan, in that order, the object 'timing-adjust engine --json SCANS/*'
prints for it, a report or, for a file that cannot be analysed, the error
record {"schema", "command": "engine", "scan": PATH, "error": LINE}. The
output is written to a temporary file beside OUTPUT.jsonl and renamed into
place when complete.

Without --scheduler, a distributed.LocalCluster of N worker processes (one
thread each) runs on this machine. With --scheduler tcp://HOST:8786 the same
code runs on a cluster (started with 'dask scheduler' and 'dask worker
tcp://HOST:8786' on each machine, the timing_adjust module installed on each,
the scans on a file system every worker sees under the same path).

Needs Debian's python3-dask and python3-distributed.
"""
import argparse
import json
import os
import sys
import tempfile

import dask.bag as db
from dask.distributed import Client, LocalCluster

import timing_adjust as ta

SCAN_SUFFIXES = (".png", ".tif", ".tiff", ".jpg", ".jpeg", ".pgm", ".pdf")


def analysed(path):
    """The object a batch of the command prints for the scan at path."""
    try:
        return ta.analyse_engine(path)
    except ta.UsageError as error:
        # The command's line for this file, without the program's name.
        return ta.engine_error_record(path, str(error))
    except OSError as error:
        return ta.engine_error_record(path, f"{path}: cannot open: {error.strerror}")


def scans_in(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.lower().endswith(SCAN_SUFFIXES))


def write_json_lines(records, output):
    """records, one compact object a line, replacing output only when all are written."""
    folder = os.path.dirname(os.path.abspath(output))
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".", suffix=".part")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            for record in records:
                out.write(json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n")
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, output)
    except BaseException:
        os.unlink(temporary)
        raise


def analyse_folder(client, scans):
    """The records of the scans, in their order, computed by client's workers."""
    # A few scans a task: few enough for every worker to have work, enough
    # to keep the scheduler's cost per task small against 0.1-0.5 s a scan.
    workers = max(1, len(client.scheduler_info()["workers"]))
    partitions = max(1, min(len(scans), 4 * workers))
    return db.from_sequence(scans, npartitions=partitions).map(analysed).compute()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scans", help="folder of scan files")
    parser.add_argument("output", help="JSON Lines file to write")
    parser.add_argument("--workers", type=int, default=os.cpu_count(), help="local worker processes")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler, e.g. tcp://host:8786")
    args = parser.parse_args(argv)
    scans = scans_in(args.scans)
    if args.scheduler:
        with Client(args.scheduler) as client:
            records = analyse_folder(client, scans)
    else:
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            records = analyse_folder(client, scans)
    write_json_lines(records, args.output)
    # As the command: 2 when a file could not be analysed, 3 when an
    # analysis answered a code, 0 otherwise.
    if any("error" in r for r in records):
        return 2
    return 3 if any(r["code"] != 0 for r in records) else 0


if __name__ == "__main__":
    sys.exit(main())
