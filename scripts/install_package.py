"""Prepares the virtual environment the Python suite runs in under CTest: a fresh one,
holding the package as pip installs it for a user, and seeing the test tools of the
environment this script runs in through a .pth file.

The package is built from the source tree with the build's own settings, incrementally in
--build-dir, or is the wheel given with --wheel (the pipeline's). With --preload, the environment's python
becomes a wrapper that preloads that library (a sanitizer's runtime), so the console
script and every interpreter the tests start through sys.executable run under it too.
"""

import argparse
import os
import shutil
import subprocess
import sys
import sysconfig
import venv


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--venv", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--build-type", required=True)
    parser.add_argument("--define", action="append", default=[], help="NAME=VALUE, a CMake definition")
    parser.add_argument("--wheel", default="")
    parser.add_argument("--preload", default="")
    args = parser.parse_args()

    shutil.rmtree(args.venv, ignore_errors=True)
    venv.create(args.venv, with_pip=True, symlinks=True)
    python = os.path.join(args.venv, "bin", "python")
    purelib = subprocess.check_output(
        [python, "-c", "import sysconfig; print(sysconfig.get_paths()['purelib'])"], text=True
    ).strip()
    with open(os.path.join(purelib, "corvane-test-tools.pth"), "w") as pth:
        pth.write(sysconfig.get_paths()["purelib"] + "\n")

    # --ignore-installed: the tools' environment may hold a corvane of its own (the README's
    # demo installs one there), which pip would otherwise find through the .pth file above and
    # call already satisfied. Installed here, this build's package comes first on sys.path.
    pip = [python, "-m", "pip", "install", "-q", "--no-deps", "--ignore-installed", "--disable-pip-version-check"]
    if args.wheel:
        subprocess.check_call(pip + [args.wheel])
    else:
        # The long form: the pip a venv of Debian 12's python3 bundles (23.0.1) has no -C.
        settings = [f"build-dir={args.build_dir}", f"cmake.build-type={args.build_type}"]
        settings += [f"cmake.define.{definition}" for definition in args.define]
        settings = [f"--config-settings={setting}" for setting in settings]
        subprocess.check_call(pip + ["--no-build-isolation", *settings, args.source])

    # The suite runs from the repository root: the package it imports must be the installed one.
    location = subprocess.check_output(
        [python, "-c", "import corvane; print(corvane.__file__)"], cwd=args.source, text=True
    ).strip()
    if not location.startswith(os.path.abspath(args.venv)):
        sys.exit(f"corvane was imported from {location}, not from {args.venv}")

    if args.preload:
        base = os.path.realpath(python)
        os.remove(python)
        with open(python, "w") as wrapper:
            wrapper.write(
                "#!/usr/bin/env bash\n"
                f'export LD_PRELOAD="${{LD_PRELOAD:+$LD_PRELOAD:}}{args.preload}"\n'
                f'exec -a "$0" "{base}" "$@"\n'
            )
        os.chmod(python, 0o755)


if __name__ == "__main__":
    main()
