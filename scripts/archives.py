"""Unpacking the archives the set-up downloads (CPython's and the libraries' sources, the
embeddable CPython's source distribution), as root, on every CPython from 3.11.0 on.

The whole archive is checked before anything is written, by one rule that needs no look at
the disk: every name and every link's text is relative and never climbs with '..', so that
by any reading (the kernel's, following links) it stays below the folder; nothing is written
through a link or into a file of the archive; a hard link names a file unpacked before it,
read from the archive's root; a path the system could not resolve whole is refused; there
is no device, FIFO or other special file, and no name given twice. What is written holds no
setuid, setgid or sticky bit and no group or other write bit, and belongs to the set-up.
Where this CPython has tarfile's "data" filter (3.11.4 on; Debian 12 has 3.11.2), every
member goes through it too, so that a newer CPython's refusal stands.

The members are then written here, not by tarfile (whose fallback for a link it cannot make
unpacks the member the link names, unchecked), into a fresh folder inside the destination,
links last, and moved into place whole: a refused or failed archive leaves nothing behind."""

import os
import re
import shutil
import stat
import tarfile
import tempfile


class UnsafeMember(Exception):
    """A member the set-up refuses to unpack: the archive is not what was expected."""


def parts_of(text, member, what):
    """The components of a member's name or a link's text (what: which of the two), or
    UnsafeMember naming the member."""
    if text.startswith("/") or os.path.isabs(text):
        raise UnsafeMember(f"{member!r}: {what} {text!r} is an absolute path")
    if ".." in re.split(r"[\\/]", text):
        raise UnsafeMember(f"{member!r}: {what} {text!r} climbs with '..'")
    return tuple(part for part in text.split("/") if part not in ("", "."))


def safe_mode(member):
    """The member's mode as written: no setuid, setgid or sticky bit, no group or other
    write bit; the owner may always read and write a file and enter a folder."""
    mode = member.mode & 0o755
    if member.isdir():
        return mode | 0o700
    if not mode & stat.S_IXUSR:
        mode &= ~0o111
    return mode | 0o600


def planned(members, staging, folder):
    """Each member with its path's components, once every member has passed the checks."""
    path_max, name_max = os.pathconf(staging, "PC_PATH_MAX"), os.pathconf(staging, "PC_NAME_MAX")
    kinds = {}  # the components of each path the archive makes: "folder", "file" or "link"
    plan = []
    for member in members:
        name = member.name
        parts = parts_of(name, name, "its name")
        if not (member.isreg() or member.isdir() or member.issym() or member.islnk()):
            raise UnsafeMember(f"{name!r}: a device, FIFO or other special file")
        if not parts:
            if member.isdir():
                continue  # the folder itself
            raise UnsafeMember(f"{name!r}: names the folder itself")
        if any(len(os.fsencode(part)) > name_max for part in parts) or (
            len(os.fsencode(os.path.join(staging, *parts))) >= path_max
        ):
            raise UnsafeMember(f"{name!r}: a path too long for the system to resolve")
        if (parts[0],) not in kinds and os.path.lexists(os.path.join(folder, parts[0])):
            raise UnsafeMember(f"{name!r}: already in {folder}")
        for depth in range(1, len(parts)):
            kind = kinds.setdefault(parts[:depth], "folder")
            if kind != "folder":
                raise UnsafeMember(f"{name!r}: written through {'/'.join(parts[:depth])!r}, a {kind} of the archive")
        kind = "folder" if member.isdir() else "link" if member.issym() else "file"
        if parts in kinds and not (kind == kinds[parts] == "folder"):
            raise UnsafeMember(f"{name!r}: given twice")
        target = None
        if member.issym():
            parts_of(member.linkname, name, "its link")
            if not member.linkname or len(os.fsencode(member.linkname)) >= path_max:
                raise UnsafeMember(f"{name!r}: a link the system could not resolve ({len(member.linkname)} bytes)")
        elif member.islnk():
            target = parts_of(member.linkname, name, "its hard link")
            if kinds.get(target) != "file":
                raise UnsafeMember(f"{name!r}: a hard link to {member.linkname!r}, no file unpacked before it")
        if hasattr(tarfile, "data_filter"):
            try:
                tarfile.data_filter(member, staging)
            except tarfile.FilterError as error:
                raise UnsafeMember(f"{name!r}: refused by tarfile's data filter: {error}") from None
        kinds[parts] = kind
        plan.append((member, parts, target))
    return plan


def write(tar, plan, staging):
    """The checked members, written under staging: folders and files, then hard links, then
    the symbolic links, so that nothing is written through a link; modes and times last."""
    for member, parts, target in plan:
        path = os.path.join(staging, *parts)
        os.makedirs(path if member.isdir() else os.path.dirname(path), exist_ok=True)
        if member.isreg():
            with tar.extractfile(member) as source, open(path, "xb") as copy:
                shutil.copyfileobj(source, copy)
        elif member.islnk():
            os.link(os.path.join(staging, *target), path, follow_symlinks=False)
    for member, parts, _ in plan:
        if member.issym():
            os.symlink(member.linkname, os.path.join(staging, *parts))
    # Children before their folders, whose modes may forbid writing in them.
    for member, parts, _ in reversed(plan):
        path = os.path.join(staging, *parts)
        if not (member.issym() or member.islnk()):
            os.chmod(path, safe_mode(member))
        os.utime(path, (member.mtime, member.mtime), follow_symlinks=False)


def extract_tar(archive, folder):
    """Unpacks the tar archive (any compression) into folder, or refuses it whole with
    UnsafeMember naming the first member that breaks the rule."""
    folder = os.path.realpath(folder)
    os.makedirs(folder, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".unpacking-", dir=folder)
    moved = []
    try:
        with tarfile.open(archive) as tar:
            plan = planned(tar.getmembers(), staging, folder)
            write(tar, plan, staging)
        for entry in os.listdir(staging):
            os.rename(os.path.join(staging, entry), os.path.join(folder, entry))
            moved.append(os.path.join(folder, entry))
    except BaseException:
        for path in moved:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.unlink(path)
        raise
    finally:
        shutil.rmtree(staging, ignore_errors=True)
