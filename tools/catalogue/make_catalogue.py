#!/usr/bin/env python3
"""Writes the resource catalogue: one record per file below one or more assets folders.

The folders are read in the order given, as the resource loader searches them: the source
assets first, then files generated at build time (sounds and music). A file whose resource path
an earlier folder already holds is hidden behind it and not listed again. Files matching an
--exclude pattern (a path relative to its folder, such as a build stamp) are left out.

Each record holds the file's resource path (relative, without extension), its folder with a
trailing "/", its name (without extension), its extension as a tag, and its ids: every number
in the name, in order ("Level_07" gives [7]). The records are in path order.

The game lists some folders by id and picks files by their position in that list, so in every
folder matching a --strict pattern each file must carry an id and no two files may share their
first id; the names given with --no-id-ok (such as a theme's "End" piece) are exempt and, having
no id, stay out of a catalogue of files with ids. Any breach stops with a message naming the file
and exit status 1.

    make_catalogue.py --assets DIR [--assets DIR ...] --out FILE --type Tavrik.ResourceEx [--all]
                      [--strict 'Game/Levels/' ...] [--no-id-ok End ...] [--exclude 'x.stamp' ...]
"""

import argparse
import fnmatch
import json
import os
import re
import sys

INT32_MAX = 2**31 - 1
SKIP_PATHS = {"Configs/ResourceEx", "Configs/ResourceFiles"}  # the catalogues themselves


class CatalogueError(Exception):
    pass


def ids_of(stem):
    return [int(n) for n in re.findall(r"\d+", stem)]


def walk(root, exclude=()):
    """Returns (folder with trailing "/", file name) in path order; hidden entries and files
    matching an `exclude` pattern are skipped."""
    found = []
    for current, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        rel = os.path.relpath(current, root).replace(os.sep, "/")
        folder = "" if rel == "." else rel + "/"
        found.extend((folder, name) for name in files
                     if not name.startswith(".") and not any(fnmatch.fnmatchcase(folder + name, p) for p in exclude))
    return sorted(found, key=lambda entry: entry[0] + entry[1])


def walk_all(roots, exclude=()):
    """The files of every root in path order; a resource path (folder + name without extension)
    found in an earlier root hides the same path in later ones."""
    seen = set()
    found = []
    for root in roots:
        own = walk(root, exclude)
        for folder, filename in own:
            if folder + os.path.splitext(filename)[0] not in seen:
                found.append((folder, filename))
        seen.update(folder + os.path.splitext(filename)[0] for folder, filename in own)
    return sorted(found, key=lambda entry: entry[0] + entry[1])


def build(roots, only_with_id, strict, no_id_ok, exclude=()):
    records = []
    first_ids = {}  # (folder, id) -> path of the file that holds it
    for folder, filename in walk_all(roots, exclude):
        stem, ext = os.path.splitext(filename)
        path = folder + stem
        if path in SKIP_PATHS:
            continue
        ids = ids_of(stem)
        shown = folder + filename
        for i in ids:
            if i > INT32_MAX:
                raise CatalogueError(f"{shown}: the id {i} does not fit a 32-bit integer")
        dire = folder if folder else "/"
        if any(fnmatch.fnmatchcase(dire, p) for p in strict) and stem not in no_id_ok:
            if not ids:
                raise CatalogueError(
                    f"{shown}: no id in the file name; files in {dire} need a number (as in Level_07)")
            key = (dire, ids[0])
            if key in first_ids:
                raise CatalogueError(f"{shown}: id {ids[0]} is already used by {first_ids[key]} in {dire}")
            first_ids[key] = shown
        if only_with_id and not ids:
            continue
        tags = [ext[1:]] if ext else []
        records.append({"path": path, "dire": dire, "name": stem, "tags": tags, "ids": ids})
    return records


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--assets", action="append", required=True,
                        help="a folder of resources; repeat for more, earlier ones win")
    parser.add_argument("--out", required=True)
    parser.add_argument("--type", required=True, help="asset type name written to \"asset\"")
    parser.add_argument("--all", action="store_true", help="list files without ids too")
    parser.add_argument("--strict", action="append", default=[], help="folder pattern with id rules")
    parser.add_argument("--no-id-ok", action="append", default=[], help="file name exempt from the id rule")
    parser.add_argument("--exclude", action="append", default=[],
                        help="pattern of paths (relative to their folder) left out of the catalogue")
    args = parser.parse_args(argv)

    for root in args.assets:
        if not os.path.isdir(root):
            print(f"catalogue: {root}: not a folder", file=sys.stderr)
            return 1
    try:
        records = build(args.assets, not args.all, args.strict, set(args.no_id_ok), args.exclude)
    except CatalogueError as e:
        print(f"catalogue: {e}", file=sys.stderr)
        return 1

    asset = {"asset": args.type, "version": 1, "justFilesWithId": not args.all, "files": records}
    text = json.dumps(asset, indent=1, ensure_ascii=False) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
