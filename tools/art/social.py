#!/usr/bin/env python3
"""Social screen art: the "no_image" placeholder for a player without a picture, and
the ranking's podiums, picture frames, row backing and the seal of a verified run.

usage: social.py SVG_OUT_DIR
Writes no_image.svg, social.svg and social.json (the atlas, rects in pixels) into
SVG_OUT_DIR; tools/build-social-art rasterises them into content/."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ui  # noqa: E402
from svgkit import OUT, el, g, circle, rect, path, shaded, highlight, geom_el, star_points, poly, \
    stroke, svg_doc, Packer  # noqa: E402

MEDALS = {1: ("#ffd23f", "#f09a00"), 2: ("#dfe6ef", "#a3aab8"), 3: ("#f0a56a", "#b8743a")}


def no_image(s=128):
    """A grey pig head in a card: plainly "no picture", yet one of the game's own."""
    c = s / 2
    body, shade = "#c9ced8", "#a3aab8"
    out = [shaded(rect(4, 4, s - 8, s - 8, 22), "#e8ecf2", "#d2d8e2", dx=0, dy=-6, ow=5)]
    for x in (c - 30, c + 30):
        out.append(shaded(path("M%s %s L%s %s L%s %s Z" % (x - 14, 50, x, 22, x + 14, 50)), body, shade, ow=5))
    out.append(shaded(circle(c, c + 10, 40), body, shade, dx=-4, dy=-6, ow=5,
                      hi=highlight(c - 16, c - 10, 10, 6, -30, 0.5)))
    snout = ("ellipse", {"cx": c, "cy": c + 24, "rx": 18, "ry": 13})
    out.append(shaded(snout, "#b3bac6", "#8f97a6", ow=4))
    for x in (c - 7, c + 7):
        out.append(el("ellipse", cx=x, cy=c + 24, rx=3.5, ry=5, fill=OUT, opacity=0.7))
    for x in (c - 16, c + 16):
        out.append(el("circle", cx=x, cy=c + 2, r=5, fill=OUT, opacity=0.75))
    # a question mark badge says the picture is missing
    out.append(shaded(circle(s - 26, 26, 17), "#4fb4ff", "#2f86e0", dx=0, dy=-3, ow=4))
    out.append(el("path", d="M%s %s Q%s %s %s %s Q%s %s %s %s" % (
        s - 32, 21, s - 32, 14, s - 26, 14, s - 19, 14, s - 21, 23) + " Q%s %s %s %s" % (s - 26, 25, s - 26, 30),
        fill="none", stroke="#ffffff", stroke_width=4.5, stroke_linecap="round", stroke_linejoin="round"))
    out.append(el("circle", cx=s - 26, cy=37, r=2.8, fill="#ffffff"))
    return g(*out)


def podium(place, w=132):
    """A block whose height tells the place, with the number on its face."""
    h = {1: 120, 2: 92, 3: 72}[place]
    top, shade = MEDALS[place]
    out = [el("ellipse", cx=w / 2, cy=h - 6, rx=w / 2 - 6, ry=6, fill=OUT, opacity=0.2),
           shaded(rect(6, 18, w - 12, h - 26, 10), top, shade, dx=0, dy=-8, ow=5,
                  hi=el("rect", x=16, y=26, width=w - 32, height=8, rx=4, fill="#ffffff", opacity=0.45)),
           shaded(rect(2, 6, w - 4, 22, 8), ui.lighten(top, 0.35), top, dx=0, dy=-4, ow=5)]
    num = str(place)
    out.append(el("text", x=w / 2, y=(18 + h - 8) / 2 + (17 if h > 90 else 13), _body=num, font_family="DejaVu Sans",
                  font_weight="bold", font_size=48 if h > 90 else 34, text_anchor="middle", fill="#ffffff", stroke=OUT,
                  stroke_width=6, paint_order="stroke", stroke_linejoin="round"))
    return g(*out), h


def frame(place, s=92):
    """A round-cornered frame that goes over a 76 px picture; gold, silver, bronze or plain."""
    top, shade = MEDALS.get(place, ("#fff6e0", "#f2cf8a"))
    d = "M6 6 H%s V%s H6 Z M14 14 V%s H%s V14 Z" % (s - 6, s - 6, s - 14, s - 14)
    out = [el("path", d=d, fill=top, fill_rule="evenodd", stroke=OUT, stroke_width=5, stroke_linejoin="round"),
           el("rect", x=10, y=10, width=s - 20, height=4, fill="#ffffff", opacity=0.5),
           el("rect", x=10, y=s - 14, width=s - 20, height=4, fill=shade)]
    if place in MEDALS:
        out.append(shaded(circle(s - 12, 12, 11), top, shade, dx=0, dy=-3, ow=4))
        out.append(geom_el(poly(star_points(s - 12, 12, 7, 3)), fill="#ffffff", opacity=0.9))
    return g(*out)


def verified(s=48):
    """A green seal with a tick: the server played this run again and it ended the same."""
    c = s / 2
    seal = poly(star_points(c, c, c - 3, c - 7, n=12, rot=-90))
    tick = "M%s %s L%s %s L%s %s" % (c - 9, c + 1, c - 3, c + 7, c + 10, c - 7)
    return g(shaded(seal, "#6ad64a", "#3fa82e", dx=0, dy=-3, ow=4,
                    hi=highlight(c - 7, c - 9, 6, 3, -30, 0.5)),
             stroke(tick, OUT, 10), stroke(tick, "#ffffff", 5))


def row_back(s=96):
    return ui.panel(s, fill="#fffaf0", rim="#ffe9bf", shade="#f2d9a6")


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "no_image.svg"), "w") as f:
        f.write(svg_doc(128, 128, no_image()))
    pk = Packer("Social/social", 512)
    for p in (1, 2, 3):
        frag, h = podium(p)
        pk.add("podium_%d" % p, 132, h, frag, pivot=(0.5, 1.0))
    pk.row_break()
    for p in (1, 2, 3, 0):
        pk.add("frame_%d" % p if p else "frame", 92, 92, frame(p))
    pk.add("rank_row", 96, 96, row_back(), border=[24, 24, 24, 24])
    pk.add("verified", 48, 48, verified())
    sh = pk.build()
    with open(os.path.join(out_dir, "social.svg"), "w") as f:
        f.write(sh.svg())
    sprites = [{"name": n, "rect": [r["x"], r["y"], r["w"], r["h"]], "pivot": r.get("pivot", [0.5, 0.5])}
               for n, r in sh.sprites.items()]
    with open(os.path.join(out_dir, "social.json"), "w") as f:
        json.dump({"version": 1, "texture": "Social/social", "pixels_per_unit": 80, "sprites": sprites},
                  f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
