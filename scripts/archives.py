"""Unpacking the archives the set-up downloads (CPython's and the libraries' sources, the
embeddable CPython's source distribution) on every CPython from 3.11.0 on.

The standard library's "data" filter refuses what could write outside the folder or make
files of another kind; it came in CPython 3.11.4 (Debian 12 has 3.11.2). Where it is
missing, the same refusals are made here, member by member, before anything is written."""

import copy
import os
import stat
import tarfile


class UnsafeMember(Exception):
    """A member the set-up refuses to unpack: the archive is not what was expected."""


def checked_member(member, folder):
    """The member as it is written into folder (ownership dropped, modes without setuid,
    setgid, sticky or group and other write bits), or UnsafeMember."""
    name = member.name
    if name.startswith("/") or os.path.isabs(name):
        raise UnsafeMember(f"{name!r}: an absolute path")
    if ".." in name.replace("\\", "/").split("/"):
        raise UnsafeMember(f"{name!r}: a path through '..'")
    if not (member.isreg() or member.isdir() or member.issym() or member.islnk()):
        raise UnsafeMember(f"{name!r}: a device, FIFO or other special file")
    if member.issym() or member.islnk():
        if os.path.isabs(member.linkname):
            raise UnsafeMember(f"{name!r}: a link to the absolute path {member.linkname!r}")
        start = os.path.dirname(name) if member.issym() else ""
        target = os.path.realpath(os.path.join(folder, start, member.linkname))
        if os.path.commonpath([target, folder]) != folder:
            raise UnsafeMember(f"{name!r}: a link to {member.linkname!r}, outside the folder")
    # Through links unpacked earlier, the path itself must stay inside too.
    if os.path.commonpath([os.path.realpath(os.path.join(folder, name)), folder]) != folder:
        raise UnsafeMember(f"{name!r}: leads outside the folder")
    member = copy.copy(member)
    member.uid, member.gid, member.uname, member.gname = os.getuid(), os.getgid(), "", ""
    member.mode &= 0o755
    if member.isreg() or member.islnk():
        if not member.mode & stat.S_IXUSR:
            member.mode &= ~0o111
        member.mode |= 0o600
    elif member.isdir():
        member.mode |= 0o700
    return member


def extract_tar(archive, folder):
    """Unpacks the tar archive (any compression) into folder."""
    folder = os.path.realpath(folder)
    with tarfile.open(archive) as tar:
        if hasattr(tarfile, "data_filter"):
            tar.extractall(folder, filter="data")
            return
        # One by one, so that each member is checked against the links unpacked before it.
        for member in tar:
            tar.extract(checked_member(member, folder), folder)
