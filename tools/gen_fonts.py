#!/usr/bin/env python3
"""Generates the font tables of the graphics layer from font files in Debian's archive.

Inputs (installed by tools/install-deps.sh --fonts):
  /usr/share/consolefonts/Uni2-VGA8.psf.gz   8x8 bitmap font   (package console-setup-linux)
  /usr/share/consolefonts/Uni2-VGA16.psf.gz  8x16 bitmap font  (package console-setup-linux)
  /usr/share/consolefonts/FullGreek-VGA16.psf.gz  the symbols of codes 1..31 for the 8x16 font
  /usr/share/hershey-fonts/futural.jhf       simplex stroke font, the small font (package hershey-fonts-data)
  /usr/share/hershey-fonts/gothicger.jhf     German gothic stroke font          (package hershey-fonts-data)
  /usr/share/hershey-fonts/gothiceng.jhf     its round s (gothicger has the long s in the s slot)
  /usr/share/fonts/X11/75dpi/helvR08-ISO8859-1.pcf.gz  8-pixel sans-serif, the small font's pixel face
                                             (package xfonts-75dpi; read through pcf2bdf)

Outputs: src/platform/fonts/*.cpp. Both bitmap fonts are laid out in code page 437 order;
glyphs the console fonts lack are derived (block elements drawn, a few 8x8 glyphs folded
down from the 8x16 font). The stroke fonts get the German umlauts and the sharp s, which the
Hershey sources lack. Run from the repository root:  python3 tools/gen_fonts.py
"""
import gzip
import os
import struct
import subprocess
import sys

CONSOLE = "/usr/share/consolefonts"
HERSHEY = "/usr/share/hershey-fonts"
PIXEL_SMALL = "/usr/share/fonts/X11/75dpi/helvR08-ISO8859-1.pcf.gz"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform", "fonts")

# Glyph meanings of the control range and 127 of code page 437.
CP437_LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


# Glyphs the console fonts hold under a neighbouring code point.
ALIASES = {"►": ("▶", "▸"), "◄": ("◀", "◂")}


def cp437_char(code):
    if code < 32:
        return CP437_LOW[code]
    if code == 127:
        return "⌂"
    return bytes([code]).decode("cp437")


def load_psf(path):
    data = gzip.open(path).read()
    table = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        pos = 4 + count * height
        if mode & 2:
            for i in range(count):
                while True:
                    u = struct.unpack("<H", data[pos:pos + 2])[0]
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(chr(u), i)
        return height, glyphs, table
    _magic, _ver, header, flags, count, size, height, _width = struct.unpack("<8I", data[:32])
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    if flags & 1:
        rest = data[header + count * size:]
        for i, chunk in enumerate(rest.split(b"\xff")[:count]):
            for ch in chunk.split(b"\xfe")[0].decode("utf8", "replace"):
                table.setdefault(ch, i)
    return height, glyphs, table


def block_glyph(ch, height):
    half = height // 2
    rows = []
    for y in range(height):
        if ch == "▀":
            rows.append(0xFF if y < half else 0)
        elif ch == "▄":
            rows.append(0xFF if y >= half else 0)
        elif ch == "▌":
            rows.append(0xF0)
        elif ch == "▐":
            rows.append(0x0F)
        elif ch == "▓":
            rows.append(0xDD if y % 2 == 0 else 0x77)
        elif ch == "█":
            rows.append(0xFF)
        else:
            return None
    return bytes(rows)


# The box-drawing characters of code page 437 by their arms (up, down, left, right), each
# 0 (none), 1 (single) or 2 (double). The Unicode console fonts draw the double lines single,
# so all of them are drawn here, in the layout of the VGA fonts: single lines in columns 3-4
# and row s, double lines in columns 2-3 and 5-6 and rows s-2 and s.
BOX_ARMS = {
    "│": (1, 1, 0, 0), "┤": (1, 1, 1, 0), "╡": (1, 1, 2, 0), "╢": (2, 2, 1, 0), "╖": (0, 2, 1, 0),
    "╕": (0, 1, 2, 0), "╣": (2, 2, 2, 0), "║": (2, 2, 0, 0), "╗": (0, 2, 2, 0), "╝": (2, 0, 2, 0),
    "╜": (2, 0, 1, 0), "╛": (1, 0, 2, 0), "┐": (0, 1, 1, 0), "└": (1, 0, 0, 1), "┴": (1, 0, 1, 1),
    "┬": (0, 1, 1, 1), "├": (1, 1, 0, 1), "─": (0, 0, 1, 1), "┼": (1, 1, 1, 1), "╞": (1, 1, 0, 2),
    "╟": (2, 2, 0, 1), "╚": (2, 0, 0, 2), "╔": (0, 2, 0, 2), "╩": (2, 0, 2, 2), "╦": (0, 2, 2, 2),
    "╠": (2, 2, 0, 2), "═": (0, 0, 2, 2), "╬": (2, 2, 2, 2), "╧": (1, 0, 2, 2), "╨": (2, 0, 1, 1),
    "╤": (0, 1, 2, 2), "╥": (0, 2, 1, 1), "╙": (2, 0, 0, 1), "╘": (1, 0, 0, 2), "╒": (0, 1, 0, 2),
    "╓": (0, 2, 0, 1), "╫": (2, 2, 1, 1), "╪": (1, 1, 2, 2), "┘": (1, 0, 1, 0), "┌": (0, 1, 0, 1),
}


def box_glyph(ch, height):
    if ch not in BOX_ARMS:
        return None
    u, d, l, r = BOX_ARMS[ch]
    s = 7 if height == 16 else 4
    top, bottom = s - 2, s
    grid = [[0] * 8 for _ in range(height)]

    def hline(y, x0, x1):
        for x in range(x0, x1 + 1):
            grid[y][x] = 1

    def vline(cols, y0, y1):
        for y in range(y0, y1 + 1):
            for x in cols:
                grid[y][x] = 1

    vdouble = u == 2 or d == 2
    vertical = u or d
    # Horizontal arms.
    if l == 1:
        end = (7 if r == 1 else 3 if u == 2 and d == 2 else 6) if vdouble else 4
        hline(s, 0, end if vertical else 7)
    if l == 2:
        hline(top, 0, (3 if u == 2 else 6 if d == 2 else 4) if vertical else 7)
        hline(bottom, 0, (3 if d == 2 else 6 if u == 2 else 4) if vertical else 7)
    if r == 1:
        start = (5 if u == 2 and d == 2 else 2) if vdouble else 3
        hline(s, start if vertical else 0, 7)
    if r == 2:
        hline(top, (5 if u == 2 else 2 if d == 2 else 3) if vertical else 0, 7)
        hline(bottom, (5 if d == 2 else 2 if u == 2 else 3) if vertical else 0, 7)
    # Vertical arms.
    hdouble_both = l == 2 and r == 2
    if u == 1:
        vline((3, 4), 0, top if hdouble_both and not d else s)
    if d == 1:
        vline((3, 4), bottom if hdouble_both and not u else (top if l == 2 or r == 2 else s), height - 1)
    if u == 2:
        left_end = (top if l == 2 else s) if l else (height - 1 if d else (bottom if r == 2 else s))
        right_end = (top if r == 2 else s) if r else (height - 1 if d else (bottom if l == 2 else s))
        vline((2, 3), 0, left_end)
        vline((5, 6), 0, right_end)
    if d == 2:
        left_start = (bottom if l == 2 else s) if l else (0 if u else (top if r == 2 else s))
        right_start = (bottom if r == 2 else s) if r else (0 if u else (top if l == 2 else s))
        vline((2, 3), left_start, height - 1)
        vline((5, 6), right_start, height - 1)
    return bytes(sum(0x80 >> x for x in range(8) if row[x]) for row in grid)


def fold_to_8(glyph16):
    return bytes(glyph16[2 * y] | glyph16[2 * y + 1] for y in range(8))


def bitmap_font(height, sources, fold_source):
    """Takes each glyph from the first source that has it; block elements are drawn, and an 8x8
    glyph no source has is folded down from the 8x16 font."""
    _, glyphs16, table16 = fold_source
    out, derived = [], []
    for code in range(256):
        if code == 0:
            out.append(bytes(height))
            continue
        names = (cp437_char(code),) + ALIASES.get(cp437_char(code), ())
        box = box_glyph(names[0], height)
        if box is not None:
            out.append(box)
            continue
        found = next(((glyphs, table[c]) for (_, glyphs, table) in sources for c in names if c in table), None)
        if found is not None:
            out.append(bytes(found[0][found[1]][:height]))
            continue
        block = block_glyph(names[0], height)
        fold = next((table16[c] for c in names if c in table16), None)
        if block is not None:
            out.append(block)
        elif height == 8 and fold is not None:
            out.append(fold_to_8(glyphs16[fold]))
        else:
            sys.exit("no glyph for code %d (%s)" % (code, names[0]))
        derived.append(names[0])
    return out, derived


def parse_jhf(path):
    text = open(path, encoding="latin-1").read()
    glyphs = []
    pos = 0
    while pos < len(text):
        if text[pos] in "\r\n":
            pos += 1
            continue
        count = int(text[pos + 5:pos + 8])
        pos += 8
        body = ""
        while len(body) < 2 * count:
            if text[pos] not in "\r\n":
                body += text[pos]
            pos += 1
        left, right = ord(body[0]) - 82, ord(body[1]) - 82
        strokes, cur = [], []
        for i in range(2, len(body), 2):
            if body[i:i + 2] == " R":
                if cur:
                    strokes.append(cur)
                cur = []
            else:
                cur.append((ord(body[i]) - 82, ord(body[i + 1]) - 82))
        if cur:
            strokes.append(cur)
        glyphs.append((left, right, strokes))
    return glyphs


def dots(cx, top):
    """The two dots of an umlaut, small diamonds as the simplex font draws the dot of the i,
    centred on cx with their top at y = top."""
    return [[(x - 1, top + 1), (x, top), (x + 1, top + 1), (x, top + 2), (x - 1, top + 1), (x + 1, top + 1)]
            for x in (cx - 3, cx + 3)]


def bbox(strokes):
    xs = [p[0] for s in strokes for p in s]
    ys = [p[1] for s in strokes for p in s]
    return min(xs), max(xs), min(ys), max(ys)


def sharp_s(bold):
    """A sharp s in the proportions of the simplex font: a stem with two bowls."""
    stem = [(-5, 9), (-5, -6), (-4, -10), (-2, -12), (1, -12), (3, -11), (4, -9), (4, -7), (3, -5), (0, -4)]
    bowl = [(0, -4), (3, -3), (5, -1), (6, 1), (6, 4), (5, 6), (3, 8), (1, 9), (-2, 9)]
    strokes = [stem, bowl]
    if bold:
        strokes += [[(x + 1, y) for x, y in stem[:3]], [(x, y + 1) for x, y in bowl[2:7]]]
    return (-9, 10, strokes)


def stroke_font(path, bold):
    raw = parse_jhf(path)
    font = {32 + i: g for i, g in enumerate(raw[:95])}
    _, _, cap_top, baseline = bbox(font[ord("N")][2])
    lower_top = bbox(font[ord("x")][2])[2]

    def umlaut(base, capital):
        left, right, strokes = font[ord(base)]
        x0, x1, top, _ = bbox(strokes)
        cx = (x0 + x1) // 2
        dot_top = (cap_top - 4) if capital else (lower_top - 5)
        return (left, right, strokes + dots(cx, dot_top))

    for code, base, capital in ((0x84, "a", False), (0x94, "o", False), (0x81, "u", False),
                                (0x8E, "A", True), (0x99, "O", True), (0x9A, "U", True)):
        font[code] = umlaut(base, capital)
    font[0xE1] = sharp_s(bold)
    if bold:
        # The German gothic source has only the long s in its s slot; the English gothic of
        # the same family has the round s, drawn in the same units and x-height.
        eng = parse_jhf(os.path.join(HERSHEY, "gothiceng.jhf"))
        font[ord("s")] = eng[ord("s") - 32]
    if bold:
        # Where a layout puts the next text at a fixed point after a gothic glyph (the name field
        # after "Dein Name :", the word after a large initial), the glyph's ink must end before
        # it. These glyphs start further left, by the given units, and their advance is as much
        # shorter: the initial D at size 4 ends before its word 20 pixels on, the initial V at
        # size 5 before its word 30 pixels on; the colon loses its left side bearing and the blank
        # is a quarter narrower, so the colon of "Dein Name : " ends before the name field's wipe
        # at x = 160, yet still stands apart from a letter or digit before it.
        for ch, units in ((":", 4), (" ", 4), ("D", 4), ("V", 2)):
            left, right, strokes = font[ord(ch)]
            font[ord(ch)] = (left + units, right, strokes)
    descent = max(bbox(font[ord(c)][2])[3] for c in "gjpqyHI")
    return font, cap_top, baseline, descent


def load_bdf_glyphs(pcf_gz):
    """The glyphs of a PCF font (through pcf2bdf) by code point: advance, left offset, bottom
    row above the baseline, width, and rows from the top as bit strings."""
    data = gzip.open(pcf_gz).read()
    bdf = subprocess.run(["pcf2bdf"], input=data, capture_output=True, check=True).stdout.decode("latin-1")
    glyphs, cur = {}, None
    for line in bdf.splitlines():
        f = line.split()
        if not f:
            continue
        if f[0] == "ENCODING":
            cur = {"code": int(f[1])}
        elif f[0] == "DWIDTH" and cur is not None:
            cur["advance"] = int(f[1])
        elif f[0] == "BBX" and cur is not None:
            cur["w"], cur["h"], cur["x"], cur["y"] = map(int, f[1:5])
        elif f[0] == "BITMAP" and cur is not None:
            cur["rows"] = []
        elif f[0] == "ENDCHAR" and cur is not None:
            w = cur["w"]
            bits = ((w + 7) // 8) * 8
            cur["rows"] = [format(int(r, 16), "0%db" % bits)[:w] for r in cur["rows"]]
            glyphs[cur["code"]] = cur
            cur = None
        elif cur is not None and "rows" in cur:
            cur["rows"].append(f[0])
    return glyphs


def pixel_rows(g):
    """A glyph as a map from row (0 = the baseline row, up positive) to the set of columns."""
    out = {}
    for i, r in enumerate(g["rows"]):
        y = g["y"] + g["h"] - 1 - i
        cols = {g["x"] + x for x, b in enumerate(r) if b == "1"}
        if cols:
            out[y] = cols
    return out


def pixel_face():
    """The small font at its everyday size, 8 pixels from the top of the ascenders to the
    bottom of the descenders: the glyphs of an 8-pixel sans-serif made for the screen, each
    stroke on the pixel grid. Hand corrections keep every glyph inside rows -1..6 (so a text
    fits the 9-pixel time bar), except the dots of the capital umlauts, one row above, and
    the accents of letters the German texts do not use."""
    src = load_bdf_glyphs(PIXEL_SMALL)
    face = {}
    for code in range(32, 256):
        ch = cp437_char(code)
        if ord(ch) > 255 or ord(ch) not in src:
            continue
        g = src[ord(ch)]
        face[code] = {"advance": g["advance"], "px": pixel_rows(g)}

    def shift(code, dy):
        face[code]["px"] = {y + dy: c for y, c in face[code]["px"].items()}

    def clip_below(code, lowest):
        face[code]["px"] = {y: c for y, c in face[code]["px"].items() if y >= lowest}

    # Glyphs drawn here instead, each as rows from the given top row down ("#" inked). The
    # texts are laid out by the stroked font's advances, which leave more room than this face
    # had: the hyphen, the equals sign, the slash, the angle brackets and the m take about the
    # width of their strokes (so a hyphen before ">" can run on into an arrow), the asterisk is
    # a star in the upper half of the line rather than a plus, v, V and Y are symmetric, and
    # the W fits the advance of its strokes.
    redrawn = {
        "*": (6, ["..#..", "#.#.#", ".###.", ".#.#."]),
        "-": (2, ["####"]),
        "=": (3, ["####", "....", "####"]),
        "/": (5, ["..#", "..#", ".#.", ".#.", ".#.", "#..", "#.."]),
        "<": (4, ["...#", ".##.", "#...", ".##.", "...#"]),
        ">": (4, ["#...", ".##.", "...#", ".##.", "#..."]),
        "m": (4, ["######.", "#..#..#", "#..#..#", "#..#..#", "#..#..#"]),
        "v": (4, ["#...#", ".#.#.", ".#.#.", ".#.#.", "..#.."]),
        "V": (5, ["#...#", "#...#", ".#.#.", ".#.#.", ".#.#.", "..#.."]),
        "W": (5, ["#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."]),
        "Y": (5, ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#.."]),
    }
    for ch, (top, art) in redrawn.items():
        face[ord(ch)]["px"] = {top - i: {x for x, b in enumerate(row) if b == "#"}
                               for i, row in enumerate(art) if "#" in row}

    for ch in ",;":  # the tail of comma and semicolon one row higher
        shift(ord(ch), 1)
    clip_below(ord("Q"), -1)  # the tail of Q and the descender of j one row shorter
    clip_below(ord("j"), -1)
    for ch in "'`\"\u00b4":
        code = next((c for c in range(256) if cp437_char(c) == ch), None)
        if code in face and max(face[code]["px"]) > 6:
            shift(code, 6 - max(face[code]["px"]))
    for code, g in face.items():
        rows = g["px"]
        if not rows or (code > 126 and cp437_char(code) not in "ÄÖÜäöüß"):
            continue  # accented letters of other languages may reach further
        capital_umlaut = cp437_char(code) in "ÄÖÜ"
        if min(rows) < -1 or max(rows) > (7 if capital_umlaut else 6):
            sys.exit("pixel glyph %d (%s) leaves its rows" % (code, cp437_char(code)))
    return face


def emit_pixel(name, face, source):
    """Each glyph's rows start at its leftmost inked column; its width is the number of inked
    columns. The face has no advances of its own: text is laid out by the small stroked font's
    advances, and each glyph is drawn centred in its advance."""
    lines = ["// Generated by tools/gen_fonts.py from %s; do not edit." % source,
             "// Copyright 1984-1989, 1994 Adobe Systems Incorporated.",
             "// Copyright 1988, 1994 Digital Equipment Corporation. (see LICENSES.md beside this file)",
             '#include "platform/fonts/fonts.h"', "", "namespace plat::fonts {", "",
             "namespace {", "const PixelGlyph kGlyphs[256] = {"]
    for code in range(256):
        if code not in face:
            lines.append("    {0, 0, 0, 0, {}},")
            continue
        g = face[code]
        rows = g["px"]
        top = max(rows) if rows else 0
        bottom = min(rows) if rows else 0
        left = min((x for c in rows.values() for x in c), default=0)
        width = max((x for c in rows.values() for x in c), default=-1) - left + 1
        words = []
        for y in range(top, bottom - 1, -1):
            w = 0
            for x in rows.get(y, ()):
                w |= 0x8000 >> (x - left)
            words.append("0x%04X" % w)
        lines.append("    {%d, %d, %d, 1, {%s}},  // %d" % (width, top, len(words) if rows else 0,
                                                        ", ".join(words), code))
    lines += ["};", "}  // namespace", "",
              "const PixelFace %s = {kGlyphs, 7, 1};" % name, "", "}  // namespace plat::fonts", ""]
    return "\n".join(lines)


def emit_bitmap(name, height, glyphs, derived, source):
    lines = ["// Generated by tools/gen_fonts.py from %s; do not edit." % source,
             "// Derived glyphs: %s" % ("".join(derived) or "none"),
             '#include "platform/fonts/fonts.h"', "", "namespace plat::fonts {", "",
             "const unsigned char %s[256][%d] = {" % (name, height)]
    for code, g in enumerate(glyphs):
        lines.append("    {%s},  // %d" % (", ".join("0x%02X" % b for b in g), code))
    lines += ["};", "", "}  // namespace plat::fonts", ""]
    return "\n".join(lines)


def emit_stroke(name, font, cap_top, baseline, descent, source):
    points, entries = [], []
    for code in range(256):
        if code not in font:
            entries.append("    {0, 0, 0, 0},")
            continue
        left, right, strokes = font[code]
        start = len(points)
        for s in strokes:
            for (x, y) in s:
                points.append((x - left, y - baseline))
            points.append((-128, -128))
        entries.append("    {%d, %d, %d, 1},  // %d" % (right - left, start, len(points) - start, code))
    lines = ["// Generated by tools/gen_fonts.py from %s; do not edit." % source,
             "// The Hershey Fonts were originally created by Dr. A. V. Hershey while working at the",
             "// U. S. National Bureau of Standards. The format of the Font data in this distribution",
             "// was originally created by James Hurt, Cognition, Inc. (see LICENSES.md beside this file)",
             '#include "platform/fonts/fonts.h"', "", "namespace plat::fonts {", "",
             "namespace {", "const signed char kPoints[] = {"]
    row = []
    for (x, y) in points:
        row.append("%d,%d" % (x, y))
        if len(row) == 12:
            lines.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        lines.append("    " + ", ".join(row) + ",")
    lines += ["};", "const StrokeGlyph kGlyphs[256] = {"] + entries + ["};", "}  // namespace", ""]
    lines.append("const StrokeFont %s = {kGlyphs, kPoints, %d, %d};" % (name, baseline - cap_top, descent - baseline))
    lines += ["", "}  // namespace plat::fonts", ""]
    return "\n".join(lines)


def main():
    vga8 = load_psf(os.path.join(CONSOLE, "Uni2-VGA8.psf.gz"))
    vga16 = load_psf(os.path.join(CONSOLE, "Uni2-VGA16.psf.gz"))
    greek16 = load_psf(os.path.join(CONSOLE, "FullGreek-VGA16.psf.gz"))
    g8, d8 = bitmap_font(8, [vga8], vga16)
    g16, d16 = bitmap_font(16, [vga16, greek16], vga16)
    outputs = {
        "bitmap8x8.cpp": emit_bitmap("kBitmap8x8", 8, g8, d8, "Uni2-VGA8.psf.gz (console-setup-linux)"),
        "bitmap8x16.cpp": emit_bitmap("kBitmap8x16", 16, g16, d16, "Uni2-VGA16.psf.gz and FullGreek-VGA16.psf.gz (console-setup-linux)"),
    }
    for fname, var, src, bold in (("stroke_small.cpp", "kStrokeSmall", "futural.jhf", False),
                                  ("stroke_gothic.cpp", "kStrokeGothic", "gothicger.jhf", True)):
        font, cap_top, baseline, descent = stroke_font(os.path.join(HERSHEY, src), bold)
        outputs[fname] = emit_stroke(var, font, cap_top, baseline, descent, src + " (hershey-fonts-data)")
        print("%s: ascent %d descent %d" % (src, baseline - cap_top, descent - baseline))
    outputs["pixel_small.cpp"] = emit_pixel("kPixelSmall", pixel_face(),
                                            "helvR08-ISO8859-1.pcf.gz (xfonts-75dpi)")
    for fname, text in outputs.items():
        with open(os.path.join(OUT, fname), "w") as f:
            f.write(text)
    print("derived 8x8:", "".join(d8), " 8x16:", "".join(d16))


if __name__ == "__main__":
    main()
