"""Writes the social network's fixture accounts (accounts.json) and their profile
pictures (64 px PNG, drawn in the game's cartoon style with tools/art/svgkit).

    python3 tools/social/make_fixtures.py [OUT_DIR]    (default content/social)

Needs rsvg-convert. The output is the same on every run.
"""

import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "art"))
from svgkit import OUT, el, g, circle, rect, path, shaded, highlight, lighten, svg_doc  # noqa: E402

PLAYER = "1000000000000001"

# Friends who play: (name, main stage, section, score). One has no picture, one has
# reached the last section of the last main stage, ten are at main stage 1.
PLAYING = [
    ("Zoë Ångström", 1, 2, 5400),
    ("José Müller", 1, 0, 3100),
    ("Anaïs Lefèvre", 1, 3, 6200),
    ('Jack "Ace" Byrne', 3, 4, 48800),
    ("Søren Kierkegård", 1, 1, 4100),
    ("Łucja Wąsowska", 1, 2, 5050),
    ("Mia Chen", 1, 0, 2800),
    ("Noah Okafor", 1, 3, 6900),
    ("Chloé Dubois", 1, 1, 3900),
    ("Ömer Yılmaz", 1, 2, 5600),
    ("Ines García", 1, 0, 2500),
    ("Liam O'Neill", 0, 3, 1900),
    ("Hana Sato", 2, 1, 14200),
    ("Pavel Novák", 2, 4, 19800),
    ("Elif Demir", 0, 1, 900),
]
NO_PICTURE = "Ines García"

FIRST = ["Ada", "Ben", "Cleo", "Dan", "Eva", "Finn", "Gus", "Hedda", "Ivo", "Jana", "Kai", "Lena",
         "Milo", "Nora", "Otto", "Pia", "Quinn", "Rosa", "Sami", "Tove", "Uli", "Vera", "Wim",
         "Xenia", "Yann", "Zara", "Aksel", "Björk", "Ciarán", "Dóra", "Émile", "Fatima", "Gökhan",
         "Hélène", "Ilka", "Jürgen", "Kaja"]
LAST = ["Berg", "Costa", "Dahl", "Eriksen", "Fontaine", "Gruber", "Holm", "Ivanova", "Jansen",
        "Kowalski", "Lind", "Moreau"]

SKIN = [("#ffe0c2", "#f0b48a"), ("#f5c9a0", "#d99a6c"), ("#c98e62", "#a86e45"),
        ("#8d5a3b", "#6e4128")]
HAIR = ["#2b1b33", "#6b3f1f", "#d9a441", "#b8482e", "#8a8f99"]
BACK = ["#4fb4ff", "#6ad64a", "#ffb627", "#ff7fa6", "#a98bff"]


def avatar(seed, s=64):
    """Head and shoulders on a round tile, like the game's friends icon."""
    r = random.Random(seed)
    skin, skin_sh = r.choice(SKIN)
    hair = r.choice(HAIR)
    back = r.choice(BACK)
    shirt = r.choice([c for c in BACK if c != back])
    k = s / 64.0
    body = [shaded(rect(3, 3, 58, 58, 16), back, lighten(back, -0.18), dx=0, dy=-5, ow=3)]
    body.append(shaded(path("M12 62 Q12 42 32 42 Q52 42 52 62 Z"), shirt, lighten(shirt, -0.2), ow=3))
    body.append(shaded(circle(32, 28, 13), skin, skin_sh, ow=3))
    style = r.randrange(3)
    if style == 0:
        body.append(shaded(path("M19 26 Q19 13 32 13 Q45 13 45 26 Q40 19 32 20 Q24 19 19 26 Z"), hair,
                           lighten(hair, -0.25), ow=3))
    elif style == 1:
        body.append(shaded(path("M18 34 Q16 12 32 13 Q48 12 46 34 L43 34 Q44 20 32 21 Q21 20 21 34 Z"),
                           hair, lighten(hair, -0.25), ow=3))
    else:
        body.append(shaded(circle(32, 13, 6), hair, lighten(hair, -0.25), ow=3))
        body.append(shaded(path("M19 25 Q20 16 32 16 Q44 16 45 25 Q32 20 19 25 Z"), hair,
                           lighten(hair, -0.25), ow=3))
    body.append(el("circle", cx=27, cy=29, r=1.8, fill=OUT))
    body.append(el("circle", cx=37, cy=29, r=1.8, fill=OUT))
    body.append(el("path", d="M27 34 Q32 38 37 34", fill="none", stroke=OUT, stroke_width=2,
                   stroke_linecap="round"))
    body.append(highlight(18, 12, 8, 4, -30, 0.35))
    return svg_doc(s, s, g(*body, transform="scale(%s)" % k))


def default_avatar(s=64):
    """The picture of an account that has none: a grey silhouette."""
    body = [shaded(rect(3, 3, 58, 58, 16), "#c9ced8", "#a3aab8", dx=0, dy=-5, ow=3),
            shaded(path("M12 62 Q12 42 32 42 Q52 42 52 62 Z"), "#7b8294", "#646b7c", ow=3),
            shaded(circle(32, 28, 13), "#7b8294", "#646b7c", ow=3)]
    return svg_doc(s, s, g(*body))


def raster(svg, png):
    subprocess.run(["rsvg-convert", "-o", png], input=svg.encode(), check=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "content", "social")
    pics = os.path.join(out, "pictures")
    os.makedirs(pics, exist_ok=True)
    accounts = [{"Id": PLAYER, "Name": "Robin Tester", "Plays": True,
                 "Picture": "pictures/%s.png" % PLAYER}]
    raster(avatar(PLAYER), os.path.join(pics, PLAYER + ".png"))
    for i, (name, sm, ss, score) in enumerate(PLAYING):
        fid = "10000000000001%02d" % (i + 1)
        a = {"Id": fid, "Name": name, "Plays": True, "Score": score, "StageM": sm, "StageS": ss}
        if name != NO_PICTURE:
            a["Picture"] = "pictures/%s.png" % fid
            raster(avatar(fid), os.path.join(pics, fid + ".png"))
        accounts.append(a)
    for i in range(37):
        fid = "10000000000002%02d" % (i + 1)
        name = "%s %s" % (FIRST[i], LAST[i % len(LAST)])
        accounts.append({"Id": fid, "Name": name, "Plays": False,
                         "Picture": "pictures/%s.png" % fid})
        raster(avatar(fid), os.path.join(pics, fid + ".png"))
    for i, name in enumerate(["Stranger One", "Stranger Two"]):
        accounts.append({"Id": "10000000000009%02d" % (i + 1), "Name": name, "Plays": True,
                         "Friend": False})
    raster(default_avatar(), os.path.join(pics, "default.png"))
    with open(os.path.join(out, "accounts.json"), "w", encoding="utf-8") as f:
        json.dump({"Player": PLAYER, "Accounts": accounts}, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print("social fixtures: %d accounts in %s" % (len(accounts), out))


if __name__ == "__main__":
    main()
