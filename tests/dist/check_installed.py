"""Checks a freshly installed package: python check_installed.py MINTED VENV_NAME, where
MINTED is the output of `corvane new 7 -n 2` from that environment's console script and
VENV_NAME a folder name the imported package's path must contain."""

import sys
import uuid

import corvane

minted, venv_name = sys.argv[1], sys.argv[2]
values = [uuid.UUID(line) for line in minted.split()]
assert len(values) == 2 and values[0] < values[1] and {v.version for v in values} == {7}, values
assert corvane.v7_unix_millis(corvane.new_v7(1_797_292_800_000)) == 1_797_292_800_000
assert venv_name in corvane.__file__, corvane.__file__
