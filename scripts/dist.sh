#!/usr/bin/env bash
# Makes dist/ with the two Python distributions: the source distribution and a wheel
# built from it by the standard frontend, repaired by auditwheel to the oldest manylinux
# tag that the shared object's symbol versions allow and checked by abi3audit and
# auditwheel show.
source "$(dirname "$0")/setup.sh"

raw=build/dist-raw
rm -rf dist "$raw"
python -m build --quiet --outdir "$raw" .
# "auto" takes the most widely installable policy the wheel satisfies.
auditwheel repair --plat auto --wheel-dir dist "$raw"/corvane-*.whl
cp "$raw"/corvane-*.tar.gz dist/
bash scripts/check_wheel.sh dist/corvane-*.whl
ls -l dist
