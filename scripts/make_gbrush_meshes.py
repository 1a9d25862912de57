#!/usr/bin/env python3
"""Writes the mesh listings of the sample geometry brushes into
data/Sources/Maps/GBrushes (built into data/Resources/Maps/GBrushes by
scripts/make_meshes.sh): a bush in two variants (a squat and a tall
pyramid of four sides) and a fence piece (two posts and two rails), each a
model part of its file, coloured by their vertices."""
import math
import os
import sys
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "Sources", "Maps", "GBrushes")


def box(x0, y0, z0, x1, y1, z1):
    """Six faces, four corners each, outward normals."""
    faces = [
        ((0, 0, -1), [(x1, y0, z0), (x1, y1, z0), (x0, y1, z0), (x0, y0, z0)]),
        ((0, 0, 1), [(x0, y0, z1), (x0, y1, z1), (x1, y1, z1), (x1, y0, z1)]),
        ((1, 0, 0), [(x1, y0, z1), (x1, y1, z1), (x1, y1, z0), (x1, y0, z0)]),
        ((-1, 0, 0), [(x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1)]),
        ((0, 1, 0), [(x0, y1, z1), (x0, y1, z0), (x1, y1, z0), (x1, y1, z1)]),
        ((0, -1, 0), [(x0, y0, z0), (x0, y0, z1), (x1, y0, z1), (x1, y0, z0)]),
    ]
    return [(n, quad) for n, quad in faces]


def pyramid(radius, height):
    """Four slanted sides over a square foot."""
    corners = [(-radius, 0, -radius), (radius, 0, -radius), (radius, 0, radius), (-radius, 0, radius)]
    top = (0, height, 0)
    faces = []
    for i in range(4):
        a, b = corners[i], corners[(i + 1) % 4]
        mx, mz = (a[0] + b[0]) / 2, (a[2] + b[2]) / 2
        length = math.sqrt(mx * mx + mz * mz)
        slope = radius / height
        n = (mx / length, slope, mz / length)
        nl = math.sqrt(sum(c * c for c in n))
        faces.append(((n[0] / nl, n[1] / nl, n[2] / nl), [b, a, top]))
    return faces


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


def listing(name, faces, colour):
    vertices, triangles = [], []
    for normal, poly in faces:
        base = len(vertices)
        for p in poly:
            vertices.append((p, normal))
        for k in range(1, len(poly) - 1):
            triangles.append((base, base + k + 1, base + k))
    xs = [v[0][0] for v in vertices]
    ys = [v[0][1] for v in vertices]
    zs = [v[0][2] for v in vertices]
    radius = max(math.sqrt(x * x + y * y + z * z) for x, y, z in (v[0] for v in vertices))
    lines = [
        "mesh",
        "record 0 vertices %d triangles %d words 0 0 pivot 0 0 0 second 0 0 0 max %g %g %g min %g %g %g "
        "radius %s word 0 attributes 3" % (len(vertices), len(triangles), max(xs), max(ys), max(zs), min(xs),
                                             min(ys), min(zs), num(round(radius, 3))),
        'attr "name" "%s"' % name,
        'attr "tech" "default"',
        'attr "materials_num" "0"',
    ]
    for (p, n) in vertices:
        lines.append("v 0 %g %g %g %s %s %s %s 0 0" % (p[0], p[1], p[2], num(n[0]), num(n[1]), num(n[2]), colour))
    for t in triangles:
        lines.append("tri %d %d %d" % t)
    return lines


def write(file_name, meshes):
    text = ["chunk 1", "meshes %d" % len(meshes)]
    for m in meshes:
        text += m
    with open(os.path.join(OUT, file_name), "w") as f:
        f.write("\n".join(text) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    write("bush.mesh.txt", [listing("bush_low", pyramid(0.7, 0.9), "ffc8d84a"),
                            listing("bush_tall", pyramid(0.5, 1.6), "ff8fb83a")])
    fence = box(-0.9, 0, -0.08, -0.7, 1.0, 0.08) + box(0.7, 0, -0.08, 0.9, 1.0, 0.08) + \
        box(-1.0, 0.3, -0.05, 1.0, 0.45, 0.05) + box(-1.0, 0.65, -0.05, 1.0, 0.8, 0.05)
    write("fence.mesh.txt", [listing("fence", fence, "ffa0703c")])
    return 0


if __name__ == "__main__":
    sys.exit(main())
