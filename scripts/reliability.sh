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
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON -DCORVANE_BUILD_TESTS=ON \
    -DPython_EXECUTABLE="$python_bin" "$@" >/dev/null
  cmake --build "$dir"
}

# --- AddressSanitizer + UndefinedBehaviorSanitizer -----------------------------------
step "ASan+UBSan: core tests"
configure build/asan -DCORVANE_SANITIZE=address,undefined -DCORVANE_BUILD_PYTHON=ON
# The fault tests preload the interposer, which is built with the sanitizer too and so
# loads libasan after itself; the link-order check would refuse that harmless order.
export ASAN_OPTIONS=verify_asan_link_order=0:allocator_may_return_null=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j2

step "ASan+UBSan: Python tests"
# The sanitized package is installed the way pip installs it for a user, into a venv of its
# own that sees the test tools of .venv through a .pth file. Its python is then replaced by a
# wrapper that preloads the sanitizer runtime, so the console script and every subprocess the
# tests start (through sys.executable) run under it as well. CPython frees little at exit,
# so leak detection stays off here; valgrind and the RSS tests cover leaks. Left out: the
# command line's peak-memory checks (resident size means nothing under the sanitizer's
# quarantine).
venv=build/asan/venv
rm -rf "$venv"
"$python_bin" -m venv "$venv"
echo "$site_packages" >"$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')/corvane-dev-tools.pth"
"$venv/bin/python" -m pip install -q --no-build-isolation --no-deps -C build-dir=build/asan/wheel \
  -C cmake.build-type=RelWithDebInfo -C cmake.define.CORVANE_SANITIZE=address,undefined -C cmake.define.CORVANE_WERROR=ON .
libasan=$(gcc -print-file-name=libasan.so)
# A test that preloads the fault injector keeps it in front of the runtime: behind it, the
# runtime's clock interceptor would call into the injector before the injector's
# constructor has looked up the C library's functions.
rm "$venv/bin/python"
cat >"$venv/bin/python" <<WRAP
#!/usr/bin/env bash
export LD_PRELOAD="\${LD_PRELOAD:+\$LD_PRELOAD:}$libasan"
exec -a "\$0" "$python_bin" "\$@"
WRAP
chmod +x "$venv/bin/python"
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 PYTHONMALLOC=malloc \
  CORVANE_INTERPOSE="$PWD/build/asan/tests/interpose/libcorvane_interpose.so" \
  "$PWD/$venv/bin/python" -m pytest -q -p no:cacheprovider tests/python \
  --deselect tests/python/test_cli.py::test_new_memory_stays_flat_whatever_the_count

# --- ThreadSanitizer -----------------------------------------------------------------
step "TSan: concurrency tests"
configure build/tsan -DCORVANE_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -R 'Concurrent|Thread|Race'
unset ASAN_OPTIONS UBSAN_OPTIONS

# --- valgrind memcheck ---------------------------------------------------------------
step "valgrind memcheck: core tests"
configure build/valgrind
# Every CTest case of the core runs under CTest's memcheck (valgrind, with the options in
# tests/CMakeLists.txt) in its own environment. Left out: install.consumer and the
# abi.*_symbols checks (they run CMake and nm, not the library) and the interpose.* probes
# (they test the test injector itself). valgrind runs the programs on a processor of its
# own making, without the SHA extensions.
CORVANE_TEST_SHA1_FORM=portable ctest --test-dir build/valgrind -T memcheck -j2 --output-on-failure \
  -E '^(install\.|interpose\.|abi\..*_symbols$)'

# --- libFuzzer -----------------------------------------------------------------------
step "libFuzzer: ${fuzz_seconds}s per target"
bash scripts/fuzz.sh "$fuzz_seconds"

step "reliability checks passed"
