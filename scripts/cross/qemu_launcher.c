/* Runs an aarch64 program under qemu-user with the arm64 sysroot. Built statically for
 * the host, so no host loader ever reads the guest's environment: an LD_PRELOAD naming an
 * aarch64 library (the fault injector) is handed to the guest alone, through qemu's -E.
 *
 * Compile-time settings: QEMU (the emulator), SYSROOT (the folder qemu's -L points at)
 * and, optionally, GUEST (a fixed program, such as the sysroot's interpreter). Without
 * GUEST the first argument names the program, as CMake's cross-compiling emulator runs it.
 * With GUEST the guest sees this launcher's own path as argv[0], so an interpreter that
 * starts itself again (sys.executable) starts the launcher, and qemu with it. */
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef QEMU
#error "QEMU must name the qemu-user emulator"
#endif
#ifndef SYSROOT
#error "SYSROOT must name the aarch64 sysroot"
#endif

#ifdef GUEST
/* An absolute form of argv[0] that keeps symbolic links, so a virtual environment's
 * bin/python stays itself. */
static const char* own_path(const char* argv0, char* buf, size_t size) {
    if (argv0[0] == '/') return argv0;
    if (strchr(argv0, '/') != NULL) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != NULL && snprintf(buf, size, "%s/%s", cwd, argv0) < (int)size) return buf;
    }
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n < 0) return argv0;
    buf[n] = '\0';
    return buf;
}
#endif

int main(int argc, char** argv) {
    char preload[PATH_MAX + 16];
    /* qemu, -L sysroot, -0 name, -E preload, the guest, its arguments, the null. */
    char** args = calloc((size_t)argc + 8, sizeof *args);
    if (args == NULL) return 127;
    int n = 0;
    args[n++] = QEMU;
    args[n++] = "-L";
    args[n++] = SYSROOT;
#ifdef GUEST
    char path[PATH_MAX];
    args[n++] = "-0";
    args[n++] = (char*)own_path(argv[0], path, sizeof path);
#else
    if (argc < 2) {
        fprintf(stderr, "usage: %s aarch64-program [arguments]\n", argv[0]);
        return 2;
    }
#endif
    const char* guest_preload = getenv("LD_PRELOAD");
    if (guest_preload != NULL) {
        if (snprintf(preload, sizeof preload, "LD_PRELOAD=%s", guest_preload) >= (int)sizeof preload) return 127;
        args[n++] = "-E";
        args[n++] = preload;
        unsetenv("LD_PRELOAD");
    }
#ifdef GUEST
    args[n++] = GUEST;
#endif
    for (int i = 1; i < argc; ++i) args[n++] = argv[i];
    args[n] = NULL;
    execv(QEMU, args);
    fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], QEMU, strerror(errno));
    return 127;
}
