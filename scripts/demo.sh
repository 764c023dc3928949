#!/usr/bin/env bash
# Builds libcorvane.so and runs a small C program against it.
source "$(dirname "$0")/setup.sh"

cmake -S . -B build/demo -G Ninja -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_PYTHON=OFF
cmake --build build/demo
build/demo/examples/corvane_demo
