#!/usr/bin/env python3
"""Writes the mesh listing of the sample cliff model cliff_rock.g.txt.

Each part is a geometry tile for one group of the tile terrain: a square of
-1..1 in x and z (the cliff placement scales it to the group) whose corners
stand on a flat top (0.8, drawn 3.2 high) where the case raises them and on
the flat ground (0) elsewhere, joined by a steep rock wall. The vertex colour
carries the look: grey-brown banded rock on the wall, grass on the flats. Parts 0..14 carry "gtile" 0..14, part 15 a second full
tile ("gtile" 0, "random" 0.25) with a cairn on it, and the parts after them
are border stubs ("stub" CASE, "side" S): an upright skirt along the side of
the group that lies on the terrain border.
Usage: make_cliff_rock.py OUT_LISTING
"""
import math
import sys
from decimal import Decimal

# The corner flags (c0 c1 c2 c3) of each case; c0 at (-1, -1), c1 at
# (1, -1), c2 at (-1, 1), c3 at (1, 1).
CASES = {
    0: (1, 1, 1, 1), 1: (0, 0, 0, 1), 2: (0, 0, 1, 1), 3: (0, 0, 1, 0), 4: (1, 0, 1, 0),
    5: (1, 0, 0, 0), 6: (1, 1, 0, 0), 7: (0, 1, 0, 0), 8: (0, 1, 0, 1), 9: (1, 1, 1, 0),
    10: (1, 1, 0, 1), 11: (0, 1, 1, 1), 12: (1, 0, 1, 1), 13: (1, 0, 0, 1), 14: (0, 1, 1, 0),
}
TOP = 0.8
STEPS = 12
# Side s runs along these two corners (from, to) at fixed z or x.
SIDES = {0: ((0, 1), 'z', -1.0), 1: ((1, 3), 'x', 1.0), 2: ((2, 3), 'z', 1.0), 3: ((0, 2), 'x', -1.0)}


def smooth(t):
    # A narrow band of the corner blend: flat top, steep wall, flat foot.
    t = max(0.0, min(1.0, (t - 0.38) / 0.24))
    return t * t * (3.0 - 2.0 * t)


def surface(corners, x, z, cairn=False):
    u, v = (x + 1.0) / 2.0, (z + 1.0) / 2.0
    c0, c1, c2, c3 = corners
    f = c0 * (1 - u) * (1 - v) + c1 * u * (1 - v) + c2 * (1 - u) * v + c3 * u * v
    y = TOP * smooth(f)
    if cairn:
        y += 0.25 * max(0.0, 1.0 - (x * x + z * z) / 0.25)
    return y


def shade(n, y):
    # Rock where the surface is steep (banded by height), grass on the flats;
    # the light itself comes from the drawing.
    steep = max(0.0, min(1.0, (1.0 - n[1]) / 0.35))
    band = 0.82 + 0.18 * math.sin(y * 40.0)
    rock = tuple(c * band for c in (178, 160, 138))
    grass = (118, 150, 74)
    r, g, b = (int(min(255.0, a * steep + c * (1.0 - steep))) for a, c in zip(rock, grass))
    return 'ff%02x%02x%02x' % (r, g, b)


def normalise(v):
    length = math.sqrt(sum(a * a for a in v)) or 1.0
    return tuple(a / length for a in v)


def tile(corners, cairn=False):
    verts, tris = [], []
    for k in range(STEPS + 1):
        for i in range(STEPS + 1):
            x, z = -1 + 2.0 * i / STEPS, -1 + 2.0 * k / STEPS
            y = surface(corners, x, z, cairn)
            e = 0.05
            # The model is drawn 4 high and 8 cells wide: slopes in drawn units.
            dx = (surface(corners, x + e, z, cairn) - surface(corners, x - e, z, cairn)) * 4.0 / (2 * e * 8.0)
            dz = (surface(corners, x, z + e, cairn) - surface(corners, x, z - e, cairn)) * 4.0 / (2 * e * 8.0)
            n = normalise((-dx, 1.0, -dz))
            verts.append(((x, y - 0.02, z), n, (i / STEPS, k / STEPS)))
    row = STEPS + 1
    for k in range(STEPS):
        for i in range(STEPS):
            a, b, c, d = k * row + i, k * row + i + 1, (k + 1) * row + i, (k + 1) * row + i + 1
            tris += [(a, c, d), (a, d, b)]
    return verts, tris


def stub(corners, side):
    (first, second), axis, at = SIDES[side]
    verts, tris = [], []
    outward = {0: (0, 0, -1), 1: (1, 0, 0), 2: (0, 0, 1), 3: (-1, 0, 0)}[side]
    for i in range(STEPS + 1):
        t = -1 + 2.0 * i / STEPS
        x, z = (t, at) if axis == 'z' else (at, t)
        y = surface(corners, x, z)
        verts.append(((x, y - 0.02, z), outward, (i / STEPS, 0.0)))
        verts.append(((x, -0.25, z), outward, (i / STEPS, 1.0)))
    for i in range(STEPS):
        a, b, c, d = 2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3
        # Faces look outward: the winding flips with the side's direction.
        if side in (0, 1):
            tris += [(a, c, d), (a, d, b)]
        else:
            tris += [(a, d, c), (a, b, d)]
    return verts, tris


def num(v):
    """A value rounded to 4 decimals in the shortest form the mesh dump
    prints: fixed, or scientific where that is shorter (8e-04)."""
    v = round(v, 4)
    if v == 0:
        return '-0' if math.copysign(1.0, v) < 0 else '0'
    fixed = ('%.4f' % v).rstrip('0').rstrip('.')
    d = Decimal(fixed).normalize()
    sign, digits, exp = d.as_tuple()
    mant = ''.join(map(str, digits))
    e = exp + len(digits) - 1
    sci = ('-' if sign else '') + mant[0] + ('.' + mant[1:] if len(mant) > 1 else '') + \
        'e%s%02d' % ('-' if e < 0 else '+', abs(e))
    return sci if len(sci) < len(fixed) else fixed


def mesh_text(name, verts, tris, extra):
    xs = [v[0][0] for v in verts]
    ys = [v[0][1] for v in verts]
    zs = [v[0][2] for v in verts]
    radius = max(math.sqrt(x * x + y * y + z * z) for x, y, z in zip(xs, ys, zs))
    attrs = [('name', name), ('tech', 'default'), ('materials_num', '1'),
             ('material0_triangles_num', str(len(tris))), ('material0_diffuse', 'hexagons/models/stone.t')] + extra
    out = ['mesh',
           'record 0 vertices %d triangles %d words 0 0 pivot 0 0 0 second 0 0 0 max %g %g %g min %g %g %g '
           'radius %g word 0 attributes %d' % (len(verts), len(tris), max(xs), max(ys), max(zs), min(xs), min(ys),
                                               min(zs), round(radius, 4), len(attrs))]
    out += ['attr "%s" "%s"' % a for a in attrs]
    for (p, n, uv) in verts:
        out.append('v 0 %s %s %s %s %s %s %s %s %s' % (num(p[0]), num(p[1]), num(p[2]), num(n[0]), num(n[1]),
                                                        num(n[2]), shade(n, p[1]), num(uv[0]), num(uv[1])))
    out += ['tri %d %d %d' % t for t in tris]
    return out


def main():
    meshes = []
    for case in range(15):
        verts, tris = tile(CASES[case])
        meshes.append(mesh_text('tile%d' % case, verts, tris, [('gtile', str(case))]))
    verts, tris = tile(CASES[0], cairn=True)
    meshes.append(mesh_text('tile0_cairn', verts, tris, [('gtile', '0'), ('random', '0.25')]))
    for case in range(1, 15):
        for side, ((first, second), _, _) in SIDES.items():
            if CASES[case][first] or CASES[case][second]:
                verts, tris = stub(CASES[case], side)
                meshes.append(mesh_text('stub%d_%d' % (case, side), verts, tris,
                                        [('stub', str(case)), ('side', str(side))]))
    lines = ['chunk 1', 'meshes %d' % len(meshes)]
    for m in meshes:
        lines += m
    with open(sys.argv[1], 'w') as f:
        f.write('\n'.join(lines) + '\n')


if len(sys.argv) != 2 or sys.argv[1].startswith('-'):
    sys.exit(__doc__.strip().splitlines()[-1])
main()
