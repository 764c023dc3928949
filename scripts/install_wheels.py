"""Installs wheels into a virtual environment of another interpreter (an emulated one)
from the host, as pip would: python install_wheels.py VENV PYTHON_VERSION WHEEL...

The environment's scripts start its own interpreter, so they run under the emulator."""

import sys

from installer import install
from installer.destinations import SchemeDictionaryDestination
from installer.sources import WheelFile


def main():
    venv, version, wheels = sys.argv[1], sys.argv[2], sys.argv[3:]
    site = f"{venv}/lib/python{version}/site-packages"
    scheme = {
        "purelib": site,
        "platlib": site,
        "scripts": f"{venv}/bin",
        "data": venv,
        "headers": f"{venv}/include/site/python{version}",
    }
    destination = SchemeDictionaryDestination(scheme, interpreter=f"{venv}/bin/python", script_kind="posix")
    for path in wheels:
        with WheelFile.open(path) as source:
            install(source, destination, {"INSTALLER": b"scripts/install_wheels.py\n"})


if __name__ == "__main__":
    main()
