#!/usr/bin/env python3
"""Checks that includes point down the layers of the source tree.

Layers, lowest first: platform < core < tweak < engine < scene < render < post < demo < app. A file may include
its own layer and those below it, never one above; the tests of a folder (tests/<layer>/) keep to the same rule, as
their link line does. In the sources, only platform/ includes the OS, audio and window libraries;
core/ and tweak/ never include GL. Prints one line per offending include and exits 1 when there is any.

usage: check_includes.py [source-root]
"""
import os
import re
import sys

LAYERS = ["platform", "core", "tweak", "engine", "scene", "render", "post", "demo", "app"]
LOCAL = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')
SYSTEM = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
OS_ONLY = re.compile(r'^(SDL2?/|mpg123\.h|unistd\.h|sys/|pthread\.h|dlfcn\.h|dirent\.h|fcntl\.h)')
GL = re.compile(r'^(GL/|backends/imgui_impl_opengl)')


def check(root):
    faults = []
    for rank, layer in enumerate(LAYERS):
        tops = [os.path.join(root, layer), os.path.join(root, "tests", layer)]
        for folder, _, files in sorted(w for top in tops for w in os.walk(top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                shown = os.path.relpath(path, root)
                source = not shown.startswith("tests" + os.sep)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = LOCAL.match(line)
                        if m and m.group(1) in LAYERS and LAYERS.index(m.group(1)) > rank:
                            faults.append(f"{shown}:{number}: includes {m.group(1)}/, a layer above {layer}/")
                        m = SYSTEM.match(line)
                        if m and source and layer != "platform" and OS_ONLY.match(m.group(1)):
                            faults.append(f"{shown}:{number}: includes <{m.group(1)}>, which only platform/ may")
                        if m and source and layer in ("core", "tweak") and GL.match(m.group(1)):
                            faults.append(f"{shown}:{number}: includes <{m.group(1)}>; {layer}/ never touches GL")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_includes: {len(faults)} include(s) against the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
