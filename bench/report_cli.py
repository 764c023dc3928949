"""Prints the medians of bench/cli.sh's hyperfine run and the ratios they are held to:
python bench/report_cli.py RESULTS_JSON COUNT."""

import json
import statistics
import sys

results = {r["command"]: r["times"] for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[2])
print(f"\nmedians for {count:,} UUIDs:")
for name, times in results.items():
    print(f"  {name:28} {statistics.median(times):8.3f} s")
print()
for ours, loop, target, shown in (
    ("corvane new 7", "python uuid4 loop", 1 / 3, "0.333"),
    ("corvane inspect", "python inspect loop", 1 / 2, "0.5"),
    ("corvane convert to-sql", "python convert loop", 1 / 2, "0.5"),
):
    ratio = statistics.median(results[ours]) / statistics.median(results[loop])
    print(f"{ours} / {loop} = {ratio:.3f} (target {shown} or less: {'met' if ratio <= target else 'MISSED'})")
