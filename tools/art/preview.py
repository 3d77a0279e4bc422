#!/usr/bin/env python3
"""Contact sheet of the built art: three mock screens (title, stage, boss)
drawn from the real PNGs and atlas rects, then every texture on a checker.

usage: preview.py RESOURCES_DIR OUT.svg
"""

import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from svgkit import el, g, svg_doc  # noqa: E402

res, out_svg = sys.argv[1], sys.argv[2]
atlas = json.load(open(os.path.join(res, "atlases.json")))
SPR = {}
for sh in atlas["sheets"]:
    for name, r in sh["sprites"].items():
        SPR.setdefault(name, (sh["texture"], r))
_data = {}


def data(tex):
    if tex not in _data:
        with open(os.path.join(res, tex + ".png"), "rb") as f:
            _data[tex] = "data:image/png;base64," + base64.b64encode(f.read()).decode()
    return _data[tex]


def image(tex, x, y, w, h, **a):
    return el("image", x=x, y=y, width=w, height=h, xlink_href=data(tex), preserveAspectRatio="none", **a)


def sprite(name, x, y, scale=1.0, rot=0, centre=True):
    """Draw a named sprite; (x, y) is its pivot unless centre is False."""
    tex, r = SPR[name]
    w, h = r["w"] * scale, r["h"] * scale
    px, py = (x - w * r["pivot"][0], y - h * r["pivot"][1]) if centre else (x, y)
    inner = el("svg", x=px, y=py, width=w, height=h, viewBox="%d %d %d %d" % (r["x"], r["y"], r["w"], r["h"]),
               _body=image(tex, 0, 0, *atlas_size(tex)))
    if rot:
        return g(inner, transform="rotate(%s %s %s)" % (rot, x, y))
    return inner


def atlas_size(tex):
    for sh in atlas["sheets"] + atlas["images"]:
        if sh["texture"] == tex or tex in sh.get("skins", []):
            return sh["size"]
    raise KeyError(tex)


def text(x, y, s, size=22, fill="#ffffff", anchor="middle"):
    return el("text", x=x, y=y, _body=s, font_family="DejaVu Sans", font_weight="bold", font_size=size,
              fill=fill, stroke="#2b1b33", stroke_width=4, paint_order="stroke", text_anchor=anchor)


def tiled_x(tex, y, w, h, width=480, offset=0):
    return "".join(image(tex, x - offset, y, w, h) for x in range(0, width + w, w))


def nine(tex_name, x, y, w, h, b=24):
    """Nine-slice draw of a sprite from the atlas, for the mock panels."""
    tex, r = SPR[tex_name]
    tw, th = atlas_size(tex)
    out = []
    xs = [(0, b, x, b), (b, r["w"] - 2 * b, x + b, w - 2 * b), (r["w"] - b, b, x + w - b, b)]
    ys = [(0, b, y, b), (b, r["h"] - 2 * b, y + b, h - 2 * b), (r["h"] - b, b, y + h - b, b)]
    for sx, sw, dx, dw in xs:
        for sy, sh, dy, dh in ys:
            out.append(el("svg", x=dx, y=dy, width=dw, height=dh, preserveAspectRatio="none",
                          viewBox="%d %d %d %d" % (r["x"] + sx, r["y"] + sy, sw, sh), _body=image(tex, 0, 0, tw, th)))
    return g(*out)


def hud(hearts=3, maxh=5, coins=128):
    out = [nine("panel_dark", 8, 8, 464, 64, 24)]
    for i in range(maxh):
        out.append(sprite("heart_enable" if i < hearts else "heart_disable", 44 + i * 40, 40, 0.5))
    out.append(sprite("icon_coin", 330, 40, 0.5))
    out.append(text(356, 50, str(coins), 28, anchor="start"))
    return g(*out)


def stage_screen():
    out = [image("Backgrounds/bg_stage", 0, 0, 480, 800), image("Backgrounds/bg_hills", 0, 560, 480, 240)]
    out.append(tiled_x("Tiles/ceiling", 0, 80, 40))
    # a wall column hanging from the ceiling and one rising from the ground
    for yy in range(40, 280, 80):
        out.append(image("Tiles/wall", 380, yy, 80, 80))
    out.append(sprite("wall_cap", 420, 290))
    for yy in range(560, 720, 80):
        out.append(image("Tiles/wall", 380, yy, 80, 80))
    out.append(sprite("wall_top", 420, 544))
    out.append(tiled_x("Tiles/ground", 720, 80, 80))
    out.append(sprite("log_thorny", 250, 250))
    out.append(sprite("saw", 250, 520, rot=20))
    out.append(stroke_chain(110, 150, 175, 210))
    out.append(sprite("chain_pivot", 110, 150))
    out.append(sprite("chain_ball", 175, 210))
    out.append(sprite("thorn_pillar", 330, 650))
    for i in range(5):
        out.append(sprite("coin_%d" % (i % 6 + 1), 200 + i * 44, 400))
    out.append(sprite("heart_1", 420, 440))
    out.append(sprite("bullet_pickup_1", 320, 340))
    out.append(sprite("spike_block", 300, 140))
    out.append(sprite("pig_run_1", 110, 400, 1.0, -15))
    out.append(sprite("sparkle_2", 150, 360, 0.6))
    out.append(hud())
    return g(*out)


def stroke_chain(x0, y0, x1, y1):
    out = []
    n = 4
    for k in range(1, n):
        t = k / n
        out.append(sprite("chain_link", x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 1.0, -40))
    return g(*out)


def boss_screen():
    out = [image("Backgrounds/bg_boss", 0, 0, 480, 800)]
    out.append(tiled_x("Tiles/ceiling", 0, 80, 40))
    out.append(tiled_x("Tiles/ground", 720, 80, 80))
    out.append(sprite("boss_attack_2", 360, 380, 1.0))
    out.append(sprite("bar_back", 360, 262, 0.7))
    tex, r = SPR["bar_fill_red"]
    out.append(el("svg", x=360 - 66, y=262 - 7, width=132 * 0.7, height=14, viewBox="%d %d %d %d" % (
        r["x"], r["y"], r["w"] * 0.7, r["h"]), preserveAspectRatio="none",
        _body=image(tex, 0, 0, *atlas_size(tex))))
    out.append(sprite("pig_run_2", 100, 430))
    out.append(sprite("player_bullet_1", 200, 400, 1.0, -8))
    out.append(sprite("player_bullet_2", 260, 360, 1.0, -8))
    out.append(sprite("boss_bullet_1", 230, 470))
    out.append(sprite("boss_bullet2_1", 190, 300))
    out.append(sprite("hit_2", 300, 350, 0.8))
    out.append(hud(2, 4, 342))
    return g(*out)


def title_screen():
    out = [image("Backgrounds/bg_stage", 0, 0, 480, 800), image("Backgrounds/bg_hills", 0, 560, 480, 240)]
    out.append(tiled_x("Tiles/ground", 720, 80, 80))
    out.append(image("UI/logo", 10, 90, 460, 158))
    out.append(sprite("pig_001", 240, 360, 1.2))
    out.append(nine("panel", 80, 450, 320, 250))
    out.append(sprite("button_green_normal", 240, 510))
    out.append(text(240, 520, "PLAY", 30))
    out.append(sprite("button_orange_normal", 240, 610))
    out.append(text(240, 620, "SKINS", 30))
    for i, ic in enumerate(["icon_trophy", "icon_map", "icon_sound_on", "icon_share"]):
        x = 60 + i * 120
        out.append(sprite("button_round_pink_normal" if i % 2 else "button_round_green_normal", x, 760, 0.9))
        out.append(sprite(ic, x, 755, 0.6))
    return g(*out)


def checker(x, y, w, h):
    return el("rect", x=x, y=y, width=w, height=h, fill="url(#chk)")


def main():
    pad = 20
    body = []
    defs = el("pattern", id="chk", width=32, height=32, patternUnits="userSpaceOnUse",
              _body=el("rect", width=32, height=32, fill="#9fb3c8") + el("rect", width=16, height=16,
                                                                            fill="#b9cadb") +
              el("rect", x=16, y=16, width=16, height=16, fill="#b9cadb"))
    x = pad
    for fn, label in ((title_screen, "title"), (stage_screen, "stage"), (boss_screen, "boss")):
        body.append(g(el("clipPath", id="clip_" + label, _body=el("rect", width=480, height=800)),
                      g(fn(), clip_path="url(#clip_%s)" % label), transform="translate(%d %d)" % (x, pad + 30)))
        body.append(text(x + 240, pad + 22, label + " (mock)", 22))
        x += 480 + pad
    y = 800 + pad * 2 + 40
    width = x
    order = ["Pig/pig_sheet", "Pig/pig_skin_02", "Pig/pig_skin_03", "Pig/pig_skin_04",
             "Boss/boss_map_01", "Boss/boss_map_02", "Boss/boss_map_03", "Boss/boss_map_04", "Boss/boss_map_05",
             "Game/items", "Game/world", "Tiles/tileset", "UI/ui", "UI/logo", "UI/panel", "Tiles/ground",
             "Tiles/soil", "Tiles/wall", "Tiles/ceiling"]
    cx, row_h = pad, 0
    for tex in order:
        w, h = atlas_size(tex)
        if cx + w + pad > width:
            cx, y, row_h = pad, y + row_h + 40, 0
        body.append(checker(cx, y + 30, w, h))
        body.append(image(tex, cx, y + 30, w, h))
        body.append(text(cx, y + 22, "%s %dx%d" % (tex, w, h), 18, anchor="start"))
        cx += max(w, 8 * len(tex) + 70) + pad
        row_h = max(row_h, h + 30)
    height = y + row_h + pad
    doc = svg_doc(width, height, el("rect", width=width, height=height, fill="#3b3350") + "".join(body), defs)
    with open(out_svg, "w") as f:
        f.write(doc)


main()
