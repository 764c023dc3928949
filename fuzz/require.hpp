// The fuzzers' check: a failed condition traps, which libFuzzer reports as a crash and
// keeps the input that caused it.
#pragma once

#define REQUIRE(cond)                  \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)
