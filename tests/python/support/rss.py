"""Growth of the process's resident memory over repeated calls, for the memory tests'
fresh interpreters."""

import os

from support.leakcheck import repeat

# One call leaking 16 bytes, repeated as often as one round, grows the process by ~480 KiB.
LIMIT = 256 * 1024


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def _run(calls, times):
    for call, raises in calls:
        repeat(call, raises, times)


def growth(calls, warm_up=10000, rounds=30000):
    """Bytes the process grew by over `rounds` calls of each of `calls`, pairs of a call
    and the name of the exception type it must raise (None: it must return).

    Warm-up fills the interpreter's free lists and caches. After it, two equal rounds of
    calls follow; a leak grows the process in both, while the heap settling once (a new
    arena, a grown free list) shows in one only, so the smaller growth counts."""
    _run(calls, warm_up)
    sizes = [rss()]
    for _ in range(2):
        _run(calls, rounds)
        sizes.append(rss())
    return min(sizes[1] - sizes[0], sizes[2] - sizes[1])
