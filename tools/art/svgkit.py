"""Small helpers for writing cartoon SVG by hand in Python.

Every sprite is a function that returns an SVG fragment in its own frame
(0..w, 0..h). Sheets place fragments on a grid and record the rects, so the
atlas JSON and the pixels always come from the same numbers.
"""

import math

OUT = "#2b1b33"  # the one outline colour used by every sprite
_ids = [0]


def uid(prefix="i"):
    _ids[0] += 1
    return "%s%d" % (prefix, _ids[0])


def fmt(v):
    if isinstance(v, float):
        s = "%.2f" % v
        s = s.rstrip("0").rstrip(".")
        return s if s not in ("-0", "") else "0"
    return str(v)


def el(tag, **a):
    """One SVG element; keyword names use _ for - (stroke_width)."""
    body = a.pop("_body", None)
    parts = []
    for k, v in a.items():
        if v is None:
            continue
        k = k.rstrip("_").replace("_", "-")
        if k == "xlink-href":
            k = "xlink:href"
        parts.append('%s="%s"' % (k, fmt(v)))
    if body is None:
        return "<%s %s/>" % (tag, " ".join(parts))
    return "<%s %s>%s</%s>" % (tag, " ".join(parts), body, tag)


def g(*children, **a):
    return el("g", _body="".join(children), **a)


def geom_el(shape, **a):
    tag, geo = shape
    d = dict(geo)
    d.update(a)
    return el(tag, **d)


def ellipse(cx, cy, rx, ry=None):
    return ("ellipse", {"cx": cx, "cy": cy, "rx": rx, "ry": ry if ry is not None else rx})


def circle(cx, cy, r):
    return ("circle", {"cx": cx, "cy": cy, "r": r})


def rect(x, y, w, h, r=0):
    return ("rect", {"x": x, "y": y, "width": w, "height": h, "rx": r, "ry": r})


def path(d):
    return ("path", {"d": d})


def poly(points):
    return ("polygon", {"points": " ".join("%s,%s" % (fmt(x), fmt(y)) for x, y in points)})


def shaded(shape, fill, shade=None, dx=-4, dy=-5, ow=4, outline=True, hi=None, transform=None):
    """Flat fill with one shade: the shade shows where the shape, moved by
    (dx, dy), no longer covers itself (lower right for the defaults)."""
    out = []
    if shade:
        cid = uid("c")
        out.append(el("clipPath", id=cid, _body=geom_el(shape)))
        out.append(geom_el(shape, fill=shade))
        out.append(g(geom_el(shape, fill=fill, transform="translate(%s,%s)" % (fmt(dx), fmt(dy))),
                     clip_path="url(#%s)" % cid))
    else:
        out.append(geom_el(shape, fill=fill))
    if hi:
        out.append(hi)
    if outline:
        out.append(geom_el(shape, fill="none", stroke=OUT, stroke_width=ow, stroke_linejoin="round"))
    return g(*out, transform=transform)


def silhouette(shapes, ow):
    """Outline pass for a group of parts: their union gets one clean border."""
    return g(*[geom_el(s, fill=OUT, stroke=OUT, stroke_width=2 * ow, stroke_linejoin="round",
                       stroke_linecap="round") for s in shapes])


def stroke(d, color=OUT, w=4, cap="round", extra=None):
    a = dict(d=d, fill="none", stroke=color, stroke_width=w, stroke_linecap=cap, stroke_linejoin="round")
    if extra:
        a.update(extra)
    return el("path", **a)


def outlined_stroke(d, color, w, ow=4):
    """A thick line with a dark border (tails, chains, whiskers)."""
    return stroke(d, OUT, w + 2 * ow) + stroke(d, color, w)


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def sparkle(cx, cy, r, color="#fff6a8", ow=2.5):
    """Four-point twinkle."""
    pts = star_points(cx, cy, r, r * 0.32, 4, -90)
    return geom_el(poly(pts), fill=color, stroke=OUT, stroke_width=ow, stroke_linejoin="round")


def highlight(cx, cy, rx, ry, rot=0, op=0.55):
    return el("ellipse", cx=cx, cy=cy, rx=rx, ry=ry, fill="#ffffff", opacity=op,
              transform="rotate(%s %s %s)" % (fmt(rot), fmt(cx), fmt(cy)) if rot else None)


def lighten(hexc, t):
    """Mix a #rrggbb colour towards white by t (0..1); negative t darkens."""
    hexc = hexc.lstrip("#")
    c = [int(hexc[i:i + 2], 16) for i in (0, 2, 4)]
    if t >= 0:
        c = [round(v + (255 - v) * t) for v in c]
    else:
        c = [round(v * (1 + t)) for v in c]
    return "#%02x%02x%02x" % tuple(max(0, min(255, v)) for v in c)


def svg_doc(w, h, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="%d" height="%d" viewBox="0 0 %d %d">%s%s</svg>\n'
            % (w, h, w, h, "<defs>%s</defs>" % defs if defs else "", body))


class Sheet:
    """A texture made of named rects. Frames are added in reading order on a
    fixed grid (grid sheets) or at given places (packed sheets)."""

    def __init__(self, texture, w, h):
        self.texture = texture
        self.w, self.h = w, h
        self.parts = []
        self.sprites = {}
        self.extra = {}

    def put(self, name, x, y, w, h, frag, pivot=(0.5, 0.5), border=None, clip=True, extrude=0):
        if name in self.sprites:
            raise ValueError("duplicate sprite %s in %s" % (name, self.texture))
        if x < 0 or y < 0 or x + w > self.w or y + h > self.h:
            raise ValueError("sprite %s out of sheet %s" % (name, self.texture))
        for other, r in self.sprites.items():
            if r.get("alias_of"):
                continue
            if x < r["x"] + r["w"] and r["x"] < x + w and y < r["y"] + r["h"] and r["y"] < y + h:
                raise ValueError("sprite %s overlaps %s in %s" % (name, other, self.texture))
        inner = frag
        if clip:
            cid = uid("f")
            inner = el("clipPath", id=cid, _body=el("rect", x=0, y=0, width=w, height=h)) + \
                g(frag, clip_path="url(#%s)" % cid)
        if extrude:
            # a slightly enlarged copy underneath fills the gap around the
            # rect with the edge colours, so filtered drawing of a repeated
            # tile never picks up transparent or foreign pixels
            e = extrude
            cid = uid("x")
            under = el("clipPath", id=cid, _body=el("rect", x=-e, y=-e, width=w + 2 * e, height=h + 2 * e)) + \
                g(g(frag, transform="translate(%s %s) scale(%s %s)" % (fmt(-e), fmt(-e), fmt((w + 2.0 * e) / w),
                                                                         fmt((h + 2.0 * e) / h))),
                  clip_path="url(#%s)" % cid)
            inner = under + inner
        self.parts.append(g(inner, transform="translate(%d,%d)" % (x, y)))
        spr = {"x": x, "y": y, "w": w, "h": h, "pivot": [pivot[0], pivot[1]]}
        if border:
            spr["border"] = list(border)
        self.sprites[name] = spr

    def alias(self, name, of):
        r = dict(self.sprites[of])
        r["alias_of"] = of
        self.sprites[name] = r

    def svg(self):
        return svg_doc(self.w, self.h, "".join(self.parts))

    def atlas(self):
        sprites = {}
        for k, r in self.sprites.items():
            r = dict(r)
            r.pop("alias_of", None)
            sprites[k] = r
        d = {"texture": self.texture, "size": [self.w, self.h], "sprites": sprites}
        d.update(self.extra)
        return d


class Grid:
    """Fixed-size cells in reading order."""

    def __init__(self, sheet, cw, ch, cols, x0=0, y0=0, spacing=0):
        self.sheet, self.cw, self.ch, self.cols = sheet, cw, ch, cols
        self.x0, self.y0, self.spacing = x0, y0, spacing
        self.i = 0

    def add(self, name, frag, **kw):
        x = self.x0 + (self.i % self.cols) * (self.cw + self.spacing)
        y = self.y0 + (self.i // self.cols) * (self.ch + self.spacing)
        self.sheet.put(name, x, y, self.cw, self.ch, frag, **kw)
        self.i += 1


class Packer:
    """Shelf packing for sheets of mixed sprite sizes: rows left to right,
    a new row when the current one is full. Keeps a gap so filtering never
    bleeds one sprite into the next."""

    def __init__(self, texture, width, pad=4):
        self.texture, self.width, self.pad = texture, width, pad
        self.items = []

    def add(self, name, w, h, frag, **kw):
        self.items.append((name, w, h, frag, kw))

    def row_break(self):
        self.items.append(None)

    def build(self):
        x = y = self.pad
        row_h = 0
        places = []
        for it in self.items:
            if it is None:
                if row_h:
                    x, y, row_h = self.pad, y + row_h + self.pad, 0
                continue
            name, w, h, frag, kw = it
            if x + w + self.pad > self.width:
                x, y, row_h = self.pad, y + row_h + self.pad, 0
            places.append((name, x, y, w, h, frag, kw))
            x += w + self.pad
            row_h = max(row_h, h)
        height = y + row_h + self.pad
        height = (height + 3) // 4 * 4
        sh = Sheet(self.texture, self.width, height)
        for name, x, y, w, h, frag, kw in places:
            sh.put(name, x, y, w, h, frag, **kw)
        return sh
