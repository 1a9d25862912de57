#!/usr/bin/env python3
"""Writes the sample town scenes of the town view (text scenes):
Resources/Scenes/town_empire.scene and town_legions.scene.

Each holds the race's backdrop as "Capital_Background", one group per
building of the race's capital (its scene_group name) built of crates, the
camera tracks "Camera_01" (played once when the town opens), "Camera_02"
(looped after it) and a track per building that names one. Every building
group has a crate marked "fx_unhide" (it fades in when the building is
built) and one marked "fx_hide" (shown while the stage it replaces fades
out).

Usage: make_town_scenes.py [OUT_DIR] (default: ../../Resources/Scenes)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

RACES = {
    "empire": [
        ("barracks_group", -4.0, 0.0, 2, "barracks_camera"),
        ("knights_hall_group", -4.0, 0.0, 4, None),
        ("guard_house_group", -4.0, 0.0, 3, None),
        ("temple_group", 0.0, -3.0, 2, None),
        ("cathedral_group", 0.0, -3.0, 5, None),
        ("market_group", 4.0, 0.0, 1, None),
    ],
    "legions": [
        ("pit_group", -4.0, 0.0, 2, None),
        ("arena_group", -4.0, 0.0, 4, None),
        ("altar_group", 2.0, -2.0, 2, None),
        ("spire_group", 2.0, -2.0, 5, None),
    ],
}


def gobj(name, x, y, z, turn, attributes=()):
    lines = ["\tchild gobj \"%s\" " % name, "{", "\tdwflags 1", "\tmesh_lods 1",
             "\t\"resources\\props\\crate.g\" 0 0.000000",
             "\tcoords %.6f,%.6f,%.6f,0.000000,%.6f,0.000000" % (x, y, z, turn), "\ttech \"default\""]
    for key, value in attributes:
        lines.append("\tattr \"%s\" \"%s\"" % (key, value))
    lines.append("}")
    return "\n".join(lines) + "\n\n"


def camtrack(name, loop):
    return ("\tchild camtrack \"%s\" \n{\n\tfile \"Resources\\Scenes\\flyby.g\" 0\n"
            "\tcoords 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\n\tdwflags 1\n"
            "\tloop %d\n\tusingcameratreckfog 0\n}\n\n" % (name, loop))


def scene(race, buildings):
    out = ["// The town view's scene of the %s capital; written by\n" % race,
           "// data/Sources/Scenes/make_town_scenes.py.\n",
           "globalsettings \n{\n\tfov 1.000000;\n\tfarplane 1000.000000;\n\tnearplane 0.100000;\n}\n\n",
           "\tgoclass \"ZPLight\" \"town light\"\n{\n\ttype 2\n"
           "\tcoords 0.000000,8.000000,-6.000000,0.785398,0.000000,0.000000\n"
           "\tdiffuse 1.0, 0.95, 0.85, 1.0\n\tspecular 0.0, 0.0, 0.0, 1.0\n\tambient 0.4, 0.4, 0.4, 1.0\n}\n\n",
           "group \"Scene Root\" \n{\n\tdwflags 1\n",
           "\tchild group \"Capital_Background\" \n{\n\tdwflags 1\n",
           "\tchild gobj \"town backdrop\" \n{\n\tdwflags 1\n\tmesh_lods 1\n"
           "\t\"resources\\props\\backdrop_%s.g\" 0 0.000000\n" % race +
           "\tcoords 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\n\ttech \"default\"\n}\n\n",
           "\tchild gobj \"town ground\" \n{\n\tdwflags 1\n\tmesh_lods 1\n"
           "\t\"resources\\props\\stage.g\" 0 0.000000\n"
           "\tcoords 0.000000,0.010000,0.000000,0.000000,0.000000,0.000000\n}\n\n",
           "}\n\n"]
    for name, x, z, height, _ in buildings:
        out.append("\tchild group \"%s\" \n{\n\tdwflags 1\n" % name)
        out.append("\tcoords %.6f,0.000000,%.6f,0.000000,0.000000,0.000000\n" % (x, z))
        for level in range(height):
            attributes = [("fx_unhide", "1")] if level == height - 1 else []
            out.append(gobj("%s crate %d" % (name, level), 0.0, 1.05 * level, 0.0, 0.3 * level, attributes))
        out.append(gobj("%s scaffold" % name, 1.2, 0.0, 0.0, 0.0, [("fx_hide", "1")]))
        out.append("}\n\n")
    out.append(camtrack("Camera_01", 0))
    out.append(camtrack("Camera_02", 1))
    for _, _, _, _, track in buildings:
        if track:
            out.append(camtrack(track, 1))
    out.append("}\n")
    return "".join(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "Resources", "Scenes")
    for race, buildings in RACES.items():
        with open(os.path.join(folder, "town_%s.scene" % race), "w", newline="\n") as f:
            f.write(scene(race, buildings))


if __name__ == "__main__":
    main()
