"""v7 minting on 1 and on 2 threads at once, singly (new_v7) and in batches (new_v7_batch
and fill_v7_bytes): values per second in all and the 2-thread figure over the 1-thread one.
On a free-threaded CPython the threads run in parallel and the figure can near 2; with an
interpreter lock it stays near 1 or below.
Usage: python bench/threads.py [--seconds S]   (with the free-threaded interpreter that
`bash scripts/test.sh free-threaded` builds: build/rows/free-threaded/venv/bin/python)"""

import argparse
import statistics
import sys
import threading
import time

from corvane import _native as n

BATCH = 1000


def single(deadline):
    minted, new_v7 = 0, n.new_v7
    while time.perf_counter() < deadline:
        for _ in range(1000):
            new_v7()
        minted += 1000
    return minted


def batch(deadline):
    minted, new_v7_batch = 0, n.new_v7_batch
    while time.perf_counter() < deadline:
        new_v7_batch(BATCH)
        minted += BATCH
    return minted


def fill(deadline):
    minted, buf = 0, bytearray(16 * BATCH)
    while time.perf_counter() < deadline:
        n.fill_v7_bytes(buf)
        minted += BATCH
    return minted


def rate(work, threads, seconds):
    """Values per second minted by `threads` threads running `work` together."""
    counts = [0] * threads
    start = threading.Barrier(threads + 1)

    def run(i):
        start.wait()
        counts[i] = work(time.perf_counter() + seconds)

    workers = [threading.Thread(target=run, args=(i,)) for i in range(threads)]
    for w in workers:
        w.start()
    began = time.perf_counter()
    start.wait()
    for w in workers:
        w.join()
    return sum(counts) / (time.perf_counter() - began)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=1.0, help="length of one run")
    parser.add_argument("--repeat", type=int, default=5, help="runs per figure; the median is shown")
    args = parser.parse_args()
    gil = getattr(sys, "_is_gil_enabled", lambda: True)()
    print(f"CPython {sys.version.split()[0]}, interpreter lock {'on' if gil else 'off'}")
    print(f"{'work':<28}{'1 thread':>14}{'2 threads':>14}{'2 / 1':>8}")
    for name, work in (
        ("new_v7()", single),
        (f"new_v7_batch({BATCH})", batch),
        (f"fill_v7_bytes({BATCH} values)", fill),
    ):
        one = statistics.median(rate(work, 1, args.seconds) for _ in range(args.repeat))
        two = statistics.median(rate(work, 2, args.seconds) for _ in range(args.repeat))
        print(f"{name:<28}{one / 1e6:>10.2f} M/s{two / 1e6:>10.2f} M/s{two / one:>8.2f}")


if __name__ == "__main__":
    main()
