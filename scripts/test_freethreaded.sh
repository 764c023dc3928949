#!/usr/bin/env bash
# The free-threaded stage: CPython 3.13 built with --disable-gil (scripts/build_cpython.sh,
# cached), the cp313-cp313t wheel built and installed into a virtual environment of it, the
# shared object's exports checked, and the Python suite run there, the tests marked
# free_threaded among them.
# scripts/test.sh calls it; it also runs alone: bash scripts/test_freethreaded.sh
stage_name=free-threaded
source "$(dirname "$0")/setup.sh"

root=$PWD/build/freethreaded

step "CPython 3.13 without the interpreter lock"
prefix=$(bash scripts/build_cpython.sh ft | tail -n 1)
python=$prefix/bin/python3.13t
"$python" -c 'import sys; sys.exit(sys._is_gil_enabled())' ||
  { echo "$python runs with the interpreter lock" >&2; exit 1; }

step "wheel"
# The environment is kept between runs of the same interpreter: ensurepip and the tools'
# byte-compilation take minutes there.
venv=$root/venv
if [ "$(cat "$venv/.interpreter" 2>/dev/null)" != "$prefix" ]; then
  rm -rf "$venv"
  "$python" -m venv "$venv"
  # The build tools and the test tools; the integration tests' libraries are not installed,
  # so those tests skip here (the other stages run them). Wheels only: pip takes the newest
  # release built for this interpreter rather than compile one.
  "$venv/bin/python" -m pip install -q --only-binary :all: scikit-build-core ninja "cmake>=3.26" pytest hypothesis
  echo "$prefix" >"$venv/.interpreter"
fi
rm -rf "$root/dist"
"$venv/bin/python" -m pip wheel -q --no-deps --no-build-isolation -w "$root/dist" . -Cbuild-dir="$root/wheel"
wheel=$(echo "$root"/dist/corvane-*-cp313-cp313t-linux_x86_64.whl)
[ -f "$wheel" ] || { echo "no cp313-cp313t wheel in $root/dist" >&2; ls "$root/dist" >&2; exit 1; }
"$venv/bin/python" -m pip install -q --force-reinstall --no-deps "$wheel"
module=$("$venv/bin/python" -c 'import corvane._native as m; print(m.__file__)')
[[ $module == */_native.cpython-313t-x86_64-linux-gnu.so ]] || { echo "unexpected module $module" >&2; exit 1; }
cmake -DLIB="$module" -DEXPECTED=tests/abi/exports.txt -DNODE=CORVANE_"$(sed -n 's/.*kVersionMajor = \([0-9]*\);.*/\1/p' core/version.hpp)" \
  -DPYTHON_MODULE=ON -DEXTRA=PyInit__native -P tests/abi/check_symbols.cmake

step "Python suite"
# The developer build's fault injector (the test command builds it first).
interposer=$PWD/build/dev/tests/interpose/libcorvane_interpose.so
[ -f "$interposer" ] || interposer=""
# From the repository root, as the suite runs: the package must come from the wheel.
"$venv/bin/python" -c 'import corvane, sys; sys.exit(not corvane.__file__.startswith(sys.prefix))'
# Left out: the type checks (no mypy release builds for this interpreter) and the data
# stacks, which the other stages run.
CORVANE_INTERPOSE=$interposer "$venv/bin/python" -m pytest -q -p no:cacheprovider -m "not typecheck and not dataframes" tests/python
step "done; the scaling benchmark: $venv/bin/python bench/threads.py"
