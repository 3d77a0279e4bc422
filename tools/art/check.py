#!/usr/bin/env python3
"""Checks the built textures against atlases.json: every texture exists with
the size the atlas says, skins match their sheet exactly, every rect lies
inside its texture, and the names the game looks up are present.

usage: check.py RESOURCES_DIR
"""

import json
import os
import struct
import sys

res = sys.argv[1]
atlas = json.load(open(os.path.join(res, "atlases.json")))
errors = []


def png_size(tex):
    p = os.path.join(res, tex + ".png")
    if not os.path.exists(p):
        errors.append("missing %s" % p)
        return None
    with open(p, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        errors.append("not a PNG: %s" % p)
        return None
    return list(struct.unpack(">II", head[16:24]))


names = set()
for sh in atlas["sheets"]:
    size = png_size(sh["texture"])
    if size and size != sh["size"]:
        errors.append("%s is %s, atlas says %s" % (sh["texture"], size, sh["size"]))
    for skin in sh.get("skins", []):
        s = png_size(skin)
        if s and s != sh["size"]:
            errors.append("skin %s is %s, sheet %s is %s" % (skin, s, sh["texture"], sh["size"]))
    for name, r in sh["sprites"].items():
        if r["x"] < 0 or r["y"] < 0 or r["x"] + r["w"] > sh["size"][0] or r["y"] + r["h"] > sh["size"][1]:
            errors.append("%s: %s outside the texture" % (sh["texture"], name))
        names.add(name)
    for anim, a in sh.get("animations", {}).items():
        for fr in a["frames"]:
            if fr not in sh["sprites"]:
                errors.append("%s: animation %s uses unknown %s" % (sh["texture"], anim, fr))
for im in atlas["images"]:
    size = png_size(im["texture"])
    if size and size != im["size"]:
        errors.append("%s is %s, atlas says %s" % (im["texture"], size, im["size"]))

wanted = ["pig_1_1", "boss_01-1", "heart_enable", "heart_disable"] + ["pig_%03d" % i for i in range(1, 5)]
for w in wanted:
    if w not in names:
        errors.append("sprite %s missing" % w)

for e in errors:
    print("check: " + e, file=sys.stderr)
sys.exit(1 if errors else 0)
