"""Calls corvane's C functions from Python through ctypes: the way any language with a
C foreign-function interface uses the library.

    python3 examples/ctypes_demo.py [path/to/libcorvane.so]

Without a path it loads the file of the installed corvane package
(corvane.library_path()), which exports the same functions: C calls made through it
and the package's own calls then share one v7 sequence counter. Without the package it
looks for an installed libcorvane, whose counter is its own.
"""

import ctypes
import ctypes.util
import datetime
import sys
import time
import uuid

LAYOUT_RFC, LAYOUT_SQL = 1, 2
OK = 0

u8p = ctypes.POINTER(ctypes.c_uint8)
u32, u64 = ctypes.c_uint32, ctypes.c_uint64
SIGNATURES = {
    "corvane_version": ([], u32),
    "uuid_new_v4": ([u8p], u32),
    "uuid_new_v5": ([u8p, u8p, u32, u8p], u32),
    "uuid_new_v7": ([u64, u8p], u32),
    "uuid_new_v7_batch": ([u64, u32, u8p], u32),
    "uuid_v7_to_sql_order": ([u8p], None),
    "uuid_version": ([u8p, u32], u32),
    "uuid_get_timestamp": ([u8p, u32, ctypes.POINTER(u64)], u32),
}


def load(path):
    lib = ctypes.CDLL(path)
    for name, (args, result) in SIGNATURES.items():
        fn = getattr(lib, name)
        fn.argtypes, fn.restype = args, result
    return lib


def buffer(size, data=b""):
    return (ctypes.c_uint8 * size).from_buffer_copy(data.ljust(size, b"\0"))


def check(status, what):
    if status != OK:
        sys.exit(f"{what} failed with status {status}")


def describe(lib, label, raw, layout):
    line = f"{label:<9} {uuid.UUID(bytes=bytes(raw))}  version {lib.uuid_version(raw, layout)}"
    millis = u64(0)
    if lib.uuid_get_timestamp(raw, layout, ctypes.byref(millis)):
        when = datetime.datetime.fromtimestamp(millis.value / 1000, datetime.timezone.utc)
        line += f"  unix ms {millis.value}  {when.isoformat(timespec='milliseconds')}"
    print(line)


def default_path():
    try:
        import corvane
    except ImportError:
        return ctypes.util.find_library("corvane")
    return corvane.library_path()


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else default_path()
    if not path:
        sys.exit("libcorvane not found: pass its path")
    lib = load(path)
    packed = lib.corvane_version()
    print(f"corvane {packed >> 16}.{packed >> 8 & 0xFF}.{packed & 0xFF}")

    v4 = buffer(16)
    check(lib.uuid_new_v4(v4), "uuid_new_v4")
    describe(lib, "v4", v4, LAYOUT_RFC)

    name = b"example.com"
    v5 = buffer(16)
    check(lib.uuid_new_v5(buffer(16, uuid.NAMESPACE_DNS.bytes), buffer(len(name), name), len(name), v5), "uuid_new_v5")
    describe(lib, "v5", v5, LAYOUT_RFC)

    now = time.time_ns() // 1_000_000
    v7 = buffer(16)
    check(lib.uuid_new_v7(now, v7), "uuid_new_v7")
    describe(lib, "v7", v7, LAYOUT_RFC)
    lib.uuid_v7_to_sql_order(v7)  # in place
    describe(lib, "v7 (SQL)", v7, LAYOUT_SQL)

    count = 4
    batch = buffer(16 * count)
    check(lib.uuid_new_v7_batch(now, count, batch), "uuid_new_v7_batch")
    for i in range(count):
        describe(lib, f"batch[{i}]", buffer(16, bytes(batch[16 * i : 16 * i + 16])), LAYOUT_RFC)


if __name__ == "__main__":
    main()
