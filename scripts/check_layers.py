#!/usr/bin/env python3
"""Fails when a file under src/ includes a layer that sits above its own.

The layer order is written once, below, from the top of the program to its base; ARCHITECTURE.md
draws the same order. A file may include its own folder and any folder of a lower layer. Folders on
one line are peers: they may not include each other. Includes that do not name a folder of src/
(system and third-party headers, tests/support) are not checked.

Usage: python3 scripts/check_layers.py [SOURCE_ROOT]   (default: src/ of this checkout)
"""

import pathlib
import re
import sys

# Top to bottom. A folder of src/, relative to it; "aws" alone is the AWS layer's own base files.
LAYERS = [
    ["app", "report"],
    ["report/formats"],
    ["report/shape"],
    ["report/read"],
    ["cloudtrail"],
    ["scanner"],
    ["managers", "counter", "logger"],
    ["utils"],
    ["clients"],
    ["interfaces"],
    ["config"],
    ["aws/config"],
    ["aws/credentials"],
    ["aws/services"],
    ["aws/client"],
    ["aws/protocol"],
    ["aws/endpoints", "aws/retry", "aws/signing"],
    ["aws/http", "aws/model"],
    ["aws"],
    ["base"],
]

RANK = {folder: rank for rank, line in enumerate(LAYERS) for folder in line}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path: str) -> str | None:
    """The layer folder a path relative to src/ belongs to, or None when it is not one."""
    parts = pathlib.PurePosixPath(path).parts[:-1]
    for length in (2, 1):
        candidate = "/".join(parts[:length])
        if len(parts) >= length and candidate in RANK:
            return candidate
    return None


def violations(source_root: pathlib.Path):
    for file in sorted(source_root.rglob("*")):
        if file.suffix not in {".h", ".cpp", ".inc"} or not file.is_file():
            continue
        own = folder_of(file.relative_to(source_root).as_posix())
        if own is None:
            yield f"{file}: folder is not in the layer list of scripts/check_layers.py"
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = folder_of(match.group(1))
            if included is None or included == own:
                continue
            if RANK[included] < RANK[own]:
                yield (f"{file}:{number}: {own} includes {match.group(1)}, "
                       f"but {included} is a layer above {own}")
            elif RANK[included] == RANK[own]:
                yield (f"{file}:{number}: {own} includes {match.group(1)}, "
                       f"but {included} is a peer of {own}")


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        pathlib.Path(__file__).resolve().parent.parent / "src")
    found = list(violations(root))
    for message in found:
        print(message, file=sys.stderr)
    if found:
        print(f"check_layers: {len(found)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
