"""Writes the seed inputs of fuzz_v7_batch, one per situation worth starting from.

libFuzzer's FuzzedDataProvider takes integers from the end of the input, each from as
many bytes as its range needs (the first byte taken is the most significant), and
ConsumeRemainingBytes from the front; this encoder lays the choices out that way, in
the order fuzz_v7_batch.cpp makes them."""

import os
import sys


class Seed:
    def __init__(self):
        self.taken = []  # bytes in the order the provider takes them

    def pick(self, value, low, high):
        span, offset = high - low, value - low
        assert 0 <= offset <= span
        width = (span.bit_length() + 7) // 8
        self.taken += offset.to_bytes(width, "big")
        return self

    def bytes(self, stream=b""):
        return bytes(stream) + bytes(reversed(self.taken))


U16, U32, U64 = (1 << 16) - 1, (1 << 32) - 1, (1 << 64) - 1
WRAP = 1 << 26


def seed(millis, count, sequence, seeded=True, slack=0, fail_at=0, errno=5, stream=b"\x11\x22\x33\x44\x55\x66"):
    s = Seed()
    kind, arg = millis
    s.pick(kind, 0, 3).pick(arg, *[(0, 3), (0, 4), (0, U16), (0, U64)][kind])
    kind, arg = count
    s.pick(kind, 0, 2).pick(arg, *[(0, 300), (0, 4), (0, U32)][kind])
    s.pick(slack, -20, 20)
    kind, near, arg = sequence
    s.pick(near, 0, 600).pick(kind, 0, 3)
    if kind == 3:
        s.pick(arg, 0, U32)
    s.pick(int(seeded), 0, 255).pick(int(fail_at != 0), 0, 255)
    if fail_at:
        s.pick(fail_at, 1, 4)
    s.pick(errno, -1, 140)
    return s.bytes(stream)


NOW, LAST_MS, PAST_LIMIT = (2, 0), (1, 2), (3, U64)
SEEDS = {
    "ok_small": seed(NOW, (0, 5), (0, 10, 0)),
    "field_wraps_inside": seed(NOW, (0, 8), (1, 3, 0)),
    "last_ms_cannot_wrap": seed(LAST_MS, (0, 8), (1, 3, 0)),
    "last_ms_no_wrap": seed(LAST_MS, (0, 8), (0, 3, 0)),
    "counter_wraps_32_bits": seed(NOW, (0, 5), (2, 2, 0)),
    "unseeded": seed(NOW, (0, 3), (0, 0, 0), seeded=False),
    "seed_read_fails": seed(NOW, (0, 3), (0, 0, 0), seeded=False, fail_at=1),
    "fill_fails": seed(NOW, (0, 50), (0, 7, 0), fail_at=1, errno=0),
    "fill_fails_late_chunk": seed(NOW, (0, 300), (3, 0, 123456), fail_at=4),
    "count_too_large": seed(NOW, (1, 3), (0, 0, 0)),
    "buffer_one_short": seed(NOW, (0, 4), (0, 0, 0), slack=-1),
    "time_past_limit": seed(PAST_LIMIT, (0, 4), (0, 0, 0)),
    "count_zero": seed(NOW, (0, 0), (0, 0, 0), slack=3),
}

if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "v7_batch")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    sys.exit(0)
