// The one way the module's files include Python.h.
//
// Stable ABI floor 3.11: it is the oldest interpreter the wheel supports, and the first
// whose limited API has PyType_GetName and PyType_GetQualName, which the error messages
// need. The build passes the same value (USE_SABI 3.11); the assertion keeps them equal.
// A free-threaded interpreter has no stable ABI yet: there the same source builds against
// that interpreter's own API, and pyconfig.h, read first, says which one this is.
#pragma once

#include <pyconfig.h>

#ifndef Py_GIL_DISABLED
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030B0000
#endif
#endif

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#ifndef Py_GIL_DISABLED
static_assert(Py_LIMITED_API == 0x030B0000, "corvane._native targets the 3.11 stable ABI");
#endif
