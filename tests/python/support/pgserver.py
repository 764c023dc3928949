"""A throwaway PostgreSQL server: initdb into a new temporary folder, a postmaster that
listens only on a Unix socket in that folder, and a stop that removes everything.

PostgreSQL refuses to run as root, so under root the server runs as the `postgres` user
Debian's package creates; otherwise as the current user. The postmaster is a direct
child started with a parent-death signal, so it shuts down even when its parent is
killed before it can stop it. Used by the integration tests and bench/pg_index.py."""

import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

SUPERUSER = "corvane"
PORT = 5432  # only names the socket file: nothing listens on TCP
RUN_AS_UNDER_ROOT = "postgres"


def server_environment():
    """The environment without preloaded libraries (the sanitizer runtime, the fault
    injector): they are there for corvane, not for the server."""
    return {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}


def find_bindir():
    """The folder of Debian's newest installed PostgreSQL server, or None."""
    found = glob.glob("/usr/lib/postgresql/*/bin/postgres")
    if not found:
        return None
    newest = max(found, key=lambda path: [int(n) for n in re.findall(r"\d+", path)])
    return os.path.dirname(newest)


class Server:
    """Start with `start()` (or `with Server() as server:`), connect through `conninfo`,
    and stop with `stop()`, which is safe to call on every path and more than once."""

    def __init__(self, bindir, settings=None):
        self.bindir = bindir
        self.settings = {
            "listen_addresses": "",
            # A throwaway server needs no crash safety.
            "fsync": "off",
            "synchronous_commit": "off",
            "full_page_writes": "off",
            **(settings or {}),
        }
        self.folder = None
        self.process = None

    @property
    def conninfo(self):
        return f"host={self.folder} port={PORT} user={SUPERUSER} dbname=postgres"

    def _as_server_user(self, *argv, pdeathsig=False):
        command = ["setpriv"]
        if os.geteuid() == 0:
            command += [f"--reuid={RUN_AS_UNDER_ROOT}", f"--regid={RUN_AS_UNDER_ROOT}", "--init-groups"]
        if pdeathsig:
            command.append("--pdeathsig=INT")  # INT: PostgreSQL's fast shutdown
        return command + ["--", *argv]

    def start(self, timeout=60):
        self.folder = tempfile.mkdtemp(prefix="corvane-pg-")
        try:
            if os.geteuid() == 0:
                import pwd  # POSIX only; conftest imports this module on every platform

                user = pwd.getpwnam(RUN_AS_UNDER_ROOT)
                os.chown(self.folder, user.pw_uid, user.pw_gid)
            data = os.path.join(self.folder, "data")
            subprocess.run(
                self._as_server_user(
                    os.path.join(self.bindir, "initdb"),
                    "-D",
                    data,
                    "-U",
                    SUPERUSER,
                    "--auth=trust",
                    "--encoding=UTF8",
                    "--locale=C",
                    "--no-sync",
                ),
                check=True,
                capture_output=True,
                text=True,
                env=server_environment(),
            )
            options = [arg for key, value in self.settings.items() for arg in ("-c", f"{key}={value}")]
            log = open(os.path.join(self.folder, "server.log"), "wb")
            with log:
                self.process = subprocess.Popen(
                    self._as_server_user(
                        os.path.join(self.bindir, "postgres"),
                        "-D",
                        data,
                        "-k",
                        self.folder,
                        "-p",
                        str(PORT),
                        *options,
                        pdeathsig=True,
                    ),
                    stdin=subprocess.DEVNULL,
                    stdout=log,
                    stderr=subprocess.STDOUT,
                    env=server_environment(),
                )
            self._wait_ready(timeout)
        except BaseException:
            self.stop()
            raise
        return self

    def _wait_ready(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise RuntimeError(f"PostgreSQL exited with status {self.process.returncode}:\n{self.log()}")
            ready = subprocess.run(
                [os.path.join(self.bindir, "pg_isready"), "-q", "-h", self.folder, "-p", str(PORT), "-U", SUPERUSER],
                check=False,
                env=server_environment(),
            )
            if ready.returncode == 0:
                return
            if time.monotonic() > deadline:
                raise RuntimeError(f"PostgreSQL did not accept connections within {timeout} s:\n{self.log()}")
            time.sleep(0.1)

    def log(self):
        try:
            with open(os.path.join(self.folder, "server.log"), errors="replace") as log:
                return log.read()
        except OSError as error:
            return f"(no server log: {error})"

    def stop(self, timeout=30):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)  # fast shutdown: end sessions, checkpoint, exit
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc_info):
        self.stop()
