#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer.

The layers, lowest first. A file may include headers of its own layer and of every layer below
it; tests, benchmarks, tools and fuzz targets stand outside and may include anything.
"""
import pathlib
import re
import sys

LAYERS = [
    ("base", "ground: log, sizes, the BGRA image type, memory, threads and queues"),
    ("gpu", "the renderer contract, the OpenGL renderer, contexts, layers, the render queue"),
    ("engine/core", "filter interface, arguments, the stack, the edit state"),
    ("engine/filters", "the filters and their tables"),
    ("engine/render", "the frame, stack render, composition and read-back"),
    ("engine/io", "decoding, encoding, metadata, atomic files"),
    ("engine/api", "Engine, the registry, recipes, the render loop"),
    ("app/base", "the application's ground: palette, background queue, Qt images"),
    ("app/fui", "the tools"),
    ("app/edit", "the preview and the editing screens"),
    ("app/library", "the photo library and its screens"),
    ("app/shell", "the application frame and its shared screens"),
    ("app/cli", "the command line"),
    ("app", "the program's entry"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path: str):
    """The index of the deepest layer folder that holds path, or None."""
    best = None
    for index, (folder, _) in enumerate(LAYERS):
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(LAYERS[best][0]):
                best = index
    return best


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    violations = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in {".h", ".hpp", ".cpp"} or "build" in source.relative_to(root).parts[0]:
            continue
        relative = source.relative_to(root).as_posix()
        own = layer_of(relative)
        if own is None:
            continue
        for included in INCLUDE.findall(source.read_text(errors="replace")):
            target = layer_of(included)
            if target is not None and target > own:
                violations.append(f"{relative}: includes {included} ({LAYERS[target][0]} is above {LAYERS[own][0]})")
    for line in violations:
        print(line)
    if violations:
        print(f"layers: {len(violations)} upward includes")
        return 1
    print("layers: no upward include")
    return 0


if __name__ == "__main__":
    sys.exit(main())
