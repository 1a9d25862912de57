#!/usr/bin/env python3
"""Pictures and mesh listings of the meadow sample.

pictures OUT: writes 32-bit TGA pictures into OUT: grass_green.tga (a 2 x 2
atlas of grass tufts on clear ground, the sprites of a grass field),
megapoloska.tga (the road: packed earth with soft edges across v),
meadow_ground.tga (the meadow's grass) and grass_model.tga (the blades of the
grass models).
meshes OUT: writes the mesh listings into OUT: meadow_ground.g.txt (a gently
rolling 24 x 24 ground of 12 x 12 cells), grass_tuft.g.txt (three crossed
blade cards) and grass_flower.g.txt (a stalk with a flower head)."""
import math
import os
import random
import struct
import sys


def write_tga(path, width, height, pixel):
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b, a = (max(0, min(255, int(round(c)))) for c in pixel(x, y))
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    with open(path, "wb") as f:
        f.write(header + b"".join(rows))


def tuft_cell(seed, flowers):
    """A 32 x 32 tuft: blades from the bottom edge, clear elsewhere."""
    rng = random.Random(seed)
    blades = []
    for _ in range(9):
        base = rng.uniform(6, 26)
        lean = rng.uniform(-7, 7)
        height = rng.uniform(16, 30)
        shade = rng.uniform(0.75, 1.15)
        blades.append((base, lean, height, shade))
    heads = [(rng.uniform(8, 24), rng.uniform(6, 12)) for _ in range(3)] if flowers else []

    def pixel(x, y):
        # y = 0 is the top row; the blade foot is at the bottom.
        up = 31.5 - y
        for cx, cy in heads:
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) < 2.6:
                return (240, 215, 60, 255)
        for base, lean, height, shade in blades:
            if up > height:
                continue
            t = up / height
            centre = base + lean * t * t
            half = 1.6 * (1.0 - t) + 0.3
            if abs(x + 0.5 - centre) <= half:
                return (60 * shade, (120 + 70 * t) * shade, 40 * shade, 255)
        return (70, 120, 40, 0)

    return pixel


def pictures(out):
    cells = [tuft_cell(1, False), tuft_cell(2, False), tuft_cell(3, True), tuft_cell(4, False)]

    def atlas(x, y):
        return cells[(y // 32) * 2 + x // 32](x % 32, y % 32)

    write_tga(os.path.join(out, "grass_green.tga"), 64, 64, atlas)
    rng = random.Random(7)
    grit = [[rng.uniform(-18, 18) for _ in range(32)] for _ in range(32)]

    def road(x, y):
        across = (y + 0.5) / 32.0
        edge = min(across, 1.0 - across) / 0.18
        alpha = 255 * max(0.0, min(1.0, edge))
        n = grit[y][x]
        return (150 + n, 122 + n, 88 + n, alpha)

    write_tga(os.path.join(out, "megapoloska.tga"), 32, 32, road)
    ground_noise = [[rng.uniform(-14, 14) for _ in range(64)] for _ in range(64)]

    def ground(x, y):
        n = ground_noise[y][x]
        return (72 + n * 0.5, 118 + n, 46 + n * 0.4, 255)

    write_tga(os.path.join(out, "meadow_ground.tga"), 64, 64, ground)

    def blade(x, y):
        t = 1.0 - (y + 0.5) / 16.0
        return (50 + 40 * t, 110 + 90 * t, 35 + 20 * t, 255)

    write_tga(os.path.join(out, "grass_model.tga"), 16, 16, blade)


def mesh_listing(path, name, texture, vertices, triangles):
    xs = [v[0] for v in vertices]
    ys = [v[1] for v in vertices]
    zs = [v[2] for v in vertices]
    low = (min(xs), min(ys), min(zs))
    high = (max(xs), max(ys), max(zs))
    radius = math.sqrt(sum(max(abs(a), abs(b)) ** 2 for a, b in zip(low, high)))
    lines = [
        "chunk 1",
        "meshes 1",
        "mesh",
        "record 0 vertices %d triangles %d words 0 0 pivot 0 0 0 second 0 0 0 max %g %g %g min %g %g %g "
        "radius %.3f word 0 attributes 5" % ((len(vertices), len(triangles)) + high + low + (radius,)),
        'attr "name" "%s"' % name,
        'attr "tech" "default"',
        'attr "materials_num" "1"',
        'attr "material0_triangles_num" "%d"' % len(triangles),
        'attr "material0_diffuse" "%s"' % texture,
    ]
    for x, y, z, nx, ny, nz, u, v in vertices:
        lines.append("v 0 %g %g %g %g %g %g ffffffff %g %g" % (x, y, z, nx, ny, nz, u, v))
    for a, b, c in triangles:
        lines.append("tri %d %d %d" % (a, b, c))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def ground_height(x, z):
    return 0.35 * math.sin(x * 0.35) * math.cos(z * 0.28) + 0.02 * x


def meshes(out):
    cells, size = 12, 24.0
    step = size / cells
    vertices, triangles = [], []
    for j in range(cells + 1):
        for i in range(cells + 1):
            x, z = -size / 2 + i * step, -size / 2 + j * step
            dx = (ground_height(x + 0.01, z) - ground_height(x - 0.01, z)) / 0.02
            dz = (ground_height(x, z + 0.01) - ground_height(x, z - 0.01)) / 0.02
            n = (-dx, 1.0, -dz)
            length = math.sqrt(sum(c * c for c in n))
            vertices.append((x, ground_height(x, z), z, n[0] / length, n[1] / length, n[2] / length, i * 0.5, j * 0.5))
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i
            b, c, d = a + 1, a + cells + 1, a + cells + 2
            triangles += [(a, c, b), (b, c, d)]
    mesh_listing(os.path.join(out, "meadow_ground.g.txt"), "meadow_ground", "meadow_ground.t", vertices, triangles)

    def card(angle, width, height, verts, tris):
        c, s = math.cos(angle) * width / 2, math.sin(angle) * width / 2
        base = len(verts)
        nx, nz = -math.sin(angle), math.cos(angle)
        verts += [(-c, 0, -s, nx, 0, nz, 0, 1), (c, 0, s, nx, 0, nz, 1, 1), (c, height, s, nx, 0, nz, 1, 0),
                  (-c, height, -s, nx, 0, nz, 0, 0)]
        # Both faces: the cards are seen from every side.
        tris += [(base, base + 2, base + 1), (base, base + 3, base + 2), (base, base + 1, base + 2),
                 (base, base + 2, base + 3)]

    verts, tris = [], []
    for k in range(3):
        card(k * math.pi / 3, 0.5, 0.55, verts, tris)
    mesh_listing(os.path.join(out, "grass_tuft.g.txt"), "grass_tuft", "grass_model.t", verts, tris)
    verts, tris = [], []
    card(0.3, 0.06, 0.8, verts, tris)
    card(0.3 + math.pi / 2, 0.06, 0.8, verts, tris)
    base = len(verts)
    for k in range(6):
        a = k * math.pi / 3
        verts.append((0.12 * math.cos(a), 0.8, 0.12 * math.sin(a), 0, 1, 0, 0.5, 0.05))
    verts.append((0, 0.84, 0, 0, 1, 0, 0.5, 0.0))
    for k in range(6):
        tris.append((base + 6, base + (k + 1) % 6, base + k))
        tris.append((base + 6, base + k, base + (k + 1) % 6))
    mesh_listing(os.path.join(out, "grass_flower.g.txt"), "grass_flower", "grass_model.t", verts, tris)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("pictures", "meshes"):
        sys.exit("usage: make_meadow.py pictures|meshes OUT")
    os.makedirs(sys.argv[2], exist_ok=True)
    (pictures if sys.argv[1] == "pictures" else meshes)(sys.argv[2])
