#!/usr/bin/env python3
"""Checks of the repository itself: usage: repository_test.py help|options|output SOURCE_ROOT

help:    every executable in scripts/ answers --help and -h with its usage on standard output and
         exit code 0, and runs nothing else: the programs the scripts use to install, configure,
         build and test are replaced by stand-ins that record being called, and none may be.
options: every script refuses an option or argument it does not take with exit code 2 and a
         message naming it, before it runs anything; the arguments it does take it goes on with.
output: no file of a ctest run (its Testing/ folder) is in git, and git ignores one written at
        the top of the tree, where a bare `ctest` leaves it (skipped outside a git checkout).
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# What a script must not start when it is only asked for its usage.
STAND_INS = ["apt-get", "sudo", "dpkg", "dpkg-query", "cmake", "ctest", "ninja", "clang", "clang++",
             "ccache", "Xvfb"]


def scripts_of(root):
    return sorted(name for name in os.listdir(os.path.join(root, "scripts"))
                  if os.access(os.path.join(root, "scripts", name), os.X_OK)
                  and os.path.isfile(os.path.join(root, "scripts", name)))


def stand_ins(scratch):
    """Puts the stand-ins into scratch/bin; the environment to run a script in and the log."""
    folder = os.path.join(scratch, "bin")
    os.mkdir(folder)
    log = os.path.join(scratch, "called.log")
    for name in STAND_INS:
        path = os.path.join(folder, name)
        # dpkg-query says every package is there (in the version set-up wants), so that a script
        # that gets past its arguments goes on to a stand-in that fails.
        answer = 'case "$*" in *Status*) echo "install ok installed 3.1-8" ;; *) printf 3.1-8 ;; esac\nexit 0' \
            if name == "dpkg-query" else "exit 1"
        with open(path, "w", encoding="utf-8") as out:
            out.write(f'#!/bin/sh\necho "{name} $*" >> "{log}"\n{answer}\n')
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    env = dict(os.environ, PATH=folder + os.pathsep + os.environ.get("PATH", ""),
               VIREO_BUILD_DIR=os.path.join(scratch, "build"))
    return env, log


def check_help(root):
    failures = []
    scripts = scripts_of(root)
    if not scripts:
        return ["no scripts found in " + os.path.join(root, "scripts")]
    with tempfile.TemporaryDirectory() as scratch:
        env, log = stand_ins(scratch)
        build = env["VIREO_BUILD_DIR"]
        for name in scripts:
            for option in ("--help", "-h"):
                if os.path.exists(log):
                    os.remove(log)
                result = subprocess.run([os.path.join(root, "scripts", name), option], cwd=scratch, env=env,
                                        capture_output=True, text=True, timeout=60)
                said = f"scripts/{name} {option}"
                if result.returncode != 0:
                    failures.append(f"{said}: exit code {result.returncode} (wanted 0); stderr: {result.stderr.strip()}")
                if "usage: scripts/" + name not in result.stdout:
                    failures.append(f"{said}: no 'usage: scripts/{name}' on standard output: {result.stdout.strip()!r}")
                if result.stderr:
                    failures.append(f"{said}: wrote to standard error: {result.stderr.strip()!r}")
                if os.path.exists(log):
                    with open(log, encoding="utf-8") as called:
                        failures.append(f"{said}: ran {called.read().strip()!r}")
                if os.path.exists(build):
                    failures.append(f"{said}: made the build folder")
                    shutil.rmtree(build)
    return failures


# Arguments a script must refuse (exit code 2, a message naming the word, nothing run), each with
# the word it must name. ROOT stands for the source root, OUT for a scratch folder.
REFUSED = [
    ("scripts/setup", ["--bogus-option"], "--bogus-option"),
    ("scripts/setup", ["everything"], "everything"),
    ("scripts/test", ["--bogus-option"], "--bogus-option"),
    ("scripts/test", ["-R", "Startup"], "-R"),
    ("scripts/play", ["--bogus-option"], "--bogus-option"),
    ("scripts/play", ["server", "--bogus-option"], "--bogus-option"),
    ("scripts/play", ["referee"], "referee"),
    ("scripts/play", ["server", "client"], "client"),
    ("scripts/build", ["--bogus-option"], "--bogus-option"),
    ("scripts/build", ["-DVIREO_BENCH=ON", "--bogus-option"], "--bogus-option"),
    ("scripts/build", ["elsewhere"], "elsewhere"),
    ("scripts/build", ["-D"], "-D"),
    ("scripts/fuzz", ["--bogus-option", "5"], "--bogus-option"),
    ("scripts/fuzz", ["archive_open", "5", "--bogus-option"], "--bogus-option"),
    ("scripts/fuzz", ["archive_open", "soon"], "soon"),
    ("scripts/fuzz", ["no_such_target", "5"], "no_such_target"),
    ("scripts/fuzz", [], "NAME and SECONDS are missing"),
    ("scripts/fuzz", ["bogus"], "bogus"),
    ("scripts/fuzz", ["archive_open", "5", "extra"], "extra"),
    ("scripts/fuzz-build", ["--bogus-option"], "--bogus-option"),
    ("scripts/fuzz-build", ["archive_open", "--bogus-option"], "--bogus-option"),
    ("scripts/fuzz-build", ["no_such_target"], "no_such_target"),
    ("scripts/sanitize", ["--bogus-option"], "--bogus-option"),
    ("scripts/sanitize", ["asan", "--bogus-option"], "--bogus-option"),
    ("scripts/sanitize", ["tsan", "-R", "Startup", "everything"], "everything"),
    ("scripts/sanitize", [], "asan or tsan is missing"),
    ("scripts/sanitize", ["bogus"], "bogus"),
    ("scripts/check-layers", ["--bogus-option"], "--bogus-option"),
    ("scripts/check-layers", ["ROOT", "--bogus-option"], "--bogus-option"),
    ("scripts/check-test-names", ["--bogus-option"], "--bogus-option"),
    ("scripts/check-test-names", ["OUT", "elsewhere"], "elsewhere"),
    ("scripts/check-test-names", ["OUT"], "no such build folder"),
    ("tools/playtry/playtry", ["--bogus-option"], "--bogus-option"),
    ("tools/playtry/playtry", ["title", "OUT", "--bogus-option"], "--bogus-option"),
    ("tools/playtry/playtry", ["title", "OUT", "more"], "more"),
    ("tools/playtry/playtry", ["--built", "--offscreen", "title"], "--offscreen"),
]

# Arguments a script takes: it goes on past them (to a stand-in, which fails) rather than refusing
# them; where a program is named, the arguments reach it.
TAKEN = [
    ("scripts/setup", [], None),
    ("scripts/test", [], None),
    ("scripts/play", [], None),
    ("scripts/play", ["server"], None),
    ("scripts/play", ["client"], None),
    ("scripts/play", ["spectator"], None),
    ("scripts/build", ["-DVIREO_BENCH=ON"], "cmake -S ROOT -B BUILD -G Ninja -DVIREO_BENCH=ON"),
    ("scripts/build", ["-D", "VIREO_BENCH=ON", "-UVIREO_TSAN", "-Wno-dev", "--fresh"],
     "cmake -S ROOT -B BUILD -G Ninja -D VIREO_BENCH=ON -UVIREO_TSAN -Wno-dev --fresh"),
    ("scripts/fuzz", ["archive_open", "5"], None),
    ("scripts/fuzz-build", [], None),
    ("scripts/fuzz-build", ["archive_open", "image_png"], None),
    ("scripts/sanitize", ["tsan", "-R", "Startup", "-j", "3", "--output-on-failure"], None),
    ("scripts/check-layers", ["ROOT"], None),
    ("tools/playtry/playtry", ["title", "OUT"], None),
    ("tools/playtry/playtry", ["--built", "scene", "OUT"], None),
]


def check_options(root):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        env, log = stand_ins(scratch)
        build = env["VIREO_BUILD_DIR"]
        out = os.path.join(scratch, "out")
        named = {"ROOT": root, "OUT": out}

        def run(script, arguments):
            if os.path.exists(log):
                os.remove(log)
            words = [named.get(word, word) for word in arguments]
            result = subprocess.run([os.path.join(root, script)] + words, cwd=scratch, env=env,
                                    capture_output=True, text=True, timeout=120)
            called = ""
            if os.path.exists(log):
                with open(log, encoding="utf-8") as lines:
                    called = lines.read().strip()
            return result, called, f"{script} {' '.join(arguments)}"

        for script, arguments, word in REFUSED:
            result, called, said = run(script, arguments)
            if result.returncode != 2:
                failures.append(f"{said}: exit code {result.returncode} (wanted 2)")
            if word not in result.stderr:
                failures.append(f"{said}: standard error does not name {word}: {result.stderr.strip()!r}")
            if called:
                failures.append(f"{said}: ran {called!r}")
            if os.path.exists(build):
                failures.append(f"{said}: made the build folder")
                shutil.rmtree(build)
        for script, arguments, wanted in TAKEN:
            result, called, said = run(script, arguments)
            if result.returncode == 2:
                failures.append(f"{said}: refused (exit code 2); stderr: {result.stderr.strip()!r}")
            if script.endswith("check-layers"):
                if result.returncode != 0:
                    failures.append(f"{said}: exit code {result.returncode}; {result.stdout.strip()!r}")
            elif not called:
                failures.append(f"{said}: ran nothing (exit code {result.returncode}); stderr: {result.stderr.strip()!r}")
            if wanted and wanted.replace("ROOT", root).replace("BUILD", build) not in called.splitlines():
                failures.append(f"{said}: did not run {wanted!r}; ran {called!r}")
    return failures


def check_output(root):
    if shutil.which("git") is None or subprocess.run(["git", "-C", root, "rev-parse"], capture_output=True).returncode != 0:
        print("not a git checkout: nothing to check")
        return []
    failures = []
    tracked = subprocess.run(["git", "-C", root, "ls-files", "--", "Testing", ":(glob)**/Testing/**"],
                             capture_output=True, text=True, check=True).stdout.split()
    if tracked:
        failures.append("ctest output is in git: " + " ".join(tracked))
    for path in ("Testing/Temporary/LastTest.log", "tools/Testing/Temporary/LastTest.log"):
        ignored = subprocess.run(["git", "-C", root, "check-ignore", "-q", "--no-index", path])
        if ignored.returncode != 0:
            failures.append(f"git does not ignore {path}")
    return failures


def main():
    checks = {"help": check_help, "options": check_options, "output": check_output}
    if len(sys.argv) != 3 or sys.argv[1] not in checks:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[2])
    failures = checks[sys.argv[1]](root)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
