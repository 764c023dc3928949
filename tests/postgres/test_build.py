"""The Makefile builds only an extension whose control file and SQL script are of the
library's version (core/version.hpp): a copy of the sources with one of them changed is
refused before anything is compiled."""

import os
import re
import shutil
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def library_version():
    with open(os.path.join(ROOT, "core", "version.hpp")) as header:
        parts = re.findall(r"kVersion\w* = (\d+);", header.read())
    return ".".join(parts)


def spoil_control(folder, version):
    path = os.path.join(folder, "corvane.control")
    with open(path) as control:
        text = control.read()
    with open(path, "w") as control:
        control.write(text.replace(f"default_version = '{version}'", "default_version = '0.0.1'"))


def drop_script(folder, version):
    os.remove(os.path.join(folder, f"corvane--{version}.sql"))


# (how the copy differs, what the Makefile says; None where it builds)
CASES = [
    (None, None),
    (spoil_control, "corvane.control's default_version differs from the library's version"),
    (drop_script, "no corvane--{version}.sql for the library's version"),
]


@pytest.mark.parametrize("spoil, refusal", CASES, ids=["as-shipped", "control-file", "sql-script"])
def test_the_makefile_refuses_sources_of_another_version(tmp_path, spoil, refusal):
    version = library_version()
    sources = tmp_path / "tree"
    shutil.copytree(os.path.join(ROOT, "postgres"), sources / "postgres")
    shutil.copytree(os.path.join(ROOT, "core"), sources / "core")
    if spoil:
        spoil(sources / "postgres", version)
    build = tmp_path / "build"
    build.mkdir()
    makefile = sources / "postgres" / "Makefile"
    command = ["make", "-n", "-f", str(makefile), f"PG_CONFIG={os.environ['CORVANE_PG_CONFIG']}"]
    done = subprocess.run(command, cwd=build, capture_output=True, text=True)
    if refusal is None:
        assert done.returncode == 0, done.stderr
        assert "module.cpp" in done.stdout
    else:
        assert done.returncode != 0
        assert refusal.format(version=version) in done.stderr
        assert "module.cpp" not in done.stdout
