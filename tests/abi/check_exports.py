"""Checks that each shipped binary exports exactly its documented symbols, whatever its format:
    python tests/abi/check_exports.py [--needed NAME]... FILE...

A file's role comes from its name: the C library (libcorvane.so, corvane.dll,
libcorvane.dylib) exports the names in tests/abi/exports.txt; the module _native those and
PyInit__native; the module _columns only PyInit__columns; the SQLite extension
corvane_sqlite only its entry point, sqlite3_corvanesqlite_init. In ELF files every export
carries the version node CORVANE_<major> and the library references no Python symbol; a
DLL imports only from the system, the C runtime and (a module) python3.dll; Mach-O files
are read from the export trie dyld reads. With --needed, an ELF file may need only the
libraries named (musl's libc.so alone, say)."""

import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "bcrypt.dll", "msvcrt.dll"}
# What zig's Mach-O linker adds to every image's export trie: its header and __dso_handle.
MACHO_LINKER_SYMBOLS = {"__mh_dylib_header", "___dso_handle"}


def documented_exports():
    with open(os.path.join(HERE, "exports.txt")) as listing:
        return {line.strip() for line in listing if line.strip()}


def version_node():
    with open(os.path.join(ROOT, "core", "version.hpp")) as header:
        return "CORVANE_" + re.search(r"kVersionMajor = (\d+);", header.read()).group(1)


def role(path):
    """(expected exports, is a Python module) for the binary at path."""
    name = os.path.basename(path)
    if name.startswith(("_native.", "corvane._native.")):
        return documented_exports() | {"PyInit__native"}, True
    if name.startswith(("_columns.", "corvane._columns.")):
        return {"PyInit__columns"}, True
    if name.startswith("corvane_sqlite."):
        return {"sqlite3_corvanesqlite_init"}, False
    if re.match(r"(lib)?corvane\.(so|dll|dylib)", name):
        return documented_exports(), False
    sys.exit(f"{path}: not a binary corvane ships")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def tool(*names):
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    sys.exit(f"none of {names} is installed")


def check_elf(path, expected, module, needed):
    problems = []
    node = version_node()
    found = set()
    # "<address> <type> <name>@@<node>"; the version node itself shows as an absolute symbol.
    for line in run("nm", "-D", "--defined-only", path).splitlines():
        match = re.match(r"^[0-9a-f]+ ([A-Za-z]) ([^@ ]+)(?:@@?(.*))?$", line)
        if not match:
            continue
        kind, name, symbol_node = match.groups()
        if kind == "A" and name == node:
            continue
        if symbol_node != node:
            problems.append(f"{name} carries version node {symbol_node!r}, not {node!r}")
        found.add(name)
    if not module:
        undefined = run("nm", "-D", "--undefined-only", path)
        if re.search(r"(^|\s)_?Py", undefined):
            problems.append(f"references Python symbols:\n{undefined}")
    if needed:
        dynamic = run("readelf", "-d", path)
        libraries = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic))
        if not libraries <= set(needed):
            problems.append(f"needs {sorted(libraries - set(needed))}, beyond {needed}")
        if "Requesting program interpreter" in run("readelf", "-l", path):
            problems.append("names a program interpreter")
    return found, problems


def check_pe(path, expected, module, needed):
    headers = run(tool("x86_64-w64-mingw32-objdump", "llvm-objdump"), "-p", path)
    # The names follow the line "[Ordinal/Name Pointer] Table", up to a blank line: one
    # "[ n] name" a line, or "[ n] +base[ m]  hint name" from binutils 2.42 on.
    table = re.search(r"^\[Ordinal/Name Pointer\] Table.*\n((?:.+\n?)*)", headers, re.MULTILINE)
    rows = table.group(1).splitlines() if table else []
    found = {row.split()[-1] for row in rows if re.match(r"\s*\[\s*\d+\]", row)}
    allowed = WINDOWS_SYSTEM_DLLS | ({"python3.dll"} if module else set())
    imports = {dll.lower() for dll in re.findall(r"DLL Name: (\S+)", headers)}
    problems = [f"imports from {dll}; allowed: {sorted(allowed)}" for dll in sorted(imports - allowed)]
    return found, problems


def check_macho(path, expected, module, needed):
    trie = run(tool("llvm-objdump"), "--macho", "--exports-trie", path)
    names = {line.split()[-1] for line in trie.splitlines()[1:] if line.startswith("0x")}
    found = {name[1:] if name.startswith("_") else name for name in names - MACHO_LINKER_SYMBOLS}
    return found, []


def check(path, needed):
    expected, module = role(path)
    with open(path, "rb") as binary:
        magic = binary.read(4)
    if magic == b"\x7fELF":
        found, problems = check_elf(path, expected, module, needed)
    elif magic[:2] == b"MZ":
        found, problems = check_pe(path, expected, module, needed)
    elif magic in (b"\xcf\xfa\xed\xfe", b"\xfe\xed\xfa\xcf"):
        found, problems = check_macho(path, expected, module, needed)
    else:
        sys.exit(f"{path}: neither ELF, PE nor Mach-O")
    if found != expected:
        problems.append(f"exports differ: extra {sorted(found - expected)}, missing {sorted(expected - found)}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--needed", action="append", default=[], help="a library an ELF file may need")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    failed = False
    for path in args.files:
        problems = check(path, args.needed)
        for problem in problems:
            print(f"{path}: {problem}", file=sys.stderr)
        if not problems:
            print(f"{path}: exactly its {len(role(path)[0])} exports")
        failed |= bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
