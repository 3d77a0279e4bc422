#!/usr/bin/env python3
"""Writes the stage objects of the game scene (content/scenes/game.json) from the maps in
content/maps: each "Stage_M" gets one child per section map Tilemap{M}_{S}.tmj, in order,
and, when its boss pieces Tilemap{M}_B_{k}.tmj exist, the boss map "Tilemap{M}_B" with
those pieces laid end to end and the stage's boss (boss_content.py). Everything else in
the scene stays as it is; rerunning it rewrites the same file.

    tools/levels/build_levels.py && tools/levels/stage_scene.py
"""
import json
import os
import re

import boss_content
from build_levels import PPU

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CONTENT = os.path.join(ROOT, 'content')
SCROLL_SPEED = 2
START_X = -3.0  # a section's left edge starts at the screen's left edge


def map_width(name):
    """The map's width in scene units."""
    with open(os.path.join(CONTENT, 'maps', name + '.tmj')) as f:
        m = json.load(f)
    return m['width'] * m['tilewidth'] / PPU


def piece(name, map_name, x):
    return {'name': name, 'position': [x, 0], 'components': [
        {'type': 'TileMapGroup', 'Maps': ['maps/' + map_name + '.tmj']},
        {'type': 'ztTileMove', 'Speed': SCROLL_SPEED}]}


def stage_children(stage, maps):
    sections = sorted((int(m.group(1)), f) for f in maps
                      if (m := re.fullmatch(r'Tilemap%d_(\d+)' % stage, f)))
    out = [piece(f, f, START_X) for _, f in sections]
    pieces = sorted((int(m.group(1)), f) for f in maps
                    if (m := re.fullmatch(r'Tilemap%d_B_(\d+)' % stage, f)))
    if pieces:
        boss = {'name': 'Tilemap%d_B' % stage, 'children': []}
        x = START_X
        for k, f in pieces:
            boss['children'].append(piece('Tilemap%d' % k, f, x))
            x += map_width(f)
        boss['children'].append(boss_content.boss_objects(stage))
        out.append(boss)
    return out


def write_scene():
    path = os.path.join(CONTENT, 'scenes', 'game.json')
    scene = json.load(open(path))
    maps = [f[:-4] for f in os.listdir(os.path.join(CONTENT, 'maps')) if f.endswith('.tmj')]
    for o in scene['objects']:
        m = re.fullmatch(r'Stage_(\d+)', o.get('name', ''))
        if not m:
            continue
        kept = [c for c in o.get('children', []) if not c['name'].startswith('Tilemap')]
        children = stage_children(int(m.group(1)), maps) + kept
        if children:
            o['children'] = children
        else:
            o.pop('children', None)
    boss_content.write_json(path, scene)


if __name__ == '__main__':
    write_scene()
    print('stage objects written')
