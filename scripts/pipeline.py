"""Builds and tests every row of scripts/rows.toml through one pipeline: the row's set-up
(scripts/platforms.py), `cmake --workflow --preset`, the wheel, one check of the exports of
every binary it ships, the install into each of the row's interpreters, and the Python suite.

    python scripts/pipeline.py           every row, two side by side (one per core), each in
                                         a process group of its own, with its own log
                                         (build/logs/<row>.log, shown when it ends) and time
                                         limit; every group is stopped on every path
    python scripts/pipeline.py ROW...    the rows named, one after another, on the terminal
    python scripts/pipeline.py --newest-source-python
                                         the python (with the test tools) of the newest
                                         CPython the rows build from source, built once
"""

import glob
import importlib.util
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import types
import zipfile

import check_exports
import platforms
import rows

ROOT = platforms.ROOT
ROWS = rows.load(platforms.SETUPS)
LOGS = os.path.join(ROOT, "build", "logs")
SIDE_BY_SIDE = 2
started = time.monotonic()


def step(row, text):
    print(f"\n== {row}: {text} ({time.monotonic() - started:.0f}s so far)", flush=True)


def preset_build_dir(workflow):
    """The build folder of a workflow preset: build/<its configure preset>, where every
    configure preset builds (they take their folder from one mixin, "layout")."""
    with open(os.path.join(ROOT, "CMakePresets.json")) as file:
        workflows = {preset["name"]: preset for preset in json.load(file)["workflowPresets"]}
    return os.path.join(ROOT, "build", workflows[workflow]["steps"][0]["name"])


def tracked_copy(folder):
    """The files git tracks or would track, as the working tree has them, copied into folder:
    what a fresh clone holds, with this tree's edits. The build backend's walk of the tree
    for the source distribution follows links, and build/ holds links of the rows' set-ups
    (a wine prefix's drive z: is /), which it would walk for ever."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                            check=True, capture_output=True).stdout.decode().split("\0")  # fmt: skip
    copy = os.path.join(folder, "corvane")
    for path in filter(None, listed):
        if os.path.lexists(os.path.join(ROOT, path)):
            os.makedirs(os.path.dirname(os.path.join(copy, path)), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, path), os.path.join(copy, path), follow_symlinks=False)
    return copy


def build_wheel(name, row, setup, interpreters, folder):
    """The row's wheel, in folder: built from a source distribution where the row says so
    (checked with it, then repaired to a manylinux tag), or by pip from the tree with the
    set-up's settings, in the host's CMake and scikit-build-core (an isolated build would
    fetch tools of the target) or in the row's interpreter where its ABI is its own."""
    shutil.rmtree(folder, ignore_errors=True)
    raw = os.path.join(rows.folder(name), "dist-raw")
    shutil.rmtree(raw, ignore_errors=True)
    builder = interpreters[0].builder if row.get("builds_wheel") else platforms.HOST_PYTHON
    if row.get("sdist"):
        with tempfile.TemporaryDirectory() as clean:
            platforms.run("{} -m build --quiet --outdir {} {}", builder, raw, tracked_copy(clean))
    else:
        env = dict(os.environ, _PYTHON_HOST_PLATFORM=setup.host_platform) if setup.host_platform else None
        settings = [f"--config-settings={setting}" for setting in setup.wheel_settings]
        platforms.run("{} -m pip wheel -q --no-deps --no-build-isolation -w {} {} --config-settings=build-dir={} {}",
                      builder, raw, ROOT, os.path.join(rows.folder(name), "wheel-build"), settings,
                      env=env)  # fmt: skip
    built = glob.glob(f"{raw}/corvane-*.whl")
    if len(built) != 1:
        raise SystemExit(f"{raw} holds no single wheel: {os.listdir(raw)}")
    os.makedirs(folder)
    finish = rows.wheel_finish(row)
    if finish == "manylinux":
        # "auto" takes the most widely installable policy the wheel satisfies.
        platforms.run("auditwheel repair --plat auto --wheel-dir {} {}", folder, built[0])
    elif finish == "musllinux":
        # The export check (musl's libc the only library needed) checks what auditwheel would.
        platforms.run("{} -m wheel tags --remove --platform-tag {} {}", platforms.HOST_PYTHON, row["wheel"], built[0])
        shutil.move(glob.glob(f"{raw}/corvane-*.whl")[0], folder)
    else:
        shutil.move(built[0], folder)
    for sdist in glob.glob(f"{raw}/corvane-*.tar.gz"):
        shutil.copy(sdist, folder)
        platforms.run("bash {} {}", os.path.join(ROOT, "tests", "dist", "check_dist.sh"), folder)
    wheels = [path for path in glob.glob(f"{folder}/corvane-*.whl") if row["wheel"] in os.path.basename(path)]
    if len(wheels) != 1:
        raise SystemExit(f"{folder} holds no single {row['wheel']} wheel: {os.listdir(folder)}")
    wheel = wheels[0]
    if "-abi3-" in wheel:
        platforms.run("abi3audit --strict --summary {}", wheel)
    if finish == "manylinux":
        report = platforms.output("auditwheel show {}", wheel)
        print(report)
        if 'consistent with the following platform tag: "manylinux_' not in " ".join(report.split()):
            raise SystemExit(f"{wheel} fits no manylinux platform tag")
    return wheel


def wheel_of(name):
    """The wheel another row built, for a row that installs it."""
    row = ROWS[name]
    wheels = glob.glob(os.path.join(rows.folder(name), "dist", f"corvane-*{row['wheel']}*.whl"))
    if len(wheels) != 1:
        raise SystemExit(f"row {name} has built no single {row['wheel']} wheel: run that row first")
    return wheels[0]


def binaries_of_kinds(files):
    """The files that are binaries corvane ships, each with its kind (tests/abi/exports.txt)."""
    kinds = check_exports.kinds()
    found, seen = {}, set()
    for path in sorted(files):
        if not re.search(r"\.(so(\.[0-9]+)*|pyd|dll|dylib)$", path):
            continue  # the stubs beside a module (_native.pyi) share its name
        matching = [kind for kind in kinds if re.fullmatch(kind.files, os.path.basename(path))]
        # A library's links (libcorvane.so, libcorvane.dylib) name the one file they lead to.
        if matching and os.path.isfile(path) and os.path.realpath(path) not in seen:
            seen.add(os.path.realpath(path))
            found[path] = matching[0]
    return found


def shipped_binaries(name, row, wheel):
    """The binaries the row's export check reads: those of the preset's build (the library
    where a wheel ships the rest, every kind where none does) and every binary in the wheel,
    which must carry one file of each kind a wheel carries, whatever the platform."""
    binaries = []
    if "preset" in row:
        build = preset_build_dir(row["preset"])
        built = binaries_of_kinds(glob.glob(f"{build}/*/*"))
        binaries += [path for path, kind in built.items() if kind.name == "library" or "wheel" not in row]
    if wheel and "wheel" in row:
        unpacked = os.path.join(rows.folder(name), "wheel-files")
        shutil.rmtree(unpacked, ignore_errors=True)
        with zipfile.ZipFile(wheel) as archive:
            archive.extractall(unpacked)
        shipped = binaries_of_kinds(glob.glob(f"{unpacked}/corvane/**", recursive=True))
        carried = sorted(kind.name for kind in shipped.values())
        wanted = sorted(kind.name for kind in check_exports.kinds() if kind.wheel)
        if carried != wanted:
            raise SystemExit(f"{wheel} carries binaries of the kinds {carried}, not {wanted} (tests/abi/exports.txt)")
        binaries += shipped
    return binaries


def sqlite_file_name(row):
    """The file name corvane.sqlite.path() looks for on the row's platform, read from the
    package's own table without importing the package (which needs the built module)."""
    spec = importlib.util.spec_from_file_location("sqlite_names", os.path.join(ROOT, "python", "corvane", "sqlite.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module._FILE_NAMES[rows.platform(row)]


def check_sqlite_file(row, binaries):
    """Wherever the row built the SQLite extension (its wheel, its preset's build), it has
    the name the package loads it by."""
    expected = sqlite_file_name(row)
    files = binaries + (glob.glob(f"{preset_build_dir(row['preset'])}/*/*") if "preset" in row else [])
    for path in [path for path, kind in binaries_of_kinds(files).items() if kind.name == "sqlite"]:
        if os.path.basename(path) != expected:
            raise SystemExit(f"the build made {path}, but corvane.sqlite.path() looks for {expected} on this platform")


def interposer(row):
    """The fault injector built by the row's preset, or by the native row's build for a row
    without one; none where the build makes none (Windows)."""
    build = preset_build_dir(row.get("preset", ROWS["native"]["preset"]))
    path = os.path.join(build, "tests", "interpose", "libcorvane_interpose.so")
    return path if os.path.exists(path) else ""


def run_row(name):
    """Every step of one row, in this process; the row's set-up is stopped on every path."""
    row = ROWS[name]
    place = types.SimpleNamespace(
        row=row, dir=rows.folder(name), setup=rows.setup_folder(row) if "preset" in row else ""
    )
    os.makedirs(place.dir, exist_ok=True)
    setup = platforms.Setup()
    try:
        if "setup" in row:
            step(name, f"set-up ({row['setup']})")
            setup = platforms.SETUPS[row["setup"]](place)
        interpreters = platforms.interpreters(row, place, setup)
        env = dict(os.environ, **setup.env, CORVANE_ROW=name)
        if "preset" in row:
            step(name, f"cmake --workflow --preset {row['preset']}")
            platforms.run("cmake --workflow --preset {}", row["preset"], env=env, cwd=ROOT)
        wheel = None
        if "wheel" in row:
            step(name, "wheel")
            wheel = build_wheel(name, row, setup, interpreters, os.path.join(place.dir, "dist"))
        elif "wheel_from" in row:
            wheel = wheel_of(row["wheel_from"])
        binaries = shipped_binaries(name, row, wheel)
        if binaries:
            step(name, "exports of every shipped binary")
            needed = [f"--needed={library}" for library in row.get("needed", [])]
            platforms.run("{} {} {} {}", sys.executable, f"{ROOT}/scripts/check_exports.py", needed, binaries)
        check_sqlite_file(row, binaries)
        injector = interposer(row)
        suite_env = dict(env, CORVANE_INTERPOSE=injector) if injector else env
        installed = []
        for interpreter in interpreters:
            step(name, f"install into {interpreter.name}")
            python = interpreter.install(wheel)
            installed.append(python)
            # From the repository root, as the suite runs: corvane must come from the environment.
            platforms.run("{} -c {}", python, "import corvane, sys; sys.exit(not corvane.__file__.startswith(sys.prefix))",
                          cwd=ROOT)  # fmt: skip
            for suite in interpreter.suites:
                step(name, f"{suite} in {interpreter.name}")
                platforms.run("{} -m pytest -q -p no:cacheprovider -rs {}", python, suite, env=suite_env, cwd=ROOT)
        for server in row.get("servers", []):
            named = server["kind"] + (f"=={server['version']}" if "version" in server else "")
            step(name, f"PostgreSQL extension on the {named} server")
            # The Python tests of the extension run in the row's first interpreter, which holds the package.
            python = ["--python", installed[0][0]] if installed else []
            platforms.run("{} {} --pg-config {} {}", sys.executable, f"{ROOT}/tests/postgres/run.py", named, python,
                          env=env, cwd=ROOT)  # fmt: skip
        step(name, "passed")
    finally:
        if setup.stop:
            setup.stop()


def stop_group(process):
    """Stops a row's whole process group: SIGTERM, which lets the row stop its own set-up,
    then SIGKILL for whatever is left after a grace period."""
    for sig, grace in ((signal.SIGTERM, 30), (signal.SIGKILL, 10)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(grace)
            os.killpg(process.pid, 0)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            pass


def run_all(names):
    """Runs rows side by side, in table order, each once its `after` rows have ended."""
    os.makedirs(LOGS, exist_ok=True)
    waiting, running, results = list(names), {}, {}
    try:
        while waiting or running:
            for name in list(waiting):
                if len(running) >= SIDE_BY_SIDE:
                    break
                if all(other in results or other not in names for other in rows.first(ROWS[name])):
                    waiting.remove(name)
                    log = open(os.path.join(LOGS, f"{name}.log"), "w")
                    process = subprocess.Popen(
                        [sys.executable, __file__, "--row", name],
                        stdout=log,
                        stderr=subprocess.STDOUT,
                        stdin=subprocess.DEVNULL,
                        start_new_session=True,
                        cwd=ROOT,
                    )
                    running[name] = (process, time.monotonic(), log)
                    print(f"== {name}: started (log: build/logs/{name}.log)", flush=True)
            time.sleep(1)
            for name, (process, began, log) in list(running.items()):
                limit = ROWS[name]["minutes"] * 60
                if process.poll() is None and time.monotonic() - began < limit:
                    continue
                if process.returncode is None:
                    stop_group(process)
                    results[name] = f"failed: over its limit of {ROWS[name]['minutes']} minutes"
                else:
                    stop_group(process)  # whatever the row left behind in its group
                    results[name] = "passed" if process.returncode == 0 else f"failed with status {process.returncode}"
                log.close()
                del running[name]
                print(f"\n======== {name}: {results[name]} in {time.monotonic() - began:.0f}s ========", flush=True)
                with open(os.path.join(LOGS, f"{name}.log"), errors="replace") as text:
                    sys.stdout.write(text.read())
                sys.stdout.flush()
    finally:
        for process, _, log in running.values():
            stop_group(process)
            log.close()
    print(f"\n== summary, after {time.monotonic() - started:.0f}s")
    for name in names:
        print(f"  {name:16} {results.get(name, 'not run')}")
    return all(results.get(name) == "passed" for name in names)


def newest_source_python():
    """The python of the newest CPython the rows build from source (in its plain form: with
    the interpreter lock, on glibc), with the test tools, made once and cached: the harness's
    own helpers run there too, where tarfile has its data filter."""
    specs = [spec for row in ROWS.values() for spec in row.get("interpreters", []) if spec["kind"] == "source"]
    newest = max((spec["python"] for spec in specs), key=lambda version: tuple(map(int, version.split("."))))
    return platforms.source_interpreter(None, {"kind": "source", "python": newest}).builder


def main():
    # The rows' commands start with SIGINT and SIGQUIT at their defaults, however this was
    # started (a shell without job control starts background commands with them ignored):
    # an interrupt reaches this process as KeyboardInterrupt and stops every row.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    arguments = sys.argv[1:]
    if arguments == ["--newest-source-python"]:
        # What the build prints goes where errors go; the path alone to the caller.
        answer = os.fdopen(os.dup(sys.stdout.fileno()), "w")
        os.dup2(sys.stderr.fileno(), sys.stdout.fileno())
        print(newest_source_python(), file=answer)
        return
    if arguments[:1] == ["--row"]:
        run_row(arguments[1])
        return
    unknown = [name for name in arguments if name not in ROWS]
    if unknown:
        sys.exit(f"no such rows: {unknown}; scripts/rows.toml has {list(ROWS)}")
    if arguments:
        for name in arguments:
            run_row(name)
        return
    try:
        passed = run_all(list(ROWS))
    except KeyboardInterrupt:
        print("interrupted: every row was stopped", file=sys.stderr)
        sys.exit(130)
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
