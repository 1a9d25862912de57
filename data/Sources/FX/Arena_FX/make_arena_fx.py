#!/usr/bin/env python3
"""Writes the arena's effect scenes that the unit and skill profiles name and
that are made of particles and a timeline (python3 make_arena_fx.py, from any
folder; the scenes go under data/Resources/FX/):

firebolt: the fire bolt skill. Flames gather in the caster's hand, a small
fireball flies five units ahead of it with a trail of sparks and bursts in
a puff of flame with a grass wave; 1.3 s.

Arena_FX/Cast/fx_cast: a caster's spell taking hold at its target, a ring
of sparks flaring and a short glow of flame; 0.7 s.

Arena_FX/Cast/fx_strike_cast: a weapon's wind-up at its target, a few
sparks and a kick of dust at the target's feet; 0.5 s.

Arena_FX/Death/fx_knockout: a fallen unit's puff of dust settling on the
ground; 1.2 s.

Each scene is a group "fx" of particle systems (and for the bolt a way
object that carries copies of the fireball) under a "Movie" timeline that
shows each part between its start and end times.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "Resources", "FX"))

SPARK = "resources\\fx\\particles\\spark.tga"
FIRE = "resources\\fx\\particles\\fire_atlas.tga"
DUST = "resources\\fx\\particles\\dust.tga"

# Timeline kinds of the movie's object table.
KIND_PARTICLES = 10
KIND_WAY = 33
KIND_EVENT = 52


def f(x):
    return "%.6f" % x


def vec(v):
    return ",".join(f(c) for c in v)


def spline(name, keys):
    return '\tps_spline_track "%s",0.000000,1.000000,%d;%s' % (
        name, len(keys), "".join("%s,%s,0.000000,0.000000;" % (f(t), f(v)) for t, v in keys))


def particles(name, uid, at, p):
    lines = ['\tchild particles "%s" ' % name, "{", "\tuid 1 %d" % uid,
             "\tcoords %s,0.000000,0.000000,0.000000" % vec(at), "\tdwflags 1",
             "\tpsdwflags %d" % p["flags"], '\tfile "%s"' % p["file"]]
    if p.get("tech"):
        lines.append('\ttech "%s"' % p["tech"])
    lines += ["\tps_number %d" % p["number"], "\tps_life %s" % f(p["life"]),
              "\tgravity %s" % f(p.get("gravity", 0.0)), "\tps_emissionspeed %s" % f(p["rate"]),
              "\tps_emittervol %s" % vec(p["volume"])]
    if p.get("frames"):
        lines += ["\tframesu %d" % p["frames"][0], "\tframesv %d" % p["frames"][1]]
    spread = p.get("spread", 1.0)
    lines += ["\tdirection_randomizer_x %s" % f(spread), "\tdirection_randomizer_y %s" % f(spread),
              "\tdirection_randomizer_z %s" % f(spread), "\tspeedrand %s" % f(p.get("speedrand", 1.0))]
    if p.get("spin"):
        lines.append("\tspinrand %s" % f(p["spin"]))
    for track in ("Alpha", "Size", "Speed"):
        lines.append(spline(track, p[track.lower()]))
    lines += ["}", ""]
    return lines


def way(name, uid, at, carried, source, speed, radius):
    return ['\tchild goclass "ZPGoWayObject" "%s" ' % name, "{", "\tuid 1 %d" % uid, "\tdwflags 1",
            "\tcoords %s,0.000000,0.000000,0.000000" % vec(at), "\tuidcloneobj 1 %d" % carried,
            "\tRENDERTRAJECTORY 0", "\tloop 0", "\ttrajectorytypet 1", '\ttrackfile "resources\\1.pt"',
            "\tspeed %s" % f(speed), "\tnumtrajectory 2", "\trandomradius 0.000000", "\tcoil 0.100000",
            "\ttimeresp 0.100000", "\tlineuidfrom 1 %d" % uid, "\tlineuidto 1 %d" % source,
            "\tcoilrandoffest 0",
            spline("Radius", [(0.0, 0.0), (0.5, radius), (1.0, 0.0)]), "}", ""]


def event(name, uid, at, event_name, param):
    return ['\tchild goclass "ZPGoEvent" "%s" ' % name, "{", "\tuid 1 %d" % uid, "\tdwflags 1",
            "\tcoords %s,0.000000,0.000000,0.000000" % vec(at), '\teventname "%s"' % event_name,
            '\tparam0 "%s"' % param, '\tparam1 ""', "}", ""]


def movie(length, table):
    lines = ['\tchild goclass "ZPGoMovie2" "Movie" ', "{", "\tuid 1 1", "\tdwflags 1",
             "\tcoords 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000", "\tplayinpivot 1", "\tloop 0",
             "\tleght %s" % f(length), "\tlinktobones 0", '\tbonesname ""', "\tfade 1", "\tfadetime 1.000000",
             "\tobjects %d" % len(table)]
    lines += ["\t%d 1 %d %s %s" % (kind, uid, f(start), f(end)) for kind, uid, start, end in table]
    lines.append("\tobjectslinkcaster")
    lines += ['\t 0 "(null)"'] * len(table)
    lines.append("\tobjectsrender")
    lines += ["\t 0"] * len(table)
    lines += ["}", ""]
    return lines


def scene(parts):
    lines = ['group "fx" ', "{", "\tdwflags 1"]
    for part in parts:
        lines += part
    lines += ["}", ""]
    return "\n".join(lines)


FLAME = {"flags": 3897, "file": FIRE, "tech": "particles_blend", "frames": (4, 2), "spin": 2.0}


def flame(**values):
    p = dict(FLAME)
    p.update(values)
    return p


def firebolt():
    hand = (0.0, 1.2, 0.0)
    hit = (5.0, 1.0, 0.0)
    gather = flame(number=30, life=0.4, gravity=-1.0, rate=70.0, volume=(0.3, 0.3, 0.3), spread=1.0,
                   speedrand=0.5, alpha=[(0.0, 0.0), (0.3, 0.9), (1.0, 0.0)],
                   size=[(0.0, 0.9), (1.0, 0.3)], speed=[(0.0, 0.6), (1.0, 0.1)])
    ball = flame(number=40, life=0.3, rate=120.0, volume=(0.08, 0.08, 0.08), spread=0.3, speedrand=0.4,
                 alpha=[(0.0, 1.0), (1.0, 0.0)], size=[(0.0, 1.0), (1.0, 0.3)],
                 speed=[(0.0, 0.2), (1.0, 0.05)])
    burst = flame(number=80, life=0.5, gravity=-2.0, rate=500.0, volume=(0.2, 0.2, 0.2), spread=1.0,
                  speedrand=1.0, alpha=[(0.0, 1.0), (0.4, 0.8), (1.0, 0.0)],
                  size=[(0.0, 1.2), (0.5, 2.2), (1.0, 0.8)], speed=[(0.0, 4.0), (1.0, 0.3)])
    embers = {"flags": 1041, "file": SPARK, "number": 30, "life": 0.6, "gravity": 2.0, "rate": 600.0,
              "volume": (0.1, 0.1, 0.1), "speedrand": 2.0, "alpha": [(0.0, 1.0), (1.0, 0.0)],
              "size": [(0.0, 0.3), (1.0, 0.08)], "speed": [(0.0, 4.0), (1.0, 0.5)]}
    return scene([
        particles("gather", 301, hand, gather),
        particles("fireball", 302, hand, ball),
        way("flight", 304, hit, 302, 301, 10.0, 0.3),
        particles("burst", 305, hit, burst),
        particles("embers", 306, hit, embers),
        event("wave", 307, (hit[0], 0.0, 0.0), "grasswave", "radius 12 time 1"),
        movie(1.3, [(KIND_PARTICLES, 301, 0.0, 0.4), (KIND_WAY, 304, 0.2, 0.9), (KIND_PARTICLES, 305, 0.7, 1.0),
                    (KIND_PARTICLES, 306, 0.7, 0.9), (KIND_EVENT, 307, 0.7, 1.0)]),
    ])


def cast():
    ring = {"flags": 1073, "file": SPARK, "number": 40, "life": 0.5, "rate": 200.0, "volume": (0.6, 0.1, 0.6),
            "alpha": [(0.0, 0.0), (0.3, 1.0), (1.0, 0.0)], "size": [(0.0, 0.35), (1.0, 0.1)],
            "speed": [(0.0, 0.6), (1.0, 0.1)]}
    glow = flame(number=20, life=0.4, gravity=-1.5, rate=60.0, volume=(0.3, 0.1, 0.3), spread=0.4,
                 speedrand=0.5, alpha=[(0.0, 0.0), (0.3, 0.7), (1.0, 0.0)], size=[(0.0, 0.4), (1.0, 0.8)],
                 speed=[(0.0, 0.3), (1.0, 0.1)])
    return scene([
        particles("ring", 311, (0.0, 0.6, 0.0), ring),
        particles("glow", 312, (0.0, 0.8, 0.0), glow),
        movie(0.7, [(KIND_PARTICLES, 311, 0.0, 0.4), (KIND_PARTICLES, 312, 0.1, 0.5)]),
    ])


def strike_cast():
    sparks = {"flags": 1041, "file": SPARK, "number": 12, "life": 0.3, "gravity": 2.0, "rate": 300.0,
              "volume": (0.1, 0.1, 0.1), "speedrand": 2.0, "alpha": [(0.0, 1.0), (1.0, 0.0)],
              "size": [(0.0, 0.2), (1.0, 0.06)], "speed": [(0.0, 2.0), (1.0, 0.3)]}
    dust = {"flags": 1073, "file": DUST, "tech": "particles_blend", "number": 16, "life": 0.5, "gravity": -0.5,
            "rate": 80.0, "volume": (0.5, 0.05, 0.5), "spread": 0.6, "speedrand": 0.4,
            "alpha": [(0.0, 0.0), (0.3, 0.6), (1.0, 0.0)], "size": [(0.0, 0.3), (1.0, 0.7)],
            "speed": [(0.0, 0.4), (1.0, 0.05)]}
    return scene([
        particles("sparks", 321, (0.0, 1.0, 0.0), sparks),
        particles("dust", 322, (0.0, 0.1, 0.0), dust),
        movie(0.5, [(KIND_PARTICLES, 321, 0.0, 0.2), (KIND_PARTICLES, 322, 0.0, 0.3)]),
    ])


def knockout():
    dust = {"flags": 1073, "file": DUST, "tech": "particles_blend", "number": 40, "life": 0.9, "gravity": -0.3,
            "rate": 90.0, "volume": (0.8, 0.1, 0.8), "spread": 0.8, "speedrand": 0.5,
            "alpha": [(0.0, 0.0), (0.2, 0.7), (1.0, 0.0)], "size": [(0.0, 0.5), (1.0, 1.2)],
            "speed": [(0.0, 0.5), (1.0, 0.05)]}
    return scene([
        particles("dust", 331, (0.0, 0.2, 0.0), dust),
        movie(1.2, [(KIND_PARTICLES, 331, 0.0, 0.5)]),
    ])


SCENES = {
    "firebolt.scene": firebolt,
    os.path.join("Arena_FX", "Cast", "fx_cast.scene"): cast,
    os.path.join("Arena_FX", "Cast", "fx_strike_cast.scene"): strike_cast,
    os.path.join("Arena_FX", "Death", "fx_knockout.scene"): knockout,
}


def main():
    for name, build in SCENES.items():
        path = os.path.join(OUT, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="\n") as out:
            out.write(build())
        print(os.path.relpath(path, os.path.join(OUT, "..", "..")))


if __name__ == "__main__":
    main()
