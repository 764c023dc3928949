// PostgreSQL's server headers, which are C, as the extension's C++ files include them: after
// every standard header (c.h redefines printf and friends), inside extern "C".
//
// ereport(ERROR) leaves a function by longjmp, past every C++ frame between it and the
// server. No object with a destructor is alive across any call that can raise here, and
// the core neither throws nor allocates, so nothing is skipped that needed running.
#pragma once

// The build hides every symbol (-fvisibility=hidden); what the server looks up is marked
// visible here, on servers whose headers mark it (16 on) and on those that leave it bare.
#ifndef PGDLLEXPORT
#define PGDLLEXPORT __attribute__((visibility("default")))
#endif

extern "C" {
#include "postgres.h"

#include "fmgr.h"
#include "funcapi.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "storage/ipc.h"
#include "storage/lwlock.h"
#include "storage/shmem.h"
#include "storage/spin.h"
#include "utils/builtins.h"
#include "utils/timestamp.h"
#include "utils/uuid.h"
}

// A function the server calls by name, with its pg_finfo_ record: C linkage and default
// visibility (servers before 16 declare the function itself without PGDLLEXPORT, and
// only a first declaration sets it).
// postgres/exports.txt lists them all; the link exports nothing else.
#define CORVANE_PG_FUNCTION(name)             \
    extern "C" {                              \
    PGDLLEXPORT Datum name(PG_FUNCTION_ARGS); \
    PG_FUNCTION_INFO_V1(name);                \
    }                                         \
    Datum name(PG_FUNCTION_ARGS)
