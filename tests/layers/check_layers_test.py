#!/usr/bin/env python3
"""Feeds scripts/check-layers small trees: one that holds, one for each rule it enforces, and
folders that hold no tree to check."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]
SCRATCH = tempfile.TemporaryDirectory()


def tree(files):
    root = tempfile.mkdtemp(dir=SCRATCH.name)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write(text)
    return root


def run(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


BASE = {
    "host/os/CMakeLists.txt": "vireo_module()\n",
    "host/os/Clock.h": "#pragma once\n",
    "core/files/CMakeLists.txt": "vireo_module(DEPS host_os)\n",
    "core/files/Reader.h": '#include "host/os/Clock.h"\n',
    "core/files/Reader.cpp": '#include "core/files/Reader.h"\n',
    "platform/sound/CMakeLists.txt": "vireo_module(DEPS core_files)\n",
    "platform/sound/Player.h": '#include "core/files/Reader.h"\n',
}

CASES = [
    ("a tree whose folders use only those below them", {}, 0, "run one way"),
    ("an upward include", {"core/files/Reader.cpp": '#include "platform/sound/Player.h"\n'}, 1,
     "core/files/Reader.cpp:1 includes platform/sound/Player.h"),
    ("two modules of one layer including each other",
     {"platform/music/CMakeLists.txt": "vireo_module()\n",
      "platform/music/Track.h": '#include "platform/sound/Player.h"\n',
      "platform/sound/Player.cpp": '#include "platform/music/Track.h"\n'}, 1,
     "include loop: platform/music platform/sound"),
    ("two modules listing each other",
     {"platform/music/CMakeLists.txt": "vireo_module(DEPS platform_sound)\n",
      "platform/sound/CMakeLists.txt": "vireo_module(DEPS core_files platform_music)\n"}, 1,
     "module loop: platform/music platform/sound"),
    ("a listed loop that is gone", {"scripts/check-layers.known": "platform/music platform/sound\n"}, 1,
     "gone, take it off"),
]

# Folders with no tree in them: the check has nothing to hold, so it fails rather than pass.
NO_TREE = [
    ("a folder that does not exist", os.path.join(tree({}), "nowhere"), 2, "no such folder"),
    ("a folder with no module in it", tree({"README.md": "nothing here\n"}), 2, "no module"),
    ("a file instead of a folder", os.path.join(tree({"file.txt": "\n"}), "file.txt"), 2, "no such folder"),
]

failures = 0
runs = [(name, tree({**BASE, **change}), code, text) for name, change, code, text in CASES] + NO_TREE
for name, root, code, text in runs:
    got_code, out = run(root)
    if got_code != code or text not in out:
        failures += 1
        print(f"FAIL {name}: exit {got_code}, output:\n{out}")
print(f"{len(runs) - failures} of {len(runs)} cases hold")
sys.exit(1 if failures else 0)
