#!/usr/bin/env python3
"""Boss content: the animator controllers of the boss and its two shots
(content/anims/boss*.json) and, through stage_scene.py, the boss objects in each main
stage's boss map "Tilemap{M}_B" (content/scenes/game.json). Rerunning it rewrites the
same files.

Layout (scene units, 80 px each; the screen is 6 wide and 10 tall, origin at its centre):
the boss frame "Boss_Home" sits at (2.0, -0.5). The boss floats from its home height up
to MaxRange above it; collected carrots fly from the pig towards (6, 0) and cross the
boss's body on their way. Shots leave 2.5 left of and 1.5 below the boss's centre and
fly at the pig's height, so the pig sees them coming for about a second.
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CONTENT = os.path.join(ROOT, 'content')


def suggested():
    atlases = json.load(open(os.path.join(CONTENT, 'resources', 'atlases.json')))
    out = {}
    for sheet in atlases['sheets']:
        out.update(sheet.get('animations', {}))
    return out


def state(anims, name, like=None, loop=None, length=None):
    src = anims[like or name]
    s = {'name': name, 'frames': src['frames'], 'fps': src['fps'],
         'loop': src['loop'] if loop is None else loop}
    if length is not None:
        s['length'] = length
    return s


def write_json(path, doc):
    with open(path, 'w') as f:
        json.dump(doc, f, indent=1)
        f.write('\n')


def write_anims():
    a = suggested()
    out = os.path.join(CONTENT, 'anims')
    # Attack and hurt play once and return to idle, clearing their bool; a hurt boss
    # holds its fire until it is idle again.
    write_json(os.path.join(out, 'boss.json'), {
        'version': 1, 'atlas': 'boss', 'default': 'boss_idle',
        'bools': ['boss_attack', 'boss_hurt'],
        'states': [state(a, 'boss_idle'), state(a, 'boss_attack', length=0.5),
                   state(a, 'boss_hurt', length=0.4), state(a, 'boss_dead')],
        'transitions': [
            {'from': 'boss_idle', 'to': 'boss_hurt', 'when': 'boss_hurt'},
            {'from': 'boss_attack', 'to': 'boss_hurt', 'when': 'boss_hurt', 'clear': ['boss_attack']},
            {'from': 'boss_idle', 'to': 'boss_attack', 'when': 'boss_attack'},
            {'from': 'boss_attack', 'to': 'boss_idle', 'at_end': True, 'clear': ['boss_attack']},
            {'from': 'boss_hurt', 'to': 'boss_idle', 'at_end': True, 'clear': ['boss_hurt']}]})
    gone = {'name': 'gone', 'frames': ['hidden'], 'fps': 10, 'loop': False, 'length': 0}
    for name, fly in (('boss_bullet', 'boss_bullet_fly'), ('boss_bullet2', 'boss_bullet2_fly')):
        write_json(os.path.join(out, name + '.json'), {
            'version': 1, 'atlas': 'pickups', 'default': fly, 'bools': ['player_hit'],
            'states': [state(a, fly), state(a, 'player_hit', like='boom', loop=False), gone],
            'transitions': [{'from': fly, 'to': 'player_hit', 'when': 'player_hit'},
                            {'from': 'player_hit', 'to': 'gone', 'at_end': True}]})


def shot(name, sprite, controller, speed, radius):
    return {'name': name, 'active': False, 'position': [0, 0], 'components': [
        {'type': 'SpriteRenderer', 'Atlas': 'pickups', 'Sprite': sprite, 'Order': 12},
        {'type': 'Animator', 'Controller': controller},
        {'type': 'CircleCollider2D', 'Radius': radius, 'IsTrigger': True},
        {'type': 'ztBossBullet', 'Speed': speed}]}


# Each main stage's boss: hit points, speed, how high it floats and mean seconds between
# shots. Its look is its stage's sheet ("Boss/boss_map_0{M}"), which the skin manager
# copies over the boss sheet when the boss section loads: no tint.
BOSSES = {
    1: {'Hp': 8, 'Speed': 1.2, 'MaxRange': 1.4, 'AttackTime': 3.2, 'color': None},
    2: {'Hp': 10, 'Speed': 1.4, 'MaxRange': 1.8, 'AttackTime': 2.9, 'color': None},
    3: {'Hp': 12, 'Speed': 1.6, 'MaxRange': 2.2, 'AttackTime': 2.6, 'color': None},
    4: {'Hp': 14, 'Speed': 1.8, 'MaxRange': 2.6, 'AttackTime': 2.3, 'color': None},
}


def boss_objects(stage=1):
    b = BOSSES[stage]
    sprite = {'type': 'SpriteRenderer', 'Atlas': 'boss', 'Sprite': 'boss_idle_1', 'Order': 8}
    if b['color']:
        sprite['Color'] = b['color']
    return {'name': 'Boss_Home', 'position': [2.0, -0.5], 'children': [
        {'name': 'Boss', 'position': [0, 0], 'components': [
            sprite,
            {'type': 'Animator', 'Controller': 'boss'},
            {'type': 'CircleCollider2D', 'Radius': 0.95, 'IsTrigger': True},
            {'type': 'ztBoss', 'Hp': b['Hp'], 'Speed': b['Speed'], 'MaxRange': b['MaxRange'],
             'AttackTime': b['AttackTime']}],
         'children': [
            {'name': 'Boss_Canvas', 'position': [0, 1.45], 'scale': [0.0125, 0.0125],
             'components': [{'type': 'UIRoot', 'Order': 20}], 'children': [
                {'name': 'bar_back', 'components': [
                    {'type': 'SpriteWidget', 'Atlas': 'ui', 'Sprite': 'bar_back', 'Type': 'sliced',
                     'Size': [150, 22]}]},
                {'name': 'boss_hp_bar', 'components': [
                    {'type': 'FillImage', 'Atlas': 'ui', 'Sprite': 'bar_fill_red',
                     'Size': [142, 14]}]}]}]},
        # The slower shot is the common one; the fast one comes about 3 times in 10.
        shot('Boss_Bullet', 'boss_bullet_1', 'boss_bullet', 2.6, 0.22),
        shot('Boss_Bullet2', 'boss_bullet2_1', 'boss_bullet2', 3.4, 0.2)]}


if __name__ == '__main__':
    import stage_scene
    write_anims()
    stage_scene.write_scene()
    print('boss content written')
