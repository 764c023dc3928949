"""The C exports of the shared object that is also corvane._native, through ctypes.

Kept apart from the fixtures so that subprocesses can use it without importing pytest."""

import ctypes

import corvane


def c_exports():
    """The nineteen exports of the extension's own file, with their C signatures."""
    lib = ctypes.CDLL(corvane.library_path())
    u8p = ctypes.POINTER(ctypes.c_uint8)
    u32, u64 = ctypes.c_uint32, ctypes.c_uint64
    signatures = {
        "corvane_version": ([], u32),
        "uuid_new_v4": ([u8p], u32),
        "uuid_new_v5": ([u8p, u8p, u32, u8p], u32),
        "uuid_new_v6": ([u64, u8p], u32),
        "uuid_new_v7": ([u64, u8p], u32),
        "uuid_new_v6_batch": ([u64, u32, u8p], u32),
        "uuid_new_v7_batch": ([u64, u32, u8p], u32),
        "uuid_v6_to_sql_order": ([u8p], None),
        "uuid_v6_to_rfc_order": ([u8p], None),
        "uuid_v7_to_sql_order": ([u8p], None),
        "uuid_v7_to_rfc_order": ([u8p], None),
        "uuid_version": ([u8p, u32], u32),
        "uuid_variant": ([u8p], u32),
        "uuid_is_rfc": ([u8p, u32, u32], ctypes.c_bool),
        "uuid_v6_unix_millis": ([u8p], u64),
        "uuid_v7_unix_millis": ([u8p], u64),
        "uuid_v6_unix_millis_in": ([u8p, u32], u64),
        "uuid_v7_unix_millis_in": ([u8p, u32], u64),
        "uuid_get_timestamp": ([u8p, u32, ctypes.POINTER(u64)], u32),
    }
    for name, (args, result) in signatures.items():
        fn = getattr(lib, name)
        fn.argtypes = args
        fn.restype = result
    return lib


class CBytes:
    """16-byte (or longer) buffers for the C exports."""

    @staticmethod
    def of(data):
        return (ctypes.c_uint8 * len(data)).from_buffer_copy(bytes(data))

    @staticmethod
    def zeros(n):
        return (ctypes.c_uint8 * n)()
