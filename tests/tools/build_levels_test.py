#!/usr/bin/env python3
"""The level builder: whatever a layout writes inside a random block's variant (barriers,
circling chains with their pivots, fading groups) lands inside that variant, so it comes
and goes with it; blocks that are not closed, or stray ends, are refused."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'levels'))
import build_levels  # noqa: E402

LAYOUT = """map length=40
line 0:0.5 40:0.5
random
variant
pillar 10 3.5
circle 14 2 r=1 freq=3 n=2
fade 18 alpha=0,1,0.5,0.5,0.8
log 18 3
end
end
variant
saw 12 -3 spin=3
end
end
pillar 30 -3.5
exit 32
"""


def names(layer):
    return [layer['name']] + [n for c in layer.get('layers', []) for n in names(c)]


class Variants(unittest.TestCase):
    def build(self, text):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'Tilemap9_1.txt')
            with open(path, 'w') as f:
                f.write(text)
            build_levels.build(path, build_levels.Tileset(), d)
            with open(os.path.join(d, 'Tilemap9_1.tmj')) as f:
                return json.load(f)

    def test_everything_inside_a_variant_stays_in_it(self):
        m = self.build(LAYOUT)
        random = [l for l in m['layers'] if l['name'] == 'random']
        self.assertEqual(len(random), 1)
        first, second = random[0]['layers']
        self.assertEqual((first['name'], second['name']), ('variant', 'variant'))
        self.assertEqual(sorted(names(first)),
                         sorted(['variant', 'barrier_group', 'barrier', 'pivots', 'barrier']))
        circle = next(l for l in first['layers'] if l.get('class') == 'ztCircular')
        self.assertEqual([o['name'] for o in circle['objects']], ['ball', 'ball'])
        fade = next(l for l in first['layers'] if l.get('class') == 'ztAlpha')
        self.assertEqual([o['name'] for o in fade['objects']], ['log'])
        self.assertEqual(names(second), ['variant', 'barrier_group'])
        # The pillar after the block is an ordinary barrier again.
        top = [o['name'] for l in m['layers'] if l['name'] == 'barrier_group'
               for o in l['objects']]
        self.assertEqual(top, ['pillar'])

    def test_unbalanced_blocks_are_refused(self):
        for text, says in (('random\nvariant\npillar 10 3\nend\n', '"random" block is not closed'),
                           ('end\n', '"end" without an open block'),
                           ('variant\nend\n', '"variant" outside a "random" block')):
            with self.subTest(says=says), self.assertRaises(SystemExit) as e:
                self.build('map length=20\nline 0:0.5 20:0.5\n' + text + 'exit 12\n')
            self.assertIn(says, str(e.exception.code))


if __name__ == '__main__':
    unittest.main()
