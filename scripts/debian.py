"""What the test command reads off the Debian release it runs on, so that nothing names one
release: its code name, its default CPython, its configured mirror, the names of its
packages, and an apt configuration of our own for source packages and other architectures'
packages that leaves the machine's apt untouched."""

import glob
import os
import re
import subprocess


def codename():
    with open("/etc/os-release") as release:
        return re.search(r"^VERSION_CODENAME=(\S+)", release.read(), re.MULTILINE).group(1)


def default_python():
    """The version of the release's own python3, as "3.11"."""
    with open("/usr/share/python3/debian_defaults") as defaults:
        return re.search(r"^default-version\s*=\s*python(\d+\.\d+)", defaults.read(), re.MULTILINE).group(1)


def mirror():
    """The URI of the Debian archive this machine's apt is configured with, from a deb822
    .sources file or a one-line sources.list, whichever the machine has."""
    suite = codename()
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as sources:
            for stanza in sources.read().split("\n\n"):
                fields = dict(re.findall(r"^(\w[\w-]*):\s*(.*)$", stanza, re.MULTILINE))
                if "deb" in fields.get("Types", "").split() and suite in fields.get("Suites", "").split():
                    return fields["URIs"].split()[0]
    for path in ["/etc/apt/sources.list", *sorted(glob.glob("/etc/apt/sources.list.d/*.list"))]:
        if os.path.exists(path):
            with open(path) as sources:
                for line in sources:
                    match = re.match(r"^deb\s+(?:\[[^\]]*\]\s+)?(\S+)\s+(\S+)", line)
                    if match and match.group(2) == suite:
                        return match.group(1)
    raise SystemExit(f"no Debian mirror for {suite} in /etc/apt")


def with_libraries(packages, architecture):
    """The packages and every library package they depend on, however deep (a release may
    rename one, libssl3t64, or add one, OpenSSL's libzstd1): what a sysroot of them needs for
    its programs to link and run. Other dependencies (tzdata, netbase) and the headers of
    those libraries are left out."""
    wanted, queue = set(packages), list(packages)
    while queue:
        listing = subprocess.run(
            ["apt-cache", "depends", *[f"{name}:{architecture}" for name in queue]],
            capture_output=True,
            text=True,
            check=True,
        ).stdout
        found = {name.split(":")[0] for name in re.findall(r"^\s*\|?(?:Pre)?Depends:\s*(\S+)", listing, re.MULTILINE)}
        queue = sorted(name for name in found - wanted if re.match(r"(lib|zlib)[^<]*(?<!-dev)(?<!-bin)$", name))
        wanted.update(queue)
    return sorted(wanted)


def installed_version(package):
    return subprocess.run(
        ["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True, text=True, check=True
    ).stdout


class SourceArchive:
    """apt-get source through a configuration of our own: deb-src lines for this release and
    the newer suites, from the machine's mirror, with lists and downloads under root."""

    def __init__(self, root):
        self.root = root
        for folder in ("state/lists/partial", "cache/archives/partial", "parts"):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        suites = dict.fromkeys([codename(), "stable", "testing", "unstable"])
        keyring = "/usr/share/keyrings/debian-archive-keyring.gpg"
        uri = mirror()
        with open(os.path.join(root, "sources.list"), "w") as sources:
            for suite in suites:
                sources.write(f"deb-src [signed-by={keyring}] {uri} {suite} main\n")
        self.options = [
            f"-oDir::Etc::SourceList={root}/sources.list",
            f"-oDir::Etc::SourceParts={root}/parts",
            f"-oDir::State={root}/state",
            f"-oDir::Cache={root}/cache",
            "-oDir::State::status=/var/lib/dpkg/status",
            # As root apt would hand the download to its own user, who cannot write here.
            "-oAPT::Sandbox::User=root",
            # A mirror that serves a snapshot holds Release files past their Valid-Until date.
            "-oAcquire::Check-Valid-Until=false",
        ]
        self.updated = False

    def download(self, package, folder):
        """Downloads the newest version of a source package whose files the mirror still
        holds (an index can name a version that has left the pool) into folder; returns its
        upstream version."""
        if not self.updated:
            subprocess.run(["apt-get", *self.options, "update", "-qq"], check=True)
            self.updated = True
        listing = subprocess.run(
            ["apt-cache", *self.options, "showsrc", package], capture_output=True, text=True, check=True
        ).stdout
        versions = sorted(set(re.findall(r"^Version: (\S+)", listing, re.MULTILINE)), key=version_key, reverse=True)
        for version in versions:
            os.makedirs(folder, exist_ok=True)
            fetched = subprocess.run(
                ["apt-get", *self.options, "source", "-qq", "--download-only", f"{package}={version}"],
                cwd=folder,
                capture_output=True,
            )
            if fetched.returncode == 0:
                return version.split(":")[-1].split("-")[0]
        raise SystemExit(f"no version of the source package {package} could be downloaded: {versions}")


def version_key(version):
    upstream = version.split(":")[-1].split("-")[0]
    return [(0, int(part)) if part.isdigit() else (1, part) for part in re.split(r"[.~+]", upstream)]
