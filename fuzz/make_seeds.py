#!/usr/bin/env python3
"""Seed corpora and dictionaries of the fuzz targets, made from the shipped assets.

make_seeds.py ASSETS CATALOGUE_DIR OUT writes OUT/<target>/ (one seed per file) and
OUT/<target>.dict (the JSON member names of the assets, plus fuzz/dict/<target>.dict)."""
import hashlib
import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent


def keys(value, out):
    if isinstance(value, dict):
        for k, v in value.items():
            out.add(k)
            keys(v, out)
    elif isinstance(value, list):
        for v in value:
            keys(v, out)


def main():
    assets, catalogue, out = (pathlib.Path(a) for a in sys.argv[1:4])
    seeds = {t: [] for t in ("asset", "template", "stored", "remote", "console", "wordfilter", "catalogue", "http")}
    names = set()
    for f in sorted(assets.rglob("*.json")):
        text = f.read_bytes()
        try:
            j = json.loads(text)
        except ValueError:
            continue
        keys(j, names)
        if isinstance(j, dict) and "template" in j:
            seeds["template"].append(text)
        if isinstance(j, dict) and "asset" in j:
            seeds["asset"].append(text)
            dyn = j.get("dynamicModel")
            if dyn is not None:
                kind = 0 if j["asset"] == "Pel.Config" else 1
                seeds["remote"].append(bytes([kind]) + json.dumps(dyn).encode())
                seeds["stored"].append(bytes([3 + kind]) + json.dumps({"obj": dyn}).encode())
            if "data" in j and isinstance(j["data"], dict) and "videos" in j["data"]:
                seeds["remote"].append(bytes([2]) + json.dumps(j["data"]).encode())
                seeds["stored"].append(bytes([5]) + json.dumps({"obj": j["data"]}).encode())
    for f in sorted(catalogue.rglob("*.json")) if catalogue.is_dir() else []:
        seeds["catalogue"].append(f.read_bytes())
    # Hand-made seeds of the inputs that no asset shows (fuzz/seeds/<target>/*).
    for d in sorted((HERE / "seeds").iterdir()):
        for f in sorted(d.iterdir()):
            seeds[d.name].append(f.read_bytes())
    for target, items in seeds.items():
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        for item in items:
            (folder / hashlib.sha1(item).hexdigest()).write_bytes(item)
        lines = []
        if target in ("asset", "template", "stored", "remote", "catalogue"):
            lines += ['"%s"' % json.dumps(n)[1:-1].replace('"', '\\"') for n in sorted(names) if n and len(n) < 40]
            lines += ['"%s"' % t for t in ("{", "}", "[", "]", ":", ",", "true", "false", "null", "1e39",
                                            "-1e39", "4294967297", "2147483648", "-0.0", "1e-45",
                                            "\\\"", "\\\\u0000")]
        extra = HERE / "dict" / (target + ".dict")
        if extra.exists():
            lines += [l for l in extra.read_text().splitlines() if l.strip() and not l.startswith("#")]
        (out / (target + ".dict")).write_text("\n".join(dict.fromkeys(lines)) + "\n")


if __name__ == "__main__":
    main()
