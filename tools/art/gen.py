#!/usr/bin/env python3
"""Writes every art SVG and the atlas JSON.

usage: gen.py SVG_OUT_DIR RESOURCES_DIR

SVG_OUT_DIR gets one SVG per texture plus manifest.txt ("svg png" per
line, png relative to RESOURCES_DIR); tools/build-art rasterises them.
RESOURCES_DIR gets atlases.json and Tiles/tileset.json directly, made from
the same rects that place the pixels.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import boss  # noqa: E402
import items  # noqa: E402
import pig  # noqa: E402
import ui  # noqa: E402
import world  # noqa: E402
from svgkit import Grid, Packer, Sheet, svg_doc  # noqa: E402


def compact(v, ind=0):
    """JSON with one line per sprite (or other flat object), so diffs of the
    atlas stay readable."""
    flat = lambda x: not isinstance(x, (dict, list)) or (  # noqa: E731
        isinstance(x, list) and all(not isinstance(i, (dict, list)) for i in x))
    if isinstance(v, dict) and v and not all(flat(x) for x in v.values()):
        pad = " " * (ind + 1)
        items = ['%s%s: %s' % (pad, json.dumps(k), compact(x, ind + 1)) for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * ind + "}"
    if isinstance(v, list) and v and not all(flat(x) for x in v):
        pad = " " * (ind + 1)
        return "[\n" + ",\n".join(pad + compact(x, ind + 1) for x in v) + "\n" + " " * ind + "]"
    return json.dumps(v, separators=(", ", ": "))


def main():
    out_dir, res_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    manifest = []
    sheets = []
    images = []

    def write(name, svg_text, png, copies=()):
        svg_path = os.path.join(out_dir, name + ".svg")
        with open(svg_path, "w") as f:
            f.write(svg_text)
        manifest.append(" ".join([svg_path, png] + list(copies)))

    # pig: skin 01 is also the default sheet
    pig_skins = ["Pig/pig_skin_%02d" % i for i in range(1, 5)]
    for i, skin in enumerate(pig.SKIN_ORDER):
        sh = pig.pig_sheet(pig_skins[i], skin)
        write("pig_%s" % skin, sh.svg(), pig_skins[i] + ".png", ["Pig/pig_sheet.png"] if i == 0 else [])
        if i == 0:
            pig_atlas = sh.atlas()
    pig_atlas["texture"] = "Pig/pig_sheet"
    pig_atlas["skins"] = pig_skins
    pig_atlas["animations"] = {"pig_%s" % s: {"frames": ["pig_%s_%d" % (s, k) for k in range(1, n + 1)],
                                              "fps": {"run": 12, "idle": 3, "hurt": 10, "dead": 4,
                                                      "revive": 8}[s], "loop": s != "dead"}
                               for s, n in pig.STATES}
    sheets.append(pig_atlas)

    boss_maps = ["Boss/boss_map_%02d" % i for i in range(1, 6)]
    for i, kind in enumerate(boss.BOSS_ORDER):
        sh = boss.boss_sheet(boss_maps[i], kind)
        write("boss_%s" % kind, sh.svg(), boss_maps[i] + ".png", ["Boss/boss_sheet.png"] if i == 0 else [])
        if i == 0:
            boss_atlas = sh.atlas()
    boss_atlas["texture"] = "Boss/boss_sheet"
    boss_atlas["skins"] = boss_maps
    boss_atlas["skin_looks"] = dict(zip(boss_maps, boss.BOSS_ORDER))
    boss_atlas["animations"] = {"boss_%s" % s: {"frames": ["boss_%s_%d" % (s, k) for k in range(1, n + 1)],
                                                "fps": {"idle": 3, "attack": 6, "hurt": 10, "dead": 3}[s],
                                                "loop": s in ("idle",)}
                                for s, n in boss.STATES}
    sheets.append(boss_atlas)

    pk = Packer("Game/items", 512)
    items.add_items(pk)
    sh = pk.build()
    write("items", sh.svg(), "Game/items.png")
    a = sh.atlas()
    a["animations"] = {
        "coin_idle": {"frames": ["coin_%d" % k for k in range(1, 7)], "fps": 10, "loop": True},
        "heart_idle": {"frames": ["heart_1", "heart_2"], "fps": 3, "loop": True},
        "player_bullet_idle": {"frames": ["bullet_pickup_1", "bullet_pickup_2"], "fps": 4, "loop": True},
        "player_bullet_fly": {"frames": ["player_bullet_1", "player_bullet_2"], "fps": 12, "loop": True},
        "boss_bullet_fly": {"frames": ["boss_bullet_1", "boss_bullet_2"], "fps": 10, "loop": True},
        "boss_bullet2_fly": {"frames": ["boss_bullet2_1", "boss_bullet2_2"], "fps": 8, "loop": True},
        "hit": {"frames": ["hit_1", "hit_2", "hit_3"], "fps": 16, "loop": False},
        "sparkle": {"frames": ["sparkle_1", "sparkle_2", "sparkle_3"], "fps": 14, "loop": False},
        "boom": {"frames": ["boom_1", "boom_2", "boom_3"], "fps": 10, "loop": False},
    }
    sheets.append(a)

    pk = Packer("Game/world", 512)
    world.add_world(pk)
    sh = pk.build()
    write("world", sh.svg(), "Game/world.png")
    a = sh.atlas()
    a["animations"] = {"exit_flag": {"frames": ["exit_flag_1", "exit_flag_2"], "fps": 4, "loop": True}}
    sheets.append(a)

    pk = Packer("UI/ui", 1024)
    ui.add_ui(pk)
    sh = pk.build()
    write("ui", sh.svg(), "UI/ui.png")
    sheets.append(sh.atlas())

    # Tiled tileset: 40 px tiles, each extruded by 2 px into a 2 px margin and
    # 4 px spacing, so scaled, filtered drawing shows no seams
    cols, margin, spacing = 8, 2, 4
    rows = (len(world.TILES) + cols - 1) // cols
    ts = Sheet("Tiles/tileset", 2 * margin + cols * world.T + (cols - 1) * spacing,
               2 * margin + rows * world.T + (rows - 1) * spacing)
    gr = Grid(ts, world.T, world.T, cols, margin, margin, spacing)
    for name, fn in world.TILES:
        gr.add(name, fn(), clip=True, extrude=2)
    write("tileset", ts.svg(), "Tiles/tileset.png")
    tsa = ts.atlas()
    tsa["tile_size"] = [world.T, world.T]
    tsa["margin"], tsa["spacing"] = margin, spacing
    sheets.append(tsa)
    tiled = {
        "type": "tileset", "version": "1.10", "name": "tumbleton", "image": "tileset.png",
        "imagewidth": ts.w, "imageheight": ts.h, "tilewidth": world.T, "tileheight": world.T,
        "tilecount": len(world.TILES), "columns": cols, "margin": margin, "spacing": spacing,
        "tiles": [{"id": i, "properties": [{"name": "name", "type": "string", "value": n}]}
                  for i, (n, _) in enumerate(world.TILES)],
    }

    # single images: backgrounds, repeatable strips, logo, nine-slice panel
    singles = [
        ("bg_stage", world.bg_stage(), "Backgrounds/bg_stage", 480, 800),
        ("bg_hills", world.hills_near(), "Backgrounds/bg_hills", 480, 240),
        ("bg_boss", world.bg_boss(), "Backgrounds/bg_boss", 480, 800),
        ("ground", svg_doc(80, 80, world.ground()), "Tiles/ground", 80, 80),
        ("soil", svg_doc(80, 80, world.soil_tile()), "Tiles/soil", 80, 80),
        ("wall", svg_doc(80, 80, world.stone_wall()), "Tiles/wall", 80, 80),
        ("ceiling", svg_doc(80, 40, world.ceiling()), "Tiles/ceiling", 80, 40),
        ("logo", svg_doc(640, 220, ui.logo()), "UI/logo", 640, 220),
        ("panel", svg_doc(96, 96, ui.panel()), "UI/panel", 96, 96),
    ]
    repeat = {"Backgrounds/bg_stage": "x", "Backgrounds/bg_hills": "x", "Backgrounds/bg_boss": "x",
              "Tiles/ground": "x", "Tiles/soil": "xy", "Tiles/wall": "y", "Tiles/ceiling": "x"}
    for name, text, tex, w, h in singles:
        write(name, text, tex + ".png")
        d = {"texture": tex, "size": [w, h]}
        if tex in repeat:
            d["repeat"] = repeat[tex]
        if tex == "UI/panel":
            d["border"] = [24, 24, 24, 24]
        images.append(d)

    with open(os.path.join(out_dir, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    os.makedirs(os.path.join(res_dir, "Tiles"), exist_ok=True)
    with open(os.path.join(res_dir, "atlases.json"), "w") as f:
        f.write(compact({"version": 1, "pixels_per_unit": 80, "sheets": sheets, "images": images}) + "\n")
    with open(os.path.join(res_dir, "Tiles", "tileset.json"), "w") as f:
        json.dump(tiled, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
