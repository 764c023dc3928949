"""Prints the figures of bench/run_core.sh beside their floors, as ratios:
python bench/report_core.py RESULTS_DIR (the Google Benchmark JSON files)."""

import json
import sys

out = sys.argv[1]


def medians(name):
    rows = json.load(open(f"{out}/{name}.json"))["benchmarks"]
    return {
        r["run_name"]: r["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[r["time_unit"]]
        for r in rows
        if r.get("aggregate_name") == "median"
    }


single, batch, sha1, masked = (medians(n) for n in ("single", "batch", "sha1", "sha1_masked"))
MiB = (16 + (1 << 20)) / 2**20


def line(what, ours, floor, floor_name, target):
    print(f"{what:<44} {ours:>12.1f} ns   {floor_name:<34} {floor:>12.1f} ns   ratio {ours / floor:5.3f}  ({target})")


print()
print("median real time per operation; ratio = ours / floor")
line("uuid_new_v7", single["new_v7"], single["getentropy_bytes/6"], "getentropy(6)", "target <= 1.10")
line("uuid_new_v4", single["new_v4"], single["getentropy_bytes/16"], "getentropy(16)", "target <= 1.10")
line("uuid_new_v4", single["new_v4"], single["libuuid_generate_random"], "libuuid uuid_generate_random", "peer")
line("uuid_new_v7", single["new_v7"], single["libuuid_generate_time"], "libuuid uuid_generate_time (v1)", "peer")
for v, b in (("v7", 6), ("v6", 8)):
    ours, floor = batch[f"{v}_batch"], batch[f"getentropy_chunks/{b}"]
    print(
        f"{'uuid_new_' + v + '_batch(1,000,000)':<44} {ours / 1e6:>9.2f} ms   "
        f"{'getentropy ' + str(b) + ' MB in 256-byte calls':<34} {floor / 1e6:>9.2f} ms   "
        f"rate  {floor / ours:5.3f}  (target >= 0.90)"
    )
for label, ours, floor, floor_name in (
    ("v5, 1 MiB name, SHA extension form", sha1["v5_large/1"], sha1["openssl_sha1_large"], "OpenSSL SHA-1"),
    (
        "v5, 1 MiB name, portable form",
        masked["v5_large/2"],
        masked["openssl_sha1_large"],
        "OpenSSL SHA-1, SHA ext. masked",
    ),
):
    print(
        f"{label:<44} {MiB * 1e9 / ours:>8.0f} MiB/s  {floor_name:<34} {MiB * 1e9 / floor:>8.0f} MiB/s  "
        f"rate  {floor / ours:5.3f}  (target >= 0.90)"
    )
line(
    "uuid_new_v5, 15-byte name",
    sha1["v5_short"],
    sha1["openssl_evp_digest_short"],
    "EVP_Digest SHA-1, 31 bytes",
    "target <= 0.50",
)
