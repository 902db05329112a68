"""Times reading every record of an FRM capture with torvex against
numpy.fromfile of the same bytes, and torvex's decoding against the
converter's own run, in one go:

    PYTHONPATH=build/lib/python3.11/dist-packages /usr/bin/python3 \
        bench/python/read_capture.py CAPTURE.frm build/bin/torvex-convert
"""

import concurrent.futures
import os
import subprocess
import sys
import time

import numpy as np

import torvex


def timed(label, frames, work):
    start = time.perf_counter()
    result = work()
    seconds = time.perf_counter() - start
    print(f"{label:<52} {seconds * 1000:9.1f} ms  {frames / seconds:9.1f} frames/s")
    return result


def main(path, converter):
    capture = torvex.open(path)
    first = capture[0]
    count = len(capture)
    print(f"{path}: {count} records of {first.width}x{first.height} {first.type}, "
          f"{capture.file_bytes / 2**20:.0f} MiB (in the page cache)")
    record = np.dtype([("header", np.uint8, 40), ("data", np.uint8, first.data_size)])
    np.fromfile(path, record)  # the page cache holds the file from here on

    timed("numpy.fromfile, structured records", count, lambda: np.fromfile(path, record))
    timed("torvex.open + raw() of every record (views)", count,
          lambda: [r.raw() for r in torvex.open(path)])
    timed("torvex.open + raw() of every record, each summed", count,
          lambda: [int(r.raw().sum(dtype=np.uint64)) for r in torvex.open(path)])
    timed("numpy.fromfile, each record summed", count,
          lambda: [int(r["data"].sum(dtype=np.uint64)) for r in np.fromfile(path, record)])
    timed("torvex.open + raw() copied (np.array)", count,
          lambda: [np.array(r.raw()) for r in torvex.open(path)])

    timed("bgr() of every record, one thread", count, lambda: [r.bgr() for r in capture])
    threads = os.cpu_count() or 1
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        timed(f"bgr() of every record, {threads} threads", count,
              lambda: list(pool.map(lambda r: r.bgr(), capture)))
    timed("torvex-convert CAPTURE - > /dev/null (its own decoding)", count,
          lambda: subprocess.run([converter, path, "-"], stdout=subprocess.DEVNULL, check=True))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
