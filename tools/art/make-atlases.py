#!/usr/bin/env python3
"""Writes the renderer's atlas files (content/atlases/NAME.json) from the art builder's
sheet list (content/resources/atlases.json), so sprite names and rectangles never drift."""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAMES = {"Pig/pig_sheet": "pig", "Boss/boss_sheet": "boss", "Game/items": "items",
         "Game/world": "world", "UI/ui": "ui", "Tiles/tileset": "tileset"}


def main():
    src = json.load(open(os.path.join(ROOT, "content/resources/atlases.json")))
    out_dir = os.path.join(ROOT, "content/atlases")
    os.makedirs(out_dir, exist_ok=True)
    ppu = src.get("pixels_per_unit", 80)
    for sheet in src["sheets"]:
        name = NAMES.get(sheet["texture"])
        if not name:
            print("make-atlases: no atlas name for", sheet["texture"], file=sys.stderr)
            return 1
        sprites = [{"name": n, "rect": [s["x"], s["y"], s["w"], s["h"]],
                    "pivot": s.get("pivot", [0.5, 0.5])}
                   for n, s in sheet["sprites"].items()]
        atlas = {"version": 1, "texture": sheet["texture"], "pixels_per_unit": ppu,
                 "sprites": sprites}
        with open(os.path.join(out_dir, name + ".json"), "w") as f:
            json.dump(atlas, f, indent=1)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
