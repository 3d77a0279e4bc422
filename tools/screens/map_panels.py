#!/usr/bin/env python3
"""Writes the stage map, warp and section panels (content/ui/IT_00200.json, IT_10200.json,
IT_10300.json): the map's rows are laid out from the built-in section counts, so a change
of layout is made here and the files written again (python3 tools/screens/map_panels.py)."""
import json
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
UI = os.path.join(ROOT, "content", "ui")
SECTIONS = [4, 5, 5, 5]  # sections of each main stage in the built-in settings
DARK = "#2b2340"
GREY = "#8a7f99"


def obj(name, pos=None, comps=(), children=(), active=True, scale=None):
    o = {"name": name}
    if not active:
        o["active"] = False
    if pos is not None:
        o["position"] = [round(pos[0], 1), round(pos[1], 1)]
    if scale is not None:
        o["scale"] = scale
    o["components"] = list(comps)
    if children:
        o["children"] = list(children)
    return o


def sprite(name, size, sliced=0, **extra):
    c = {"type": "SpriteWidget", "Atlas": "ui", "Sprite": name, "Size": list(size)}
    if sliced:
        c.update({"Type": "sliced", "Border": sliced})
    c.update(extra)
    return c


def label(text, size, box, tint="#ffffff", outline=DARK, align="center"):
    c = {"type": "Label", "Text": text, "FontSize": size, "Tint": tint, "Size": list(box),
         "Align": align, "Font": "DejaVuSans-Bold"}
    if outline:
        c["Outline"] = outline
    return c


def button(colour, size, round_=False):
    kind = "button_round_%s" % colour if round_ else "button_%s" % colour
    comps = [sprite(kind + "_normal", size, 0 if round_ else 36),
             {"type": "Button", "Size": list(size), "NormalSprite": kind + "_normal",
              "PressedSprite": kind + "_pressed", "DisabledSprite": kind + "_disabled",
              "Disabled": [1, 1, 1, 1], "Hover": [1, 1, 1, 1], "Pressed": [1, 1, 1, 1]}]
    return comps


def anim(*clips):
    return {"type": "Animation", "Clips": list(clips)}


def wid(n):
    return "%05d" % n


def panel(name, children, tweens):
    return {"version": 1, "objects": [obj(name, None, [
        {"type": "Panel", "Size": [480, 800], "Opaque": True}] + tweens, children, active=False)]}


FADE = [{"type": "TweenAlpha", "From": 0, "To": 1, "Duration": 0.3, "Curve": "out"}]
RISE = [{"type": "TweenPosition", "From": [0, -800], "To": [0, 0], "Duration": 0.45, "Curve": "back"},
        {"type": "TweenAlpha", "From": 0, "To": 1, "Duration": 0.3, "Curve": "out"}]


# ------------------------------------------------------------ stage map

ROW_Y = [228, 78, -72, -222]
ROW_W, ROW_H = 456, 138
BADGE_X, CHAIN_Y = -182, -16
FIRST_X, LAST_X = -116, 198


def badge(m, locked):
    if locked:
        return obj("Badge", (BADGE_X, 8), [sprite("button_round_orange_disabled", (70, 70))],
                   [obj("Lock", (0, 2), [sprite("icon_lock", (40, 40))])])
    return obj("Badge", (BADGE_X, 8), [sprite("button_round_orange_normal", (70, 70))],
               [obj("Num", (0, 3), [label(str(m + 1), 34, (60, 50))])])


def caption(m, locked):
    return obj("Caption", (BADGE_X, -44), [label("STAGE", 15, (80, 22), GREY if locked else "#b85f00",
                                                 outline=None)])


def stage_row(m):
    base = 201 + 10 * m
    s = SECTIONS[m]
    kids = []
    board = button("orange", (ROW_W, ROW_H))
    board[0] = sprite("panel", (ROW_W, ROW_H), 30)
    board[1].update({"NormalSprite": "panel", "PressedSprite": "panel_blue", "DisabledSprite": "panel"})
    open_button = obj("BU_" + wid(202 + 10 * m), (0, 0), board, [badge(m, False), caption(m, False)])
    if m == 0:
        kids.append(open_button)
    else:
        kids.append(obj("WI_" + wid(203 + 10 * m), (0, 0), [{"type": "Widget", "Size": [ROW_W, ROW_H]}],
                        [open_button]))
        kids.append(obj("WI_" + wid(204 + 10 * m), (0, 0), [{"type": "Widget", "Size": [ROW_W, ROW_H]}],
                        [obj("Board", (0, 0), [sprite("panel", (ROW_W, ROW_H), 30, Tint="#d7d2e0")]),
                         badge(m, True), caption(m, True)], active=False))
    # section nodes k = 0..s-1, then the boss; they wind up and down
    nodes = []
    for k in range(s + 1):
        x = FIRST_X + (LAST_X - FIRST_X) * k / s
        y = CHAIN_Y + (10 if k % 2 else -10)
        nodes.append((x, y))
    prev, prev_r = (BADGE_X + 35, 8), 0
    for j in range(s + 1):
        nx, ny = nodes[j]
        r = 21 if j == s else 20
        dx, dy = nx - prev[0], ny - prev[1]
        d = math.hypot(dx, dy)
        ux, uy = dx / d, dy / d
        a0, a1 = prev_r + 6, d - r - 6  # the gap between the two nodes
        pts = [(prev[0] + ux * (a0 + (a1 - a0) * t), prev[1] + uy * (a0 + (a1 - a0) * t)) for t in (0, 0.5, 1)]
        mx, my = pts[1]
        dots = [obj("D%d" % i, (px - mx, py - my), [sprite("map_dot", (11, 11))]) for i, (px, py) in enumerate(pts)]
        piece_kids = dots
        if j == s:
            piece_kids = dots + [obj("Boss", (nx - mx, ny - my), [sprite("map_node_boss", (46, 46))])]
        kids.append(obj("PN_" + wid(base + j), (mx, my),
                        [sprite("", (1, 1)), anim("path_reset", "path_clear", "path_ani")], piece_kids))
        if j < s:
            kids.append(obj("AN_" + wid(base + j), (nx, ny),
                            [sprite("map_node_open", (40, 40)), anim("stage_reset", "stage_open", "stage_clear_ani")],
                            [obj("Lock", (0, 0), [sprite("map_node_locked", (40, 40))])]))
        prev, prev_r = (nx, ny), r
    for n in range(10):
        kids.append(obj("TE_" + wid(base + n), (FIRST_X - 4 + n * 33, 45),
                        [{"type": "TextureWidget", "Size": [30, 30]}], active=False))
    return obj("Row_%d" % (m + 1), (0, ROW_Y[m]), [{"type": "Widget", "Size": [ROW_W, ROW_H]}], kids)


def stage_map():
    kids = [obj("Back", None, [{"type": "TextureWidget", "Path": "Backgrounds/bg_stage", "Size": [480, 800]}]),
            obj("Title", (0, 352), [label("Stage map", 46, (440, 70), "#ffcc00")])]
    kids += [stage_row(m) for m in range(len(SECTIONS))]
    kids.append(obj("BU_00200", (-182, -350), button("orange", (88, 88), True),
                    [obj("Icon", (0, 3), [sprite("icon_arrow_left", (54, 54))])]))
    return panel("IT_00200", kids, FADE)


# ------------------------------------------------------------ warp

def warp():
    slots = []
    for i in range(6):
        x, y = -96 + 192 * (i % 2), 74 - 96 * (i // 2)
        slots.append(obj("BU_" + wid(10203 + i), (x, y), button("blue", (176, 84)), [
            obj("LA_" + wid(10203 + i), (0, 4), [label("1 - %d" % (i + 1), 32, (160, 48))]),
            obj("WI_" + wid(10203 + i), (0, 0), [{"type": "Widget", "Size": [176, 84]}],
                [obj("Check", (72, 30), [sprite("icon_check", (50, 50))])], active=False),
            obj("PN_" + wid(10203 + i), (0, 0),
                [sprite("button_blue_disabled", (176, 84), 36, BlockInput=True)],
                [obj("Lock", (0, 3), [sprite("icon_lock", (46, 46))])], active=False)]))
    card = obj("Card", (0, 30), [sprite("panel", (436, 540), 30)], [
        obj("Title", (0, 222), [label("Warp", 50, (400, 75), "#ffcc00")]),
        obj("Hint", (0, 166), [label("Choose a section", 22, (400, 34), GREY, outline=None)]),
        *slots,
        obj("BU_10202", (0, -210), button("green", (230, 92)), [
            obj("Icon", (-66, 3), [sprite("icon_play", (50, 50))]),
            obj("Text", (26, 4), [label("GO", 34, (120, 51))])]),
        obj("BU_10201", (196, 250), button("pink", (76, 76), True),
            [obj("Icon", (0, 3), [sprite("icon_close", (44, 44))])])])
    kids = [obj("Dim", (0, 0), [sprite("panel_dark", (560, 880), 24, Alpha=0.55)]), card]
    return panel("IT_10200", kids, RISE)


# ------------------------------------------------------------ section unlock

def section():
    card = obj("Card", (0, 140), [sprite("panel", (400, 260), 30)], [
        obj("Title", (0, 80), [label("Warp to", 50, (380, 75), "#ffcc00")]),
        obj("Where", (-70, 12), [label("STAGE", 24, (110, 36), GREY, outline=None)]),
        obj("LA_10301", (44, 12), [label(" 1 - 1", 40, (150, 60), DARK, outline=None)]),
        obj("Hint", (0, -52), [label("Pay the points or watch a video", 19, (360, 30), GREY, outline=None)]),
        obj("BU_10301", (178, 110), button("pink", (76, 76), True),
            [obj("Icon", (0, 3), [sprite("icon_close", (44, 44))])])])
    video = obj("BU_10303", (-100, -60), button("blue", (190, 96)), [
        obj("Icon", (-46.5, 3), [sprite("icon_video", (53, 53))]),
        obj("Text", (34.5, 4), [label("FREE", 28, (170, 42))])])
    pay = obj("BU_10302", (100, -60), button("orange", (190, 96)), [
        obj("Icon", (-54, 3), [sprite("icon_coin", (52, 52))]),
        obj("LA_10302", (26, 4), [label("0", 34, (100, 51))])])
    kids = [obj("Dim", (0, 0), [sprite("panel_dark", (560, 880), 24, Alpha=0.55)]), card, video, pay]
    return panel("IT_10300", kids, RISE)


def main():
    for name, doc in (("IT_00200", stage_map()), ("IT_10200", warp()), ("IT_10300", section())):
        with open(os.path.join(UI, name + ".json"), "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
