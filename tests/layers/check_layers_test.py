#!/usr/bin/env python3
"""Feeds scripts/check-layers small trees: one that holds, and one for each rule it enforces."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def tree(files):
    root = tempfile.mkdtemp()
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write(text)
    return root


def run(files):
    result = subprocess.run([sys.executable, CHECK, tree(files)], capture_output=True, text=True)
    return result.returncode, result.stdout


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

failures = 0
for name, change, code, text in CASES:
    got_code, out = run({**BASE, **change})
    if got_code != code or text not in out:
        failures += 1
        print(f"FAIL {name}: exit {got_code}, output:\n{out}")
print(f"{len(CASES) - failures} of {len(CASES)} cases hold")
sys.exit(1 if failures else 0)
