"""Checks that each shipped binary exports exactly its documented symbols, whatever its format:
    python scripts/check_exports.py [--needed NAME]... FILE...

A file's kind comes from its name, and tests/abi/exports.txt gives each kind's file names
and exports: the C library (libcorvane.so, corvane.dll, libcorvane.dylib) the C exports;
the module _native those and PyInit__native; the module _columns only PyInit__columns; the
SQLite extension corvane_sqlite only its entry point, sqlite3_corvanesqlite_init. In ELF
files every export carries the version node CORVANE_<major>, the file defines no other
version node, and a binary that is no Python module references no Python symbol; a DLL
imports only from the system, the C runtime and what its kind names (python3.dll for a
module); Mach-O files are read from the export trie dyld reads. With --needed, an ELF file
may need only the libraries named (musl's libc.so alone, say).

Each fault is one message naming it: "extra exports", "missing exports", "unversioned
exports", "exports under another version node", "defines version node", "references
Python symbols", "imports from", "needs", "names a program interpreter".
tests/abi/wrong_binaries.py hands the check a binary with each fault."""

import argparse
import dataclasses
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXPORTS = os.path.join(ROOT, "tests", "abi", "exports.txt")

WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "bcrypt.dll", "msvcrt.dll"}
# What zig's Mach-O linker adds to every image's export trie: its header and __dso_handle.
MACHO_LINKER_SYMBOLS = {"__mh_dylib_header", "___dso_handle"}
# How nm shows a symbol of an ELF file that has version nodes but none for this symbol:
# with no node, or (some binutils releases) under the base version.
UNVERSIONED = {None, "Base"}


@dataclasses.dataclass
class Kind:
    """One kind of binary corvane ships: a section of exports.txt."""

    name: str
    files: str = ""
    exports: set = dataclasses.field(default_factory=set)
    python: bool = False
    imports: set = dataclasses.field(default_factory=set)
    wheel: bool = False


def listed(path):
    """The names of a list of exports: one a line, "#" starting a comment."""
    with open(path) as listing:
        return {line.split("#", 1)[0].strip() for line in listing} - {""}


def kinds(path=EXPORTS):
    """Every kind of exports.txt, in its order, each with its whole set of exports."""
    found = {}
    kind = None
    with open(path) as listing:
        for number, raw in enumerate(listing, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            section = re.fullmatch(r"\[([\w.-]+)\]", line)
            setting = re.fullmatch(r"([a-z ]+):\s*(.*)", line)
            if section:
                kind = found.setdefault(section.group(1), Kind(section.group(1)))
            elif kind is None:
                sys.exit(f"{path}:{number}: {line!r} comes before any [kind]")
            elif setting and setting.group(1) == "files":
                kind.files = setting.group(2)
            elif setting and setting.group(1) == "exports of":
                if setting.group(2) not in found:
                    sys.exit(f"{path}:{number}: no kind {setting.group(2)!r} above")
                kind.exports |= found[setting.group(2)].exports
            elif setting and setting.group(1) == "list":
                kind.exports |= listed(os.path.join(ROOT, setting.group(2)))
            elif setting and setting.group(1) == "python":
                kind.python = setting.group(2) == "yes"
            elif setting and setting.group(1) == "wheel":
                kind.wheel = setting.group(2) == "yes"
            elif setting and setting.group(1) == "imports":
                kind.imports |= {dll.lower() for dll in setting.group(2).split()}
            elif re.fullmatch(r"[A-Za-z_]\w*", line):
                kind.exports.add(line)
            else:
                sys.exit(f"{path}:{number}: neither a setting nor a C name: {line!r}")
    for kind in found.values():
        if not kind.files:
            sys.exit(f"{path}: [{kind.name}] says no files:")
    return list(found.values())


def version_node():
    with open(os.path.join(ROOT, "core", "version.hpp")) as header:
        return "CORVANE_" + re.search(r"kVersionMajor = (\d+);", header.read()).group(1)


def kind_of(path):
    name = os.path.basename(path)
    matching = [kind for kind in kinds() if re.fullmatch(kind.files, name)]
    if len(matching) != 1:
        sys.exit(f"{path}: not a binary corvane ships" if not matching else f"{path}: named like {matching}")
    return matching[0]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def tool(*names):
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    sys.exit(f"none of {names} is installed")


def check_elf(path, kind, needed):
    problems = []
    node = version_node()
    # The version definitions: the base one, named after the file, and the nodes.
    definitions = re.findall(r"Flags: (\w+)\s+Index: \d+\s+Cnt: \d+\s+Name: (\S+)", run("readelf", "-V", "-W", path))
    base = {name for flags, name in definitions if flags == "BASE"}
    nodes = {name for flags, name in definitions if flags != "BASE"}
    found, unversioned, elsewhere = set(), [], []
    # "<address> <type> <name>@@<node>", "<name>@<node>" for a non-default version, or a bare
    # "<name>" for an unversioned symbol; each version node shows as an absolute symbol of
    # its own name.
    for line in run("nm", "-D", "--defined-only", path).splitlines():
        match = re.match(r"^[0-9a-f]+ ([A-Za-z]) ([^@ ]+)(?:@@?(.*))?$", line)
        if not match:
            continue
        kind_letter, name, symbol_node = match.groups()
        if kind_letter == "A" and name in nodes and symbol_node in (None, name):
            continue
        if symbol_node in UNVERSIONED | base:
            unversioned.append(name)
        elif symbol_node != node:
            elsewhere.append(f"{name}@{symbol_node}")
        found.add(name)
    if unversioned:
        problems.append(f"unversioned exports (no version node; each must carry {node}): {sorted(unversioned)}")
    if elsewhere:
        problems.append(f"exports under another version node than {node}: {sorted(elsewhere)}")
    if nodes - {node}:
        problems.append(f"defines version node {sorted(nodes - {node})}, beyond {node}")
    if not kind.python:
        undefined = run("nm", "-D", "--undefined-only", path)
        python = [line.split()[-1] for line in undefined.splitlines() if re.match(r"_?Py", line.split()[-1])]
        if python:
            problems.append(f"references Python symbols, as no {kind.name} may: {python}")
    if needed:
        dynamic = run("readelf", "-d", path)
        libraries = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic))
        if not libraries <= set(needed):
            problems.append(f"needs {sorted(libraries - set(needed))}, beyond {needed}")
        if "Requesting program interpreter" in run("readelf", "-l", path):
            problems.append("names a program interpreter")
    return found, problems


def check_pe(path, kind, needed):
    headers = run(tool("x86_64-w64-mingw32-objdump", "llvm-objdump"), "-p", path)
    # The names follow the line "[Ordinal/Name Pointer] Table", up to a blank line: one
    # "[ n] name" a line, or "[ n] +base[ m]  hint name" from binutils 2.42 on.
    table = re.search(r"^\[Ordinal/Name Pointer\] Table.*\n((?:.+\n?)*)", headers, re.MULTILINE)
    rows = table.group(1).splitlines() if table else []
    found = {row.split()[-1] for row in rows if re.match(r"\s*\[\s*\d+\]", row)}
    allowed = WINDOWS_SYSTEM_DLLS | kind.imports
    imports = {dll.lower() for dll in re.findall(r"DLL Name: (\S+)", headers)}
    problems = [f"imports from {dll}; allowed: {sorted(allowed)}" for dll in sorted(imports - allowed)]
    return found, problems


def check_macho(path, kind, needed):
    trie = run(tool("llvm-objdump"), "--macho", "--exports-trie", path)
    names = {line.split()[-1] for line in trie.splitlines()[1:] if line.startswith("0x")}
    found = {name[1:] if name.startswith("_") else name for name in names - MACHO_LINKER_SYMBOLS}
    return found, []


def check(path, needed):
    kind = kind_of(path)
    with open(path, "rb") as binary:
        magic = binary.read(4)
    if magic == b"\x7fELF":
        found, problems = check_elf(path, kind, needed)
    elif magic[:2] == b"MZ":
        found, problems = check_pe(path, kind, needed)
    elif magic in (b"\xcf\xfa\xed\xfe", b"\xfe\xed\xfa\xcf"):
        found, problems = check_macho(path, kind, needed)
    else:
        sys.exit(f"{path}: neither ELF, PE nor Mach-O")
    if found - kind.exports:
        problems.append(f"extra exports, not documented for the {kind.name} file: {sorted(found - kind.exports)}")
    if kind.exports - found:
        problems.append(f"missing exports, documented for the {kind.name} file: {sorted(kind.exports - found)}")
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
            print(f"{path}: exactly its {len(kind_of(path).exports)} exports")
        failed |= bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
