#!/usr/bin/env bash
# A million v7 against a million v4 keys in a PostgreSQL uuid primary key, on a throwaway
# server that bench/pg_index.py starts and stops: insert times and index sizes side by side.
# Usage: bash bench/pg_index.sh [--rows N] [--batch N] [--repeats N] [--shared-buffers SIZE]
source "$(dirname "$0")/../scripts/setup.sh"
python -m pip install -q --no-deps .
exec python bench/pg_index.py "$@"
