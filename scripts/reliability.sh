#!/usr/bin/env bash
# The library under the tools that catch what plain test runs miss: the core and Python
# suites under AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests
# under ThreadSanitizer, the core suites under valgrind memcheck, and each fuzz target
# for a bounded time. Each variant builds in a directory of its own under build/.
# scripts/test.sh ends with it; it also runs alone:
#   bash scripts/reliability.sh        (CORVANE_FUZZ_SECONDS sets the time per fuzz target, default 60)
source "$(dirname "$0")/setup.sh"

fuzz_seconds=${CORVANE_FUZZ_SECONDS:-60}
python_bin=$(readlink -f .venv/bin/python)
site_packages=$(.venv/bin/python -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
started=$SECONDS
step() { printf '\n== %s (%ds so far)\n' "$*" $((SECONDS - started)); }

configure() {  # build dir, then extra CMake arguments
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE="$python_bin" "$@" >/dev/null
  cmake --build "$dir"
}

# --- AddressSanitizer + UndefinedBehaviorSanitizer -----------------------------------
step "ASan+UBSan: core tests"
configure build/asan -DCORVANE_SANITIZE=address,undefined
# The fault tests preload the interposer, which is built with the sanitizer too and so
# loads libasan after itself; the link-order check would refuse that harmless order.
export ASAN_OPTIONS=verify_asan_link_order=0:allocator_may_return_null=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j2

step "ASan+UBSan: Python tests"
# The sanitized module is staged with the package's Python files and loaded by the normal
# interpreter, with the sanitizer runtime preloaded through a wrapper that subprocesses
# (which the tests start through sys.executable) run as well. CPython frees little at
# exit, so leak detection stays off here; valgrind and the RSS tests cover leaks. Left out:
# the command line's peak-memory checks (resident size means nothing under the sanitizer's
# quarantine) and its installed-script check (the staged package installs no scripts).
stage=build/asan/pkg
rm -rf "$stage" && mkdir -p "$stage/corvane"
cp python/corvane/*.py python/corvane/*.pyi python/corvane/py.typed "$stage/corvane/" 2>/dev/null || true
cp build/asan/python/corvane._native.abi3.so "$stage/corvane/_native.abi3.so"
libasan=$(gcc -print-file-name=libasan.so)
# A test that preloads the fault injector keeps it in front of the runtime: behind it, the
# runtime's clock interceptor would call into the injector before the injector's
# constructor has looked up the C library's functions.
cat >build/asan/python-asan <<WRAP
#!/usr/bin/env bash
export LD_PRELOAD="\${LD_PRELOAD:+\$LD_PRELOAD:}$libasan"
exec -a "\$0" "$python_bin" "\$@"
WRAP
chmod +x build/asan/python-asan
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 PYTHONMALLOC=malloc \
  PYTHONPATH="$PWD/$stage:$site_packages" \
  CORVANE_INTERPOSE="$PWD/build/asan/tests/interpose/libcorvane_interpose.so" \
  build/asan/python-asan -m pytest -q -p no:cacheprovider tests/python \
  --deselect tests/python/test_cli.py::test_new_memory_stays_flat_whatever_the_count \
  --deselect tests/python/test_cli.py::test_entry_points_run_the_same_command_line

# --- ThreadSanitizer -----------------------------------------------------------------
step "TSan: concurrency tests"
configure build/tsan -DCORVANE_SANITIZE=thread -DCORVANE_BUILD_PYTHON=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -R 'Concurrent|Thread|Race'
unset ASAN_OPTIONS UBSAN_OPTIONS

# --- valgrind memcheck ---------------------------------------------------------------
step "valgrind memcheck: core tests"
configure build/valgrind -DCORVANE_BUILD_PYTHON=OFF
# Every CTest case of the core runs under memcheck with its own environment. Left out:
# install.consumer and the abi.*_symbols checks (they run CMake and readelf, not the
# library) and the interpose.* probes (they test the test injector itself).
"$python_bin" - <<'PY'
import json, os, re, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

tests = json.loads(subprocess.run(["ctest", "--test-dir", "build/valgrind", "--show-only=json-v1"],
                                  check=True, capture_output=True, text=True).stdout)["tests"]
skip = re.compile(r"^(install\.|interpose\.|abi\..*_symbols$)")
valgrind = ["valgrind", "--quiet", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect", "--track-origins=yes"]

def run(test):
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = dict(os.environ)
    for item in props.get("ENVIRONMENT", []):
        key, _, value = item.partition("=")
        env[key] = value
    proc = subprocess.run(valgrind + test["command"], env=env, cwd=props.get("WORKING_DIRECTORY"),
                          capture_output=True, text=True)
    return test["name"], proc

chosen = [t for t in tests if not skip.match(t["name"])]
failed = []
with ThreadPoolExecutor(2) as pool:
    for name, proc in pool.map(run, chosen):
        if proc.returncode != 0:
            failed.append(name)
            print(f"FAILED {name} (exit {proc.returncode})\n{proc.stdout[-4000:]}\n{proc.stderr[-8000:]}")
print(f"memcheck: {len(chosen) - len(failed)} of {len(chosen)} tests clean")
sys.exit(1 if failed else 0)
PY

# --- libFuzzer -----------------------------------------------------------------------
step "libFuzzer: ${fuzz_seconds}s per target"
bash scripts/fuzz.sh "$fuzz_seconds"

step "reliability checks passed"
