"""The metadata of both distributions as declared: python check_metadata.py SDIST WHEEL
VERSION LICENSE_FILE. The version is the source tree's, the license MIT the PEP 639 way
with the LICENSE file carried by both, and every classifier a known one."""

import email.parser
import sys
import tarfile
import zipfile

import trove_classifiers


sdist, wheel, version, license_file = sys.argv[1:]
with tarfile.open(sdist) as archive:
    root = archive.getnames()[0].split("/")[0]
    pkg_info = archive.extractfile(f"{root}/PKG-INFO").read().decode()
    sdist_license = archive.extractfile(f"{root}/LICENSE").read()
with zipfile.ZipFile(wheel) as archive:
    info = next(name.split("/")[0] for name in archive.namelist() if name.endswith(".dist-info/METADATA"))
    metadata = archive.read(f"{info}/METADATA").decode()
    wheel_license = archive.read(f"{info}/licenses/LICENSE")
assert sdist_license == wheel_license == open(license_file, "rb").read(), "LICENSE differs"
for name, text in (("PKG-INFO", pkg_info), ("METADATA", metadata)):
    fields = email.parser.Parser().parsestr(text)
    assert fields["Version"] == version, (name, fields["Version"], version)
    assert fields["License-Expression"] == "MIT" and fields.get_all("License-File") == ["LICENSE"], name
    classifiers = fields.get_all("Classifier")
    unknown = [c for c in classifiers if c not in trove_classifiers.classifiers]
    assert not unknown, (name, unknown)
    assert not [c for c in classifiers if c.startswith("License ::")], "PEP 639 replaces license classifiers"
