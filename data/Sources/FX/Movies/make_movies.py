#!/usr/bin/env python3
"""Writes the listings of the sample movies (zptool vfx movie build turns them
into the files under data/Resources/FX/Movies/):

flag_flyby: a flag swings past on a curved path while the camera track flies
along and the light fades from a warm white to a dim blue; 20 frames at 10
frames per second, then the movie stops.

spark_burst: a burst of twelve sparks as a particle flow, ten frames at 10
frames per second, each frame handing the flow its particle records.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def f(x):
    return repr(float(x)) if x != int(x) else str(int(x))


def key(q, p):
    return "f " + " ".join(f(v) for v in list(q) + list(p))


def yaw_quaternion(angle):
    return (0.0, math.sin(angle / 2), 0.0, math.cos(angle / 2))


def flag_flyby():
    lines = ['movie *', 'attr "AnimationFrames" "20"', 'attr "Fps" "10"', 'attr "name" "flag_flyby"']
    # The flag: a 2 x 1.5 quad facing -z, its pivot at the pole's foot.
    lines += ['mesh',
              'record 0 vertices 4 triangles 2 words 0 0 pivot 0 0 0 second 0 0 0 max 2 1.5 0 min 0 0 0 '
              'radius 2.5 word 0 attributes 5',
              'attr "name" "flag"', 'attr "tech" "model"', 'attr "materials_num" "1"',
              'attr "material0_triangles_num" "2"', 'attr "material0_diffuse" "checker.t"',
              'v 0 0 0 0 0 0 -1 ffc02020 0 1', 'v 0 0 1.5 0 0 0 -1 ffc02020 0 0',
              'v 0 2 1.5 0 0 0 -1 ffe0c040 1 0', 'v 0 2 0 0 0 0 -1 ffe0c040 1 1',
              'tri 0 1 2', 'tri 0 2 3']
    # A point light above the path: diffuse, specular, ambient, position,
    # direction, range, falloff, attenuation, cone angles.
    light = [0.0] + [1, 0.9, 0.7, 1] + [0, 0, 0, 0] + [0.1, 0.1, 0.1, 0] + [0, 4, -2] + [0, -1, 0] + \
            [30, 1, 1, 0.05, 0] + [0.2, 0.5]
    lines += ['light * ' + str(int(light[0])) + ' ' + ' '.join(f(v) for v in light[1:]), 'text -', 'text -']
    lines += ['track *', 'attr "name" "flyby camera"', 'attr "fps" "10"']
    # The camera looks along its keys' -y axis with z up: a quarter turn
    # about x makes it look along +z, at the flag.
    for i in range(20):
        lines.append('key -0.70710677 0 0 0.70710677 ' + f(round(-2 + 4 * i / 19.0, 4)) + ' 1.5 -7 0.8')
    lines += ['end *']
    for frame in range(20):
        t = frame / 19.0
        angle = -0.6 + 1.2 * t
        x = -3 + 6 * t
        z = 2 * math.sin(math.pi * t)
        lines += ['c 0 2 28', key(yaw_quaternion(angle), (round(x, 4), 0, round(z, 4)))]
        # The light's fade: colour, (unused), attenuation 0, range.
        r = 1 - 0.85 * t
        g = 0.9 - 0.75 * t
        b = 0.7 - 0.3 * t
        lines += ['c 1 32 24', 'f ' + ' '.join(f(round(v, 4)) for v in (r, g, b, 0, 1, 30))]
        lines += ['c 1 2 28', key((0, 0, 0, 1), (round(x, 4), 4, -2))]
        lines += ['c -1 255 0']
    return lines


def spark_burst():
    lines = ['movie *', 'attr "AnimationFrames" "10"', 'attr "Fps" "10"', 'attr "name" "spark_burst"']
    lines += ['flow * 0', 'attr "name" "sparks"', 'attr "fps" "10"', 'attr "born" "12"',
              'attr "maxparticle" "12"', 'attr "texture" "beam.tga"', 'end *']
    for frame in range(10):
        t = (frame + 1) / 10.0
        lines += ['c 0 2 28', key((0, 0, 0, 1), (0, 0, 0))]
        lines += ['c 0 20 ' + str(4 + 40 * 12), 'i 12']
        for s in range(12):
            a = 2 * math.pi * s / 12
            radius = 1.6 * t
            x = round(radius * math.cos(a), 4)
            y = round(1 + radius * math.sin(a) + 0.5 * t, 4)
            size = round(60 - 30 * t, 4)
            lines.append('rec %d %s %s 0 %s %s 1 0.2 1 %s' % (s, f(x), f(y), f(size), f(size), f(round(t, 4))))
        lines += ['c -1 255 0']
    return lines


for name, make in (('flag_flyby', flag_flyby), ('spark_burst', spark_burst)):
    with open(os.path.join(HERE, name + '.movie.txt'), 'w') as out:
        out.write('\n'.join(make()) + '\n')
