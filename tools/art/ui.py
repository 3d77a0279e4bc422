"""Screen art: the logo, panels, buttons, icons and the skin pictures."""

import math

from svgkit import (OUT, el, g, ellipse, circle, rect, path, poly, shaded, stroke, outlined_stroke, sparkle,
                    highlight, lighten, fmt, star_points, geom_el, uid, svg_doc)
import items
import pig

BUTTON_COLOURS = {
    "green": ("#6ad64a", "#3ea83a", "#2f7d2c"),
    "orange": ("#ffb627", "#f08a00", "#b85f00"),
    "blue": ("#4fb4ff", "#2f86e0", "#1f5ea8"),
    "pink": ("#ff7fa6", "#e0577f", "#a83a5d"),
}
GREY = ("#c9ced8", "#a3aab8", "#7b8294")


def button(colour, state, w=200, h=88, r=30):
    """A chunky button with a lip underneath; 'pressed' sinks onto the lip."""
    top, mid, lip = GREY if state == "disabled" else BUTTON_COLOURS[colour]
    lip_h = 10 if state != "pressed" else 4
    y0 = 4 + (10 - lip_h)
    bh = h - 8 - 10
    out = [geom_el(rect(4, y0 + lip_h, w - 8, bh, r), fill=lip, stroke=OUT, stroke_width=5)]
    face = rect(4, y0, w - 8, bh, r)
    hi = g(el("rect", x=18, y=y0 + 8, width=w - 36, height=bh * 0.28, rx=bh * 0.14, fill="#ffffff",
              opacity=0.45 if state != "disabled" else 0.3),
           el("circle", cx=w - 30, cy=y0 + 15, r=4, fill="#ffffff", opacity=0.7 if state != "disabled" else 0.4))
    out.append(shaded(face, top, mid, dx=0, dy=-8, ow=5, hi=hi))
    return g(*out)


def round_button(colour, state, s=96):
    top, mid, lip = GREY if state == "disabled" else BUTTON_COLOURS[colour]
    lip_h = 8 if state != "pressed" else 3
    c = s / 2
    r = c - 8
    cy = c - 4 + (8 - lip_h)
    out = [el("circle", cx=c, cy=cy + lip_h, r=r, fill=lip, stroke=OUT, stroke_width=5)]
    out.append(shaded(circle(c, cy, r), top, mid, dx=0, dy=-6, ow=5,
                      hi=highlight(c - r * 0.35, cy - r * 0.45, r * 0.35, r * 0.18, -30, 0.5)))
    return g(*out)


def panel(s=96, fill="#fff6e0", rim="#ffe3a8", shade="#f2cf8a"):
    """Nine-slice friendly: the corners (24 px) hold all the curvature, the
    edges are straight and uniform, the centre is flat."""
    out = [geom_el(rect(3, 3, s - 6, s - 6, 20), fill=shade, stroke=OUT, stroke_width=5)]
    out.append(el("rect", x=3, y=3, width=s - 6, height=s - 12, rx=20, fill=fill))
    out.append(el("rect", x=11, y=11, width=s - 22, height=s - 28, rx=12, fill="none", stroke=rim, stroke_width=3))
    out.append(geom_el(rect(3, 3, s - 6, s - 6, 20), fill="none", stroke=OUT, stroke_width=5))
    return g(*out)


# ------------------------------------------------------------ icons (80 px)

W = "#ffffff"
WS = "#d9e1ec"


def ic_play(s=80):
    return shaded(path("M26 16 Q22 14 22 20 L22 60 Q22 66 28 63 L62 44 Q67 40 62 36 Z"), W, WS, dx=0, dy=-4, ow=5)


def ic_pause(s=80):
    return g(shaded(rect(18, 16, 16, 48, 5), W, WS, dx=0, dy=-4, ow=5),
             shaded(rect(46, 16, 16, 48, 5), W, WS, dx=0, dy=-4, ow=5))


def ic_resume(s=80):
    return g(shaded(rect(14, 16, 12, 48, 4), W, WS, dx=0, dy=-4, ow=5),
             shaded(path("M36 18 Q32 16 32 22 L32 58 Q32 64 38 61 L66 44 Q71 40 66 36 Z"), W, WS, dx=0, dy=-4, ow=5))


def ic_restart(s=80):
    # clockwise arc from 3 o'clock round to about 1 o'clock, arrow head on
    # its end pointing along the turn
    cx, cy, r = 38, 44, 22
    end = math.radians(285)
    ex, ey = cx + r * math.cos(end), cy + r * math.sin(end)
    d = "M%s %s A%s %s 0 1 1 %s %s" % (fmt(cx + r), fmt(cy), r, r, fmt(ex), fmt(ey))
    dx, dy = -math.sin(end), math.cos(end)
    px, py = -dy, dx
    head = [(ex + 18 * dx, ey + 18 * dy), (ex - 5 * dx + 12 * px, ey - 5 * dy + 12 * py),
            (ex - 5 * dx - 12 * px, ey - 5 * dy - 12 * py)]
    return g(stroke(d, OUT, 20), stroke(d, W, 10),
             shaded(poly(head), W, WS, dx=0, dy=-3, ow=5))


def ic_home(s=80):
    return g(shaded(rect(20, 36, 40, 30, 5), W, WS, dx=0, dy=-4, ow=5),
             shaded(path("M10 40 L40 14 L70 40 Q72 44 66 44 L14 44 Q8 44 10 40 Z"), "#ff6b6b", "#d9434a", dx=0, dy=-4,
                    ow=5),
             shaded(rect(33, 46, 14, 20, 4), "#ffb627", "#f08a00", ow=4))


def ic_share(s=80):
    pts = [(24, 40), (56, 20), (56, 60)]
    out = [stroke("M24 40 L56 20 M24 40 L56 60", OUT, 14), stroke("M24 40 L56 20 M24 40 L56 60", W, 5)]
    for x, y in pts:
        out.append(shaded(circle(x, y, 10), W, WS, dx=0, dy=-3, ow=5))
    return g(*out)


def ic_video(s=80):
    return g(shaded(rect(8, 22, 48, 36, 8), W, WS, dx=0, dy=-4, ow=5),
             shaded(path("M56 34 L72 24 L72 56 L56 46 Z"), W, WS, dx=0, dy=-3, ow=5),
             el("path", d="M26 31 L26 49 L41 40 Z", fill="#ff4d6d", stroke=OUT, stroke_width=3,
                stroke_linejoin="round"))


def ic_coin(s=80):
    return g(items.coin(1.0, 80, 5))


def ic_heart(full=True, s=80):
    if full:
        return items.heart(80, 1.0, ow=5)
    return items.heart(80, 1.0, fill="#b9b2c4", shade="#8f879c", ow=5, shine=False)


def ic_trophy(s=80):
    gold, gs = "#ffd23f", "#f09a00"
    return g(stroke("M22 24 Q8 24 12 38 Q16 46 28 46 M58 24 Q72 24 68 38 Q64 46 52 46", OUT, 12),
             stroke("M22 24 Q8 24 12 38 Q16 46 28 46 M58 24 Q72 24 68 38 Q64 46 52 46", gold, 5),
             shaded(rect(26, 62, 28, 10, 3), "#b8743a", "#8a4f22", ow=4),
             shaded(rect(34, 50, 12, 14, 2), gold, gs, ow=4),
             shaded(path("M20 14 L60 14 L58 34 Q54 54 40 54 Q26 54 22 34 Z"), gold, gs, dx=-4, dy=-3, ow=5,
                    hi=el("rect", x=28, y=18, width=6, height=22, rx=3, fill="#ffffff", opacity=0.6)),
             geom_el(poly(star_points(40, 31, 8, 3.5)), fill="#fff2a8", stroke=gs, stroke_width=2))


def ic_skins(s=80):
    d = "M28 12 Q40 20 52 12 L70 22 L62 38 L56 34 L56 68 L24 68 L24 34 L18 38 L10 22 Z"
    return g(shaded(path(d), "#ff7fa6", "#e0577f", dx=-3, dy=-4, ow=5),
             stroke("M28 12 Q40 26 52 12", OUT, 4),
             geom_el(poly(star_points(40, 46, 9, 4)), fill="#ffd23f", stroke=OUT, stroke_width=3,
                     stroke_linejoin="round"))


def ic_map(s=80):
    d = "M10 18 L28 12 L52 20 L70 14 L70 62 L52 68 L28 60 L10 66 Z"
    return g(shaded(path(d), "#fff1cf", "#e8cf96", dx=0, dy=-4, ow=5),
             stroke("M28 12 L28 60 M52 20 L52 68", "#d9c08a", 3),
             stroke("M16 52 Q28 36 40 46 Q50 54 58 32", "#ff4d6d", 3.5, extra={"stroke-dasharray": "5 5"}),
             stroke("M54 22 l8 8 m0 -8 l-8 8", "#ff4d6d", 4))


def ic_lock(s=80):
    return g(stroke("M26 38 L26 28 A14 14 0 0 1 54 28 L54 38", OUT, 16),
             stroke("M26 38 L26 28 A14 14 0 0 1 54 28 L54 38", "#cdd5e3", 7),
             shaded(rect(14, 34, 52, 36, 8), "#ffd23f", "#f09a00", dx=-3, dy=-4, ow=5),
             el("circle", cx=40, cy=48, r=5, fill=OUT), el("rect", x=37.5, y=50, width=5, height=11, rx=2.5,
                                                             fill=OUT))


def ic_star(full=True, s=80):
    pts = star_points(40, 43, 34, 15)
    if full:
        return shaded(poly(pts), "#ffd23f", "#f09a00", dx=-3, dy=-4, ow=5,
                      hi=highlight(30, 30, 6, 3.5, -30, 0.7))
    return shaded(poly(pts), "#b9b2c4", "#8f879c", dx=-3, dy=-4, ow=5)


def ic_close(s=80):
    d = "M22 22 L58 58 M58 22 L22 58"
    return g(stroke(d, OUT, 24), stroke(d, W, 13), stroke("M24 20 L30 26 M56 20 L50 26", WS, 0.1))


def _speaker():
    return shaded(path("M10 30 L24 30 L40 16 Q44 14 44 18 L44 62 Q44 66 40 64 L24 50 L10 50 Q6 50 6 46 L6 34 Q6 30 10 30 Z"),
                  W, WS, dx=0, dy=-4, ow=5)


def ic_sound(on=True, s=80):
    if on:
        d = "M52 30 Q58 40 52 50 M60 22 Q72 40 60 58"
        return g(_speaker(), stroke(d, OUT, 12), stroke(d, W, 4.5))
    d = "M52 30 L70 50 M70 30 L52 50"
    return g(_speaker(), stroke(d, OUT, 14), stroke(d, "#ff4d6d", 6))


def ic_arrow(right=True, s=80):
    d = "M14 32 L40 32 L40 16 Q40 12 44 14 L70 37 Q73 40 70 43 L44 66 Q40 68 40 64 L40 48 L14 48 Q10 48 10 44 L10 36 Q10 32 14 32 Z"
    frag = shaded(path(d), W, WS, dx=0, dy=-4, ow=5)
    return frag if right else g(frag, transform="translate(80 0) scale(-1 1)")


def ic_check(s=80):
    d = "M16 42 L34 58 L64 22"
    return g(stroke(d, OUT, 24), stroke(d, "#6ad64a", 13), stroke("M20 41 L34 53", "#a6ec6a", 4))


def ic_warning(s=80):
    return g(shaded(path("M40 8 Q44 8 46 12 L74 64 Q76 70 70 70 L10 70 Q4 70 6 64 L34 12 Q36 8 40 8 Z"),
                    "#ffd23f", "#f09a00", dx=0, dy=-5, ow=5),
             el("rect", x=35.5, y=26, width=9, height=26, rx=4.5, fill=OUT),
             el("circle", cx=40, cy=61, r=5, fill=OUT))


def ic_tap(s=80):
    """A pointing finger with tap rings, for the ready screen."""
    finger = path("M30 70 L26 48 Q20 40 26 36 Q30 34 34 40 L34 16 Q34 10 40 10 Q46 10 46 16 L46 34 "
                  "Q52 32 56 36 Q62 36 62 44 L60 62 Q58 70 52 70 Z")
    return g(el("circle", cx=40, cy=16, r=14, fill="none", stroke="#ffffff", stroke_width=4, opacity=0.9),
             el("circle", cx=40, cy=16, r=22, fill="none", stroke="#ffffff", stroke_width=3, opacity=0.5),
             shaded(finger, "#ffe0c2", "#f0b48a", dx=-3, dy=-3, ow=5))


def ic_friends(s=80):
    out = []
    for (x, y, col, sh) in ((52, 30, "#4fb4ff", "#2f86e0"), (30, 34, "#ff7fa6", "#e0577f")):
        out.append(shaded(path("M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s Z" % (
            x - 20, y + 38, x - 20, y + 16, x, y + 16, x, y + 16, x + 20, y + 16, x + 20, y + 38)), col, sh, ow=5))
        out.append(shaded(circle(x, y + 2, 12), "#ffe0c2", "#f0b48a", ow=5))
    return g(*out)


ICONS = [
    ("icon_play", ic_play), ("icon_pause", ic_pause), ("icon_resume", ic_resume), ("icon_restart", ic_restart),
    ("icon_home", ic_home), ("icon_share", ic_share), ("icon_video", ic_video), ("icon_coin", ic_coin),
    ("heart_enable", lambda: ic_heart(True)), ("heart_disable", lambda: ic_heart(False)),
    ("icon_trophy", ic_trophy), ("icon_skins", ic_skins), ("icon_map", ic_map), ("icon_lock", ic_lock),
    ("icon_star", lambda: ic_star(True)), ("icon_star_empty", lambda: ic_star(False)), ("icon_close", ic_close),
    ("icon_sound_on", lambda: ic_sound(True)), ("icon_sound_off", lambda: ic_sound(False)),
    ("icon_arrow_left", lambda: ic_arrow(False)), ("icon_arrow_right", lambda: ic_arrow(True)),
    ("icon_check", ic_check), ("icon_warning", ic_warning), ("icon_tap", ic_tap), ("icon_friends", ic_friends),
]


def skin_picture(skin, s=128):
    """The idle pig of one skin, larger, for the skin screen."""
    k = s / 96.0
    return g(el("ellipse", cx=48, cy=88, rx=30, ry=5, fill=OUT, opacity=0.18), pig.pig_frame(skin, "idle", 1),
             transform="scale(%s)" % fmt(k))


def bar_back(w=200, h=32):
    return g(geom_el(rect(3, 3, w - 6, h - 6, (h - 6) / 2), fill="#3b3350", stroke=OUT, stroke_width=5),
             el("rect", x=8, y=7, width=w - 16, height=4, rx=2, fill="#ffffff", opacity=0.15))


def bar_fill(colour, w=188, h=20):
    top, mid, _ = BUTTON_COLOURS[colour] if colour in BUTTON_COLOURS else ("#ff4d6d", "#d62850", "")
    return shaded(rect(0, 0, w, h, h / 2), top, mid, dx=0, dy=-5, outline=False,
                  hi=el("rect", x=6, y=3, width=w - 12, height=4, rx=2, fill="#ffffff", opacity=0.5))


def map_node(kind, s=72):
    c = s / 2
    cols = {"open": ("#ffd23f", "#f09a00"), "done": ("#6ad64a", "#3ea83a"), "locked": GREY[:2],
            "boss": ("#ff4d6d", "#d62850")}[kind]
    out = [el("ellipse", cx=c, cy=c + 8, rx=c - 6, ry=c - 14, fill=OUT, opacity=0.25),
           shaded(circle(c, c, c - 7), cols[0], cols[1], dx=0, dy=-6, ow=5,
                  hi=highlight(c - 10, c - 14, 9, 5, -25, 0.6))]
    if kind == "locked":
        out.append(g(ic_lock(), transform="translate(%s %s) scale(0.45)" % (fmt(c - 18), fmt(c - 19))))
    elif kind == "boss":
        out.append(geom_el(poly([(c - 16, c + 10), (c - 18, c - 10), (c - 8, c), (c, c - 14), (c + 8, c),
                                 (c + 18, c - 10), (c + 16, c + 10)]), fill="#ffd23f", stroke=OUT, stroke_width=3.5,
                           stroke_linejoin="round"))
    elif kind == "done":
        out.append(g(ic_check(), transform="translate(%s %s) scale(0.5)" % (fmt(c - 20), fmt(c - 20))))
    return g(*out)


def map_dot(s=24):
    c = s / 2
    return shaded(circle(c, c, c - 5), "#fff1cf", "#d9c08a", dx=0, dy=-2, ow=3)


def add_ui(pk):
    for colour in ("green", "orange", "blue"):
        for state in ("normal", "pressed", "disabled"):
            pk.add("button_%s_%s" % (colour, state), 200, 88, button(colour, state), border=[36, 36, 36, 44])
    pk.row_break()
    for colour in ("green", "orange", "pink"):
        for state in ("normal", "pressed", "disabled"):
            pk.add("button_round_%s_%s" % (colour, state), 96, 96, round_button(colour, state))
    pk.row_break()
    pk.add("panel", 96, 96, panel(), border=[24, 24, 24, 24])
    pk.add("panel_blue", 96, 96, panel(fill="#e3f3ff", rim="#b9e0ff", shade="#8fc4f0"), border=[24, 24, 24, 24])
    pk.add("panel_dark", 96, 96, panel(fill="#4a3f72", rim="#6b5b9a", shade="#2f2752"), border=[24, 24, 24, 24])
    for name, fn in ICONS:
        pk.add(name, 80, 80, fn())
    pk.row_break()
    pk.add("bar_back", 200, 32, bar_back(), border=[16, 16, 16, 16])
    pk.add("bar_fill_red", 188, 20, bar_fill("red"), border=[10, 10, 10, 10])
    pk.add("bar_fill_green", 188, 20, bar_fill("green"), border=[10, 10, 10, 10])
    pk.add("bar_fill_orange", 188, 20, bar_fill("orange"), border=[10, 10, 10, 10])
    for kind in ("open", "done", "locked", "boss"):
        pk.add("map_node_%s" % kind, 72, 72, map_node(kind))
    pk.add("map_dot", 24, 24, map_dot())
    pk.row_break()
    for i, skin in enumerate(pig.SKIN_ORDER, 1):
        pk.add("pig_%03d" % i, 128, 128, skin_picture(skin))


# ------------------------------------------------------------ logo

LETTERS = {
    "T": "M0 0 H40 M20 0 V70",
    "U": "M0 0 V44 Q0 70 19 70 Q38 70 38 44 V0",
    "M": "M0 70 V0 L21 36 L42 0 V70",
    "B": "M0 35 V0 H18 Q36 0 36 17 Q36 35 18 35 H0 V70 H20 Q40 70 40 52 Q40 35 20 35",
    "L": "M0 0 V70 H34",
    "E": "M34 0 H0 V70 H34 M0 35 H27",
    "N": "M0 70 V0 L38 70 V0",
}
WIDTHS = {"T": 40, "U": 38, "M": 42, "B": 40, "L": 34, "E": 34, "N": 38, "O": 50}
LOGO_COLOURS = ["#ff7fa6", "#ffb627", "#6ad64a", "#4fb4ff", "#ff7fa6", "#ffb627", "#6ad64a", None, "#4fb4ff"]


def logo(w=640, h=220):
    word = "TUMBLETON"
    sw, ow = 24, 9
    adv = [WIDTHS[c] + sw + 2 * ow - 8 for c in word]
    total = sum(adv) + 4
    x = sw / 2 + ow
    base_y = 30
    layers = {"shadow": [], "outline": [], "fill": [], "shine": []}
    for i, ch in enumerate(word):
        dy = [0, -8, 4, -6, 6, -8, 2, -6, 4][i]
        rot = [-6, 4, -3, 5, -4, 3, -5, 0, 6][i]
        cx = x + WIDTHS[ch] / 2
        tr = "translate(%s %s) rotate(%s %s 35)" % (fmt(x), fmt(base_y + dy), fmt(rot), fmt(WIDTHS[ch] / 2))
        if ch == "O":
            # the O is the pig's face
            sk = pig.SKINS["classic"]
            face = g(shaded(path("M2 10 Q-6 -16 12 -12 Q20 -2 16 6 Z"), sk["body"], sk["shade"], ow=5),
                     shaded(path("M48 10 Q56 -16 38 -12 Q30 -2 34 6 Z"), sk["body"], sk["shade"], ow=5),
                     el("circle", cx=25, cy=35, r=37 + ow, fill=OUT),
                     shaded(circle(25, 35, 37), sk["body"], sk["shade"], dx=-5, dy=-6, ow=0.01, outline=False,
                            hi=highlight(12, 16, 9, 5, -30, 0.5)),
                     el("circle", cx=13, cy=24, r=5.5, fill=OUT), el("circle", cx=37, cy=24, r=5.5, fill=OUT),
                     el("circle", cx=14.5, cy=22, r=2, fill="#ffffff"), el("circle", cx=38.5, cy=22, r=2, fill="#ffffff"),
                     shaded(ellipse(25, 44, 15, 11), sk["snout"], sk["snout_shade"], dx=-2, dy=-2, ow=4),
                     el("ellipse", cx=20, cy=44, rx=3, ry=4.5, fill=OUT), el("ellipse", cx=30, cy=44, rx=3, ry=4.5,
                                                                          fill=OUT),
                     el("ellipse", cx=6, cy=40, rx=5, ry=3, fill=sk["cheek"], opacity=0.6),
                     el("ellipse", cx=44, cy=40, rx=5, ry=3, fill=sk["cheek"], opacity=0.6))
            layers["shadow"].append(g(el("circle", cx=25, cy=35, r=37 + ow, fill="#2b1b33"),
                                      transform=tr + " translate(0 8)"))
            layers["fill"].append(g(face, transform=tr))
        else:
            d = LETTERS[ch]
            col = LOGO_COLOURS[i]
            layers["shadow"].append(g(stroke(d, OUT, sw + 2 * ow), transform=tr + " translate(0 8)"))
            layers["outline"].append(g(stroke(d, OUT, sw + 2 * ow), transform=tr))
            layers["fill"].append(g(stroke(d, lighten(col, -0.18), sw), stroke(d, col, sw - 5,
                                    extra={"transform": "translate(-1 -2)"}), transform=tr))
            layers["shine"].append(g(stroke(d, "#ffffff", 3.5, extra={"opacity": 0.55,
                                                                    "transform": "translate(-3 -5)",
                                                                    "stroke-dasharray": "8 30"}), transform=tr))
        x += adv[i]
    k = (w - 20) / total
    body = g(g(*layers["shadow"], opacity=0.35), *layers["outline"], *layers["fill"], *layers["shine"],
             transform="translate(10 %s) scale(%s)" % (fmt((h - 150 * k) / 2), fmt(k)))
    # small sparkles around the word
    body += sparkle(40, 40, 12, "#fff27a", 3) + sparkle(w - 36, 170, 10, "#fff27a", 3) + sparkle(w - 60, 40, 7,
                                                                                                  "#ffffff", 2.5)
    return body
