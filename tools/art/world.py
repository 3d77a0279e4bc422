"""Barriers, walls, ground, ceiling, exit flag, the Tiled tileset and the
backgrounds. Everything meant to repeat is drawn from periodic shapes, so its
left edge meets its right edge (and top meets bottom for walls)."""

import math
import random

from svgkit import (OUT, el, g, ellipse, circle, rect, path, poly, shaded, stroke, outlined_stroke, sparkle,
                    highlight, lighten, fmt, star_points, geom_el, uid, svg_doc)
from items import spiky_ball

WOOD, WOOD_S, WOOD_L = "#b8743a", "#8a4f22", "#e0a86a"
THORN, THORN_S = "#fff1cf", "#d9c08a"
STONE, STONE_S, STONE_L = "#a9b4c8", "#7b879e", "#cdd5e3"
GRASS, GRASS_S, GRASS_L = "#6fd04a", "#3fa33a", "#a6ec6a"
SOIL, SOIL_S, SOIL_D = "#b2703f", "#8e5430", "#6e3d22"


def thorn(x, y, ang, size=12, ow=3):
    """One thorn whose base centre is (x, y), pointing at angle ang (degrees)."""
    a = math.radians(ang)
    tx, ty = x + size * math.cos(a), y + size * math.sin(a)
    bx, by = -math.sin(a) * size * 0.45, math.cos(a) * size * 0.45
    return geom_el(poly([(x + bx, y + by), (tx, ty), (x - bx, y - by)]), fill=THORN, stroke=OUT, stroke_width=ow,
                   stroke_linejoin="round")


def thorny_log(w=240, h=64):
    cy = h / 2
    out = []
    for k in range(7):
        x = 26 + k * (w - 52) / 6.0
        out.append(thorn(x + 8, cy - 10, -90 - 20, 16))
        out.append(thorn(x - 4, cy + 10, 90 - 20, 16))
    out.append(shaded(rect(12, cy - 14, w - 30, 28, 14), WOOD, WOOD_S, dx=0, dy=-6, ow=4,
                      hi=el("rect", x=22, y=cy - 10, width=w - 60, height=4, rx=2, fill=WOOD_L, opacity=0.8)))
    for k in range(5):
        x = 40 + k * 38
        out.append(stroke("M%s %s q10 -3 20 0" % (fmt(x), fmt(cy + 3 - (k % 2) * 5)), color=WOOD_S, w=3))
    ex = w - 20
    out.append(shaded(ellipse(ex, cy, 10, 14), WOOD_L, "#c98a4c", dx=-2, dy=-2, ow=4))
    out.append(el("ellipse", cx=ex, cy=cy, rx=5, ry=8, fill="none", stroke="#c98a4c", stroke_width=2.5))
    out.append(shaded(path("M%s %s q-12 -10 -4 -20 q10 6 4 20 Z" % (fmt(70), fmt(cy - 10))), GRASS, GRASS_S, ow=3))
    return g(*out)


def spike_block(s=80):
    out = []
    c = s / 2
    for side in range(4):
        for k in (-1, 0, 1):
            ang = side * 90 - 90
            a = math.radians(ang)
            bx = c + math.cos(a) * 18 - math.sin(a) * k * 13
            by = c + math.sin(a) * 18 + math.cos(a) * k * 13
            out.append(thorn(bx, by, ang, 20).replace(THORN, "#dfe6f0"))
    out.append(shaded(rect(c - 21, c - 21, 42, 42, 8), "#8b96ad", "#5d6880", dx=-4, dy=-4, ow=4,
                      hi=el("rect", x=c - 15, y=c - 16, width=18, height=5, rx=2.5, fill="#ffffff", opacity=0.5)))
    for (x, y) in ((c - 12, c - 12), (c + 12, c - 12), (c - 12, c + 12), (c + 12, c + 12)):
        out.append(el("circle", cx=x, cy=y, r=3, fill="#dfe6f0", stroke=OUT, stroke_width=1.8))
    out.append(stroke("M%s %s l6 4 l-6 4 M%s %s l-6 4 l6 4" % (fmt(c - 9), fmt(c - 4), fmt(c + 9), fmt(c - 4)),
                      w=3))
    return g(*out)


def saw(s=96):
    c = s / 2
    teeth = []
    n = 14
    for i in range(n):
        a0 = math.radians(i * 360 / n)
        a1 = math.radians((i + 0.55) * 360 / n)
        a2 = math.radians((i + 1) * 360 / n)
        teeth += [(c + 36 * math.cos(a0), c + 36 * math.sin(a0)), (c + 46 * math.cos(a1), c + 46 * math.sin(a1)),
                  (c + 38 * math.cos(a2 - 0.05), c + 38 * math.sin(a2 - 0.05))]
    out = [shaded(poly(teeth), "#c9d3e2", "#8391a8", dx=-3, dy=-3, ow=3.5)]
    out.append(el("circle", cx=c, cy=c, r=30, fill="#dfe6f0", stroke="#8391a8", stroke_width=3))
    for k in range(3):
        a = math.radians(k * 120 + 20)
        out.append(el("ellipse", cx=c + 17 * math.cos(a), cy=c + 17 * math.sin(a), rx=6, ry=4, fill="#7b879e",
                      transform="rotate(%s %s %s)" % (fmt(k * 120 + 20), fmt(c + 17 * math.cos(a)),
                                                      fmt(c + 17 * math.sin(a)))))
    out.append(shaded(circle(c, c, 10), "#ff5a3d", "#c8341e", dx=-2, dy=-2, ow=3))
    out.append(el("circle", cx=c, cy=c, r=3.5, fill=OUT))
    out.append(highlight(c - 16, c - 22, 10, 4, -35, 0.7))
    return g(*out)


def chain_ball(s=72):
    return spiky_ball(s, rot=-90, fill="#6b7590", shade="#454d66", ow=3.5, face=False, spikes=10) + \
        el("circle", cx=s / 2, cy=s / 2, r=5, fill="#cdd5e3", stroke=OUT, stroke_width=2)


def chain_link(w=16, h=24):
    return g(el("rect", x=3, y=2, width=w - 6, height=h - 4, rx=(w - 6) / 2, fill="none", stroke=OUT,
                stroke_width=7),
             el("rect", x=3, y=2, width=w - 6, height=h - 4, rx=(w - 6) / 2, fill="none", stroke="#b7c4cf",
                stroke_width=3))


def chain_pivot(s=32):
    c = s / 2
    return g(shaded(circle(c, c, 11), "#8b96ad", "#5d6880", ow=3.5), el("circle", cx=c, cy=c, r=4, fill=OUT))


def thorn_pillar(w=48, h=160):
    c = w / 2
    out = []
    for k in range(6):
        y = 16 + k * 24
        out.append(thorn(c - 9, y, 180 + 20 * (1 if k % 2 else -1), 15))
        out.append(thorn(c + 9, y + 12, 0 + 20 * (1 if k % 2 else -1), 15))
    out.append(shaded(rect(c - 11, 6, 22, h - 12, 11), "#4fae3a", "#2f7d2c", dx=-5, dy=0, ow=4,
                      hi=el("rect", x=c - 6, y=14, width=4, height=h - 40, rx=2, fill=GRASS_L, opacity=0.8)))
    for k in range(5):
        out.append(stroke("M%s %s q6 4 12 0" % (fmt(c - 6), fmt(30 + k * 26)), color="#2f7d2c", w=2.5))
    out.append(shaded(path("M%s 10 q-10 -4 -12 -8 q10 -2 14 4 Z" % fmt(c)), GRASS, GRASS_S, ow=3))
    return g(*out)


def stone_wall(w=80, h=80, dark=False):
    """Bricks in running bond, period h vertically, clean left/right edges."""
    base = "#8e98ad" if not dark else "#6b5b8e"
    face = STONE if not dark else "#8f7fb8"
    face_s = STONE_S if not dark else "#6b5b8e"
    light = STONE_L if not dark else "#b3a6d6"
    out = [el("rect", x=0, y=0, width=w, height=h, fill=OUT)]
    rows = 4
    bh = h / rows
    for r in range(rows):
        y = r * bh
        offs = 0 if r % 2 == 0 else -w / 4
        for k in range(-1, 3):
            x = offs + k * w / 2
            bx0, bx1 = max(x + 2, 3), min(x + w / 2 - 2, w - 3)
            if bx1 - bx0 < 4:
                continue
            b = rect(bx0, y + 2, bx1 - bx0, bh - 4, 4)
            out.append(shaded(b, face, face_s, dx=-2, dy=-3, ow=0.01, outline=False,
                              hi=el("rect", x=bx0 + 3, y=y + 4.5, width=max(2, (bx1 - bx0) * 0.4), height=2.5,
                                    rx=1, fill=light, opacity=0.9)))
    out.append(el("rect", x=1.5, y=-2, width=w - 3, height=h + 4, fill="none", stroke=OUT, stroke_width=3))
    return g(*out)


def wall_cap(w=80, h=24):
    """Plain stone end for a column hanging from the ceiling."""
    return shaded(rect(2, 2, w - 4, h - 4, 6), "#cdd5e3", "#8e98ad", dx=0, dy=-5, ow=3.5)


def wall_top(w=80, h=32):
    out = [shaded(rect(2, 8, w - 4, h - 10, 6), "#cdd5e3", "#8e98ad", dx=0, dy=-5, ow=3.5)]
    out.append(shaded(path("M4 12 Q%s -2 %s 12 Z" % (fmt(w / 4), fmt(w / 2))), GRASS, GRASS_S, ow=3))
    out.append(shaded(path("M%s 12 Q%s 0 %s 12 Z" % (fmt(w / 2), fmt(w * 0.75), fmt(w - 4))), GRASS, GRASS_S, ow=3))
    return g(*out)


def _soil(w, y0, h, seed):
    rnd = random.Random(seed)
    out = [el("rect", x=0, y=y0, width=w, height=h, fill=SOIL)]
    for _ in range(5):
        x, y = rnd.uniform(8, w - 8), rnd.uniform(y0 + 8, y0 + h - 6)
        rx = rnd.uniform(3, 6)
        out.append(el("ellipse", cx=x, cy=y, rx=rx, ry=rx * 0.7, fill=SOIL_D, opacity=0.8))
        out.append(el("ellipse", cx=x - 1, cy=y - 1, rx=rx * 0.5, ry=rx * 0.3, fill=WOOD_L, opacity=0.5))
    return g(*out)


def grass_edge(w, y, depth=10, period=None):
    """Scalloped grass top across the full width, periodic in w."""
    n = 4
    d = "M0 %s " % fmt(y + depth)
    step = w / n
    for i in range(n):
        x0 = i * step
        d += "Q%s %s %s %s " % (fmt(x0 + step / 2), fmt(y + depth + 10), fmt(x0 + step), fmt(y + depth))
    d += "L%s %s L0 %s Z" % (fmt(w), fmt(y), fmt(y))
    return d


def ground(w=80, h=80):
    out = [_soil(w, 0, h, 7)]
    top = 22
    out.append(el("rect", x=0, y=top - 4, width=w, height=12, fill=SOIL_S, opacity=0.6))
    out.append(el("path", d=grass_edge(w, -4, top), fill=OUT))
    out.append(el("path", d=grass_edge(w, -4, top - 4), fill=GRASS_S))
    out.append(el("path", d=grass_edge(w, -4, top - 10), fill=GRASS))
    out.append(el("rect", x=0, y=0, width=w, height=4, fill=OUT))
    out.append(el("rect", x=0, y=4, width=w, height=4, fill=GRASS_L))
    for x in (12, 50):
        out.append(stroke("M%s 14 l3 -5 l3 5" % fmt(x), color=GRASS_L, w=2.5))
    return g(*out)


def soil_tile(w=80, h=80):
    return _soil(w, 0, h, 11)


def ceiling(w=80, h=40):
    """Cloud fringe hanging from the top of the screen."""
    out = [el("rect", x=0, y=0, width=w, height=h * 0.45, fill="#ffffff")]
    circles = [(0, h * 0.42, 14), (w / 2, h * 0.48, 15), (w, h * 0.42, 14), (w / 4, h * 0.5, 11),
               (w * 0.75, h * 0.5, 11)]
    for (x, y, r) in circles:
        out.insert(0, el("circle", cx=x, cy=y, r=r + 3, fill=OUT))
    out.insert(0, el("rect", x=0, y=0, width=w, height=h * 0.45 + 3, fill=OUT))
    for (x, y, r) in circles:
        out.append(el("circle", cx=x, cy=y, r=r, fill="#e4f1ff"))
        out.append(el("circle", cx=x, cy=y - 4, r=r - 2, fill="#ffffff"))
    out.append(el("rect", x=0, y=0, width=w, height=h * 0.35, fill="#ffffff"))
    return g(*out)


def exit_flag(n, w=80, h=160):
    wave = [0, 5][n - 1]
    out = [shaded(rect(14, 150, 28, 10, 4), STONE, STONE_S, ow=3.5)]
    out.append(shaded(rect(24, 16, 8, 138, 4), "#fff1cf", "#d9c08a", dx=-3, dy=0, ow=3.5))
    d = "M30 22 Q%s %s 54 %s Q%s %s 78 %s L78 %s Q%s %s 54 %s Q%s %s 30 76 Z" % (
        fmt(42), fmt(16 + wave), fmt(24 - wave), fmt(66), fmt(32 - wave), fmt(22 + wave), fmt(64 + wave),
        fmt(66), fmt(74 - wave), fmt(66 - wave), fmt(42), fmt(58 + wave))
    cid = uid("c")
    out.append(el("clipPath", id=cid, _body=el("path", d=d)))
    checks = []
    for r in range(4):
        for k in range(4):
            if (r + k) % 2 == 0:
                checks.append(el("rect", x=30 + k * 12, y=20 + r * 14, width=12, height=14, fill=OUT))
    out.append(el("path", d=d, fill="#ffffff"))
    out.append(g(*checks, clip_path="url(#%s)" % cid))
    out.append(el("path", d=d, fill="none", stroke=OUT, stroke_width=3.5, stroke_linejoin="round"))
    out.append(shaded(circle(28, 14, 8), "#ffd23f", "#f09a00", ow=3.5))
    return g(*out)


# ------------------------------------------------------------ tileset (40 px)

T = 40


def t_grass(kind):
    out = [_soil(T, 0, T, 3 + len(kind))]
    d = grass_edge(T, -2, 11)
    out.append(el("path", d=d, fill=OUT))
    out.append(el("path", d=grass_edge(T, -2, 8), fill=GRASS))
    out.append(el("rect", x=0, y=0, width=T, height=3, fill=OUT))
    out.append(el("rect", x=0, y=3, width=T, height=3, fill=GRASS_L))
    if kind in ("l", "s"):
        out.append(el("rect", x=0, y=0, width=3, height=T, fill=OUT))
    if kind in ("r", "s"):
        out.append(el("rect", x=T - 3, y=0, width=3, height=T, fill=OUT))
    return g(*out)


def t_stone():
    return g(el("rect", width=T, height=T, fill=OUT),
             shaded(rect(2, 2, T - 4, T - 4, 6), STONE, STONE_S, dx=-3, dy=-3, outline=False,
                    hi=el("rect", x=7, y=6, width=12, height=3, rx=1.5, fill=STONE_L)),
             stroke("M24 26 l4 4 l5 -1", color=STONE_S, w=2))


def t_brick(dark=False):
    return stone_wall(T, T, dark)


def t_wood():
    out = [el("rect", width=T, height=T, fill=OUT)]
    for k in range(2):
        out.append(shaded(rect(2, 2 + k * 19, T - 4, 17, 3), WOOD, WOOD_S, dx=0, dy=-3, outline=False))
        out.append(el("circle", cx=7, cy=10 + k * 19, r=1.8, fill=OUT))
        out.append(el("circle", cx=T - 7, cy=10 + k * 19, r=1.8, fill=OUT))
    return g(*out)


def t_metal():
    return g(el("rect", width=T, height=T, fill=OUT),
             shaded(rect(2, 2, T - 4, T - 4, 4), "#b7c4cf", "#8395a6", dx=-3, dy=-3, outline=False),
             *[el("circle", cx=x, cy=y, r=2.2, fill="#58697a") for x, y in ((8, 8), (32, 8), (8, 32), (32, 32))],
             highlight(16, 14, 8, 2.5, -20, 0.6))


def t_cloud(kind):
    out = []
    cs = {"l": [(26, 26, 13), (40, 22, 14), (40, 30, 10)], "m": [(0, 22, 14), (20, 18, 15), (40, 22, 14),
                                                                  (0, 30, 10), (40, 30, 10), (20, 30, 10)],
          "r": [(0, 22, 14), (14, 26, 13), (0, 30, 10)]}[kind]
    for x, y, r in cs:
        out.append(el("circle", cx=x, cy=y, r=r + 3, fill=OUT))
    for x, y, r in cs:
        out.append(el("circle", cx=x, cy=y, r=r, fill="#dcebfb"))
    for x, y, r in cs:
        out.append(el("circle", cx=x - 1, cy=y - 3, r=r - 2, fill="#ffffff"))
    return g(*out)


def t_bush():
    cs = [(10, 30, 10), (20, 24, 12), (31, 30, 9)]
    out = [el("circle", cx=x, cy=y, r=r + 3, fill=OUT) for x, y, r in cs]
    out += [el("circle", cx=x, cy=y, r=r, fill=GRASS_S) for x, y, r in cs]
    out += [el("circle", cx=x - 1, cy=y - 2, r=r - 2, fill=GRASS) for x, y, r in cs]
    out.append(el("rect", x=0, y=37, width=T, height=3, fill=OUT))
    out.append(highlight(16, 18, 4, 2, -30, 0.7))
    return g(*out)


def t_flowers():
    out = []
    for x, col in ((10, "#ff5d8a"), (22, "#ffd23f"), (32, "#ffffff")):
        out.append(stroke("M%s 40 l0 -14" % fmt(x), color=OUT, w=5))
        out.append(stroke("M%s 40 l0 -14" % fmt(x), color=GRASS_S, w=2))
        out.append(geom_el(poly(star_points(x, 22, 6, 3.5, 5)), fill=col, stroke=OUT, stroke_width=2,
                           stroke_linejoin="round"))
        out.append(el("circle", cx=x, cy=22, r=2, fill="#ffb627"))
    return g(*out)


def t_rock():
    return g(shaded(path("M4 38 Q2 22 14 16 Q24 8 32 18 Q40 26 36 38 Z"), STONE, STONE_S, ow=3,
                    hi=highlight(16, 20, 5, 2.5, -30, 0.7)))


def t_spikes(up=True):
    out = []
    for k in range(4):
        x = 5 + k * 10
        pts = [(x - 5, 38), (x, 12), (x + 5, 38)] if up else [(x - 5, 2), (x, 28), (x + 5, 2)]
        out.append(geom_el(poly(pts), fill="#dfe6f0", stroke=OUT, stroke_width=2.5, stroke_linejoin="round"))
    out.append(el("rect", x=0, y=34 if up else 0, width=T, height=6, fill="#7b879e", stroke=OUT, stroke_width=2))
    return g(*out)


def t_tuft():
    return g(outlined_stroke("M12 40 q-2 -10 -6 -14 M20 40 q0 -12 2 -18 M28 40 q2 -8 6 -12", GRASS, 3, 2))


def t_mushroom():
    return g(shaded(rect(16, 22, 9, 16, 4), "#fff1cf", "#d9c08a", ow=3),
             shaded(path("M6 24 Q8 8 20 8 Q33 8 35 24 Z"), "#ff4d6d", "#d62850", ow=3),
             el("circle", cx=14, cy=16, r=2.6, fill="#ffffff"), el("circle", cx=25, cy=14, r=2.2, fill="#ffffff"))


def t_fence():
    out = []
    for x in (8, 32):
        out.append(shaded(path("M%s 40 L%s 12 L%s 6 L%s 12 L%s 40 Z" % (fmt(x - 4), fmt(x - 4), fmt(x), fmt(x + 4),
                                                                        fmt(x + 4))), WOOD_L, WOOD, ow=2.5))
    out.insert(0, shaded(rect(0, 18, T, 6, 2), WOOD_L, WOOD, ow=2.5))
    out.insert(0, shaded(rect(0, 30, T, 6, 2), WOOD_L, WOOD, ow=2.5))
    return g(*out)


def t_sign():
    return g(shaded(rect(17, 20, 6, 20, 2), WOOD, WOOD_S, ow=2.5),
             shaded(path("M4 8 L30 8 L37 16 L30 24 L4 24 Z"), WOOD_L, WOOD, ow=2.5),
             stroke("M10 16 l14 0 m-5 -4 l5 4 l-5 4", w=2.5))


def t_soil(stones):
    return _soil(T, 0, T, 21) if stones else el("rect", width=T, height=T, fill=SOIL)


def t_crystal():
    return g(shaded(poly([(20, 4), (30, 16), (26, 38), (14, 38), (10, 16)]), "#8fe3ff", "#3fb0e6", ow=3),
             stroke("M20 4 L20 38", color="#ffffff", w=1.5, extra={"opacity": 0.7}))


def t_star():
    return sparkle(20, 20, 14, "#fff27a", 2.5)


TILES = [
    ("grass_left", lambda: t_grass("l")), ("grass_mid", lambda: t_grass("m")), ("grass_right", lambda: t_grass("r")),
    ("grass_single", lambda: t_grass("s")), ("soil", lambda: t_soil(False)), ("soil_stones", lambda: t_soil(True)),
    ("stone", t_stone), ("brick", lambda: t_brick(False)),
    ("brick_dark", lambda: t_brick(True)), ("wood", t_wood), ("metal", t_metal), ("cloud_left", lambda: t_cloud("l")),
    ("cloud_mid", lambda: t_cloud("m")), ("cloud_right", lambda: t_cloud("r")), ("bush", t_bush),
    ("flowers", t_flowers),
    ("rock", t_rock), ("spikes_up", lambda: t_spikes(True)), ("spikes_down", lambda: t_spikes(False)),
    ("grass_tuft", t_tuft), ("mushroom", t_mushroom), ("fence", t_fence), ("sign", t_sign), ("crystal", t_crystal),
    ("star", t_star),
]


# ------------------------------------------------------------ backgrounds

def periodic_line(w, base, terms):
    """Just the top edge of periodic_curve, for outlines that must not run
    down the tile edges; it runs a little past both edges so its ends are
    cut square by the image border."""
    pts = []
    for i in range(-4, 101):
        x = w * i / 96.0
        pts.append((x, base + sum(a * math.sin(2 * math.pi * k * x / w + p) for a, k, p in terms)))
    return "M" + " L".join("%s %s" % (fmt(x), fmt(y)) for x, y in pts)


def periodic_curve(w, base, terms, y_bottom):
    """Closed path of y = base + sum(a*sin(2*pi*k*x/w + p)) from 0..w, so it
    joins itself when repeated every w pixels."""
    pts = []
    for i in range(0, 97):
        x = w * i / 96.0
        y = base + sum(a * math.sin(2 * math.pi * k * x / w + p) for a, k, p in terms)
        pts.append((x, y))
    d = "M0 %s " % fmt(y_bottom) + " ".join("L%s %s" % (fmt(x), fmt(y)) for x, y in pts) + \
        " L%s %s Z" % (fmt(w), fmt(y_bottom))
    return d


def cloud_shape(x, y, s, fill="#ffffff", shade="#dcebfb", ow=0, op=1.0):
    cs = [(-0.9, 0.15, 0.55), (-0.3, -0.25, 0.7), (0.45, -0.1, 0.6), (1.0, 0.2, 0.45), (0.1, 0.25, 0.6)]
    out = []
    if ow:
        out += [el("circle", cx=x + a * s, cy=y + b * s, r=r * s + ow, fill=OUT) for a, b, r in cs]
    out += [el("circle", cx=x + a * s, cy=y + b * s, r=r * s, fill=shade) for a, b, r in cs]
    out += [el("circle", cx=x + a * s - s * 0.05, cy=y + b * s - s * 0.12, r=r * s * 0.88, fill=fill) for a, b, r in cs]
    return g(*out, opacity=op if op < 1 else None)


def wrapped(w, frag_fn, x, *a, **kw):
    """Draw something at x and again one period left/right so it wraps."""
    return "".join(frag_fn(x + dx, *a, **kw) for dx in (-w, 0, w))


def bg_stage(w=480, h=800):
    gid = uid("g")
    defs = el("linearGradient", id=gid, x1=0, y1=0, x2=0, y2=1,
              _body=el("stop", offset=0, stop_color="#5ec8ff") + el("stop", offset=0.6, stop_color="#aee6ff") +
              el("stop", offset=1, stop_color="#e6f8ff"))
    out = [defs, el("rect", width=w, height=h, fill="url(#%s)" % gid)]
    # sun with soft rings (not near an edge, so it needs no wrap)
    out.append(el("circle", cx=360, cy=150, r=90, fill="#ffffff", opacity=0.25))
    out.append(el("circle", cx=360, cy=150, r=64, fill="#fff6b0", opacity=0.5))
    out.append(el("circle", cx=360, cy=150, r=44, fill="#fff27a"))
    for (x, y, s, op) in ((60, 120, 40, 0.9), (250, 260, 30, 0.8), (420, 380, 36, 0.85), (140, 440, 24, 0.7),
                          (300, 70, 22, 0.7)):
        out.append(wrapped(w, cloud_shape, x, y, s, op=op))
    # far hills, near hills and a tree line, each periodic in w
    out.append(el("path", d=periodic_curve(w, 560, [(30, 1, 0.3), (18, 3, 1.0)], h), fill="#b5e3c9"))
    out.append(el("path", d=periodic_line(w, 560, [(30, 1, 0.3), (18, 3, 1.0)]), fill="none",
                  stroke="#9fd6b8", stroke_width=4))
    rnd = random.Random(5)
    for k in range(8):
        x = k * w / 8 + 20
        y = 560 + 30 * math.sin(2 * math.pi * x / w + 0.3) + 18 * math.sin(6 * math.pi * x / w + 1.0)
        out.append(wrapped(w, lambda xx, yy: el("ellipse", cx=xx, cy=yy + 4, rx=16, ry=22, fill="#93cfa8") +
                           el("rect", x=xx - 2, y=yy + 20, width=4, height=12, fill="#7fb894"), x, y))
    out.append(el("path", d=periodic_curve(w, 640, [(36, 2, 2.0), (14, 5, 0.5)], h), fill="#86d36a"))
    out.append(el("path", d=periodic_line(w, 640, [(36, 2, 2.0), (14, 5, 0.5)]), fill="none", stroke="#5fb64f",
                  stroke_width=5))
    out.append(el("path", d=periodic_curve(w, 700, [(24, 1, 4.0), (12, 4, 2.0)], h), fill="#5fbf45"))
    out.append(el("path", d=periodic_line(w, 700, [(24, 1, 4.0), (12, 4, 2.0)]), fill="none", stroke="#3fa33a",
                  stroke_width=5))
    for k in range(10):
        x = rnd.uniform(0, w)
        y = rnd.uniform(730, 790)
        out.append(wrapped(w, lambda xx, yy: el("circle", cx=xx, cy=yy, r=3, fill="#ffffff", opacity=0.8) +
                           el("circle", cx=xx, cy=yy, r=1.3, fill="#ffd23f"), x, y))
    return svg_doc(w, h, "".join(out))


def bg_boss(w=480, h=800):
    gid = uid("g")
    defs = el("linearGradient", id=gid, x1=0, y1=0, x2=0, y2=1,
              _body=el("stop", offset=0, stop_color="#2b2060") + el("stop", offset=0.55, stop_color="#6b3f95") +
              el("stop", offset=1, stop_color="#e0789a"))
    out = [defs, el("rect", width=w, height=h, fill="url(#%s)" % gid)]
    rnd = random.Random(9)
    for _ in range(40):
        x, y, r = rnd.uniform(0, w), rnd.uniform(0, 420), rnd.uniform(1, 2.6)
        out.append(el("circle", cx=x, cy=y, r=r, fill="#ffffff", opacity=rnd.uniform(0.4, 0.9)))
    out.append(el("circle", cx=140, cy=170, r=80, fill="#ffe9a8", opacity=0.15))
    out.append(el("circle", cx=140, cy=170, r=56, fill="#fff3c4"))
    out.append(el("circle", cx=122, cy=156, r=10, fill="#f0dca0"))
    out.append(el("circle", cx=160, cy=190, r=7, fill="#f0dca0"))
    for (x, y, s) in ((300, 300, 34), (60, 380, 26)):
        out.append(wrapped(w, cloud_shape, x, y, s, fill="#8a62b8", shade="#6b4a99", op=0.8))
    # castle silhouettes on a far ridge
    out.append(el("path", d=periodic_curve(w, 600, [(20, 1, 1.0), (10, 3, 0.2)], h), fill="#4a2f78"))

    def tower(x, y, tw, th):
        t = el("rect", x=x - tw / 2, y=y - th, width=tw, height=th + 40, fill="#4a2f78")
        t += el("path", d="M%s %s L%s %s L%s %s Z" % (fmt(x - tw / 2 - 6), fmt(y - th), fmt(x), fmt(y - th - tw),
                                                       fmt(x + tw / 2 + 6), fmt(y - th)), fill="#4a2f78")
        t += el("rect", x=x - 4, y=y - th + 14, width=8, height=12, rx=4, fill="#ffd36b")
        return t
    for x, th, tw in ((60, 120, 34), (110, 80, 26), (330, 150, 40), (390, 90, 28)):
        y = 600 + 20 * math.sin(2 * math.pi * x / w + 1.0) + 10 * math.sin(6 * math.pi * x / w + 0.2)
        out.append(wrapped(w, tower, x, y + 10, tw, th))
    out.append(el("path", d=periodic_curve(w, 680, [(26, 2, 0.5), (12, 5, 2.0)], h), fill="#3a2466"))
    out.append(el("path", d=periodic_line(w, 680, [(26, 2, 0.5), (12, 5, 2.0)]), fill="none", stroke="#5a3a8c",
                  stroke_width=5))
    out.append(el("path", d=periodic_curve(w, 740, [(14, 3, 1.5), (8, 6, 0.0)], h), fill="#2b1b4f"))
    return svg_doc(w, h, "".join(out))


def hills_near(w=480, h=240):
    """A separate near layer for a second parallax speed (transparent above)."""
    out = [el("path", d=periodic_curve(w, 90, [(34, 1, 1.2), (16, 3, 0.4)], h), fill="#4fb23f"),
           el("path", d=periodic_line(w, 90, [(34, 1, 1.2), (16, 3, 0.4)]), fill="none", stroke=OUT,
              stroke_width=4)]
    rnd = random.Random(3)
    for k in range(6):
        x = k * w / 6 + 30
        y = 90 + 34 * math.sin(2 * math.pi * x / w + 1.2) + 16 * math.sin(6 * math.pi * x / w + 0.4)
        out.append(wrapped(w, lambda xx, yy: el("circle", cx=xx, cy=yy + 30, r=6, fill="#7fd64f"), x, y))
    return svg_doc(w, h, "".join(out))


def add_world(pk):
    pk.add("log_thorny", 240, 64, thorny_log())
    pk.add("thorn_pillar", 48, 160, thorn_pillar())
    pk.add("exit_flag_1", 80, 160, exit_flag(1), pivot=(0.35, 1.0))
    pk.add("exit_flag_2", 80, 160, exit_flag(2), pivot=(0.35, 1.0))
    pk.row_break()
    pk.add("spike_block", 80, 80, spike_block())
    pk.add("saw", 96, 96, saw())
    pk.add("chain_ball", 72, 72, chain_ball())
    pk.add("chain_link", 16, 24, chain_link())
    pk.add("chain_pivot", 32, 32, chain_pivot())
    pk.row_break()
    pk.add("wall", 80, 80, stone_wall(), extrude=2)
    pk.add("wall_top", 80, 32, wall_top())
    pk.add("wall_cap", 80, 24, wall_cap())
    pk.add("ground", 80, 80, ground(), extrude=2)
    pk.add("ground_soil", 80, 80, soil_tile(), extrude=2)
    pk.add("ceiling", 80, 40, ceiling(), extrude=2)
