#!/usr/bin/env python3
"""Builds the stage maps from the readable layouts in tools/levels/sections/.

    tools/levels/build_levels.py        # writes content/maps, content/anims and
                                        # content/atlases/pickups.json

A layout is one entry per line: a kind, its x (scene units from the map's left edge; the
level scrolls at 2 units per second) and its y (0 is the screen's middle, the ground's top
is -4, the map's top 5; the pig's ceiling is the scene's, at 3.8), then key=value options. '#' starts a comment. See README.md.
Output is deterministic: the same layouts give byte-identical files.
"""
import json
import math
import os
import random
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
CONTENT = os.path.join(ROOT, 'content')
PPU = 80          # map pixels per unit
TILE = 40         # tile size in pixels
ROWS = 20         # 800 px: the screen's height
HALF = ROWS * TILE / PPU / 2  # 5 units above and below the middle
GROUND = -4.0     # top of the ground


def px_x(x):
    return round(x * PPU, 2)


def px_y(y):
    return round((HALF - y) * PPU, 2)


class Tileset:
    def __init__(self):
        src = json.load(open(os.path.join(CONTENT, 'resources', 'Tiles', 'tileset.json')))
        self.src = src
        self.ids = {}
        for t in src.get('tiles', []):
            for p in t.get('properties', []):
                if p['name'] == 'name':
                    self.ids[p['value']] = t['id']

    def gid(self, name):
        return self.ids[name] + 1

    def write(self, path):
        ts = dict(self.src)
        ts['image'] = '../resources/Tiles/tileset.png'
        write_json(path, ts)


def write_json(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = json.dumps(doc, indent=1)
    # Number lists (tile data, rects) on one line each.
    text = re.sub(r'\[\s+([-\d.,\s]+?)\s+\]', lambda m: '[' + re.sub(r'\s+', '', m.group(1)) + ']', text)
    with open(path, 'w') as f:
        f.write(text + '\n')


def prop(name, value):
    if isinstance(value, bool):
        t = 'bool'
    elif isinstance(value, int):
        t = 'int'
    elif isinstance(value, float):
        t = 'float'
    else:
        t = 'string'
    return {'name': name, 'type': t, 'value': value}


class Map:
    """One Tiled map being assembled."""

    def __init__(self, name, length, tileset, seed):
        self.name = name
        self.cols = int(math.ceil(length * PPU / TILE))
        self.tileset = tileset
        self.rng = random.Random(seed)
        self.layers = {}
        self.order = []
        self.next_id = 1
        self.next_layer = 1
        self.line = []
        self.walls = []  # (x0, x1) column spans kept free of decoration
        for layer in ('ground', 'walls', 'deco', 'spikes'):
            self.tile_layer(layer)

    # -- layers --
    def tile_layer(self, name):
        self.layers[name] = {'type': 'tilelayer', 'name': name, 'data': [0] * (self.cols * ROWS)}
        self.order.append(name)

    def object_layer(self, name, key=None, cls='', props=None, offset=(0, 0), parent=None):
        key = key or name
        if key in self.layers:
            return self.layers[key]
        layer = {'type': 'objectgroup', 'name': name, 'objects': [], 'class': cls,
                 'properties': props or [], 'offsetx': offset[0], 'offsety': offset[1]}
        self.layers[key] = layer
        if parent:
            parent['layers'].append(layer)
        else:
            self.order.append(key)
        return layer

    def group_layer(self, name, key, cls='', props=None, parent=None):
        layer = {'type': 'group', 'name': name, 'layers': [], 'class': cls, 'properties': props or []}
        self.layers[key] = layer
        if parent:
            parent['layers'].append(layer)
        else:
            self.order.append(key)
        return layer

    def set_tile(self, layer, col, row, name):
        if 0 <= col < self.cols and 0 <= row < ROWS:
            self.layers[layer]['data'][row * self.cols + col] = self.tileset.gid(name)

    def obj(self, layer, name, x, y, w=0, h=0, cls='', props=(), ellipse=False, point=False):
        """An object centred at (x, y) units, w x h units."""
        o = {'id': self.next_id, 'name': name, 'type': cls, 'rotation': 0, 'visible': True,
             'x': px_x(x - w / 2), 'y': px_y(y + h / 2), 'width': round(w * PPU, 2),
             'height': round(h * PPU, 2)}
        if ellipse:
            o['ellipse'] = True
        if point:
            o['point'] = True
            o['x'], o['y'], o['width'], o['height'] = px_x(x), px_y(y), 0, 0
        if props:
            o['properties'] = list(props)
        self.next_id += 1
        layer['objects'].append(o)
        return o

    # -- output --
    def finish(self):
        ts = self.tileset
        # Ground: grass over soil; the ceiling: a fringe of clouds.
        for c in range(self.cols):
            self.set_tile('ground', c, ROWS - 2, 'grass_mid')
            self.set_tile('ground', c, ROWS - 1, 'soil_stones' if c % 7 == 3 else 'soil')
            self.set_tile('ground', c, 0, ('cloud_left', 'cloud_mid', 'cloud_right')[c % 3])
        # Decoration on the grass, away from walls.
        for c in range(2, self.cols - 2):
            x = c * TILE / PPU
            if any(a - 0.5 <= x <= b + 0.5 for a, b in self.walls):
                continue
            r = self.rng.random()
            pick = None
            if r < 0.08:
                pick = 'bush'
            elif r < 0.16:
                pick = 'flowers'
            elif r < 0.22:
                pick = 'grass_tuft'
            elif r < 0.245:
                pick = 'mushroom'
            elif r < 0.26:
                pick = 'rock'
            if pick:
                self.set_tile('deco', c, ROWS - 3, pick)
        layers = []
        for i, key in enumerate(self.order):
            layers.append(self._layer_json(self.layers[key]))
        doc = {
            'type': 'map', 'version': '1.10', 'tiledversion': '1.8.2', 'orientation': 'orthogonal',
            'renderorder': 'right-down', 'infinite': False, 'width': self.cols, 'height': ROWS,
            'tilewidth': TILE, 'tileheight': TILE, 'nextlayerid': self.next_layer,
            'nextobjectid': self.next_id,
            'properties': [prop('version', 1)],
            'tilesets': [{'firstgid': 1, 'source': 'tumbleton.tsj'}], 'layers': layers}
        return doc

    def _layer_json(self, layer):
        out = {'id': self.next_layer, 'name': layer['name'], 'type': layer['type'], 'visible': True,
               'opacity': 1, 'x': 0, 'y': 0}
        self.next_layer += 1
        if layer['type'] == 'tilelayer':
            out.update({'width': self.cols, 'height': ROWS, 'data': layer['data']})
        elif layer['type'] == 'objectgroup':
            out.update({'draworder': 'topdown', 'objects': layer['objects']})
            if layer['offsetx'] or layer['offsety']:
                out['offsetx'], out['offsety'] = layer['offsetx'], layer['offsety']
        else:
            out['layers'] = [self._layer_json(l) for l in layer['layers']]
        if layer.get('class'):
            out['class'] = layer['class']
        if layer.get('properties'):
            out['properties'] = layer['properties']
        return out


# -- the kinds a layout may use --

def sprite_props(sprite, atlas='world'):
    return [prop('sprite', sprite), prop('SpriteRenderer.Atlas', atlas)]


def mover_kinds(opts):
    """Movers named in the options: vslide=R1,R2,Speed hslide=R1,R2,Speed spin=Speed
    fade=From,To,HurtRange,Delay,Duration gate=1 (trigger-gated)."""
    kinds, props = [], []
    gated = opts.get('gate') == '1'
    for key, kind in (('vslide', 'ztVertical'), ('hslide', 'ztHorizontal')):
        if key in opts:
            r1, r2, sp = (float(v) for v in opts[key].split(','))
            kinds.append(kind)
            props += [prop(kind + '.Range1', r1), prop(kind + '.Range2', r2), prop(kind + '.Speed', sp)]
            if gated:
                props.append(prop(kind + '.Trigger', True))
    if 'spin' in opts:
        kinds.append('ztRotation')
        props.append(prop('ztRotation.Speed', float(opts['spin'])))
    if 'fade' in opts:
        f, t, hr, d, du = (float(v) for v in opts['fade'].split(','))
        kinds.append('ztAlpha')
        props += [prop('ztAlpha.From', f), prop('ztAlpha.To', t), prop('ztAlpha.HurtRange', hr),
                  prop('ztAlpha.Delay', d), prop('ztAlpha.Duration', du)]
        if gated:
            props.append(prop('ztAlpha.Trigger', True))
    kinds.append('ztCollision')
    return ','.join(kinds), props


# Barrier shapes: sprite, collider size (units) and shape.
BARRIERS = {
    'log': ('log_thorny', 2.7, 0.5, 'box'),
    'pillar': ('thorn_pillar', 0.4, 1.8, 'box'),
    'block': ('spike_block', 0.8, 0.8, 'box'),
    'saw': ('saw', 1.0, 1.0, 'circle'),
    'ball': ('chain_ball', 0.7, 0.7, 'circle'),
}


def add_barrier(m, layer, kind, x, y, opts):
    sprite, w, h, shape = BARRIERS[kind]
    cls, props = mover_kinds(opts)
    name = opts.get('name', kind)
    props = sprite_props(sprite) + props + [prop('trigger', True), prop('z', 1)]
    m.obj(layer, name, x, y, w, h, cls, props, ellipse=(shape == 'circle'))


def build(path, tileset, out_dir):
    name = os.path.splitext(os.path.basename(path))[0]
    lines = []
    with open(path) as f:
        for raw in f:
            text = raw.split('#', 1)[0].strip()
            if text:
                lines.append(text.split())
    head = dict(t.split('=', 1) for t in lines[0][1:] if '=' in t)
    assert lines[0][0] == 'map', path + ': the first line is "map length=N"'
    m = Map(name, float(head['length']), tileset, name)
    # Open blocks, innermost last: ('random', group layer), ('variant', group layer) or
    # ('fade', object layer). Everything written inside a variant goes into it, so it
    # comes and goes with the variant.
    blocks = []
    count = 0
    for tokens in lines[1:]:
        kind = tokens[0]
        nums, opts = [], {}
        for t in tokens[1:]:
            if '=' in t:
                k, v = t.split('=', 1)
                opts[k] = v
            elif kind != 'line':
                nums.append(float(t))
        count += 1
        variant = next((layer for k, layer in reversed(blocks) if k == 'variant'), None)
        vkey = variant['name'] + str(id(variant)) if variant else ''
        if blocks and blocks[-1][0] == 'fade':
            barrier_layer = blocks[-1][1]
        elif variant:
            barrier_layer = m.object_layer('barrier_group', vkey + 'b', parent=variant)
        else:
            barrier_layer = m.object_layer('barrier_group')
        if kind == 'line':
            m.line = [tuple(float(v) for v in p.split(':')) for p in tokens[1:]]
        elif kind == 'coins':
            # coins x0 x1 [step]: along the line.
            x0, x1 = nums[0], nums[1]
            step = nums[2] if len(nums) > 2 else 0.7
            n = int(math.floor((x1 - x0) / step + 1e-6)) + 1
            for i in range(n):
                x = x0 + i * step
                add_pickup(m, 'coin', x, line_y(m.line, x) + float(opts.get('dy', 0)))
        elif kind in ('coin', 'heart', 'bullet'):
            add_pickup(m, kind, nums[0], nums[1])
        elif kind == 'wall':
            add_wall(m, nums[0], opts.get('from', 'bottom'), float(opts['len']), float(opts.get('w', 1)))
        elif kind == 'spikes':
            add_spikes(m, nums[0], int(opts.get('n', 4)), opts.get('from', 'bottom'))
        elif kind in BARRIERS:
            add_barrier(m, barrier_layer, kind, nums[0], nums[1], opts)
        elif kind == 'circle':
            # circle x y r=R freq=F n=N: chain balls circling a pivot.
            x, y = nums
            key = 'circle%d' % count
            layer = m.object_layer('barrier', key, 'ztCircular',
                                   [prop('ztCircular.Radious', float(opts.get('r', 1.2))),
                                    prop('ztCircular.Frequency', float(opts.get('freq', 3)))],
                                   offset=(px_x(x), px_y(y) - HALF * PPU), parent=variant)
            for i in range(int(opts.get('n', 2))):
                m.obj(layer, 'ball', 0, 0, 0.7, 0.7, 'ztCollision',
                      sprite_props('chain_ball') + [prop('trigger', True), prop('z', 1)], ellipse=True)
            deco = m.object_layer('pivots', vkey + 'pivots', parent=variant)
            m.obj(deco, 'pivot', x, y, point=True, props=sprite_props('chain_pivot'))
        elif kind == 'fade':
            # fade x from,to,hurt,delay,duration ... end: the children fade together.
            f, t, hr, d, du = (float(v) for v in opts['alpha'].split(','))
            props = [prop('ztAlpha.Child', True), prop('ztAlpha.From', f), prop('ztAlpha.To', t),
                     prop('ztAlpha.HurtRange', hr), prop('ztAlpha.Delay', d), prop('ztAlpha.Duration', du)]
            blocks.append(('fade', m.object_layer('barrier', 'fade%d' % count, 'ztAlpha', props,
                                                  parent=variant)))
        elif kind == 'random':
            blocks.append(('random', m.group_layer('random', 'random%d' % count, 'ztRandom',
                                                   parent=variant)))
        elif kind == 'variant':
            if not blocks or blocks[-1][0] != 'random':
                sys.exit('%s: "variant" outside a "random" block' % path)
            blocks.append(('variant', m.group_layer('variant', 'variant%d' % count,
                                                    parent=blocks[-1][1])))
        elif kind == 'end':
            if not blocks:
                sys.exit('%s: "end" without an open block' % path)
            blocks.pop()
        elif kind == 'gate':
            # gate x target=NAME: wakes the trigger-gated movers of NAME when the pig passes.
            layer = m.object_layer('trigger_group')
            m.obj(layer, 'trigger', nums[0], 0.5, 0.5, 9, 'ztTrigger',
                  [prop('ztTrigger.Target', opts['target']), prop('trigger', True)])
        elif kind == 'exit':
            layer = m.object_layer('exit_group')
            m.obj(layer, 'exit', nums[0], 0.5, 0.5, 9, '', [prop('trigger', True)])
            m.obj(layer, 'exit_flag', nums[0] + 0.6, GROUND, point=True,
                  props=sprite_props('exit_flag_1') + [prop('Animator.Controller', 'flag')])
        else:
            sys.exit('%s: unknown kind %r' % (path, kind))
    if blocks:
        sys.exit('%s: a "%s" block is not closed with "end"' % (path, blocks[-1][0]))
    check_pickups(path, m)
    doc = m.finish()
    write_json(os.path.join(out_dir, name + '.tmj'), doc)
    write_json(os.path.join(out_dir, name + '.line.json'),
               {'version': 1, 'points': [[x, y] for x, y in m.line]})
    return name, float(head['length'])


def check_pickups(path, m):
    """Pickups must not overlap: the pig would take both at once."""
    spots = []
    for key in ('coin_group', 'heart_group', 'bullet_group'):
        for o in m.layers.get(key, {}).get('objects', []):
            spots.append((o['x'] / PPU, o['y'] / PPU, o['name']))
    spots.sort()
    for i, a in enumerate(spots):
        for b in spots[i + 1:]:
            if b[0] - a[0] > 0.6:
                break
            if math.hypot(a[0] - b[0], a[1] - b[1]) < 0.55:
                sys.exit('%s: %s at x %.2f overlaps %s at x %.2f' % (path, a[2], a[0], b[2], b[0]))


def line_y(line, x):
    if not line:
        return 0.5
    if x <= line[0][0]:
        return line[0][1]
    for (x0, y0), (x1, y1) in zip(line, line[1:]):
        if x0 <= x <= x1:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0) if x1 > x0 else y1
    return line[-1][1]


def add_pickup(m, kind, x, y):
    layer = m.object_layer(kind + '_group')
    first = {'coin': 'coin_1', 'heart': 'heart_1', 'bullet': 'bullet_pickup_1'}[kind]
    m.obj(layer, kind, x, y, 0.5, 0.5, 'Animator,ztBullet' if kind == 'bullet' else 'Animator',
          sprite_props(first, 'pickups') + [prop('Animator.Controller', kind), prop('trigger', True),
                                             prop('z', 2)],
          ellipse=True)


def add_wall(m, x, side, length, w):
    """A solid column of bricks from the ground up or the ceiling down, x its left edge."""
    layer = m.object_layer('wall_group')
    c0 = int(round(x * PPU / TILE))
    cw = max(1, int(round(w * PPU / TILE)))
    rows = int(round(length * PPU / TILE))
    x0 = c0 * TILE / PPU
    wu = cw * TILE / PPU
    if side == 'bottom':
        r1 = ROWS - 3
        r0 = r1 - rows + 1
        top, bottom = GROUND + rows * TILE / PPU, GROUND
    else:
        r0, r1 = 1, rows
        top, bottom = HALF - TILE / PPU, HALF - TILE / PPU - rows * TILE / PPU
    for r in range(r0, r1 + 1):
        for c in range(c0, c0 + cw):
            edge = (side == 'bottom' and r == r0) or (side == 'top' and r == r1)
            m.set_tile('walls', c, r, 'stone' if edge else ('brick' if (r + c) % 2 else 'brick_dark'))
    if side == 'top':  # from the very top, behind the clouds
        top = HALF
    m.obj(layer, 'wall', x0 + wu / 2, (top + bottom) / 2, wu, top - bottom, 'ztCollision')
    m.walls.append((x0, x0 + wu))


def add_spikes(m, x, n, side):
    """A row of n spike tiles on the ground (or under the ceiling), a barrier strip."""
    c0 = int(round(x * PPU / TILE))
    row = ROWS - 3 if side == 'bottom' else 1
    for c in range(c0, c0 + n):
        m.set_tile('spikes', c, row, 'spikes_up' if side == 'bottom' else 'spikes_down')
    x0 = c0 * TILE / PPU
    w = n * TILE / PPU
    y = GROUND + 0.2 if side == 'bottom' else HALF - TILE / PPU - 0.2
    m.obj(m.object_layer('barrier_group'), 'spikes', x0 + w / 2, y, w - 0.1, 0.3, 'ztCollision',
          [prop('trigger', True)])
    m.walls.append((x0, x0 + w))


# -- animator controllers and the pickups atlas --

def write_anims(out):
    atlases = json.load(open(os.path.join(CONTENT, 'resources', 'atlases.json')))
    suggested = {}
    for sheet in atlases['sheets']:
        for k, v in sheet.get('animations', {}).items():
            suggested[k] = v

    def state(name, frames=None, fps=None, loop=None, length=None, like=None):
        s = {'name': name}
        src = suggested.get(like or name, {})
        s['frames'] = frames if frames is not None else src.get('frames', [])
        s['fps'] = fps if fps is not None else src.get('fps', 10)
        s['loop'] = loop if loop is not None else src.get('loop', True)
        if length is not None:
            s['length'] = length
        return s

    write_json(os.path.join(out, 'pig.json'), {
        'version': 1, 'atlas': 'pig', 'default': 'pig_idle',
        'states': [state('pig_idle'), state('pig_run'), state('pig_hurt', loop=False, length=0.5),
                   state('pig_dead', loop=False), state('pig_revive', loop=False, length=0.6)],
        'transitions': [{'from': 'pig_hurt', 'to': 'pig_run', 'at_end': True},
                        {'from': 'pig_revive', 'to': 'pig_run', 'at_end': True}]})
    gone = state('gone', frames=['hidden'], loop=False, length=0)
    for kind, idle, get in (('coin', 'coin_idle', 'coin_get'), ('heart', 'heart_idle', 'heart_get')):
        write_json(os.path.join(out, kind + '.json'), {
            'version': 1, 'atlas': 'pickups', 'default': idle,
            'states': [state(idle), state(get, like='sparkle', loop=False), gone],
            'transitions': [{'from': get, 'to': 'gone', 'at_end': True}]})
    write_json(os.path.join(out, 'bullet.json'), {
        'version': 1, 'atlas': 'pickups', 'default': 'player_bullet_idle',
        'states': [state('player_bullet_idle'), state('player_bullet_get', like='player_bullet_fly'),
                   state('player_bullet_hit', like='hit', loop=False), gone],
        'transitions': [{'from': 'player_bullet_hit', 'to': 'gone', 'at_end': True}]})
    write_json(os.path.join(out, 'flag.json'), {
        'version': 1, 'atlas': 'world', 'default': 'flag', 'states': [state('flag', like='exit_flag')]})

    items = json.load(open(os.path.join(CONTENT, 'atlases', 'items.json')))
    items = dict(items)
    # A fully transparent corner of the sheet: what a collected pickup shows.
    items['sprites'] = items['sprites'] + [{'name': 'hidden', 'rect': [0, 0, 2, 2], 'pivot': [0.5, 0.5]}]
    write_json(os.path.join(CONTENT, 'atlases', 'pickups.json'), items)


def main():
    tileset = Tileset()
    maps = os.path.join(CONTENT, 'maps')
    tileset.write(os.path.join(maps, 'tumbleton.tsj'))
    write_anims(os.path.join(CONTENT, 'anims'))
    sections = os.path.join(os.path.dirname(__file__), 'sections')
    for f in sorted(os.listdir(sections)):
        if f.endswith('.txt'):
            name, length = build(os.path.join(sections, f), tileset, maps)
            print('%s: %.0f units' % (name, length))


if __name__ == '__main__':
    main()
