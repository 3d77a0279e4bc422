"""The pig: one drawing, posed per animation frame and dressed per skin.

Every skin sheet has exactly the same frame layout; only colours and the
costume layer change, so the game can swap the whole texture.
"""

from svgkit import (OUT, el, g, ellipse, circle, rect, path, poly, shaded, silhouette, stroke,
                    outlined_stroke, sparkle, highlight, lighten, fmt, star_points, geom_el, uid)

FRAME = 96
OW = 3.5

SKINS = {
    "classic": dict(body="#ffa0bd", shade="#ec7098", snout="#ff7fa6", snout_shade="#e0577f",
                    ear_in="#e8628d", hoof="#b84a6e", cheek="#ff5d8a"),
    "gold": dict(body="#ffd43b", shade="#f2a100", snout="#ffb938", snout_shade="#e08a00",
                 ear_in="#f09000", hoof="#a66200", cheek="#ff8a3d"),
    "ninja": dict(body="#6db8ff", shade="#3d84dd", snout="#9cd0ff", snout_shade="#5d9be6",
                  ear_in="#3572c4", hoof="#24497d", cheek="#ff7fa6"),
    "dino": dict(body="#7fd64f", shade="#46a83a", snout="#ff8fb0", snout_shade="#e0668c",
                 ear_in="#3c8f31", hoof="#2f6d27", cheek="#ff6f96", face="#ffa9c2",
                 face_shade="#f083a4", spike="#ffb627", spike_shade="#f08a00", belly="#d9f59a"),
}
SKIN_ORDER = ["classic", "gold", "ninja", "dino"]

STATES = [("idle", 2), ("run", 4), ("hurt", 2), ("dead", 2), ("revive", 2)]


def _leg(x, top, angle, sk, length=15, flash=False):
    """A stubby leg hanging from (x, top), swung by angle degrees."""
    w = 10
    leg = rect(x - w / 2, top - 4, w, length + 4, 4.5)
    hoof = rect(x - w / 2, top + length - 5, w, 5, 2.5)
    parts = [shaded(leg, sk["body"], sk["shade"], dx=-3, dy=0, ow=OW),
             geom_el(hoof, fill=sk["hoof"], stroke=OUT, stroke_width=OW - 1)]
    return g(*parts, transform="rotate(%s %s %s)" % (fmt(angle), fmt(x), fmt(top)))


def _ear(x, y, sk, flop=0, inner=True, dino=False):
    """Soft pig ear; base centred at (x, y), the tip folds forward."""
    f = flop
    d = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
        fmt(x - 10), fmt(y + 5), fmt(x - 10), fmt(y - 6), fmt(x - 2), fmt(y - 14), fmt(x + 12 + f * 0.4),
        fmt(y - 14 + f), fmt(x + 9), fmt(y - 6), fmt(x + 11), fmt(y), fmt(x + 10), fmt(y + 5))
    out = [shaded(path(d), sk["body"], sk["shade"], dx=-2, dy=3, ow=OW)]
    if inner:
        di = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
            fmt(x - 5), fmt(y + 3), fmt(x - 5), fmt(y - 4), fmt(x), fmt(y - 9), fmt(x + 8 + f * 0.3),
            fmt(y - 10 + f * 0.8), fmt(x + 5), fmt(y - 4), fmt(x + 6), fmt(y), fmt(x + 5), fmt(y + 3))
        out.append(el("path", d=di, fill=sk["ear_in"]))
    return g(*out)


def _tail(x, y, sk, wiggle=0):
    d = "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s" % (
        fmt(x + 6), fmt(y + 2), fmt(x - 2), fmt(y + 4 + wiggle), fmt(x - 9), fmt(y - 2),
        fmt(x - 5), fmt(y - 7), fmt(x - 1), fmt(y - 11), fmt(x + 4), fmt(y - 4), fmt(x - 4),
        fmt(y - 1 + wiggle))
    return outlined_stroke(d, sk["body"], 4, OW - 0.5)


def _eye(cx, cy, kind, look=0):
    """Eye styles: open, blink, squint, x, happy."""
    if kind == "open":
        return g(el("ellipse", cx=cx, cy=cy, rx=5.8, ry=7.4, fill=OUT),
                 el("circle", cx=cx + 1.7 + look, cy=cy - 2.6, r=2.4, fill="#ffffff"),
                 el("circle", cx=cx - 1.5, cy=cy + 2.6, r=1.0, fill="#ffffff", opacity=0.8))
    if kind == "blink":
        return stroke("M%s %s Q%s %s %s %s" % (fmt(cx - 5), fmt(cy + 1), fmt(cx), fmt(cy + 4), fmt(cx + 5),
                                                   fmt(cy + 1)), w=3.2)
    if kind == "squint":
        return stroke("M%s %s L%s %s L%s %s" % (fmt(cx - 5), fmt(cy - 6), fmt(cx + 4), fmt(cy),
                                                   fmt(cx - 5), fmt(cy + 6)), w=3.4)
    if kind == "x":
        r = 4.6
        return stroke("M%s %s L%s %s M%s %s L%s %s" % (fmt(cx - r), fmt(cy - r), fmt(cx + r), fmt(cy + r),
                                                          fmt(cx - r), fmt(cy + r), fmt(cx + r), fmt(cy - r)),
                      w=3.4)
    if kind == "happy":
        return stroke("M%s %s Q%s %s %s %s" % (fmt(cx - 5), fmt(cy + 2), fmt(cx), fmt(cy - 6), fmt(cx + 5),
                                                   fmt(cy + 2)), w=3.4)
    raise ValueError(kind)


def pig_frame(skin, state, n):
    sk = dict(SKINS[skin])
    n = n - 1
    bob, sx, sy = 0.0, 1.0, 1.0
    legs = (0, 0, 0, 0)
    eye, mouth, flop, wig = "open", "smile", 0, 0
    flash = False
    extra_front, extra_back = [], []
    if state == "idle":
        sy = 1.0 if n == 0 else 0.965
        sx = 1.0 if n == 0 else 1.02
        bob = 0 if n == 0 else 1.2
        flop = 0 if n == 0 else 3
        wig = n * 2
    elif state == "run":
        swings = [(28, -22, -26, 24), (10, -8, -8, 10), (-22, 26, 24, -26), (-8, 10, 10, -8)]
        legs = swings[n]
        bob = [-2.5, 0, -2.5, 0][n]
        flop = [4, 1, -2, 1][n]
        wig = [2, -1, -2, 1][n]
        mouth = "open"
    elif state == "hurt":
        eye, mouth = "squint", "wavy"
        legs = (-12, 10, -10, 12)
        flash = n == 1
        flop = 5
    elif state == "dead":
        eye, mouth = "x", "tongue"
        legs = (35, -30, 30, -35) if n == 0 else (42, -38, 38, -42)
        flop = 6
        bob = 0 if n == 0 else 1.5
    elif state == "revive":
        eye, mouth = "happy", "open"
        bob = -2 if n == 0 else -4
        flop = -2 if n == 0 else 2

    if flash:
        sk.update(body="#fff2f6", shade="#ffc9da")
        if skin != "classic":
            sk.update(body=lighten(SKINS[skin]["body"], 0.7), shade=lighten(SKINS[skin]["shade"], 0.6))

    cx, cy = 46, 50 + bob
    body = ellipse(cx, cy, 33 * sx, 28.5 * sy)
    ear_y = cy - 24 * sy
    parts = []

    # back ear and back legs sit behind the body
    if skin != "dino":
        parts.append(_ear(35, ear_y + 2, sk, flop=-flop - 2, inner=False))
    top = cy + 18
    parts.append(_leg(30, top, legs[1], dict(sk, body=sk["shade"], shade=lighten(sk["shade"], -0.15)),
                      flash=False))
    parts.append(_leg(58, top, legs[3], dict(sk, body=sk["shade"], shade=lighten(sk["shade"], -0.15)),
                      flash=False))
    if skin == "dino":
        # back plates of the costume, behind the body outline
        sp = []
        for i, (ax, ay, s) in enumerate([(19, cy - 15, 7.5), (28, cy - 24, 9), (40, cy - 29, 10),
                                         (53, cy - 29, 10), (65, cy - 24, 8.5)]):
            d = "M%s %s L%s %s L%s %s Z" % (fmt(ax - s), fmt(ay + 5), fmt(ax), fmt(ay - s - 2),
                                             fmt(ax + s), fmt(ay + 5))
            sp.append(shaded(path(d), sk["spike"], sk["spike_shade"], dx=-3, dy=0, ow=OW))
        parts.extend(sp)
    if skin == "ninja":
        # knot tails of the mask fluttering behind the head
        fl = [0, 2, -2, 1][n % 4] if state == "run" else n * 2
        parts.append(outlined_stroke("M26 %s q-8 -10 -18 %s" % (fmt(cy - 16), fmt(-6 + fl)), "#e23b4e", 5, OW - 0.5))
        parts.append(outlined_stroke("M26 %s q-10 -2 -19 %s" % (fmt(cy - 14), fmt(4 + fl)), "#e23b4e", 5, OW - 0.5))
    parts.append(_tail(14, cy - 2, sk, wig) if skin != "dino" else
                 shaded(path("M18 %s Q7 %s 5 %s Q12 %s 20 %s Z" % (fmt(cy - 4), fmt(cy - 2), fmt(cy + 10),
                                                                  fmt(cy + 12), fmt(cy + 10))),
                        sk["body"], sk["shade"], dx=-2, dy=-3, ow=OW))

    # body with one shade and a soft highlight
    parts.append(shaded(body, sk["body"], sk["shade"], dx=-5, dy=-6, ow=OW,
                        hi=highlight(cx - 12, cy - 13, 10, 6, -25, 0.45)))
    if skin == "dino":
        cid = uid("c")
        parts.append(el("clipPath", id=cid, _body=geom_el(body)))
        parts.append(g(el("ellipse", cx=cx + 4, cy=cy + 24, rx=24, ry=12, fill=sk["belly"]),
                       clip_path="url(#%s)" % cid))
        # face opening of the suit: the pink pig shows through
        parts.append(shaded(ellipse(cx + 18, cy - 1, 16, 17), sk["face"], sk["face_shade"], dx=-2, dy=-3,
                            ow=OW - 0.5))
    if skin == "gold":
        parts.append(sparkle(cx - 14, cy - 10, 5.5, "#ffffff", 1.6))
        parts.append(sparkle(cx + 2, cy + 13, 3.5, "#fff8c4", 1.2))
    # front ear (the dino suit's hood has plates instead)
    if skin != "dino":
        parts.append(_ear(55, ear_y, sk, flop=flop))
    # front legs over the body
    parts.append(_leg(38, top, legs[0], sk, flash=flash))
    parts.append(_leg(66, top, legs[2], sk, flash=flash))

    # face
    ex, ey = 64, cy - 9
    if skin == "ninja":
        cid = uid("c")
        parts.append(el("clipPath", id=cid, _body=geom_el(body)))
        parts.append(g(el("path", d="M22 %s Q56 %s 86 %s L86 %s Q56 %s 24 %s Z" % (
            fmt(cy - 21), fmt(cy - 25), fmt(cy - 17), fmt(cy - 1), fmt(cy - 7), fmt(cy - 8)),
            fill="#27274a"), clip_path="url(#%s)" % cid))
        parts.append(el("path", d="M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            fmt(ex - 10), fmt(ey + 1), fmt(ex), fmt(ey - 12), fmt(ex + 9), fmt(ey - 1), fmt(ex + 1),
            fmt(ey + 10), fmt(ex - 10), fmt(ey + 1)), fill="#ffffff", stroke=OUT, stroke_width=1.5))
        parts.append(el("circle", cx=24, cy=cy - 15, r=4.5, fill="#e23b4e", stroke=OUT, stroke_width=OW - 1))
    parts.append(el("ellipse", cx=ex - 3, cy=ey + 13, rx=6, ry=3.8, fill=sk["cheek"], opacity=0.55))
    parts.append(_eye(ex, ey, eye))
    # snout pointing forward
    snx, sny = 78, cy + 1
    parts.append(shaded(ellipse(snx, sny, 10.5, 12.5), sk["snout"], sk["snout_shade"], dx=-3, dy=-3, ow=OW,
                        hi=highlight(snx - 3, sny - 6, 4, 2.5, -20, 0.5)))
    parts.append(el("ellipse", cx=snx + 1.5, cy=sny - 4, rx=2.2, ry=3.3, fill=OUT))
    parts.append(el("ellipse", cx=snx + 2.5, cy=sny + 4.5, rx=2.2, ry=3.3, fill=OUT))
    mx, my = 66, cy + 13
    if mouth == "smile":
        parts.append(stroke("M%s %s Q%s %s %s %s" % (fmt(mx - 4), fmt(my - 1), fmt(mx), fmt(my + 4), fmt(mx + 4),
                                                     fmt(my - 1)), w=2.8))
    elif mouth == "open":
        parts.append(el("path", d="M%s %s Q%s %s %s %s Z" % (fmt(mx - 5), fmt(my - 2), fmt(mx), fmt(my + 8),
                                                            fmt(mx + 5), fmt(my - 2)),
                        fill="#b8264f", stroke=OUT, stroke_width=2.6, stroke_linejoin="round"))
    elif mouth == "wavy":
        parts.append(stroke("M%s %s q2 -3 4 0 q2 3 4 0 q2 -3 4 0" % (fmt(mx - 6), fmt(my)), w=2.6))
    elif mouth == "tongue":
        parts.append(stroke("M%s %s L%s %s" % (fmt(mx - 5), fmt(my), fmt(mx + 5), fmt(my)), w=2.8))
        parts.append(el("path", d="M%s %s q0 7 4 7 q4 0 4 -7 Z" % (fmt(mx - 2), fmt(my)), fill="#ff5d7a",
                        stroke=OUT, stroke_width=2.4, stroke_linejoin="round"))

    # state effects
    if state == "hurt":
        parts.append(el("path", d="M24 %s q-4 6 0 8 q4 -2 0 -8 Z" % fmt(cy - 26), fill="#8fd8ff",
                        stroke=OUT, stroke_width=2))
        if n == 0:
            for a, r in ((-40, 10), (0, 12), (40, 10)):
                pass
            parts.append(stroke("M82 %s l6 -5 M84 %s l8 0 M82 %s l6 5" % (fmt(cy - 22), fmt(cy - 14), fmt(cy - 6)),
                                color="#ff3b3b", w=3))
    if state == "dead":
        # little stars circling the head
        ang = 0 if n == 0 else 30
        import math
        for k in range(3):
            a = math.radians(ang + k * 120)
            sx_, sy_ = 50 + 22 * math.cos(a), 15 + 5 * math.sin(a)
            parts.append(geom_el(poly(star_points(sx_, sy_, 6, 2.6)), fill="#ffe14d", stroke=OUT,
                                 stroke_width=2, stroke_linejoin="round"))
    if state == "revive":
        glow = g(el("ellipse", cx=cx, cy=cy, rx=45, ry=41, fill="#fff36b", opacity=0.35 if n == 0 else 0.5),
                 el("ellipse", cx=cx, cy=cy, rx=38, ry=34, fill="#ffffff", opacity=0.35))
        parts.insert(0, glow)
        spots = [(10, 20, 7), (86, 24, 6), (16, 80, 5), (82, 78, 7)] if n == 0 else \
                [(14, 14, 5), (84, 40, 7.5), (11, 62, 6.5), (74, 88, 5)]
        for (x, y, r) in spots:
            parts.append(sparkle(x, y, r, "#fff27a", 2))
    return g(*parts)


def pig_sheet(texture, skin):
    from svgkit import Sheet, Grid
    cols = 4
    frames = [(s, i) for s, c in STATES for i in range(1, c + 1)]
    rows = (len(frames) + cols - 1) // cols
    sh = Sheet(texture, cols * FRAME, rows * FRAME)
    gr = Grid(sh, FRAME, FRAME, cols)
    for s, i in frames:
        gr.add("pig_%s_%d" % (s, i), pig_frame(skin, s, i))
    sh.alias("pig_1_1", "pig_idle_1")
    return sh
