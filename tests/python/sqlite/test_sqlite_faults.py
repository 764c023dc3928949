"""The extension when the operating system or SQLite fails it, in fresh interpreters: the
random source and the clock under the LD_PRELOAD fault injector (an SQL error naming the
function, never a crash or a value made without random bits; a series stops at the chunk it
could not mint), and SQLite's allocator under a hard heap limit (every argument that cannot
be read ends the statement with SQLite's own "out of memory"). Also the per-thread pools
the per-row generators draw their random bytes from: 256-byte reads, every byte handed out
once, a pool of its own for each thread, none for a forked child or grandchild, with the
kernel's wipe-on-fork or without it; and a child forked while another thread mints, which
can mint in turn."""

import pytest

EIO_TEXT = "random source failed: Input/output error (os error 5)"
POOL = 256  # bytes of one read of the random source into a thread's pool
# Rows that mint nothing themselves, for a per-row call.
ROWS = "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < {n}) SELECT {call} FROM r"

# Each per-row generator, with the random bytes one value takes: a read serves 256 // n
# values, and the 256 % n bytes left are dropped, never handed out.
PER_ROW = {"uuid7()": 6, "uuid7(5)": 6, "uuid6()": 8, "uuid6(5)": 8, "uuid4()": 16, "uuid()": 16}

# (statement, the entropy call that fails first: every one from there on fails). Each case
# runs on a thread of its own, whose pool starts empty.
RANDOM_CASES = {
    **{f"{call}, first read": (ROWS.format(n=100, call=call), 1) for call in PER_ROW},
    **{f"{call}, second read": (ROWS.format(n=100, call=call), 2) for call in PER_ROW},
    "series, first chunk": ("SELECT value FROM uuid7_series(2000, 5)", 1),
    # 512 values take 3,072 random bytes, 12 calls of 256: the 13th is the second chunk's.
    "series, second chunk": ("SELECT value FROM uuid7_series(2000, 5)", 13),
}


def rows_until_failure(db, sql):
    """How many rows a statement gave before it failed, and its error (None if none)."""
    import apsw

    rows = 0
    try:
        for _ in db.execute(sql):
            rows += 1
    except apsw.Error as error:
        return [rows, str(error)]
    return [rows, None]


def on_a_new_thread(call):
    """call() on a thread started for it, which ends before this returns."""
    from concurrent.futures import ThreadPoolExecutor

    with ThreadPoolExecutor(max_workers=1) as thread:
        return thread.submit(call).result()


def with_faults():
    """In a fresh interpreter under the injector: each case's rows and error, then what
    the clock's failure gives."""
    import importlib

    from support import faults
    from support.sqlite_connections import open_apsw, scalar

    db = open_apsw(importlib.import_module("apsw"))
    scalar(db, "SELECT uuid7(1)")  # seeds the v7 counters before any read is made to fail
    results = {}
    for name, (sql, first_failing) in RANDOM_CASES.items():
        faults.fail_from(first_failing)
        results[name] = on_a_new_thread(lambda: rows_until_failure(db, sql))
        faults.healthy()
    faults.injector().corvane_interpose_clock(2, 0, 0)
    for sql in ("SELECT uuid7()", "SELECT uuid6()", "SELECT value FROM uuid7_series(3)"):
        results[sql] = rows_until_failure(db, sql)
    faults.injector().corvane_interpose_clock(0, 0, 0)
    results["afterwards"] = rows_until_failure(db, "SELECT uuid7(), uuid4(), uuid6()")
    return results


@pytest.mark.fault_injector
def test_failed_random_source_and_clock_are_sql_errors(run_interposed, apsw):
    # apsw is asked for here, where a missing one skips (or fails where the row requires it).
    results = run_interposed(with_faults)
    # A failed read is the error of the statement whose value needed it.
    name_of = {call: call.split("(")[0] for call in PER_ROW}
    assert results == {
        **{f"{call}, first read": [0, f"{name_of[call]}: {EIO_TEXT}"] for call in PER_ROW},
        **{f"{call}, second read": [POOL // size, f"{name_of[call]}: {EIO_TEXT}"] for call, size in PER_ROW.items()},
        "series, first chunk": [0, f"uuid7_series: {EIO_TEXT}"],
        "series, second chunk": [512, f"uuid7_series: {EIO_TEXT}"],
        "SELECT uuid7()": [0, "uuid7: the system clock could not be read"],
        "SELECT uuid6()": [0, "uuid6: the system clock could not be read"],
        "SELECT value FROM uuid7_series(3)": [0, "uuid7_series: the system clock could not be read"],
        "afterwards": [1, None],
    }


# --- the per-thread pools -------------------------------------------------------------------


def reads_of_per_row_calls(rows):
    """In a fresh interpreter under the injector, whose reads give a known stream: for each
    per-row call, the lengths of the reads that `rows` values made on a new thread, and
    whether each value's random bytes are the stream's next unused ones."""
    import ctypes
    import importlib
    import uuid

    from support import faults
    from support.sqlite_connections import open_apsw, query, scalar

    db = open_apsw(importlib.import_module("apsw"))
    scalar(db, "SELECT uuid7(1)")  # seeds the v7 counters
    faults.injector().corvane_interpose_entropy_pattern(1)
    stream = ctypes.create_string_buffer(POOL * 8)
    faults.injector().corvane_interpose_pattern(0, stream, len(stream))
    results = {}
    for call, size in PER_ROW.items():
        faults.healthy()  # counting and the stream start again
        values = on_a_new_thread(lambda: [row[0] for row in query(db, ROWS.format(n=rows, call=call))])
        lengths = (ctypes.c_long * 64)()
        made = faults.injector().corvane_interpose_entropy_lengths(lengths, 64)
        per_read = POOL // size
        taken = [stream.raw[POOL * (i // per_read) + size * (i % per_read) :][:size] for i in range(rows)]
        if call.startswith("uuid7"):
            mine = [uuid.UUID(bytes=value).bytes[10:] for value in values]
        elif call.startswith("uuid6"):
            # The variant's 2 bits and the node's multicast bit are set over the random ones.
            mine = [bytes(a & b for a, b in zip(uuid.UUID(bytes=v).bytes[8:], b"\x3f\xff\xfe\xff\xff\xff\xff\xff"))
                    for v in values]  # fmt: skip
            taken = [bytes(a & b for a, b in zip(t, b"\x3f\xff\xfe\xff\xff\xff\xff\xff")) for t in taken]
        else:
            text = call == "uuid()"
            raw = [uuid.UUID(value).bytes if text else value for value in values]
            mine = [bytes(a & b for a, b in zip(v, b"\xff" * 6 + b"\x0f\xff\x3f" + b"\xff" * 7)) for v in raw]
            taken = [bytes(a & b for a, b in zip(t, b"\xff" * 6 + b"\x0f\xff\x3f" + b"\xff" * 7)) for t in taken]
        results[call] = [list(lengths[: min(made, 64)]), mine == taken]
    return results


@pytest.mark.fault_injector
def test_per_row_generators_read_256_bytes_at_a_time_and_use_each_byte_once(run_interposed, apsw):
    rows = 100
    results = run_interposed(reads_of_per_row_calls, rows)
    assert results == {call: [[POOL] * -(-rows // (POOL // size)), True] for call, size in PER_ROW.items()}


def reads_of_a_processs_first_values():
    """In a fresh interpreter under the injector: the lengths of the random reads that the
    process's first three uuid7() values made, on one thread."""
    import ctypes
    import importlib

    from support import faults
    from support.sqlite_connections import open_apsw, scalar

    db = open_apsw(importlib.import_module("apsw"))
    faults.healthy()  # counting starts here
    for _ in range(3):
        scalar(db, "SELECT uuid7()")
    lengths = (ctypes.c_long * 8)()
    made = faults.injector().corvane_interpose_entropy_lengths(lengths, 8)
    return list(lengths[: min(made, 8)])


@pytest.mark.fault_injector
def test_a_processs_first_values_read_the_source_once(run_interposed, apsw):
    # One read fills the pool, under the key the process takes at its first look and keeps;
    # two of 4 bytes seed the v7 counters. The next values take bytes from the pool.
    assert run_interposed(reads_of_a_processs_first_values) == [POOL, 4, 4]


def tails_across_threads():
    """In a fresh interpreter under the injector's known stream: which bytes of the stream
    (by offset) the uuid7() values of three threads took, in the order minted."""
    import ctypes
    import importlib
    import uuid
    from concurrent.futures import ThreadPoolExecutor

    from support import faults
    from support.sqlite_connections import open_apsw, scalar

    db = open_apsw(importlib.import_module("apsw"))
    scalar(db, "SELECT uuid7(1)")  # seeds the v7 counters
    faults.injector().corvane_interpose_entropy_pattern(1)
    faults.healthy()
    stream = ctypes.create_string_buffer(POOL * 4)
    faults.injector().corvane_interpose_pattern(0, stream, len(stream))

    def offset_of_a_new_value():
        tail = uuid.UUID(bytes=scalar(db, "SELECT uuid7()")).bytes[10:]
        return stream.raw.find(tail)

    first, second = ThreadPoolExecutor(max_workers=1), ThreadPoolExecutor(max_workers=1)
    offsets = [first.submit(offset_of_a_new_value).result(), second.submit(offset_of_a_new_value).result()]
    offsets.append(first.submit(offset_of_a_new_value).result())
    first.shutdown()  # its thread ends, and its pool with it
    second.shutdown()
    offsets.append(on_a_new_thread(offset_of_a_new_value))
    return offsets


@pytest.mark.fault_injector
def test_each_thread_draws_from_a_pool_of_its_own(run_interposed, apsw):
    # The first thread reads stream bytes 0-255 and takes the first 6; the second thread
    # reads its own, 256-511; the first goes on with its own pool; a new thread reads anew.
    assert run_interposed(tails_across_threads) == [0, POOL, 6, 2 * POOL]


CLONE_NEWPID = 0x20000000


def new_pid_namespace():
    """Puts the next child of this process in a new PID namespace, where it is process 1;
    False where the system refuses it (no privilege)."""
    import ctypes

    return ctypes.CDLL(None, use_errno=True).unshare(CLONE_NEWPID) == 0


def tails_across_forks():
    """In a fresh interpreter under the injector: a parent fills its thread's pool with one
    uuid7() and forks a child, which forks a grandchild before minting anything; then each
    of the three mints five uuid7() values. Each child is process 1 of a new PID namespace
    where the system allows it, so that all three may hold the same process id. How many
    random tails any two share, how many each minted, how many wipe-on-fork advices the
    injector refused, and whether all three had one process id."""
    import importlib
    import json
    import os
    import uuid

    from support import faults
    from support.sqlite_connections import open_apsw, scalar

    db = open_apsw(importlib.import_module("apsw"))

    def report(pipe, name):
        tails = [uuid.UUID(bytes=scalar(db, "SELECT uuid7()")).bytes[10:].hex() for _ in range(5)]
        os.write(pipe, (json.dumps([name, os.getpid(), tails]) + "\n").encode())

    def fork_into_a_new_namespace():
        new_pid_namespace()
        return os.fork()

    reading, writing = os.pipe()
    # The parent is process 1 of a namespace of its own too, where the system allows it.
    namespaces = new_pid_namespace()
    parent = os.fork()
    if parent == 0:
        os.close(reading)
        scalar(db, "SELECT uuid7()")  # fills this thread's pool, 41 values of it unused
        child = fork_into_a_new_namespace()
        if child == 0:
            grandchild = fork_into_a_new_namespace()
            if grandchild == 0:
                report(writing, "grandchild")
                os._exit(0)
            report(writing, "child")
            os.waitpid(grandchild, 0)
            os._exit(0)
        report(writing, "parent")
        os.waitpid(child, 0)
        os._exit(0)
    os.close(writing)
    with os.fdopen(reading) as pipe:
        minted = [json.loads(line) for line in pipe]
    os.waitpid(parent, 0)
    tails = [tail for _, _, of_one in minted for tail in of_one]
    return {
        "shared": len(tails) - len(set(tails)),
        "minted": sorted([name, len(of_one)] for name, _, of_one in minted),
        "refused": faults.injector().corvane_interpose_wipeonfork_refusals(),
        "one process id": len({pid for _, pid, _ in minted}) == 1,
        "namespaces": namespaces,
    }


@pytest.mark.fork
@pytest.mark.fault_injector
@pytest.mark.parametrize("wipe", ["kept", "refused"], ids=["wipe-on-fork", "wipe-on-fork refused"])
def test_no_forked_child_or_grandchild_hands_out_its_parents_bytes(run_interposed, apsw, wipe):
    # Where the kernel refuses to wipe a page in a child (before Linux 4.14, other systems,
    # sandboxes), the fork handler alone tells a child from its parent: a process id does
    # not, as a child in another PID namespace may hold its parent's.
    env = {"CORVANE_TEST_WIPEONFORK": "fail"} if wipe == "refused" else {}
    results = run_interposed(tails_across_forks, **env)
    assert results["minted"] == [["child", 5], ["grandchild", 5], ["parent", 5]]
    assert results["shared"] == 0
    assert results["refused"] == (1 if wipe == "refused" else 0)
    assert results["one process id"] == results["namespaces"]


# --- a child forked while another thread mints ------------------------------------------------


def children_forked_while_minting(forks):
    """In a fresh interpreter whose SQLite keeps no memory statistics, so that its
    allocator takes no mutex a child could inherit held: two threads mint uuid7() all along,
    in statements of many rows, while this thread forks `forks` children one after another;
    each loads the extension on a new connection and runs SELECT uuid7(). How many children
    answered, and how many were still waiting after 30 seconds (killed then; after the
    second such the forks stop)."""
    import os
    import signal
    import threading
    import time

    import apsw

    from support.sqlite_connections import open_apsw, scalar

    apsw.shutdown()
    apsw.config(apsw.SQLITE_CONFIG_MEMSTATUS, 0)
    apsw.initialize()
    stop = threading.Event()
    minting = threading.Barrier(3)

    def mint():
        db = open_apsw(apsw)
        scalar(db, "SELECT uuid7()")
        minting.wait()  # set up: from here on it only mints
        while not stop.is_set():
            scalar(db, ROWS.format(n=20_000, call="count(uuid7())"))

    minters = [threading.Thread(target=mint) for _ in range(2)]
    for minter in minters:
        minter.start()
    minting.wait()
    answered = hung = 0
    try:
        for _ in range(forks):
            child = os.fork()
            if child == 0:
                code = 1
                try:
                    code = 0 if len(scalar(open_apsw(apsw), "SELECT uuid7()")) == 16 else 1
                finally:
                    os._exit(code)
            deadline = time.monotonic() + 30
            while (ended := os.waitpid(child, os.WNOHANG))[0] == 0 and time.monotonic() < deadline:
                time.sleep(0.001)
            if ended[0] == 0:
                os.kill(child, signal.SIGKILL)
                os.waitpid(child, 0)
                hung += 1
                if hung == 2:
                    break
            elif os.waitstatus_to_exitcode(ended[1]) == 0:
                answered += 1
    finally:
        stop.set()
        for minter in minters:
            minter.join()
    return [answered, hung]


@pytest.mark.fork
def test_a_child_forked_while_another_thread_mints_can_mint(apsw):
    # A child forked while another thread held the extension's v7 lock would wait for it
    # for good. 300 forks: without the fork handlers that take and release the lock, some
    # of them hang (about one in 40 here, many more in the worst case).
    from support.subprocesses import run_function

    assert run_function(children_forked_while_minting, 300) == [300, 0]


# --- SQLite out of memory -------------------------------------------------------------------

V7_TEXT = "018bcfe5-6800-7000-8000-000000000000"
# Every argument a function reads the bytes of, as a call with X standing for it, and what
# X is. X is read after a heap limit that lets SQLite allocate nothing more: a zeroblob
# (which SQLite must expand), or text bound as ?2 in a UTF-16 database (which SQLite must
# convert to UTF-8; bound, it is UTF-16 before the limit, where a literal in the statement
# would be converted after it, by SQLite, not by the function). ?1 is a v7 value as a BLOB.
OUT_OF_MEMORY = [
    ("uuid_version(X)", "zeroblob(16)"),
    ("uuid_version(X)", V7_TEXT),
    ("uuid_version(?1, X)", "rfc"),
    ("uuid_unix_ms(X)", "zeroblob(16)"),
    ("uuid_unix_ms(X)", V7_TEXT),
    ("uuid_unix_ms(?1, X)", "sql"),
    ("uuid_to_sql_order(X)", "zeroblob(16)"),
    ("uuid_to_sql_order(X)", V7_TEXT),
    ("uuid_to_rfc_order(X)", "zeroblob(16)"),
    ("uuid_to_rfc_order(X)", V7_TEXT),
    ("uuid5(X, x'6e')", "zeroblob(16)"),
    ("uuid5(X, x'6e')", V7_TEXT),
    ("uuid5(?1, X)", "zeroblob(5)"),
    ("uuid5(?1, X)", "name"),
    ("uuid_str(X)", "zeroblob(16)"),
    ("uuid_str(X)", V7_TEXT),
    ("uuid_blob(X)", "zeroblob(16)"),
    ("uuid_blob(X)", V7_TEXT),
]


def outcomes_out_of_memory():
    """In a fresh interpreter with SQLite's memory counted and lookaside off (it would serve
    small allocations past the limit): each call's outcome with X made to need memory once
    nothing more can be had, and, beside it, with the same X while memory is plenty."""
    import apsw

    from corvane import sqlite as corvane_sqlite

    apsw.shutdown()
    apsw.config(apsw.SQLITE_CONFIG_MEMSTATUS, 1)
    apsw.config(apsw.SQLITE_CONFIG_LOOKASIDE, 0, 0)
    apsw.initialize()
    db = apsw.Connection(":memory:")
    db.execute("PRAGMA encoding = 'UTF-16le'")
    corvane_sqlite.load(db)

    def limit():
        apsw.hard_heap_limit(1)
        return 1

    db.create_scalar_function("starve", limit, 0)
    db.create_scalar_function("feed", lambda: 1, 0)
    v7 = bytes.fromhex(V7_TEXT.replace("-", ""))
    results = {}
    for call, x in OUT_OF_MEMORY:
        given, params = (x, (v7,)) if x.startswith("zeroblob") else ("?2", (v7, x))
        outcomes = []
        for gate in ("starve", "feed"):
            sql = "SELECT " + call.replace("X", f"CASE WHEN {gate}() THEN {given} END")
            try:
                list(db.execute(sql, params if "?" in sql else ()))
                outcomes.append("no error")
            except apsw.Error as error:
                outcomes.append(f"{type(error).__name__}: {error}")
            finally:
                apsw.hard_heap_limit(0)
                apsw.soft_heap_limit(0)
        results[f"{call} {x}"] = outcomes
    return results


def test_an_argument_sqlite_has_no_memory_for_ends_the_statement(apsw):
    from support.subprocesses import run_function

    results = run_function(outcomes_out_of_memory)
    assert {case: outcomes[0] for case, outcomes in results.items()} == {
        f"{call} {x}": "NoMemError: out of memory" for call, x in OUT_OF_MEMORY
    }
    # With memory to spare, the same arguments are read (or refused for what they hold).
    assert not [case for case, outcomes in results.items() if "out of memory" in outcomes[1]]
