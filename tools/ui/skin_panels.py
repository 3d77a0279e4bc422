#!/usr/bin/env python3
"""Writes the skin screen (content/ui/IT_00100.json) and the skin unlock screen
(content/ui/IT_10400.json) in the style of the other panels.

    python3 tools/ui/skin_panels.py

Widget names follow the screens' numbering: for skin k, BU_{111+10k} wears it, LA_{112+10k}
marks it worn, WI_{112+10k} holds the offer (BU_{112+10k} buy, PN_{112+10k} the look
shown when the points do not reach the price) and LA_{113+10k} shows the price.
"""

import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
INK = '#2b2340'
GREY = '#8a7f99'
NAMES = ['Classic', 'Gold', 'Ninja', 'Dino']


def obj(name, pos, comps, children=None, active=True):
    o = {'name': name, 'position': list(pos), 'components': comps}
    if not active:
        o['active'] = False
    if children:
        o['children'] = children
    return o


def sprite(name, size, sliced=None, alpha=None):
    c = {'type': 'SpriteWidget', 'Atlas': 'ui', 'Sprite': name, 'Size': list(size)}
    if sliced:
        c['Type'] = 'sliced'
        c['Border'] = sliced
    if alpha is not None:
        c['Alpha'] = alpha
    return c


def label(text, size, font, tint=INK, outline=None, align='center'):
    c = {'type': 'Label', 'Text': text, 'FontSize': font, 'Tint': tint, 'Size': list(size),
         'Align': align, 'Font': 'DejaVuSans-Bold'}
    if outline:
        c['Outline'] = outline
    return c


def button(name, pos, colour, size, children, round_=False):
    kind = 'button_round_' if round_ else 'button_'
    base = kind + colour
    look = sprite(base + '_normal', size, None if round_ else 30)
    return obj(name, pos, [look, {
        'type': 'Button', 'Size': list(size), 'NormalSprite': base + '_normal',
        'PressedSprite': base + '_pressed', 'DisabledSprite': base + '_disabled',
        'Disabled': [1, 1, 1, 1], 'Hover': [1, 1, 1, 1], 'Pressed': [1, 1, 1, 1]}], children)


def text_button(name, pos, colour, text, size=(150, 68)):
    return button(name, pos, colour, size, [
        obj('Text', (0, 3), [label(text, (size[0] - 10, 40), 28, '#ffffff', INK)])])


def root(form, comps_extra, children):
    return {'version': 1, 'objects': [{
        'name': 'IT_%05d' % form, 'active': False,
        'components': [{'type': 'Panel', 'Size': [480, 800], 'Opaque': True}] + comps_extra,
        'children': children}]}


FADE = {'type': 'TweenAlpha', 'From': 0, 'To': 1, 'Duration': 0.3, 'Curve': 'out'}


def skin_row(k):
    wear, mark, price = 111 + 10 * k, 112 + 10 * k, 113 + 10 * k
    offer = [
        text_button('BU_%05d' % mark, (0, 0), 'orange', 'Buy'),
        obj('PN_%05d' % mark, (0, 0), [sprite('button_orange_disabled', (150, 68), 30)], [
            obj('Lock', (-50, 3), [sprite('icon_lock', (40, 40))]),
            obj('Text', (16, 3), [label('Need', (96, 36), 24, '#f4eefc', INK)])], active=False),
    ]
    return obj('Row%d' % (k + 1), (0, 190 - 128 * k), [sprite('panel_blue', (400, 116), 24)], [
        obj('Pig', (-140, 0), [sprite('pig_%03d' % (k + 1), (100, 100))]),
        obj('Name', (-24, 22), [label(NAMES[k], (150, 38), 28, '#ffffff', INK, 'left')]),
        obj('Coin', (-62, -24), [sprite('icon_coin', (34, 34))]),
        obj('LA_%05d' % price, (-4, -24), [label('0', (90, 36), 26, '#ffcc00', INK, 'left')]),
        text_button('BU_%05d' % wear, (112, -6), 'green', 'Wear'),
        obj('LA_%05d' % mark, (112, 40), [label('WORN', (150, 28), 20, '#c8ff9a', INK)],
            active=False),
        obj('WI_%05d' % mark, (112, -6), [{'type': 'Widget', 'Size': [150, 68]}], offer,
            active=False),
    ])


def skin_screen():
    rows = [skin_row(k) for k in range(4)]
    return root(100, [FADE], [
        obj('Dim', (0, 0), [sprite('panel_dark', (560, 880), 24, 0.6)]),
        obj('Card', (0, 10), [sprite('panel', (440, 660), 30)], [
            obj('Title', (0, 282), [label('Skins', (400, 66), 44, '#ffcc00', INK)])] + rows),
        button('BU_00100', (0, -330), 'orange', (96, 96), [
            obj('Icon', (0, 3), [sprite('icon_arrow_left', (59, 59))])], round_=True),
    ])


def unlock_screen():
    return root(10400, [FADE], [
        obj('Dim', (0, 0), [sprite('panel_dark', (560, 880), 24, 0.6)]),
        obj('Card', (0, 40), [sprite('panel', (380, 420), 30)], [
            obj('Title', (0, 160), [label('Unlock skin', (360, 66), 44, '#ffcc00', INK)]),
            obj('PN_10401', (0, 50), [sprite('pig_001', (128, 128))]),
            obj('PriceCaption', (-80, -42), [label('PRICE', (140, 32), 22, GREY)]),
            obj('PriceCoin', (-112, -84), [sprite('icon_coin', (40, 40))]),
            obj('LA_10402', (-60, -84), [label('0', (100, 48), 34, '#ffcc00', INK)]),
            obj('PointCaption', (80, -42), [label('YOUR POINTS', (160, 32), 22, GREY)]),
            obj('LA_10401', (80, -84), [label('0', (150, 48), 34, INK)]),
        ]),
        button('BU_10401', (-100, -250), 'pink', (96, 96), [
            obj('Icon', (0, 3), [sprite('icon_close', (59, 59))])], round_=True),
        text_button('BU_10402', (60, -250), 'green', 'Buy', (190, 96)),
    ])


def write(name, doc):
    path = os.path.join(ROOT, 'content', 'ui', name)
    with open(path, 'w') as f:
        json.dump(doc, f, indent=1)
        f.write('\n')


if __name__ == '__main__':
    write('IT_00100.json', skin_screen())
    write('IT_10400.json', unlock_screen())
    print('skin panels written')
