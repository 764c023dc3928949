"""Repeats a call and checks that it leaves nothing behind: the reference counts of
its arguments, the number of gc-tracked objects and the traced memory must come back
to where they were. Used by the pytest process and by fault-injection subprocesses."""

import functools
import gc
import sys
import tracemalloc

REPEAT = 2000
# A leak of one small object per call is 2000 objects, tens of kilobytes.
MAX_OBJECT_GROWTH = 20
MAX_MEMORY_GROWTH = 16 * 1024
ROUNDS = 3


def repeat(call, raises, times):
    """Calls `call()` `times` times. Each call must return when `raises` is None, and
    otherwise raise the exception type of that name: a path that ends otherwise is not
    the one being measured."""
    for _ in range(times):
        try:
            call()
        except BaseException as e:
            if type(e).__name__ != raises:
                raise AssertionError(f"{call} raised {e!r}, expected {raises or 'a result'}") from e
        else:
            if raises is not None:
                raise AssertionError(f"{call} returned, expected {raises}")
    gc.collect()


def leaks(call, *args, raises=None, **kwargs):
    """Returns a description of what `call(*args, **kwargs)` leaked, or None. Each call
    must return, or with `raises` raise the exception type of that name."""
    # Small ints and singletons are shared with the whole interpreter; their counts move
    # for reasons of their own.
    watched = [
        obj
        for obj in list(args) + list(kwargs.values())
        if obj not in (None, True, False) and not (type(obj) is int and -5 <= obj <= 256)
    ]
    bound = functools.partial(call, *args, **kwargs)
    tracemalloc.start()
    try:
        # The first round fills whatever the interpreter caches (attribute lookups, free
        # lists, the module's interned names); only a later one must leave no trace.
        repeat(bound, raises, REPEAT)
        # Other threads of the process (an engine's gateway left by an earlier test) may
        # allocate meanwhile, which the traced memory counts too: a leak of the call's own
        # shows in every round, so a round that comes back clean decides.
        for _ in range(ROUNDS):
            problems = measured_round(bound, raises, watched)
            if not problems:
                break
    finally:
        tracemalloc.stop()
    return "; ".join(problems) or None


def measured_round(bound, raises, watched):
    refs = [sys.getrefcount(obj) for obj in watched]
    objects = len(gc.get_objects())
    start = tracemalloc.get_traced_memory()[0]
    repeat(bound, raises, REPEAT)
    grown = tracemalloc.get_traced_memory()[0] - start
    problems = []
    after = [sys.getrefcount(obj) for obj in watched]
    if after != refs:
        problems.append(f"argument references {refs} -> {after}")
    object_growth = len(gc.get_objects()) - objects
    if object_growth > MAX_OBJECT_GROWTH:
        problems.append(f"{object_growth} more gc-tracked objects")
    if grown > MAX_MEMORY_GROWTH:
        problems.append(f"{grown} more bytes traced")
    return problems
