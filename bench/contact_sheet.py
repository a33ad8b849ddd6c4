#!/usr/bin/python3
"""Draws the contact sheets bench/contact_sheets.sh gathers: for each
picture, its original and the first frame of each variant's display files
(lit pixels as amber dots), with the picture's name and any note gtbmake
gave. Usage: contact_sheet.py WORK OUT TITLE_A TITLE_B"""
import glob
import os
import sys

from PIL import Image, ImageDraw

SCALE = 6
ROW_HEIGHT = 16 * SCALE + 30
PER_SHEET = 12


def display(path):
    """The first display file of a variant, drawn at SCALE."""
    files = sorted(glob.glob(path + ".gtb") + glob.glob(path + "-*.gtb"))
    image = Image.new("RGB", (48 * SCALE, 16 * SCALE), (25, 20, 18))
    if not files:
        return image, 0
    data = open(files[0], "rb").read()
    draw = ImageDraw.Draw(image)
    for column in range(48):
        for row in range(16):
            if data[2 * column + row // 8] >> (row % 8) & 1:
                x, y = column * SCALE, row * SCALE
                draw.ellipse([x + 1, y + 1, x + SCALE - 2, y + SCALE - 2], fill=(255, 176, 0))
    return image, len(files)


def original(path):
    try:
        image = Image.open(path).convert("RGBA")
    except OSError:
        return Image.new("RGBA", (1, 1))
    image.thumbnail((48 * SCALE, 16 * SCALE))
    board = Image.new("RGBA", image.size, (128, 128, 128, 255))  # grey shows transparency
    return Image.alpha_composite(board, image)


def main():
    work, out, titles = sys.argv[1], sys.argv[2], sys.argv[3:5]
    names = open(os.path.join(work, "pictures")).read().split("\n")
    entries = sorted((int(d), d) for d in os.listdir(work) if d.isdigit())
    for sheet in range(0, len(entries), PER_SHEET):
        part = entries[sheet:sheet + PER_SHEET]
        page = Image.new("RGB", (3 * (48 * SCALE + 20) + 20, 30 + ROW_HEIGHT * len(part)), (245, 245, 240))
        draw = ImageDraw.Draw(page)
        for column, title in enumerate(["picture"] + titles):
            draw.text((20 + column * (48 * SCALE + 20), 8), title, fill=(0, 0, 0))
        for row, (number, folder) in enumerate(part):
            top = 30 + row * ROW_HEIGHT
            base = os.path.join(work, folder)
            page.paste(original(os.path.join(base, "original.png")).convert("RGB"), (20, top))
            notes = []
            for column, variant in enumerate(["default", "options"], start=1):
                image, frames = display(os.path.join(base, variant))
                page.paste(image, (20 + column * (48 * SCALE + 20), top))
                error = open(os.path.join(base, variant + ".err")).read().strip()
                notes.append(f"{frames} frames" + (f"; {error}" if error else ""))
            label = os.path.basename(names[number - 1]) + " - " + " | ".join(notes)
            # PIL's own font has Latin-1 only.
            label = label.encode("latin-1", "replace").decode("latin-1")
            draw.text((20, top + 16 * SCALE + 6), label[:180], fill=(60, 60, 60))
        page.save(os.path.join(out, f"sheet-{sheet // PER_SHEET + 1:02}.png"))


if __name__ == "__main__":
    main()
