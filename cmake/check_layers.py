#!/usr/bin/env python3
"""Fails when a source file under src/ includes a header of a higher layer.

    check_layers.py SRC_DIR [STAMP]

Layers, lowest first: model (request, result, progress, the feature table, the error type and
src/core/common) < converters (the rest of src/core) < service (the dispatcher) < app (src/cli,
src/shell). A file may include its own layer and the ones below it. STAMP is touched on success
so the build runs the check only when a source changes.
"""

import re
import sys
from pathlib import Path

LAYERS = ["model", "converters", "service", "app"]

# The service folder holds the model's records next to the dispatcher; these are the dispatcher.
SERVICE_FILES = {"service/dispatcher.hpp", "service/dispatcher.cpp",
                 "service/converter_registry.hpp", "service/converter_registry.cpp"}
# Headers generated into the build tree.
GENERATED = {"app_info.hpp": "model", "feature_manifest_data.hpp": "model"}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(rel):
    """The layer of a path relative to src/, or None for a path outside the layered tree."""
    rel = rel.replace("\\", "/")
    if rel in GENERATED:
        return GENERATED[rel]
    if rel.startswith(("cli/", "shell/")):
        return "app"
    if rel in SERVICE_FILES:
        return "service"
    if rel.startswith(("service/", "core/common/")):
        return "model"
    if rel.startswith("core/"):
        return "converters"
    return None


def violations(src_dir):
    src_dir = Path(src_dir)
    found = []
    for path in sorted(src_dir.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".h", ".cc"}:
            continue
        rel = path.relative_to(src_dir).as_posix()
        own = layer_of(rel)
        if own is None:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE_RE.finditer(text):
            target = match.group(1)
            # Includes relative to the file's own folder (a sibling header) count as that path.
            sibling = (path.parent / target).relative_to(src_dir).as_posix() \
                if (path.parent / target).exists() else None
            target_layer = layer_of(sibling or target)
            if target_layer is not None and LAYERS.index(target_layer) > LAYERS.index(own):
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"src/{rel}:{line}: the {own} layer must not include "
                             f'"{target}" ({target_layer} layer)')
    return found


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    found = violations(argv[1])
    for line in found:
        print(line, file=sys.stderr)
    if found:
        return 1
    if len(argv) == 3:
        Path(argv[2]).touch()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
