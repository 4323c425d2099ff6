#!/usr/bin/env python3
"""Checks of the repository itself: usage: repository_test.py help|output SOURCE_ROOT

help:   every executable in scripts/ answers --help and -h with its usage on standard output and
        exit code 0, and runs nothing else: the programs the scripts use to install, configure,
        build and test are replaced by stand-ins that record being called, and none may be.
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


def check_help(root):
    failures = []
    scripts = sorted(name for name in os.listdir(os.path.join(root, "scripts"))
                     if os.access(os.path.join(root, "scripts", name), os.X_OK)
                     and os.path.isfile(os.path.join(root, "scripts", name)))
    if not scripts:
        return ["no scripts found in " + os.path.join(root, "scripts")]
    with tempfile.TemporaryDirectory() as scratch:
        stand_ins = os.path.join(scratch, "bin")
        os.mkdir(stand_ins)
        log = os.path.join(scratch, "called.log")
        for name in STAND_INS:
            path = os.path.join(stand_ins, name)
            with open(path, "w", encoding="utf-8") as out:
                out.write(f'#!/bin/sh\necho "{name} $*" >> "{log}"\nexit 1\n')
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        build = os.path.join(scratch, "build")
        env = dict(os.environ, PATH=stand_ins + os.pathsep + os.environ.get("PATH", ""), VIREO_BUILD_DIR=build)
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
    if len(sys.argv) != 3 or sys.argv[1] not in ("help", "output"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[2])
    failures = check_help(root) if sys.argv[1] == "help" else check_output(root)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
