#!/usr/bin/env python3
"""Checks the built textures against atlases.json: every texture exists with
the size the atlas says, skins match their sheet exactly, every rect lies
inside its texture, the names the game looks up are present, and no
character or pickup frame touches the border of its rect (a drawing cut off
by its frame).

usage: check.py RESOURCES_DIR
"""

import json
import os
import struct
import sys
import zlib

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

def alpha_reader(tex):
    """Decodes an 8-bit RGBA, RGB or palette PNG; returns alpha(x, y)."""
    with open(os.path.join(res, tex + ".png"), "rb") as f:
        d = f.read()
    pos, idat, trns, ct = 8, b"", b"", None
    while pos < len(d):
        n, = struct.unpack(">I", d[pos:pos + 4])
        t, c = d[pos + 4:pos + 8], d[pos + 8:pos + 8 + n]
        pos += 12 + n
        if t == b"IHDR":
            w, h, bd, ct = struct.unpack(">IIBB", c[:10])
        elif t == b"tRNS":
            trns = c
        elif t == b"IDAT":
            idat += c
    if bd != 8 or ct not in (2, 3, 6):
        return None
    bpp = {2: 3, 3: 1, 6: 4}[ct]
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        ft = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if ft == 1:
                line[x] = (line[x] + a) & 255
            elif ft == 2:
                line[x] = (line[x] + b) & 255
            elif ft == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ft == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    if ct == 6:
        return lambda x, y: rows[y][x * 4 + 3]
    if ct == 2:
        return lambda x, y: 255
    return lambda x, y: trns[rows[y][x]] if rows[y][x] < len(trns) else 255


def check_margins(sheet, textures):
    for tex in textures:
        alpha = alpha_reader(tex)
        if alpha is None:
            continue
        for name, r in sheet["sprites"].items():
            x0, y0, x1, y1 = r["x"], r["y"], r["x"] + r["w"] - 1, r["y"] + r["h"] - 1
            edge = [alpha(x, y) for y in range(y0, y1 + 1) for x in (x0, x1)] + \
                [alpha(x, y) for x in range(x0, x1 + 1) for y in (y0, y1)]
            if max(edge) > 40:
                errors.append("%s: %s touches the border of its rect" % (tex, name))


for sh in atlas["sheets"]:
    if sh["texture"] in ("Pig/pig_sheet", "Boss/boss_sheet", "Game/items"):
        check_margins(sh, [sh["texture"]] + sh.get("skins", []))

wanted = ["pig_1_1", "boss_01-1", "heart_enable", "heart_disable"] + ["pig_%03d" % i for i in range(1, 5)]
for w in wanted:
    if w not in names:
        errors.append("sprite %s missing" % w)

for e in errors:
    print("check: " + e, file=sys.stderr)
sys.exit(1 if errors else 0)
