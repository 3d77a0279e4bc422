"""The five bosses. All share one frame layout so any boss sheet can replace
another: idle (2), attack (2), hurt (2), dead (2). They face left, towards
the pig."""

import math

from svgkit import (OUT, el, g, ellipse, circle, rect, path, poly, shaded, stroke, outlined_stroke,
                    sparkle, highlight, lighten, fmt, star_points, geom_el, uid, Sheet, Grid)

FRAME = 192
OW = 5

STATES = [("idle", 2), ("attack", 2), ("hurt", 2), ("dead", 2)]
BOSS_ORDER = ["wolf", "crow", "robot", "bull", "dragon"]


class Pose:
    def __init__(self, state, n):
        self.state, self.n = state, n
        self.bob = 0.0
        self.open = 0.0      # mouth/beak opening 0..1
        self.eyes = "angry"
        self.flash = False
        self.tilt = 0.0
        self.lean = 0.0      # forward (left) lean in px for attacks
        self.flap = 0.0      # wing/arm phase -1..1
        if state == "idle":
            self.bob = [0, 3][n - 1]
            self.flap = [0.0, 1.0][n - 1]
            self.open = 0.1
        elif state == "attack":
            self.open = [0.6, 1.0][n - 1]
            self.lean = [-3, -6][n - 1]
            self.flap = [1.0, -1.0][n - 1]
        elif state == "hurt":
            self.eyes = "squint"
            self.flash = n == 2
            self.tilt = 6
            self.open = 0.35
            self.flap = -0.5
        elif state == "dead":
            self.eyes = "x"
            self.tilt = [8, 13][n - 1]
            self.bob = [-2, 0][n - 1]
            self.open = 0.5
            self.flap = -1.0


def pal(p, colours):
    if not p.flash:
        return colours
    return {k: (lighten(v, 0.72) if isinstance(v, str) and v.startswith("#") else v) for k, v in colours.items()}


def boss_eyes(p, x1, y1, x2, y2, r=11, iris="#ffdf3d", brow=True, brow_col=OUT, patch=None):
    """Two eyes looking left, with angry brows. patch: a light disc under
    closed or crossed eyes, for dark faces."""
    out = []
    for (x, y) in ((x1, y1), (x2, y2)):
        if patch and p.eyes != "angry":
            out.append(el("circle", cx=x, cy=y, r=r * 0.95, fill=patch, stroke=OUT, stroke_width=2.5))
        if p.eyes == "angry":
            out.append(el("circle", cx=x, cy=y, r=r, fill="#ffffff", stroke=OUT, stroke_width=OW - 1.5))
            out.append(el("circle", cx=x - r * 0.3, cy=y + r * 0.1, r=r * 0.58, fill=iris, stroke=OUT,
                          stroke_width=2.5))
            out.append(el("circle", cx=x - r * 0.35, cy=y + r * 0.12, r=r * 0.28, fill=OUT))
            out.append(el("circle", cx=x - r * 0.15, cy=y - r * 0.2, r=r * 0.16, fill="#ffffff"))
        elif p.eyes == "squint":
            out.append(stroke("M%s %s L%s %s L%s %s" % (fmt(x + r * 0.7), fmt(y - r * 0.8), fmt(x - r * 0.6),
                                                          fmt(y), fmt(x + r * 0.7), fmt(y + r * 0.8)), w=5))
        elif p.eyes == "x":
            k = r * 0.65
            out.append(stroke("M%s %s L%s %s M%s %s L%s %s" % (fmt(x - k), fmt(y - k), fmt(x + k), fmt(y + k),
                                                                 fmt(x - k), fmt(y + k), fmt(x + k), fmt(y - k)),
                              w=5))
    if brow and p.eyes == "angry":
        left, right = sorted(((x1, y1), (x2, y2)))
        for (x, y), lower_right in ((left, True), (right, False)):
            # the inner ends sit low: a frown
            xa, xb = x - r * 1.05, x + r * 1.05
            hi_, lo_ = y - r * 1.75, y - r * 1.0
            ya, yb = (hi_, lo_) if lower_right else (lo_, hi_)
            out.append(stroke("M%s %s L%s %s" % (fmt(xa), fmt(ya), fmt(xb), fmt(yb)), color=brow_col, w=6.5))
    return g(*out)


def hurt_marks(p):
    if p.state != "hurt":
        return ""
    out = []
    for (x, y, r) in ((36, 40, 12), (160, 56, 9), (150, 150, 8)):
        out.append(geom_el(poly(star_points(x, y, r, r * 0.45, 6)), fill="#ffffff", stroke=OUT, stroke_width=2.5,
                           stroke_linejoin="round"))
    return g(*out)


def dead_marks(p):
    if p.state != "dead":
        return ""
    out = []
    for k in range(3):
        a = math.radians(p.n * 40 + k * 120)
        x, y = 96 + 44 * math.cos(a), 26 + 9 * math.sin(a)
        out.append(geom_el(poly(star_points(x, y, 10, 4.4)), fill="#ffe14d", stroke=OUT, stroke_width=2.5,
                           stroke_linejoin="round"))
    return g(*out)


def mouth_fangs(x, y, w, h, p, teeth="#ffffff", inside="#7a1430"):
    """A jaw opening downwards from its top line at (x..x+w, y)."""
    oh = 4 + h * p.open
    d = "M%s %s Q%s %s %s %s Z" % (fmt(x), fmt(y), fmt(x + w / 2), fmt(y + oh * 2), fmt(x + w), fmt(y))
    out = [el("path", d=d, fill=inside, stroke=OUT, stroke_width=OW - 1, stroke_linejoin="round")]
    if p.open > 0.3:
        out.append(el("ellipse", cx=x + w / 2, cy=y + oh * 1.1, rx=w * 0.22, ry=oh * 0.35, fill="#ff6b8b"))
    for fx in (x + w * 0.18, x + w * 0.7):
        out.append(el("path", d="M%s %s L%s %s L%s %s Z" % (fmt(fx), fmt(y), fmt(fx + 5), fmt(y + 10),
                                                           fmt(fx + 10), fmt(y)),
                      fill=teeth, stroke=OUT, stroke_width=2.5, stroke_linejoin="round"))
    return g(*out)


# ---------------------------------------------------------------- wolf

def wolf(p):
    c = pal(p, dict(fur="#8a9bb8", shade="#61729a", light="#e6edf7", light_s="#b9c6dc", nose=OUT,
                    ear_in="#ff9fb8", arm="#7283a6"))
    cx, cy = 100 + p.lean * 0.3, 108 + p.bob
    out = []
    # tail behind
    out.append(shaded(path("M150 %s Q190 %s 182 %s Q172 %s 150 %s Z" % (fmt(cy + 20), fmt(cy + 10 - 8 * p.flap),
                                                                         fmt(cy - 30 - 6 * p.flap),
                                                                         fmt(cy - 4), fmt(cy + 2))),
                      c["fur"], c["shade"], ow=OW))
    # ears
    for ex, lean in ((70, -6), (122, 6)):
        d = "M%s %s L%s %s L%s %s Z" % (fmt(ex - 20), fmt(cy - 40), fmt(ex + lean), fmt(cy - 92),
                                        fmt(ex + 22), fmt(cy - 44))
        out.append(shaded(path(d), c["fur"], c["shade"], dx=-4, dy=4, ow=OW))
        out.append(el("path", d="M%s %s L%s %s L%s %s Z" % (fmt(ex - 10), fmt(cy - 46), fmt(ex + lean * 0.8),
                                                           fmt(cy - 78), fmt(ex + 11), fmt(cy - 48)),
                      fill=c["ear_in"]))
    # body/head blob with cheek fluff
    body = path("M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
        fmt(cx - 62), fmt(cy + 6), fmt(cx - 66), fmt(cy - 40), fmt(cx - 30), fmt(cy - 62), fmt(cx), fmt(cy - 62),
        fmt(cx + 40), fmt(cy - 62), fmt(cx + 66), fmt(cy - 34), fmt(cx + 62), fmt(cy + 10),
        fmt(cx + 60), fmt(cy + 50), fmt(cx + 30), fmt(cy + 66), fmt(cx), fmt(cy + 66),
        fmt(cx - 36), fmt(cy + 66), fmt(cx - 58), fmt(cy + 46), fmt(cx - 62), fmt(cy + 6)))
    out.append(shaded(body, c["fur"], c["shade"], dx=-7, dy=-8, ow=OW,
                      hi=highlight(cx - 22, cy - 40, 18, 9, -20, 0.35)))
    # chest tuft
    out.append(shaded(path("M%s %s L%s %s L%s %s L%s %s L%s %s L%s %s L%s %s Q%s %s %s %s Z" % (
        fmt(cx - 30), fmt(cy + 22), fmt(cx - 18), fmt(cy + 10), fmt(cx - 8), fmt(cy + 22), fmt(cx + 4),
        fmt(cy + 8), fmt(cx + 14), fmt(cy + 22), fmt(cx + 26), fmt(cy + 10), fmt(cx + 34), fmt(cy + 24),
        fmt(cx + 20), fmt(cy + 62), fmt(cx - 28), fmt(cy + 54))), c["light"], c["light_s"], dx=-3, dy=-4,
        ow=OW - 1.5))
    # muzzle pointing left
    mx, my = cx - 50 + p.lean, cy - 6
    out.append(shaded(ellipse(mx, my, 34, 20), c["light"], c["light_s"], dx=3, dy=-4, ow=OW))
    out.append(shaded(ellipse(mx - 28, my - 6, 11, 9), c["nose"], None, ow=OW - 2,
                      hi=highlight(mx - 31, my - 9, 4, 2.5, 0, 0.6)))
    out.append(mouth_fangs(mx - 30, my + 8, 40, 16, p))
    out.append(boss_eyes(p, cx - 26, cy - 32, cx + 8, cy - 32, r=12, iris="#ffcf2e"))
    # arms with claws
    for ax, sgn in ((cx - 44, 1), (cx + 40, -1)):
        a = -20 * p.flap * sgn
        arm = g(shaded(ellipse(ax, cy + 44, 14, 20), c["arm"], c["shade"], ow=OW),
                stroke("M%s %s l0 8 M%s %s l0 9 M%s %s l0 8" % (fmt(ax - 7), fmt(cy + 58), fmt(ax), fmt(cy + 60),
                                                              fmt(ax + 7), fmt(cy + 58)), color="#ffffff", w=3),
                transform="rotate(%s %s %s)" % (fmt(a), fmt(ax), fmt(cy + 30)))
        out.append(arm)
    return g(*out)


# ---------------------------------------------------------------- crow

def crow(p):
    c = pal(p, dict(body="#4b3f72", shade="#2f2752", belly="#7e6fb0", belly_s="#64569a", beak="#ffb627",
                    beak_s="#e88a00", wing="#3a3060", feet="#ffb627"))
    cx, cy = 94 + p.lean * 0.3, 104 + p.bob
    out = []
    # back wing
    wa = -30 * p.flap
    wing = path("M%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Z" % (
        fmt(cx + 20), fmt(cy - 10), fmt(cx + 70), fmt(cy - 60), fmt(cx + 82), fmt(cy - 30), fmt(cx + 74),
        fmt(cy - 12), fmt(cx + 82), fmt(cy + 4), fmt(cx + 64), fmt(cy + 18), fmt(cx + 20), fmt(cy + 24)))
    out.append(g(shaded(wing, c["wing"], c["shade"], ow=OW),
                 transform="rotate(%s %s %s)" % (fmt(wa), fmt(cx + 20), fmt(cy + 6))))
    # feet
    for fx in (cx - 18, cx + 14):
        out.append(stroke("M%s %s l0 16 m-10 6 l10 -6 l10 6 m-10 -6 l0 8" % (fmt(fx), fmt(cy + 56)),
                          color=OUT, w=10))
        out.append(stroke("M%s %s l0 16 m-10 6 l10 -6 l10 6 m-10 -6 l0 8" % (fmt(fx), fmt(cy + 56)),
                          color=c["feet"], w=5))
    # head tuft
    for k, (tx, ty) in enumerate(((cx - 8, cy - 96), (cx + 10, cy - 92), (cx + 24, cy - 80))):
        out.append(shaded(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            fmt(cx - 12 + k * 12), fmt(cy - 56), fmt(tx - 10), fmt(ty + 10), fmt(tx), fmt(ty), fmt(tx + 6),
            fmt(ty + 20), fmt(cx + k * 12), fmt(cy - 56))), c["body"], c["shade"], ow=OW - 1))
    body = ellipse(cx, cy, 62, 64)
    out.append(shaded(body, c["body"], c["shade"], dx=-7, dy=-8, ow=OW,
                      hi=highlight(cx - 24, cy - 38, 18, 9, -25, 0.3)))
    cid = uid("c")
    out.append(el("clipPath", id=cid, _body=geom_el(body)))
    out.append(g(shaded(ellipse(cx - 6, cy + 40, 40, 34), c["belly"], c["belly_s"], dx=-3, dy=-4, ow=OW - 1.5),
                 clip_path="url(#%s)" % cid))
    # front wing
    fw = path("M%s %s Q%s %s %s %s L%s %s L%s %s L%s %s L%s %s L%s %s Q%s %s %s %s Z" % (
        fmt(cx + 6), fmt(cy - 6), fmt(cx + 48), fmt(cy - 10), fmt(cx + 64), fmt(cy + 22), fmt(cx + 51),
        fmt(cy + 20), fmt(cx + 55), fmt(cy + 37), fmt(cx + 41), fmt(cy + 30), fmt(cx + 40), fmt(cy + 47),
        fmt(cx + 27), fmt(cy + 34), fmt(cx + 10), fmt(cy + 30), fmt(cx + 6), fmt(cy - 6)))
    fw = ("path", dict(fw[1]))
    out.append(g(shaded(fw, c["wing"], c["shade"], dx=-3, dy=-4, ow=OW),
                 stroke("M%s %s Q%s %s %s %s" % (fmt(cx + 14), fmt(cy + 4), fmt(cx + 36), fmt(cy + 4),
                                                fmt(cx + 50), fmt(cy + 18)), color=c["belly"], w=3),
                 transform="rotate(%s %s %s)" % (fmt(20 * p.flap), fmt(cx + 10), fmt(cy + 10))))
    # beak: upper and lower halves, lower swings open
    bx, by = cx - 46 + p.lean, cy - 10
    lower = path("M%s %s L%s %s L%s %s Z" % (fmt(bx + 14), fmt(by + 2), fmt(bx - 34), fmt(by + 6),
                                             fmt(bx + 14), fmt(by + 18)))
    out.append(g(shaded(lower, c["beak"], c["beak_s"], dx=0, dy=-3, ow=OW),
                 transform="rotate(%s %s %s)" % (fmt(-28 * p.open), fmt(bx + 14), fmt(by + 4))))
    if p.open > 0.3:
        out.append(el("path", d="M%s %s L%s %s L%s %s Z" % (fmt(bx + 12), fmt(by + 2), fmt(bx - 14), fmt(by + 6),
                                                           fmt(bx + 12), fmt(by + 12 + 8 * p.open)),
                      fill="#7a1430"))
    upper = path("M%s %s Q%s %s %s %s L%s %s Z" % (fmt(bx + 16), fmt(by - 18), fmt(bx - 18), fmt(by - 14),
                                                   fmt(bx - 44), fmt(by + 4), fmt(bx + 16), fmt(by + 4)))
    out.append(shaded(upper, c["beak"], c["beak_s"], dx=2, dy=-4, ow=OW,
                      hi=highlight(bx - 6, by - 10, 10, 3, 8, 0.5)))
    out.append(boss_eyes(p, cx - 30, cy - 32, cx + 4, cy - 34, r=13, iris="#ff3d3d", patch="#e9e2ff"))
    return g(*out)


# ---------------------------------------------------------------- robot

def robot(p):
    c = pal(p, dict(metal="#b7c4cf", shade="#8395a6", dark="#58697a", visor="#27324a", glow="#4df3ff",
                    bulb="#ff4040", accent="#ffb627", accent_s="#e08a00"))
    cx, cy = 102 + p.lean * 0.3, 110 + p.bob
    out = []
    # antenna
    out.append(outlined_stroke("M%s %s L%s %s" % (fmt(cx + 6), fmt(cy - 58), fmt(cx + 12), fmt(cy - 86)),
                               c["dark"], 5, OW - 1))
    out.append(shaded(circle(cx + 12, cy - 90, 9), c["bulb"], lighten(c["bulb"], -0.25), ow=OW - 1,
                      hi=highlight(cx + 9, cy - 93, 3, 2, 0, 0.7)))
    if p.state == "attack":
        out.append(el("circle", cx=cx + 12, cy=cy - 90, r=16, fill=c["bulb"], opacity=0.3))
    # legs
    for lx in (cx - 26, cx + 22):
        out.append(shaded(rect(lx - 10, cy + 44, 20, 22, 4), c["dark"], lighten(c["dark"], -0.2), ow=OW - 1))
        out.append(shaded(rect(lx - 16, cy + 62, 32, 12, 5), c["accent"], c["accent_s"], ow=OW - 1))
    # arms: the left one is a cannon
    ang = -25 * p.flap
    arm = g(shaded(rect(cx - 88, cy + 4, 40, 24, 8), c["metal"], c["shade"], ow=OW),
            shaded(rect(cx - 96, cy, 14, 32, 5), c["dark"], lighten(c["dark"], -0.2), ow=OW - 1),
            transform="rotate(%s %s %s)" % (fmt(ang if p.state != "attack" else -8), fmt(cx - 50), fmt(cy + 16)))
    if p.state == "attack":
        arm += el("circle", cx=cx - 92, cy=cy + 12, r=7 + 5 * p.open, fill="#ffe14d", opacity=0.8)
    out.append(shaded(rect(cx + 54, cy + 4, 22, 40, 9), c["metal"], c["shade"], ow=OW,
                      transform="rotate(%s %s %s)" % (fmt(20 * p.flap), fmt(cx + 64), fmt(cy + 8))))
    # body box and head box
    out.append(shaded(rect(cx - 56, cy - 8, 112, 60, 16), c["metal"], c["shade"], dx=-6, dy=-7, ow=OW))
    out.append(shaded(rect(cx - 20, cy + 6, 40, 28, 6), c["accent"], c["accent_s"], ow=OW - 1.5))
    out.append(el("circle", cx=cx, cy=cy + 20, r=7, fill=c["bulb"] if p.state != "dead" else "#555566",
                  stroke=OUT, stroke_width=2.5))
    out.append(arm)
    head = rect(cx - 60, cy - 64, 120, 64, 20)
    out.append(shaded(head, c["metal"], c["shade"], dx=-6, dy=-7, ow=OW,
                      hi=highlight(cx - 30, cy - 54, 18, 5, 0, 0.5)))
    for bx in (cx - 48, cx + 48):
        out.append(el("circle", cx=bx, cy=cy - 12, r=4, fill=c["dark"], stroke=OUT, stroke_width=2))
    # visor with glowing eyes
    out.append(shaded(rect(cx - 50 + p.lean * 0.5, cy - 54, 84, 30, 12), c["visor"], None, ow=OW - 1))
    vx = cx - 8 + p.lean * 0.5
    if p.eyes == "angry":
        for ex in (vx - 20, vx + 12):
            out.append(el("path", d="M%s %s L%s %s L%s %s L%s %s Z" % (
                fmt(ex - 10), fmt(cy - 46), fmt(ex + 10), fmt(cy - 40 if ex < vx else cy - 46), fmt(ex + 10),
                fmt(cy - 32), fmt(ex - 10), fmt(cy - 32)), fill=c["glow"]))
    else:
        out.append(g(boss_eyes(p, vx - 20, cy - 39, vx + 12, cy - 39, r=9), stroke="none"))
        out[-1] = out[-1].replace(OUT, c["glow"])
    # mouth grille that drops open
    gy = cy - 18
    oh = 4 + 10 * p.open
    out.append(shaded(rect(cx - 40, gy, 50, oh, 3), "#1a1a2a", None, ow=OW - 2))
    for k in range(5):
        out.append(stroke("M%s %s l0 %s" % (fmt(cx - 34 + k * 10), fmt(gy), fmt(oh)), color=c["metal"], w=2.5))
    return g(*out)


# ---------------------------------------------------------------- bull

def bull(p):
    c = pal(p, dict(hide="#a8643a", shade="#7d4426", muzzle="#f2b38a", muzzle_s="#d98d62", horn="#fff1cf",
                    horn_s="#e0c98f", ring="#ffcf2e", tuft="#5b2e17"))
    cx, cy = 98 + p.lean * 0.3, 110 + p.bob
    out = []
    # horns
    for sgn in (-1, 1):
        hx = cx + sgn * 42
        d = "M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            fmt(hx - 12 * sgn), fmt(cy - 40), fmt(hx + 34 * sgn), fmt(cy - 44), fmt(hx + 28 * sgn), fmt(cy - 88),
            fmt(hx + 18 * sgn), fmt(cy - 56), fmt(hx - 4 * sgn), fmt(cy - 58))
        out.append(shaded(path(d), c["horn"], c["horn_s"], dx=-3 * sgn, dy=3, ow=OW))
    # ears
    for sgn in (-1, 1):
        out.append(shaded(ellipse(cx + sgn * 64, cy - 26, 20, 11), c["hide"], c["shade"], ow=OW,
                          transform="rotate(%s %s %s)" % (fmt(sgn * 20), fmt(cx + sgn * 64), fmt(cy - 26))))
    # shoulders/body
    out.append(shaded(ellipse(cx + 6, cy + 40, 70, 31), c["hide"], c["shade"], dx=-6, dy=-7, ow=OW))
    for hx in (cx - 40, cx + 44):
        out.append(shaded(rect(hx - 14, cy + 56, 28, 15, 6), c["tuft"], lighten(c["tuft"], -0.2), ow=OW - 1))
    head = path("M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
        fmt(cx - 58), fmt(cy - 30), fmt(cx - 50), fmt(cy - 70), fmt(cx + 50), fmt(cy - 70), fmt(cx + 58),
        fmt(cy - 30), fmt(cx + 64), fmt(cy + 10), fmt(cx + 30), fmt(cy + 40), fmt(cx), fmt(cy + 40),
        fmt(cx - 30), fmt(cy + 40), fmt(cx - 64), fmt(cy + 10), fmt(cx - 58), fmt(cy - 30)))
    out.append(shaded(head, c["hide"], c["shade"], dx=-6, dy=-7, ow=OW,
                      hi=highlight(cx - 22, cy - 46, 16, 7, -15, 0.35)))
    # forelock
    out.append(shaded(path("M%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Z" % (
        fmt(cx - 26), fmt(cy - 54), fmt(cx - 10), fmt(cy - 78), fmt(cx + 6), fmt(cy - 58), fmt(cx + 16),
        fmt(cy - 80), fmt(cx + 26), fmt(cy - 54), fmt(cx + 10), fmt(cy - 40), fmt(cx), fmt(cy - 48),
        fmt(cx - 12), fmt(cy - 38), fmt(cx - 26), fmt(cy - 54))), c["tuft"], lighten(c["tuft"], -0.25), ow=OW - 1))
    # muzzle and nose ring, a little to the left
    mx, my = cx - 12 + p.lean, cy + 14
    out.append(shaded(ellipse(mx, my, 44, 26), c["muzzle"], c["muzzle_s"], dx=-4, dy=-5, ow=OW))
    for nx in (mx - 18, mx + 14):
        out.append(el("ellipse", cx=nx, cy=my - 4, rx=7, ry=9, fill=OUT))
        if p.state == "attack":
            out.append(el("path", d="M%s %s q-8 -10 -2 -20 q6 8 2 20 Z" % (fmt(nx - 6), fmt(my - 10)),
                          fill="#ffffff", opacity=0.85, stroke=OUT, stroke_width=2))
    out.append(el("path", d="M%s %s q-12 20 0 26 q12 -6 0 -26" % (fmt(mx - 2), fmt(my + 8)), fill="none",
                  stroke=OUT, stroke_width=9))
    out.append(el("path", d="M%s %s q-12 20 0 26 q12 -6 0 -26" % (fmt(mx - 2), fmt(my + 8)), fill="none",
                  stroke=c["ring"], stroke_width=4))
    if p.open > 0.3:
        out.append(el("path", d="M%s %s Q%s %s %s %s Z" % (fmt(mx - 22), fmt(my + 16), fmt(mx),
                                                          fmt(my + 16 + 16 * p.open), fmt(mx + 22), fmt(my + 16)),
                      fill="#7a1430", stroke=OUT, stroke_width=3))
    out.append(boss_eyes(p, cx - 30, cy - 22, cx + 14, cy - 22, r=12, iris="#ff5a3d"))
    return g(*out)


# ---------------------------------------------------------------- dragon

def dragon(p):
    c = pal(p, dict(scale="#e8443a", shade="#b02a2f", belly="#ffd36b", belly_s="#f0a92e", wing="#8f2b6b",
                    wing_s="#6b1e52", horn="#fff1cf", horn_s="#e0c98f", spike="#ffb627"))
    cx, cy = 90 + p.lean * 0.3, 106 + p.bob
    out = []
    # wing behind
    wa = -24 * p.flap
    wing = path("M%s %s L%s %s L%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Z" % (
        fmt(cx + 10), fmt(cy - 20), fmt(cx + 64), fmt(cy - 84), fmt(cx + 80), fmt(cy - 40), fmt(cx + 70),
        fmt(cy - 36), fmt(cx + 80), fmt(cy - 14), fmt(cx + 64), fmt(cy - 16), fmt(cx + 62), fmt(cy + 4),
        fmt(cx + 40), fmt(cy - 2), fmt(cx + 20), fmt(cy + 10)))
    out.append(g(shaded(wing, c["wing"], c["wing_s"], ow=OW),
                 stroke("M%s %s L%s %s M%s %s L%s %s" % (fmt(cx + 20), fmt(cy - 12), fmt(cx + 74), fmt(cy - 36),
                                                          fmt(cx + 20), fmt(cy - 8), fmt(cx + 62), fmt(cy - 14)),
                        w=3),
                 transform="rotate(%s %s %s)" % (fmt(wa), fmt(cx + 10), fmt(cy - 10))))
    # tail
    out.append(shaded(path("M%s %s Q%s %s %s %s L%s %s L%s %s Q%s %s %s %s Z" % (
        fmt(cx + 40), fmt(cy + 40), fmt(cx + 80), fmt(cy + 50), fmt(cx + 78), fmt(cy + 20), fmt(cx + 70),
        fmt(cy + 6), fmt(cx + 92), fmt(cy + 12), fmt(cx + 90), fmt(cy + 66), fmt(cx + 30), fmt(cy + 64))),
        c["scale"], c["shade"], ow=OW))
    # horns
    for hx, s in ((cx - 18, 1.0), (cx + 24, 0.85)):
        out.append(shaded(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            fmt(hx - 12), fmt(cy - 52), fmt(hx - 4), fmt(cy - 80 * s), fmt(hx + 16), fmt(cy - 96 * s),
            fmt(hx + 8), fmt(cy - 70 * s), fmt(hx + 12), fmt(cy - 50))), c["horn"], c["horn_s"], ow=OW - 1))
    # back spikes
    for k in range(4):
        a = math.radians(-60 + k * 28)
        sx, sy = cx + 20 + 60 * math.cos(a), cy - 6 + 60 * math.sin(a)
        out.append(geom_el(poly([(sx - 9 * math.sin(a), sy + 9 * math.cos(a)), (sx + 16 * math.cos(a),
                                                                                 sy + 16 * math.sin(a)),
                                 (sx + 9 * math.sin(a), sy - 9 * math.cos(a))]),
                           fill=c["spike"], stroke=OUT, stroke_width=OW - 1, stroke_linejoin="round"))
    body = ellipse(cx + 10, cy + 10, 60, 56)
    out.append(shaded(body, c["scale"], c["shade"], dx=-7, dy=-8, ow=OW))
    cid = uid("c")
    out.append(el("clipPath", id=cid, _body=geom_el(body)))
    belly = g(shaded(ellipse(cx - 6, cy + 40, 38, 34), c["belly"], c["belly_s"], ow=OW - 1.5))
    for k in range(3):
        belly += stroke("M%s %s q24 8 48 0" % (fmt(cx - 30), fmt(cy + 22 + k * 14)), color=c["belly_s"], w=3)
    out.append(g(belly, clip_path="url(#%s)" % cid))
    # head with long snout to the left
    hx, hy = cx - 12 + p.lean, cy - 34
    head = path("M%s %s C%s %s %s %s %s %s L%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
        fmt(hx + 40), fmt(hy - 10), fmt(hx + 30), fmt(hy - 44), fmt(hx - 20), fmt(hy - 40), fmt(hx - 30),
        fmt(hy - 20), fmt(hx - 60), fmt(hy - 12), fmt(hx - 72), fmt(hy - 8), fmt(hx - 72), fmt(hy + 14),
        fmt(hx - 60), fmt(hy + 18), fmt(hx - 20), fmt(hy + 24), fmt(hx + 20), fmt(hy + 30), fmt(hx + 40),
        fmt(hy - 10)))
    # jaw drops open
    jaw = path("M%s %s L%s %s Q%s %s %s %s Z" % (fmt(hx - 10), fmt(hy + 14), fmt(hx - 64), fmt(hy + 14),
                                                 fmt(hx - 56), fmt(hy + 30), fmt(hx - 6), fmt(hy + 30)))
    out.append(g(shaded(jaw, c["scale"], c["shade"], ow=OW),
                 transform="rotate(%s %s %s)" % (fmt(-24 * p.open), fmt(hx - 6), fmt(hy + 18))))
    if p.open > 0.3:
        out.append(el("path", d="M%s %s L%s %s L%s %s Z" % (fmt(hx - 8), fmt(hy + 14), fmt(hx - 66),
                                                           fmt(hy + 16), fmt(hx - 20), fmt(hy + 14 + 26 * p.open)),
                      fill="#7a1430"))
    out.append(shaded(head, c["scale"], c["shade"], dx=-5, dy=-6, ow=OW,
                      hi=highlight(hx - 30, hy - 20, 16, 5, -10, 0.35)))
    for tx in (hx - 62, hx - 40):
        out.append(el("path", d="M%s %s l5 9 l5 -9 Z" % (fmt(tx), fmt(hy + 16)), fill="#ffffff", stroke=OUT,
                      stroke_width=2.5, stroke_linejoin="round"))
    out.append(el("ellipse", cx=hx - 62, cy=hy - 4, rx=4, ry=3, fill=OUT))
    if p.state == "attack":
        # flame puff from the mouth
        fx, fy = hx - 58, hy + 28
        out.append(geom_el(poly(star_points(fx, fy, 12 + 6 * p.open, 6, 7)), fill="#ffb627", stroke=OUT,
                           stroke_width=3, stroke_linejoin="round"))
        out.append(el("circle", cx=fx, cy=fy, r=5 + 2 * p.open, fill="#fff27a"))
    out.append(boss_eyes(p, hx - 26, hy - 16, hx + 6, hy - 18, r=11, iris="#7dff5a"))
    return g(*out)


DRAW = dict(wolf=wolf, crow=crow, robot=robot, bull=bull, dragon=dragon)


def boss_frame(kind, state, n):
    p = Pose(state, n)
    # drawn a little under full size so poses and tilts keep inside the frame
    body = g(DRAW[kind](p), transform="translate(96 100) scale(0.92) translate(-96 -100)")
    if p.tilt:
        body = g(body, transform="rotate(%s 96 96) translate(0 %s)" % (fmt(p.tilt), fmt(-p.tilt * 0.5)))
    if p.state == "dead":
        body = g(body, opacity=0.92)
    return g(body, hurt_marks(p), dead_marks(p))


def boss_sheet(texture, kind):
    cols = 4
    frames = [(s, i) for s, c in STATES for i in range(1, c + 1)]
    rows = (len(frames) + cols - 1) // cols
    sh = Sheet(texture, cols * FRAME, rows * FRAME)
    gr = Grid(sh, FRAME, FRAME, cols)
    for s, i in frames:
        gr.add("boss_%s_%d" % (s, i), boss_frame(kind, s, i))
    sh.alias("boss_01-1", "boss_idle_1")
    return sh
