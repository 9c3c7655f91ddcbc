#!/usr/bin/env python3
"""Checks that the program's folders form one-way layers and that no two files include each
other, directly or round a longer cycle.

Each folder has a rank; a file may include files of its own folder or of a folder of a lower
rank, never one above. Backend subfolders (sdl2/, null/, posix/, win32/, embedded/, web/) belong to
their folder. The tools users run (xmrender, xmplay, duskwind-capture and their shared code) reach the engine
through the public header alone; the exceptions are named in TOOL_ENGINE_HEADERS.
Prints every offending include and each cycle, and exits 1 if there is any.
  check_layers.py SOURCE_ROOT [--graph]
With --graph it also prints which folders each folder includes.
"""
import os
import re
import sys

# Lowest first: what a folder may include lies at its own rank or below.
RANKS = {
    "include": 0,    # the public C header
    "resources": 0,  # the embedded files' table
    "music": 1,      # song model, XM loader, stream sources
    "sequencer": 2,  # channels, voices, the player record, ticks, rows, effects
    "mixer": 3,      # voices into float blocks, 16-bit conversion
    "core": 4,       # render core, duration, C API
    "output": 5,     # live output: ring, streaming thread, sync table, music control
    "scene": 6,      # textures, render state, scene frame
    "shell": 7,      # entry, main loop, display, window procedure
}
# The tools that go through the public header, and the engine headers each may still include:
# xmplay's live output (the ring and its thread are not part of the library), and the capture's
# scene and embedded resources (it draws the intro's own pictures).
TOOL_ENGINE_HEADERS = {
    "tools/xmrender": (),
    "tools/xmplay": ("output/live_player.h",),
    "tools/capture": ("scene/", "resources/"),
    "tools/common": (),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    return path.split("/", 1)[0]


def resolve(root, included):
    """The source-relative path of an include, or None for one outside the checked folders."""
    for candidate in (included, "include/" + included):
        if folder_of(candidate) in RANKS and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = arguments[0] if arguments else "."
    graph = {}
    for folder in RANKS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith((".h", ".hpp", ".c", ".cpp")):
                    path = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
                    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                        included = INCLUDE.findall(source.read())
                    graph[path] = [p for p in (resolve(root, i) for i in included) if p]
    problems = []
    for path, includes in sorted(graph.items()):
        for target in includes:
            if RANKS[folder_of(target)] > RANKS[folder_of(path)]:
                problems.append(f"{path} includes {target}, a layer above it")
    for tool, allowed in TOOL_ENGINE_HEADERS.items():
        for directory, _, files in os.walk(os.path.join(root, tool)):
            for name in files:
                if not name.endswith((".h", ".hpp", ".c", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    included = INCLUDE.findall(source.read())
                for target in included:
                    if folder_of(target) in RANKS and folder_of(target) != "include" and \
                            not target.startswith(allowed):
                        problems.append(f"{path} includes {target}, inside the engine: use the public header")
    # Cycles among files, by depth-first search.
    state = {}
    stack = []

    def visit(path):
        state[path] = "open"
        stack.append(path)
        for target in graph.get(path, []):
            if state.get(target) == "open":
                cycle = stack[stack.index(target):] + [target]
                problems.append("include cycle: " + " -> ".join(cycle))
            elif target not in state:
                visit(target)
        stack.pop()
        state[path] = "done"

    for path in sorted(graph):
        if path not in state:
            visit(path)
    if "--graph" in sys.argv:
        uses = {}
        for path, includes in graph.items():
            for target in includes:
                if folder_of(target) != folder_of(path):
                    uses.setdefault(folder_of(path), set()).add(folder_of(target))
        for folder in sorted(RANKS, key=lambda f: RANKS[f]):
            print(f"{folder:10} -> {', '.join(sorted(uses.get(folder, []), key=lambda f: RANKS[f])) or '(nothing)'}")
    for problem in problems:
        print(problem)
    print(f"{len(graph)} files checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
