"""Hands scripts/check_exports.py a table of deliberately wrong binaries, and the right ones:
    python tests/abi/wrong_binaries.py --cc CC --work FOLDER [REAL_BINARY]...

Each row links a small fixture (a C file defining the C library's exports) with the
toolchain a platform's build uses, limiting its exports in that platform's form as
corvane_export_only (core/CMakeLists.txt) does, with one fault planted: an extra export, a
missing one, an unversioned one or one under another version node (ELF, built by the
build's own compiler), a DLL import beyond Windows and its C runtime (PE, by MinGW-w64's
compiler, the windows toolchain file's), and so on. The check must fail each with exactly
the messages naming its fault, and pass the right fixture of each format and every real
binary given (the build's own). A row whose toolchain is missing fails: scripts/setup.sh
installs them all. zig's Mach-O linker reads the exported-symbols list but keeps every
symbol of default visibility, so a Mach-O fixture's fault is in its visibility as well as
in its list."""

import argparse
import dataclasses
import importlib.util
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECKER = os.path.join(ROOT, "scripts", "check_exports.py")
sys.path.insert(0, os.path.dirname(CHECKER))
import check_exports  # noqa: E402

LIBRARY = next(kind for kind in check_exports.kinds() if kind.name == "library").exports
SQLITE = next(kind for kind in check_exports.kinds() if kind.name == "sqlite").exports
NODE = check_exports.version_node()
OTHER_NODE = f"CORVANE_{int(NODE.split('_')[1]) + 1}"
# A name of the C library's exports that the faults below drop, leave unversioned or move.
VICTIM = "uuid_variant"
EXTRA = "corvane_undocumented"


@dataclasses.dataclass
class Row:
    format: str  # elf, pe or macho
    fault: str  # "right" for a binary that must pass
    file: str  # the name the checker knows the binary's kind by
    visible: set  # defined with default visibility
    limit: str = None  # the export limiting: a version script, a .def file or a list (None: the right one)
    hidden: set = dataclasses.field(default_factory=set)  # defined, hidden
    calls: tuple = ()  # undefined functions the fixture calls
    link: tuple = ()  # more link options
    needed: tuple = ()  # --needed options of the check
    expect: tuple = ()  # the messages, one for each fault: fragments a line of the check's output holds


def version_script(globals_, node=NODE, local=True, more=""):
    """A version script as corvane_export_only writes it; node None gives the anonymous node."""
    names = ";\n    ".join(sorted(globals_))
    tail = "\n  local:\n    *;" if local else ""
    return f"{node + ' ' if node else ''}{{\n  global:\n    {names};{tail}\n}};\n{more}"


def def_file(file, names):
    return "LIBRARY {}\nEXPORTS\n  {}\n".format(file, "\n  ".join(sorted(names)))


def exported_list(names):
    return "".join(f"_{name}\n" for name in sorted(names))


LESS = LIBRARY - {VICTIM}
ROWS = [
    # ELF, from the build's own compiler, limited by a version script.
    Row("elf", "right", "libcorvane.so", LIBRARY),
    Row("elf", "right", "corvane_sqlite.so", SQLITE),
    Row("elf", "extra export", "libcorvane.so", LIBRARY | {EXTRA}, version_script(LIBRARY | {EXTRA}),
        expect=(f"extra exports, not documented for the library file: ['{EXTRA}']",)),
    Row("elf", "missing export", "libcorvane.so", LIBRARY, version_script(LESS),
        expect=(f"missing exports, documented for the library file: ['{VICTIM}']",)),
    # The node names every export but one, and hides nothing else: that one stays global, unversioned.
    Row("elf", "unversioned export", "libcorvane.so", LIBRARY, version_script(LESS, local=False),
        expect=(f"unversioned exports (no version node; each must carry {NODE}): ['{VICTIM}']",)),
    # The entry point in the anonymous node: exported, with no version node at all.
    Row("elf", "unversioned export", "corvane_sqlite.so", SQLITE, version_script(SQLITE, node=None),
        expect=(f"unversioned exports (no version node; each must carry {NODE}): ['sqlite3_corvanesqlite_init']",)),
    Row("elf", "export under another version node", "libcorvane.so", LIBRARY,
        version_script(LESS, more=f"{OTHER_NODE} {{\n  global:\n    {VICTIM};\n}};\n"),
        expect=(f"exports under another version node than {NODE}: ['{VICTIM}@{OTHER_NODE}']",
                f"defines version node ['{OTHER_NODE}'], beyond {NODE}")),
    Row("elf", "Python symbol referenced", "libcorvane.so", LIBRARY, calls=("PyLong_FromLong",),
        expect=("references Python symbols, as no library may: ['PyLong_FromLong']",)),
    Row("elf", "library needed beyond --needed", "libcorvane.so", LIBRARY, link=("-Wl,--no-as-needed", "-lm"),
        needed=("libc.so.6",), expect=("needs ['libm.so.6'], beyond ['libc.so.6']",)),
    # PE, from MinGW-w64's compiler, limited by a module-definition file.
    Row("pe", "right", "corvane.dll", LIBRARY),
    Row("pe", "right", "corvane_sqlite.dll", SQLITE),
    Row("pe", "extra export", "corvane.dll", LIBRARY | {EXTRA}, def_file("corvane.dll", LIBRARY | {EXTRA}),
        expect=(f"extra exports, not documented for the library file: ['{EXTRA}']",)),
    Row("pe", "missing export", "corvane.dll", LIBRARY, def_file("corvane.dll", LESS),
        expect=(f"missing exports, documented for the library file: ['{VICTIM}']",)),
    Row("pe", "DLL imported beyond the system's", "corvane.dll", LIBRARY, calls=("GetDesktopWindow",),
        link=("-luser32",), expect=("imports from user32.dll; allowed: ['bcrypt.dll', 'kernel32.dll', 'msvcrt.dll']",)),
    # Mach-O, from zig, limited by an exported-symbols list (and, with zig's linker, visibility).
    Row("macho", "right", "libcorvane.dylib", LIBRARY),
    Row("macho", "right", "corvane_sqlite.dylib", SQLITE),
    Row("macho", "extra export", "libcorvane.dylib", LIBRARY | {EXTRA}, exported_list(LIBRARY | {EXTRA}),
        expect=(f"extra exports, not documented for the library file: ['{EXTRA}']",)),
    Row("macho", "missing export", "libcorvane.dylib", LESS, exported_list(LESS), hidden={VICTIM},
        expect=(f"missing exports, documented for the library file: ['{VICTIM}']",)),
]  # fmt: skip


def fixture_source(row):
    lines = [f"extern int {name}(void);" for name in row.calls]
    call = " + ".join(f"{name}()" for name in row.calls) or "0"
    for number, name in enumerate(sorted(row.visible | row.hidden)):
        visibility = "hidden" if name in row.hidden else "default"
        body = f"return {number} + {call};" if number == 0 else f"return {number};"
        lines.append(f'__attribute__((visibility("{visibility}"))) int {name}(void) {{ {body} }}')
    return "\n".join(lines) + "\n"


def mingw_compiler():
    """The C compiler the windows toolchain file names."""
    with open(os.path.join(ROOT, "cmake", "toolchains", "x86_64-w64-mingw32.cmake")) as toolchain:
        return re.search(r"set\(CMAKE_C_COMPILER (\S+)\)", toolchain.read()).group(1)


def zig_python():
    """An interpreter holding the ziglang package: this one, or the project's .venv."""
    if importlib.util.find_spec("ziglang"):
        return sys.executable
    venv = os.path.join(ROOT, ".venv", "bin", "python")
    if os.path.exists(venv) and subprocess.run([venv, "-c", "import ziglang"], capture_output=True).returncode == 0:
        return venv
    return None


def zig_environment(python):
    """zig's cache, shared with the musl and macOS rows (scripts/platforms.py, zig_cache)."""
    if "ZIG_GLOBAL_CACHE_DIR" in os.environ:
        return {}
    version = subprocess.run([python, "-m", "ziglang", "version"], capture_output=True, text=True).stdout.strip()
    cache = os.environ.get("CORVANE_CACHE", os.path.expanduser("~/.cache/corvane"))
    return {"ZIG_GLOBAL_CACHE_DIR": os.path.join(cache, "zig-" + version)}


class Toolchains:
    def __init__(self, cc):
        self.cc = cc
        self.mingw = mingw_compiler()
        self.zig = zig_python()

    def command(self, row, source, limit_file, output):
        """The compile-and-link command of a row, or the reason it cannot be had."""
        if row.format == "elf":
            return [self.cc, "-shared", "-fPIC", "-fvisibility=hidden", source,
                    f"-Wl,--version-script={limit_file}", *row.link, "-o", output]  # fmt: skip
        if row.format == "pe":
            if not shutil.which(self.mingw):
                return f"no {self.mingw} (Debian: g++-mingw-w64-x86-64-posix)"
            return [self.mingw, "-shared", source, limit_file, "-static", "-lbcrypt", *row.link, "-o", output]
        if not self.zig:
            return "no Python with ziglang (scripts/requirements-dev.txt)"
        if not shutil.which("llvm-objdump"):
            return "no llvm-objdump to read Mach-O files (Debian: llvm)"
        return [self.zig, "-m", "ziglang", "cc", "-target", "x86_64-macos", "-shared", "-nostdlib++",
                "-Wl,-headerpad_max_install_names", "-fvisibility=hidden", source,
                f"-Wl,-exported_symbols_list,{limit_file}", *row.link, "-o", output]  # fmt: skip


def right_limit(row):
    names = check_exports.kind_of(row.file).exports
    if row.format == "elf":
        return version_script(names)
    if row.format == "pe":
        return def_file(row.file, names)
    return exported_list(names)


def build(row, folder, toolchains):
    """Links the row's binary in a folder of its own; returns its path, or why it could not."""
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "fixture.c")
    with open(source, "w") as out:
        out.write(fixture_source(row))
    limit_file = os.path.join(folder, {"elf": "exports.map", "pe": "exports.def", "macho": "exports.exp"}[row.format])
    with open(limit_file, "w") as out:
        out.write(row.limit or right_limit(row))
    output = os.path.join(folder, row.file)
    command = toolchains.command(row, source, limit_file, output)
    if isinstance(command, str):
        return None, command
    environment = dict(os.environ, **(zig_environment(toolchains.zig) if row.format == "macho" else {}))
    linked = subprocess.run(command, capture_output=True, text=True, env=environment, timeout=600)
    if linked.returncode != 0:
        return None, f"{' '.join(command)} failed:\n{linked.stdout}{linked.stderr}"
    return output, None


def check(path, needed=()):
    result = subprocess.run([sys.executable, CHECKER, *(f"--needed={name}" for name in needed), path],
                            capture_output=True, text=True)  # fmt: skip
    messages = [line[len(path) + 2 :] for line in result.stderr.splitlines() if line.startswith(path + ": ")]
    return result, messages


def judge(expect, result, messages):
    """What is wrong with the check's verdict: None when it is as expected."""
    if not expect:
        return None if result.returncode == 0 and not messages else f"refused a right binary:\n{result.stderr}"
    if result.returncode != 1:
        return f"exited {result.returncode}, not 1:\n{result.stdout}{result.stderr}"
    unnamed = [fragment for fragment in expect if not any(fragment in message for message in messages)]
    unexpected = [message for message in messages if not any(fragment in message for fragment in expect)]
    if unnamed or unexpected or len(result.stderr.splitlines()) != len(messages):
        return f"the fault is not named as {list(expect)}; the check said:\n{result.stderr}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cc", default=os.environ.get("CC", "cc"), help="the build's C compiler, for the ELF rows")
    parser.add_argument("--work", required=True, help="a folder for the fixtures (emptied first)")
    parser.add_argument("real", nargs="*", help="the build's own binaries, which must pass")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    toolchains = Toolchains(args.cc)
    passed = failed = 0
    for number, row in enumerate(ROWS):
        slug = re.sub(r"\W+", "-", row.fault).strip("-")
        path, why = build(row, os.path.join(args.work, f"{number:02}-{row.format}-{slug}"), toolchains)
        if path:
            result, messages = check(path, row.needed)
            why = judge(row.expect, result, messages)
        label = f"{row.format:5} {row.fault}: {row.file}"
        if why:
            failed += 1
            print(f"FAIL  {label}: {why}")
        else:
            passed += 1
            print(f"ok    {label}" + "".join(f"\n        {message}" for message in messages))
    for path in args.real:
        result, messages = check(path)
        why = judge((), result, messages)
        label = f"real  {path}"
        print(f"FAIL  {label}: {why}" if why else f"ok    {label}")
        failed, passed = failed + bool(why), passed + (not why)
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
