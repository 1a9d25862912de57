#!/usr/bin/env python3
"""Draws the sample GUI textures: each picture is written as a 32-bit TGA and
turned into the engine's ".t" file by "zptool texture make-t" (A8R8G8B8, one
level: interface pictures are drawn at about their own size).

- background.t: the panel background, a soft tileable weave (64 x 64);
- caption.t: the caption strip, dark blue fading down (64 x 32);
- corners.t: the four border corners in the quarters of one picture, each
  tinted its own way (32 x 32);
- hborder.t, vborder.t: the top and left border strips, light outside and
  dark inside (the bottom and right pieces draw them mirrored) (32 x 8, 8 x 32);
- close.t: the close icon, a light cross on a red square (32 x 32);
- scroll_back.t, scroll_thumb.t, scroll_button.t: the scroll bar's groove,
  its thumb and its arrow button (16 x 64, 16 x 32, 16 x 16);
- button.t, button_over.t, button_down.t: the button style's three looks;
- std_icons.t: the standard icons, 16 x 16 cells of 16 texels: the close
  icon in cell 0, a checked and an empty box in cells 2 and 3 (the check
  box's cells), the drop arrow in cell 7 (256 x 256);
- image_button.t: a picture for image buttons, a gold star on green (32 x 32);
- progress.t: the progress shade of a button, dark and half clear (64 x 32);
- pressed.t: the pressed overlay, a light rim (64 x 32);
- switch_off.t, switch_on.t: the two looks of the sample switch (64 x 32).
- slider_thumb.t, slider_left.t, slider_right.t: the styled slider's thumb
  and its two arrows, pointing left and right (32 x 32);
- list_select.t, list_stripe.t: the list box's selection, blue shading
  down, and its stripe, a light grey (64 x 16);
- skill_row.t: the world-map skill menu's row highlight, the selection's
  shading with clear margins: the menu places its 340-wide row frames 45
  pixels left of its own inside, so the shading starts 48 pixels in and
  stops 2 short of the right end, inside the menu's border (512 x 16);
- list_icons.t: the list's small icons, 4 x 4 cells of 16 texels, a
  coloured square with a dark rim in each (64 x 64);
- atlas.t: a 4 x 4 atlas of coloured tiles, each with a dark rim, for the
  UV tile picker (128 x 128).
- field_cell.t: the background of a window field's cell, a slate tile with
  a light rim (32 x 32);
- town_frame.t, town_frame_disable.t, town_frame_nobuilding.t: the town
  icon's frames (gold, grey, bronze), a ring in the part the icon shows
  (texels 1 to 82 across, 1 to 145 down of 128 x 256);
- town_select.t, town_nobuilding_select.t: its selection rings, green and
  cyan, in the same part; town_disable.t, town_mouse_over.t: the disabled
  town picture (grey roofs) and the mouse-over light (32 x 32);
- unit_icon.t, unit_hover.t, unit_select.t, unit_damage.t: a unit's picture
  (a figure on green), its mouse-over and selection rims and the red damage
  tile (32 x 32);
- unit_bar.t: the unit icon's bar, empty on the left half, full on the right
  (16 x 64); unit_bar_upper.t, unit_bar_lower.t: the unit bar's two parts,
  blue and dark (16 x 64).
- System/resources (beside the interface folder's Resources): tile.t, the
  technique preview's swatch background, a grey checker (16 x 16); the
  node-graph editor's NodLine.t and NodLine2.t, frame edges light at the box
  and clear outside (16 x 8, 8 x 16), NodCorner.t, a quarter disc of the same
  shade (8 x 8), NodCircle.t, pin discs in its upper half, a hollow one in
  rows 0 to 0.25 and a filled one in 0.25 to 0.5 (16 x 64), and
  Background.t, a dark grid on slate (64 x 64).

And one folder up, in Resources/Interface:
- cursor_glow.t: the buttons' glow, soft light bands the glow slides over
  (64 x 64);
- title_screen.t: the title screen, a dark blue field with a light band
  (128 x 64).

And in Resources/Interface/Scroll, the pad strip's tiles (32 x 32 each):
- scroll2_slider_leftcover.t, scroll2_slider_rightcover.t: the rounded
  ends; scroll2_slider.t: the grooved middle.

And for the game widgets, under Resources/Interface (folder given first):
- Styles/Skills_field: skills_background.t, skills_background_taken.t (6 x 6
  tiles of 19 texels in 128 x 128, slate and gold), skills_borders.t,
  skills_borders_shadow.t (the outline pieces' atlas: light and dark
  frames in the corner and edge cells, 256 x 256);
- Icons/skills/icon_unitstart.t: the start cell, a white flag (32 x 32);
- Icons/background_item.t: the item slot's background (32 x 32);
- signs: sign_stats_resistempty.t, sign_stats_resistfull.t (the resistance
  track, dark and blue, 16 x 8), sign_stats_resistcover.t (its mark, 8 x 16),
  sign_leadership.t (a crown), sign_dead.t (a cross) (32 x 32);
- Panels/panel_common_title_short.t: the caption band, light parchment
  (64 x 16);
- Units: the portrait's pictures (64 x 128): unit_back.t, unit_back_elves.t,
  unit_back_legions.t (race backgrounds), unit_portrait.t (a figure),
  unit_frame.t, unit_frame_select.t, unit_frame_player.t (frames),
  unit_damage.t (red), unit_action.t, unit_action_enemy.t, unit_move.t
  (panels and the movement bar), unit_initiative.t (a plate, 32 x 16),
  unit_hpline.t (16 x 4), unit_levelup.t, unit_buff.t, unit_debuff.t,
  unit_buffdebuff.t, unit_cover.t (signs, 16 x 16), item_card.t,
  item_card_select.t (card frames, 32 x 32) and skill_fire.t, skill_fire_off.t,
  skill_shield.t, skill_shield_off.t, item_sword.t, item_rune.t, effect_bless.t
  (icons, 32 x 32).

And in Resources itself:
- character_default_icon.t: the icon of a unit whose profile names none or
  whose own icon does not load, a figure on slate blue (64 x 128), as the
  party panel draws its leader.

Usage: make_gui.py [ZPTOOL [OUT_DIR]]
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))


def picture(width, height, texel):
    """Rows top first of (r, g, b, a) from texel(x, y)."""
    return [[texel(x, y) for x in range(width)] for y in range(height)]


def write_tga(path, rows):
    height, width = len(rows), len(rows[0])
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for row in rows:
        for r, g, b, a in row:
            body += bytes((b, g, r, a))
    with open(path, "wb") as out:
        out.write(header + body)


def make_t(zptool, work, folder, name, width, height, texel):
    """Draws the picture through a TGA in work and writes it as folder/name.t."""
    tga = os.path.join(work, name + ".tga")
    write_tga(tga, picture(width, height, texel))
    subprocess.run([zptool, "texture", "make-t", os.path.join(folder, name + ".t"), tga, "--format", "5",
                    "--no-mips"], check=True, stdout=subprocess.DEVNULL)


def clamp(v):
    return max(0, min(255, int(v)))


def background(x, y):
    weave = ((x // 8 + y // 8) % 2) * 10 + ((x * 7 + y * 13) % 5)
    return (clamp(40 + weave), clamp(52 + weave), clamp(70 + weave), 255)


def caption(x, y):
    t = y / 31.0
    return (clamp(30 + 50 * (1 - t)), clamp(50 + 60 * (1 - t)), clamp(110 + 70 * (1 - t)), 255)


def edge_shade(d, size):
    """Light at the outer edge (d = 0), dark inside."""
    return clamp(220 - 170 * d / max(1, size - 1))


def corners(x, y):
    # Each quarter is the corner of that side: the distance to the outer
    # edges of the picture gives the bevel, and a tint of its own tells the
    # quarters apart (the addressing samples show which one they repeat).
    d = min(x, 31 - x, y, 31 - y) % 16
    v = edge_shade(d % 8, 8)
    tint = {(0, 0): (1.0, 0.8, 0.6), (1, 0): (0.7, 1.0, 0.6), (0, 1): (0.6, 0.8, 1.0), (1, 1): (1.0, 1.0, 0.5)}
    r, g, b = tint[(x // 16, y // 16)]
    return (clamp(v * r), clamp(v * g), clamp(v * b), 255)


def hborder(x, y):
    v = edge_shade(y, 8)
    return (v, clamp(v * 0.9), clamp(v * 0.6), 255)


def vborder(x, y):
    v = edge_shade(x, 8)
    return (v, clamp(v * 0.9), clamp(v * 0.6), 255)


def close(x, y):
    if x in (0, 31) or y in (0, 31):
        return (90, 20, 20, 255)
    on_cross = abs(x - y) <= 2 or abs(x + y - 31) <= 2
    if 7 <= x <= 24 and 7 <= y <= 24 and on_cross:
        return (245, 235, 225, 255)
    return (170, 40, 35, 255)


def scroll_back(x, y):
    v = 60 + (8 if x in (0, 15) else 0)
    return (v, v, clamp(v * 1.2), 255)


def scroll_thumb(x, y):
    edge = x in (0, 15) or y in (0, 31)
    v = 120 if edge else 170 - abs(x - 7) * 6
    return (clamp(v * 0.9), clamp(v * 0.95), v, 255)


def scroll_button(x, y):
    # An arrow pointing up; the bottom button draws it flipped.
    inside = y >= 4 and y <= 11 and abs(x - 7.5) <= (y - 3) * 0.6
    if inside:
        return (230, 230, 240, 255)
    v = 130 if x in (0, 15) or y in (0, 15) else 100
    return (v, v, clamp(v * 1.2), 255)


def button(base):
    def texel(x, y):
        edge = x < 2 or y < 2 or x > 61 or y > 29
        shade = 1.25 if edge else 1.0 - y / 80.0
        return tuple(clamp(c * shade) for c in base) + (255,)
    return texel


def std_icons(x, y):
    cell_x, cell_y, u, v = x // 16, y // 16, x % 16, y % 16
    cell = {(0, 0): 0, (0, 1): 2, (1, 1): 3, (0, 4): 7}.get((cell_x, cell_y))
    if cell == 0:
        if u in (0, 15) or v in (0, 15):
            return (90, 20, 20, 255)
        if 3 <= u <= 12 and 3 <= v <= 12 and (abs(u - v) <= 1 or abs(u + v - 15) <= 1):
            return (250, 240, 230, 255)
        return (170, 40, 35, 255)
    if cell in (2, 3):
        if u in (1, 14) or v in (1, 14):
            return (40, 40, 40, 255)
        if cell == 2 and 4 <= u <= 11 and 4 <= v <= 11:
            return (30, 90, 30, 255)
        if 1 < u < 14 and 1 < v < 14:
            return (235, 235, 235, 255)
        return (0, 0, 0, 0)
    if cell == 7:
        if 5 <= v <= 10 and abs(u - 7.5) <= (10 - v) * 0.9:
            return (20, 20, 20, 255)
        return (0, 0, 0, 0)
    return (0, 0, 0, 0)


def image_button(x, y):
    cx, cy = x - 15.5, y - 15.5
    r = (cx * cx + cy * cy) ** 0.5
    star = r < 6 + 5 * abs(((x + y) % 8) - 4) / 4.0
    return (230, 190, 40, 255) if star else (40, 110, 60, 255)


def progress(x, y):
    return (20, 20, 30, 150)


def pressed(x, y):
    edge = x < 3 or y < 3 or x > 60 or y > 28
    return (255, 255, 220, 160) if edge else (0, 0, 0, 0)


def switch_look(on):
    def texel(x, y):
        knob = (x >= 34) if on else (x < 30)
        base = (60, 150, 70) if on else (110, 60, 60)
        if 4 <= y <= 27 and knob and 4 <= x <= 59:
            return (225, 225, 225, 255)
        return base + (255,)
    return texel


def cursor_glow(x, y):
    band = abs(((x + y) % 32) - 16) / 16.0
    v = clamp(110 * (1 - band) ** 2)
    return (v, v, clamp(v * 0.8), 255)


def title_screen(x, y):
    band = max(0.0, 1 - abs(y - 32) / 10.0)
    return (clamp(20 + 150 * band), clamp(30 + 140 * band), clamp(70 + 120 * band), 255)


def slider_thumb(x, y):
    rim = min(x, y, 31 - x, 31 - y)
    v = 150 + 10 * min(rim, 4) - (40 if 12 <= x <= 19 and y % 6 < 2 else 0)
    return (clamp(v * 0.8), clamp(v * 0.9), clamp(v), 255)


def slider_arrow(left):
    def texel(x, y):
        tip = 8 if left else 23
        reach = abs(x - tip)
        inside = abs(y - 16) <= reach * 0.7 and 8 <= x <= 23
        if inside:
            return (230, 220, 160, 255)
        rim = min(x, y, 31 - x, 31 - y)
        v = 60 + 12 * min(rim, 3)
        return (v, clamp(v * 1.1), clamp(v * 1.4), 255)
    return texel


ATLAS_COLOURS = [(200, 60, 60), (60, 170, 70), (60, 90, 200), (210, 190, 60)]


def atlas(x, y):
    cx, cy = x // 32, y // 32
    r, g, b = ATLAS_COLOURS[(cx + cy) % 4]
    shade = 0.55 + 0.15 * cy
    rim = min(x % 32, y % 32, 31 - x % 32, 31 - y % 32)
    if rim < 2:
        return (30, 30, 30, 255)
    return (clamp(r * shade), clamp(g * shade), clamp(b * shade), 255)


def pad_cover(left):
    def texel(x, y):
        edge = x if left else 31 - x
        d = min(edge, y, 31 - y)
        v = 50 + 14 * min(d, 6)
        return (clamp(v * 0.9), clamp(v * 0.8), clamp(v * 0.6), 255)
    return texel


def pad_middle(x, y):
    d = min(y, 31 - y)
    v = 50 + 14 * min(d, 6) - (25 if x % 8 == 0 else 0)
    return (clamp(v * 0.9), clamp(v * 0.8), clamp(v * 0.6), 255)


def field_cell(x, y):
    rim = x in (0, 31) or y in (0, 31)
    return (150, 160, 175, 255) if rim else (60 + (x + y) % 4, 70, 85, 255)


def town_ring(colour, width):
    def texel(x, y):
        if x < 1 or x > 82 or y < 1 or y > 145:
            return (0, 0, 0, 0)
        d = min(x - 1, 82 - x, y - 1, 145 - y)
        if d < width:
            shade = 1.0 - 0.4 * d / width
            return tuple(clamp(c * shade) for c in colour) + (255,)
        return (0, 0, 0, 0)
    return texel


def town_disable(x, y):
    roof = y < 16 and abs(x - 15.5) < (y + 1)
    return (120, 120, 120, 255) if roof else (80, 80, 85, 255)


def town_mouse_over(x, y):
    return (255, 255, 200, 70)


def unit_icon(x, y):
    cx, cy = x - 15.5, y - 12
    head = cx * cx + cy * cy < 25
    body = abs(cx) < 6 and 17 <= y <= 29
    if head or body:
        return (220, 190, 150, 255)
    return (50, 110, 60, 255)


def rim(colour):
    def texel(x, y):
        return colour + (255,) if x < 2 or y < 2 or x > 29 or y > 29 else (0, 0, 0, 0)
    return texel


def unit_damage(x, y):
    return (200, 30, 30, 150 if (x + y) % 8 < 4 else 110)


def unit_bar(x, y):
    if x < 8:
        return (40, 40, 40, 255)
    return (60, 200, 80, 255)


def list_select(x, y):
    v = 150 - 5 * y
    return (clamp(v * 0.4), clamp(v * 0.6), clamp(v), 255)


# The skill row's 340 layout pixels over 512 texels: the clear left margin
# is 48 pixels wide, the right one 2.
SKILL_ROW_LEFT = 72
SKILL_ROW_RIGHT = 509


def skill_row(x, y):
    if x < SKILL_ROW_LEFT or x >= SKILL_ROW_RIGHT:
        return (0, 0, 0, 0)
    return list_select(x, y)


def list_stripe(x, y):
    return (200, 205, 215, 255)


def list_icons(x, y):
    cx, cy = x // 16, y // 16
    r, g, b = ATLAS_COLOURS[(cx + 2 * cy) % 4]
    d = max(abs(x % 16 - 7.5), abs(y % 16 - 7.5))
    if d > 6.5:
        return (0, 0, 0, 0)
    if d > 5:
        return (20, 20, 20, 255)
    return (r, g, b, 255)


PICTURES = [
    ("background", 64, 64, background),
    ("caption", 64, 32, caption),
    ("corners", 32, 32, corners),
    ("hborder", 32, 8, hborder),
    ("vborder", 8, 32, vborder),
    ("close", 32, 32, close),
    ("scroll_back", 16, 64, scroll_back),
    ("scroll_thumb", 16, 32, scroll_thumb),
    ("scroll_button", 16, 16, scroll_button),
    ("button", 64, 32, button((70, 90, 120))),
    ("button_over", 64, 32, button((90, 115, 150))),
    ("button_down", 64, 32, button((50, 65, 90))),
    ("std_icons", 256, 256, std_icons),
    ("image_button", 32, 32, image_button),
    ("progress", 64, 32, progress),
    ("pressed", 64, 32, pressed),
    ("switch_off", 64, 32, switch_look(False)),
    ("switch_on", 64, 32, switch_look(True)),
    ("slider_thumb", 32, 32, slider_thumb),
    ("slider_left", 32, 32, slider_arrow(True)),
    ("slider_right", 32, 32, slider_arrow(False)),
    ("atlas", 128, 128, atlas),
    ("field_cell", 32, 32, field_cell),
    ("town_frame", 128, 256, town_ring((230, 190, 60), 8)),
    ("town_frame_disable", 128, 256, town_ring((140, 140, 140), 8)),
    ("town_frame_nobuilding", 128, 256, town_ring((180, 110, 60), 8)),
    ("town_select", 128, 256, town_ring((80, 230, 90), 4)),
    ("town_nobuilding_select", 128, 256, town_ring((80, 220, 230), 4)),
    ("town_disable", 32, 32, town_disable),
    ("town_mouse_over", 32, 32, town_mouse_over),
    ("unit_icon", 32, 32, unit_icon),
    ("unit_hover", 32, 32, rim((250, 250, 200))),
    ("unit_select", 32, 32, rim((90, 240, 90))),
    ("unit_damage", 32, 32, unit_damage),
    ("unit_bar", 16, 64, unit_bar),
    ("unit_bar_upper", 16, 64, lambda x, y: (60, 120, 220, 255)),
    ("unit_bar_lower", 16, 64, lambda x, y: (30, 30, 45, 255)),
    ("list_select", 64, 16, list_select),
    ("list_stripe", 64, 16, list_stripe),
    ("skill_row", 512, 16, skill_row),
    ("list_icons", 64, 64, list_icons),
]

# Pictures of Resources/Interface itself.
INTERFACE_PICTURES = [
    ("cursor_glow", 64, 64, cursor_glow),
    ("title_screen", 128, 64, title_screen),
]

# Pictures of Resources/Interface/Scroll.
SCROLL_PICTURES = [
    ("scroll2_slider_leftcover", 32, 32, pad_cover(True)),
    ("scroll2_slider", 32, 32, pad_middle),
    ("scroll2_slider_rightcover", 32, 32, pad_cover(False)),
]


# The game widgets' pictures: (folder under Resources/Interface, name, size, texel).
def solid(colour, alpha=255):
    return lambda x, y: colour + (alpha,)


def ring(w, h, colour, width=3):
    def texel(x, y):
        if x < width or y < width or x >= w - width or y >= h - width:
            return colour + (255,)
        return (0, 0, 0, 0)
    return texel


def skills_tiles(base):
    def texel(x, y):
        tx, ty = x // 19, y // 19
        if tx > 5 or ty > 5:
            return (0, 0, 0, 0)
        shade = 12 if (tx + ty) % 2 else -12
        edge = x % 19 in (0, 18) or y % 19 in (0, 18)
        return tuple(clamp(c + shade - (25 if edge else 0)) for c in base) + (255,)
    return texel


def skills_borders(colour):
    def texel(x, y):
        # 19/256 cells: corner pieces 2 x 4 cells, edges 1 x 2 cells.
        cx, cy = x * 2 // 19, y * 2 // 19
        fx, fy = (x * 2) % 19, (y * 2) % 19
        if cy >= 16 or cx >= 24:
            return (0, 0, 0, 0)
        near = fx < 5 or fx > 13 or fy < 5 or fy > 13
        return colour + (230 if near else 60,)
    return texel


def figure(skin, ground):
    def texel(x, y):
        cx, cy = x - 31.5, y - 40
        head = cx * cx + cy * cy < 144
        body = abs(cx) < 14 and 54 <= y <= 110
        if head or body:
            return skin + (255,)
        return ground + (255,)
    return texel


def cross(colour):
    def texel(x, y):
        return colour + (255,) if abs(x - y) < 4 or abs(x + y - 31) < 4 else (0, 0, 0, 0)
    return texel


def disc(colour):
    def texel(x, y):
        cx, cy = x - 7.5, y - 7.5
        return colour + (255,) if cx * cx + cy * cy < 49 else (0, 0, 0, 0)
    return texel


def badge(colour, ground):
    def texel(x, y):
        cx, cy = x - 15.5, y - 15.5
        return colour + (255,) if cx * cx + cy * cy < 110 else ground + (255,)
    return texel


UNIT_PICTURES = [
    ("Styles/Skills_field", "skills_background", 128, 128, skills_tiles((70, 80, 95))),
    ("Styles/Skills_field", "skills_background_taken", 128, 128, skills_tiles((170, 140, 70))),
    ("Styles/Skills_field", "skills_borders", 256, 256, skills_borders((235, 225, 190))),
    ("Styles/Skills_field", "skills_borders_shadow", 256, 256, skills_borders((40, 30, 20))),
    ("Icons/skills", "icon_unitstart", 32, 32, badge((245, 245, 245), (60, 90, 60))),
    ("Icons", "background_item", 32, 32, solid((55, 50, 45))),
    ("signs", "sign_stats_resistempty", 16, 8, solid((35, 35, 40))),
    ("signs", "sign_stats_resistfull", 16, 8, solid((70, 130, 230))),
    ("signs", "sign_stats_resistcover", 8, 16, solid((240, 240, 250))),
    ("signs", "sign_leadership", 32, 32, badge((240, 200, 60), (0, 0, 0))),
    ("signs", "sign_dead", 32, 32, cross((200, 30, 30))),
    ("Panels", "panel_common_title_short", 64, 16, solid((225, 210, 170))),
    ("Units", "unit_back", 64, 128, solid((70, 70, 80))),
    ("Units", "unit_back_elves", 64, 128, solid((50, 110, 60))),
    ("Units", "unit_back_legions", 64, 128, solid((120, 50, 50))),
    ("Units", "unit_portrait", 64, 128, figure((220, 190, 150), (0, 0, 0))),
    ("Units", "unit_frame", 64, 128, ring(64, 128, (200, 200, 200))),
    ("Units", "unit_frame_select", 64, 128, ring(64, 128, (250, 230, 90), 4)),
    ("Units", "unit_frame_player", 64, 128, ring(64, 128, (90, 160, 240))),
    ("Units", "unit_damage", 64, 128, solid((200, 30, 30))),
    ("Units", "unit_action", 64, 64, solid((60, 140, 60))),
    ("Units", "unit_action_enemy", 64, 64, solid((150, 60, 60))),
    ("Units", "unit_move", 64, 16, solid((230, 200, 60))),
    ("Units", "unit_initiative", 32, 16, solid((40, 40, 60))),
    ("Units", "unit_hpline", 16, 4, solid((250, 250, 250))),
    ("Units", "unit_levelup", 16, 16, disc((250, 220, 60))),
    ("Units", "unit_buff", 16, 16, disc((60, 220, 60))),
    ("Units", "unit_debuff", 16, 16, disc((220, 60, 60))),
    ("Units", "unit_buffdebuff", 16, 16, disc((220, 160, 60))),
    ("Units", "unit_cover", 16, 16, disc((160, 160, 240))),
    ("Units", "item_card", 32, 32, ring(32, 32, (180, 150, 90), 2)),
    ("Units", "item_card_select", 32, 32, ring(32, 32, (250, 230, 90), 3)),
    ("Units", "skill_fire", 32, 32, badge((240, 110, 30), (60, 20, 10))),
    ("Units", "skill_fire_off", 32, 32, badge((120, 90, 80), (40, 35, 35))),
    ("Units", "skill_shield", 32, 32, badge((80, 140, 240), (20, 30, 60))),
    ("Units", "skill_shield_off", 32, 32, badge((90, 100, 120), (35, 35, 40))),
    ("Units", "item_sword", 32, 32, cross((210, 210, 220))),
    ("Units", "item_rune", 32, 32, badge((150, 90, 230), (30, 20, 50))),
    ("Units", "effect_bless", 32, 32, badge((250, 240, 150), (80, 70, 20))),
]


# Pictures of Resources itself.
RESOURCE_PICTURES = [
    ("character_default_icon", 64, 128, figure((215, 185, 145), (60, 80, 110))),
]


def tile(x, y):
    v = 200 if (x // 8 + y // 8) % 2 else 150
    return (v, v, v, 255)


def nod_edge(d, size):
    a = clamp(255 - d * 255 // size)
    return (255, 255, 255, a)


def nod_corner(x, y):
    d = int(math.hypot(x + 0.5, y + 0.5))
    return (255, 255, 255, clamp(255 - d * 32) if d < 8 else 0)


def nod_circle(x, y):
    cell, row = y // 16, y % 16
    d = math.hypot(x - 7.5, row - 7.5)
    if cell == 0:
        return (255, 255, 255, 255 if 4.5 < d < 7 else 0)
    if cell == 1:
        return (255, 255, 255, 255 if d < 7 else 0)
    return (0, 0, 0, 0)


def nod_background(x, y):
    if x % 16 == 0 or y % 16 == 0:
        return (60, 66, 74, 255)
    return (84, 92, 102, 255)


# Pictures of System/resources.
SYSTEM_PICTURES = [
    ("tile", 16, 16, tile),
    ("NodLine", 16, 8, lambda x, y: nod_edge(7 - y, 8)),
    ("NodLine2", 8, 16, lambda x, y: nod_edge(x, 8)),
    ("NodCorner", 8, 8, nod_corner),
    ("NodCircle", 16, 64, nod_circle),
    ("Background", 64, 64, nod_background),
]


def main():
    zptool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "zptool", "zptool")
    out = sys.argv[2] if len(sys.argv) > 2 else HERE
    os.makedirs(out, exist_ok=True)
    interface = os.path.dirname(out.rstrip("/")) if len(sys.argv) > 2 else os.path.dirname(HERE)
    with tempfile.TemporaryDirectory() as work:
        scroll = os.path.join(interface, "Scroll")
        os.makedirs(scroll, exist_ok=True)
        system = os.path.join(os.path.dirname(os.path.dirname(interface)), "System", "resources")
        os.makedirs(system, exist_ok=True)
        for folder, pictures in ((out, PICTURES), (interface, INTERFACE_PICTURES), (scroll, SCROLL_PICTURES),
                                 (system, SYSTEM_PICTURES)):
            for name, width, height, texel in pictures:
                make_t(zptool, work, folder, name, width, height, texel)
        resources = os.path.dirname(interface)
        for name, width, height, texel in RESOURCE_PICTURES:
            make_t(zptool, work, resources, name, width, height, texel)
        for sub, name, width, height, texel in UNIT_PICTURES:
            folder = os.path.join(interface, *sub.split("/"))
            os.makedirs(folder, exist_ok=True)
            make_t(zptool, work, folder, name, width, height, texel)


if __name__ == "__main__":
    main()
