#!/usr/bin/env bash
# The library under the tools that catch what plain test runs miss: the C++ and Python
# suites under AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests under
# ThreadSanitizer, the core suites under valgrind memcheck, and each fuzz target for a
# bounded time (the fuzz preset's CORVANE_FUZZ_SECONDS). Each is a workflow preset that
# builds in build/<preset>. scripts/test.sh runs it; it also runs alone.
stage_name=reliability
source "$(dirname "$0")/setup.sh"

for preset in asan tsan valgrind fuzz; do
  step "$preset"
  cmake --workflow --preset "$preset"
done
step "reliability checks passed"
