"""Pickups, shots and effects: coins, hearts, carrot bullets, boss bullets,
sparkles, hits and the boss explosion."""

import math

from svgkit import (OUT, el, g, ellipse, circle, rect, path, poly, shaded, stroke, outlined_stroke, sparkle,
                    highlight, lighten, fmt, star_points, geom_el, uid)

GOLD, GOLD_S, GOLD_L = "#ffd23f", "#f09a00", "#fff2a8"
RED, RED_S = "#ff4d6d", "#d62850"


def coin(f, size=48, ow=3.5):
    """A coin seen turned by f (1 = face on, 0 = edge on)."""
    c = size / 2
    r = size * 0.4
    out = []
    if f < 0.12:
        return g(geom_el(rect(c - 4, c - r, 8, 2 * r, 3), fill=GOLD_S, stroke=OUT, stroke_width=ow),
                 el("rect", x=c - 1.5, y=c - r + 4, width=3, height=2 * r - 8, fill=GOLD_L, opacity=0.7))
    rx = r * f
    edge = (1 - f) * 4 + 1.5
    out.append(shaded(ellipse(c + edge, c, rx, r), GOLD_S, None, ow=ow))
    out.append(shaded(ellipse(c, c, rx, r), GOLD, GOLD_S, dx=-2 * f, dy=-2.5, ow=ow))
    out.append(el("ellipse", cx=c, cy=c, rx=rx * 0.68, ry=r * 0.68, fill="none", stroke=GOLD_S, stroke_width=2.5))
    pts = [(c + (x - c) * f, y) for x, y in star_points(c, c + 0.5, r * 0.46, r * 0.2)]
    out.append(geom_el(poly(pts), fill=GOLD_L, stroke=GOLD_S, stroke_width=1.5, stroke_linejoin="round"))
    out.append(highlight(c - rx * 0.45, c - r * 0.5, max(1.5, 4 * f), 3, -30, 0.8))
    return g(*out)


COIN_FRAMES = [1.0, 0.72, 0.3, 0.0, 0.3, 0.72]


def heart_path(cx, cy, s):
    """Heart of width about 2s centred on (cx, cy)."""
    return path("M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
        fmt(cx), fmt(cy + s * 0.9),
        fmt(cx - s * 0.35), fmt(cy + s * 0.6), fmt(cx - s), fmt(cy + s * 0.15), fmt(cx - s), fmt(cy - s * 0.3),
        fmt(cx - s), fmt(cy - s * 0.85), fmt(cx - s * 0.25), fmt(cy - s * 1.0), fmt(cx), fmt(cy - s * 0.45),
        fmt(cx + s * 0.25), fmt(cy - s * 1.0), fmt(cx + s), fmt(cy - s * 0.85), fmt(cx + s), fmt(cy - s * 0.3),
        fmt(cx + s), fmt(cy + s * 0.15), fmt(cx + s * 0.35), fmt(cy + s * 0.6), fmt(cx), fmt(cy + s * 0.9)))


def heart(size=48, scale=1.0, fill=RED, shade=RED_S, ow=3.5, shine=True):
    c = size / 2
    s = size * 0.42 * scale
    hi = g(highlight(c - s * 0.5, c - s * 0.45, s * 0.24, s * 0.15, -35, 0.85),
           el("circle", cx=c - s * 0.18, cy=c - s * 0.62, r=s * 0.07, fill="#ffffff", opacity=0.85)) if shine else None
    return shaded(heart_path(c, c + s * 0.05, s), fill, shade, dx=-s * 0.12, dy=-s * 0.16, ow=ow, hi=hi)


def carrot(x, y, length, width, ow=3, leaves=True, angle=0):
    """A carrot pointing right with its tip at x + length."""
    body = path("M%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Z" % (
        fmt(x), fmt(y - width / 2), fmt(x + length * 0.6), fmt(y - width * 0.4), fmt(x + length), fmt(y),
        fmt(x + length * 0.6), fmt(y + width * 0.4), fmt(x), fmt(y + width / 2),
        fmt(x - width * 0.25), fmt(y), fmt(x), fmt(y - width / 2)))
    out = []
    if leaves:
        for a, l in ((-35, 0.9), (0, 1.1), (35, 0.9)):
            lx = x - width * 0.9 * l
            d = "M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
                fmt(x + 2), fmt(y), fmt(x - width * 0.5), fmt(y - width * 0.35), fmt(lx), fmt(y),
                fmt(x - width * 0.5), fmt(y + width * 0.35), fmt(x + 2), fmt(y))
            out.append(g(shaded(path(d), "#5fd35a", "#36a23e", dx=0, dy=-2, ow=ow),
                         transform="rotate(%s %s %s)" % (fmt(a), fmt(x), fmt(y))))
    out.append(shaded(body, "#ff8c2b", "#e0601a", dx=0, dy=-width * 0.14, ow=ow,
                      hi=highlight(x + length * 0.3, y - width * 0.2, length * 0.18, width * 0.08, 0, 0.6)))
    for k in (0.3, 0.55, 0.75):
        xx = x + length * k
        hh = width * (0.5 - 0.42 * k) * 0.8
        out.append(stroke("M%s %s l%s 0" % (fmt(xx), fmt(y - hh * 0.3), fmt(-length * 0.08)), color="#c24d10", w=2))
    return g(*out, transform="rotate(%s %s %s)" % (fmt(angle), fmt(x + length / 2), fmt(y)) if angle else None)


def bullet_pickup(n, size=48):
    c = size / 2
    glow = el("circle", cx=c, cy=c, r=20 if n == 1 else 21.5, fill="#fff6a8", opacity=0.55 if n == 1 else 0.75,
              stroke="#ffffff", stroke_width=2.5)
    ring = el("circle", cx=c, cy=c, r=20 if n == 1 else 21.5, fill="none", stroke="#ffb627", stroke_width=2.5,
              stroke_dasharray="5 4", opacity=0.9)
    return g(glow, ring, carrot(13, c + (1 if n == 1 else -0.5), 28, 14, ow=3, angle=-35),
             sparkle(39, 9, 4 if n == 1 else 5.5, "#ffffff", 1.5))


def player_bullet(n, w=64, h=32):
    """The flying carrot: points right, leaves trailing, speed lines behind."""
    c = h / 2
    out = []
    for k, (yy, ln) in enumerate(((-7, 14), (0, 18), (7, 12))):
        x0 = 4 + (n - 1) * 3 + k * 2
        out.append(stroke("M%s %s l%s 0" % (fmt(x0), fmt(c + yy), fmt(ln)), color="#ffffff", w=3.5,
                          extra={"opacity": 0.9}))
    leaf = [(-30 + (n - 1) * 10, 1.0), (0, 1.15), (30 - (n - 1) * 10, 1.0)]
    for a, l in leaf:
        d = "M24 %s Q16 %s %s %s Q16 %s 24 %s Z" % (fmt(c), fmt(c - 6), fmt(24 - 14 * l), fmt(c), fmt(c + 6),
                                                     fmt(c))
        out.append(g(shaded(path(d), "#5fd35a", "#36a23e", dx=0, dy=-2, ow=2.5),
                     transform="rotate(%s 24 %s)" % (fmt(a), fmt(c))))
    out.append(carrot(24, c, 36, 17, ow=3, leaves=False))
    return g(*out)


def spiky_ball(size, rot=0, fill="#ff3b3b", shade="#c81e2e", ow=3, face=True, spikes=10):
    c = size / 2
    r = size * 0.3
    pts = star_points(c, c, size * 0.45, r, spikes, rot)
    out = [shaded(poly(pts), "#ffe14d" if face else fill, "#f0a000" if face else shade, dx=-2, dy=-2, ow=ow)]
    out.append(shaded(circle(c, c, r), fill, shade, dx=-3, dy=-3, ow=ow,
                      hi=highlight(c - r * 0.4, c - r * 0.45, r * 0.3, r * 0.18, -30, 0.7)))
    if face:
        e = r * 0.36
        out.append(stroke("M%s %s l%s %s M%s %s l%s %s" % (fmt(c - e * 1.9), fmt(c - e * 0.9), fmt(e * 1.2),
                                                             fmt(e * 0.6), fmt(c + e * 1.9), fmt(c - e * 0.9),
                                                             fmt(-e * 1.2), fmt(e * 0.6)), w=2.5))
        out.append(el("circle", cx=c - e * 0.9, cy=c, r=e * 0.42, fill=OUT))
        out.append(el("circle", cx=c + e * 0.9, cy=c, r=e * 0.42, fill=OUT))
        out.append(stroke("M%s %s q%s %s %s 0" % (fmt(c - e), fmt(c + e * 1.3), fmt(e), fmt(-e * 0.7), fmt(2 * e)),
                          w=2.5))
    return g(*out)


def boss_bullet(n, size=48):
    return spiky_ball(size, rot=-90 + (n - 1) * 18, spikes=8)


def boss_bullet2(n, size=48):
    """Purple energy orb: glowing halo, swirl and crackles."""
    c = size / 2
    r = size * 0.3 + (n - 1) * 1.5
    out = [el("circle", cx=c, cy=c, r=r + 7, fill="#ff6bf0", opacity=0.35),
           el("circle", cx=c, cy=c, r=r + 5, fill="#ffb3f8", opacity=0.9, stroke="#2b1b33", stroke_width=2.5)]
    out.append(shaded(circle(c, c, r), "#c13dff", "#7a1fd1", dx=-3, dy=-3, ow=3))
    out.append(el("circle", cx=c, cy=c, r=r * 0.55, fill="#ffd6ff"))
    rot = (n - 1) * 45
    out.append(g(stroke("M%s %s a%s %s 0 0 1 %s %s" % (fmt(c - r * 0.75), fmt(c), fmt(r * 0.75), fmt(r * 0.75),
                                                        fmt(r * 1.2), fmt(-r * 0.5)), color="#ffffff", w=2.5),
                 transform="rotate(%s %s %s)" % (fmt(rot), fmt(c), fmt(c))))
    for k in range(3):
        a = math.radians(rot + 30 + k * 120)
        x0, y0 = c + (r + 1) * math.cos(a), c + (r + 1) * math.sin(a)
        x1, y1 = c + (r + 6) * math.cos(a + 0.25), c + (r + 6) * math.sin(a + 0.25)
        out.append(stroke("M%s %s L%s %s" % (fmt(x0), fmt(y0), fmt(x1), fmt(y1)), color="#ffffff", w=2.5))
    out.append(highlight(c - r * 0.4, c - r * 0.45, r * 0.25, r * 0.15, -30, 0.8))
    return g(*out)


def burst(n, size=64, col="#ffffff", col2="#ffe14d"):
    """A hit burst in three steps: flash, star, fading ring."""
    c = size / 2
    if n == 1:
        return g(geom_el(poly(star_points(c, c, size * 0.3, size * 0.14, 8)), fill=col2, stroke=OUT, stroke_width=3,
                         stroke_linejoin="round"),
                 el("circle", cx=c, cy=c, r=size * 0.1, fill=col))
    if n == 2:
        return g(geom_el(poly(star_points(c, c, size * 0.46, size * 0.2, 8, -67.5)), fill=col2, stroke=OUT,
                         stroke_width=3, stroke_linejoin="round"),
                 geom_el(poly(star_points(c, c, size * 0.26, size * 0.13, 8)), fill=col))
    out = [el("circle", cx=c, cy=c, r=size * 0.4, fill="none", stroke=col2, stroke_width=5, opacity=0.8)]
    for k in range(8):
        a = math.radians(k * 45 + 22.5)
        out.append(el("circle", cx=c + size * 0.4 * math.cos(a), cy=c + size * 0.4 * math.sin(a), r=3, fill=col,
                      stroke=OUT, stroke_width=1.5))
    return g(*out)


def boom(n, size=128):
    """The boss explosion: a cartoon fire puff growing, then breaking up
    into smoke with flying sparks."""
    c = size / 2
    s = [0.55, 0.85, 1.0][n - 1]
    puffs = [(0, 0, 0.32), (-0.22, -0.12, 0.22), (0.22, -0.14, 0.24), (-0.2, 0.16, 0.22), (0.2, 0.17, 0.22),
             (0, -0.26, 0.2), (0, 0.26, 0.18)]
    out = []
    if n == 3:
        for (dx, dy, r) in puffs[1:]:
            out.append(shaded(circle(c + dx * size * 1.25, c + dy * size * 1.25, r * size * 0.55), "#f2e6ff",
                              "#c7b6dd", dx=-2, dy=-3, ow=3))
        for k in range(6):
            a = math.radians(k * 60 + 30)
            out.append(geom_el(poly(star_points(c + size * 0.44 * math.cos(a), c + size * 0.44 * math.sin(a), 6, 2.5,
                                                4)), fill="#ffe14d", stroke=OUT, stroke_width=2, stroke_linejoin="round"))
        return g(*out)
    outer, inner = [("#ffb627", "#fff27a"), ("#ff5a1f", "#ffb627")][n - 1]
    circ = [(c + dx * size * s, c + dy * size * s, r * size * s) for dx, dy, r in puffs]
    out.append(silhouette_circles(circ, 3.5))
    for x, y, r in circ:
        out.append(el("circle", cx=x, cy=y, r=r, fill=outer))
    for x, y, r in circ:
        out.append(el("circle", cx=c + (x - c) * 0.7 - 2, cy=c + (y - c) * 0.7 - 3, r=r * 0.62, fill=inner))
    out.append(el("circle", cx=c - 2, cy=c - 3, r=size * 0.13 * s, fill="#ffffff"))
    if n == 2:
        for k in range(5):
            a = math.radians(k * 72 - 50)
            x, y = c + size * 0.42 * math.cos(a), c + size * 0.42 * math.sin(a)
            out.append(el("circle", cx=x, cy=y, r=4, fill="#ffe14d", stroke=OUT, stroke_width=2))
    return g(*out)


def silhouette_circles(circles, ow):
    return g(*[el("circle", cx=x, cy=y, r=r + ow, fill=OUT) for x, y, r in circles])


def coin_plus(size=64):
    """'+' sparkle used when points are granted on the score bar."""
    c = size / 2
    return g(sparkle(c, c, size * 0.4, "#fff27a", 3), sparkle(c + 18, c - 16, 7, "#ffffff", 2),
             sparkle(c - 18, c + 16, 6, "#ffffff", 2))


def add_items(pk):
    for i, f in enumerate(COIN_FRAMES, 1):
        pk.add("coin_%d" % i, 48, 48, coin(f))
    pk.add("heart_1", 48, 48, heart(48, 1.0))
    pk.add("heart_2", 48, 48, heart(48, 1.06))
    pk.row_break()
    pk.add("bullet_pickup_1", 48, 48, bullet_pickup(1))
    pk.add("bullet_pickup_2", 48, 48, bullet_pickup(2))
    pk.add("player_bullet_1", 64, 32, player_bullet(1), pivot=(0.75, 0.5))
    pk.add("player_bullet_2", 64, 32, player_bullet(2), pivot=(0.75, 0.5))
    pk.add("boss_bullet_1", 48, 48, boss_bullet(1))
    pk.add("boss_bullet_2", 48, 48, boss_bullet(2))
    pk.add("boss_bullet2_1", 48, 48, boss_bullet2(1))
    pk.add("boss_bullet2_2", 48, 48, boss_bullet2(2))
    pk.row_break()
    for i in (1, 2, 3):
        pk.add("hit_%d" % i, 64, 64, burst(i))
    for i in (1, 2, 3):
        pk.add("sparkle_%d" % i, 64, 64, burst(i, col="#ffffff", col2="#fff27a") if i != 2 else coin_plus())
    pk.row_break()
    for i in (1, 2, 3):
        pk.add("boom_%d" % i, 128, 128, boom(i))
