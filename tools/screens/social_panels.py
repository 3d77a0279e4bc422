#!/usr/bin/env python3
"""Writes the friend-call and ranking panels (content/ui/IT_10500.json, IT_01500.json).

usage: python3 tools/screens/social_panels.py
The ranking holds one row template of each kind; the game copies them into the 96
ranking rows and the 10 record rows when the screen is made. A place whose run the
server verified shows the "verified" seal on its picture's corner (PN_01531..3 on the
podiums, PN_01525 in a row)."""

import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INK, GREY, GOLD, OUTLINE = "#2b2340", "#8a7f99", "#ffcc00", "#2b2340"


def obj(name, pos=(0, 0), comps=(), children=(), active=True):
    o = {"name": name, "position": list(pos), "components": list(comps)}
    if children:
        o["children"] = list(children)
    if not active:
        o["active"] = False
    return o


def sprite(atlas, name, w, h, **kw):
    c = {"type": "SpriteWidget", "Atlas": atlas, "Sprite": name, "Size": [w, h]}
    c.update(kw)
    return c


def label(text, size, w, tint=INK, align="center", outline=None, font="DejaVuSans-Bold"):
    c = {"type": "Label", "Text": text, "FontSize": size, "Tint": tint, "Size": [w, int(size * 1.5)],
         "Align": align, "Font": font}
    if outline:
        c["Outline"] = outline
    return c


def round_button(name, pos, colour, icon):
    states = {s: "button_round_%s_%s" % (colour, s) for s in ("normal", "pressed", "disabled")}
    return obj(name, pos, [sprite("ui", states["normal"], 96, 96),
                           {"type": "Button", "Size": [96, 96], "NormalSprite": states["normal"],
                            "PressedSprite": states["pressed"], "DisabledSprite": states["disabled"],
                            "Disabled": [1, 1, 1, 1], "Hover": [1, 1, 1, 1], "Pressed": [1, 1, 1, 1]}],
               [obj("Icon", (0, 3), [sprite("ui", icon, 59, 59)])])


def wide_button(name, pos, colour, icon, text):
    states = {s: "button_%s_%s" % (colour, s) for s in ("normal", "pressed", "disabled")}
    return obj(name, pos, [sprite("ui", states["normal"], 240, 88, Type="sliced", Border=36),
                           {"type": "Button", "Size": [240, 88], "NormalSprite": states["normal"],
                            "PressedSprite": states["pressed"], "DisabledSprite": states["disabled"],
                            "Disabled": [1, 1, 1, 1], "Hover": [1, 1, 1, 1], "Pressed": [1, 1, 1, 1]}],
               [obj("Icon", (-78, 3), [sprite("ui", icon, 56, 56)]),
                obj("Text", (28, 4), [label(text, 30, 160, "#ffffff", outline=OUTLINE)])])


def panel(form, children):
    return {"version": 1, "objects": [obj("IT_%05d" % form, comps=[
        {"type": "Panel", "Size": [480, 800], "Opaque": True},
        {"type": "TweenAlpha", "From": 0, "To": 1, "Duration": 0.3, "Curve": "out"}],
        children=children, active=False)]}


def dim():
    return obj("Dim", comps=[sprite("ui", "panel_dark", 560, 880, Type="sliced", Border=24, Alpha=0.6)])


def call_panel():
    card = obj("Card", (0, 40), [sprite("ui", "panel", 400, 380, Type="sliced", Border=30)], [
        obj("Title", (0, 140), [label("Call friends", 44, 400, GOLD, outline=OUTLINE)]),
        obj("Icon", (0, 60), [sprite("ui", "icon_friends", 100, 100)]),
        obj("Caption", (0, -8), [label("Friends in your group", 22, 360, GREY)]),
        obj("LA_10501", (-64, -62), [label("0", 52, 110, INK)]),
        obj("Slash", (0, -62), [label("/", 44, 30, GREY)]),
        obj("LA_10502", (64, -62), [label("0", 52, 110, GREY)]),
        obj("Hint", (0, -128), [label("Invite friends: a big group earns a heart", 18, 360, GREY,
                                      font="DejaVuSans")]),
    ])
    return panel(10500, [dim(), card,
                         wide_button("BU_10502", (0, -230), "green", "icon_friends", "Invite"),
                         round_button("BU_10501", (0, -340), "orange", "icon_close")])


def picture(name, size, frame):
    """A picture widget with a frame drawn over it."""
    return [obj(name, comps=[{"type": "TextureWidget", "Size": [size, size]}]),
            obj("Frame", comps=[sprite("social", frame, size + 16, size + 16)])]


def podium(k, x):
    place = k + 1
    h = {1: 120, 2: 92, 3: 72}[place]
    base = -130
    kids = [obj("Podium", (0, base), [sprite("social", "podium_%d" % place, 132, h, Pivot=[0.5, 0.0])])]
    pic_y = base + h + 48
    kids.append(obj("Picture", (0, pic_y), children=picture("TE_%05d" % (1511 + k), 76, "frame_%d" % place)))
    # The seal of a verified run sits on the frame's lower corner, opposite the medal.
    kids.append(obj("PN_%05d" % (1531 + k), (36, pic_y - 36), [sprite("social", "verified", 34, 34)],
                    active=False))
    kids.append(obj("LA_%05d" % (1511 + k), (0, base - 20), [label("0", 26, 132, "#ffffff",
                                                                 outline=OUTLINE)]))
    kids.append(obj("LA_%05d" % (1515 + k), (0, base - 50), [label("1 - 1", 20, 126, "#ffffff",
                                                                 outline=OUTLINE)]))
    return obj("WI_%05d" % (1511 + k), (x, 0), [{"type": "Widget", "Size": [132, 260]}], kids, active=False)


def rank_row():
    # A clipping panel: scrolled out of the list, a row costs nothing to draw.
    return obj("WI_01520P", (0, -90), [{"type": "Panel", "Size": [440, 92], "Clip": True},
                                       sprite("social", "rank_row", 440, 92, Type="sliced", Border=24)], [
        obj("LA_01522", (-176, 0), [label("4", 30, 70, GREY)]),
        obj("TE_01520", (-96, 0), [{"type": "TextureWidget", "Size": [68, 68]}]),
        obj("Frame", (-96, 0), [sprite("social", "frame", 80, 80)]),
        obj("PN_01525", (-66, -30), [sprite("social", "verified", 30, 30)], active=False),
        obj("LA_01520", (50, 12), [label("0", 30, 180, INK, align="left")]),
        obj("LA_01521", (50, -20), [label("1 - 1", 20, 180, GREY, align="left", font="DejaVuSans")]),
        obj("Star", (176, 0), [sprite("ui", "icon_star", 40, 40)]),
    ])


def record_row():
    return obj("WI_01541P", (0, 185), [{"type": "Panel", "Size": [400, 38], "Clip": True}], [
        obj("LA_01541", (-150, 0), [label("1", 22, 60, GREY)]),
        obj("LA_01542", (-10, 0), [label("0", 24, 160, INK, align="left")]),
        obj("LA_01543", (140, 0), [label("1 - 1", 20, 100, GREY, font="DejaVuSans")]),
    ])


# Content of the scroll view, from its top edge down (pixels).
PODIUM_Y = -170
RECORDS_Y = -640  # the records' parent: row i sits at 185 - 40 i below it
RANK_Y = -940     # the ranking rows' parent: place p sits at -90 - 100 (p - 4) below it
CONTENT_H = -RANK_Y + 90 + 100 * 95 + 60


def rank_panel():
    view_h = 560
    top = view_h / 2
    content = obj("Content", (0, top), children=[
        obj("Podiums", (0, PODIUM_Y), children=[
            obj("Caption", (0, 150), [label("World ranking", 28, 400, "#ffffff", outline=OUTLINE)]),
            podium(1, -140), podium(0, 0), podium(2, 140)]),
        obj("RecordCard", (0, RECORDS_Y - 5), [sprite("ui", "panel", 440, 470, Type="sliced", Border=30)], [
            obj("Caption", (0, 212), [label("Your best runs", 26, 400, GREY)]),
            obj("NoRecords", (0, 165), [label("No runs yet: fly one!", 24, 380, GREY, font="DejaVuSans")])]),
        obj("Records", (0, RECORDS_Y - 30), children=[record_row()]),
        obj("Caption", (0, RANK_Y + 10), [label("Places 4 to 99", 28, 400, "#ffffff", outline=OUTLINE)]),
        obj("RankList", (0, RANK_Y), children=[rank_row()]),
    ])
    scroll = obj("SC_01500", (0, -40), [{"type": "ScrollView", "Size": [480, view_h],
                                         "ContentHeight": CONTENT_H}], [content])
    header = obj("Header", (0, 320), [sprite("ui", "panel", 440, 130, Type="sliced", Border=30)], [
        obj("Title", (0, 30), [label("Ranking", 40, 400, GOLD, outline=OUTLINE)]),
        obj("Icon", (-170, 0), [sprite("ui", "icon_trophy", 64, 64)]),
        obj("BestCaption", (-100, -26), [label("Best", 20, 70, GREY)]),
        obj("LA_01501", (-20, -26), [label("0", 28, 100, INK)]),
        obj("StageCaption", (80, -26), [label("Stage", 20, 70, GREY)]),
        obj("LA_01502", (160, -26), [label("1 - 1", 24, 90, INK)]),
    ])
    return panel(1500, [dim(), header, scroll, round_button("BU_01500", (0, -358), "orange", "icon_close")])


def write(name, doc):
    with open(os.path.join(ROOT, "content/ui", name), "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("IT_10500.json", call_panel())
    write("IT_01500.json", rank_panel())
