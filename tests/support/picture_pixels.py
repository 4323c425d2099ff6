#!/usr/bin/python3
"""Prints what the imaging library reads from a picture file, for the tests' read-back checks.

usage: picture_pixels.py FILE X,Y...
First line: width, height and 1 when the picture has an alpha band (else 0); then one line per
point: its red, green, blue and alpha as 0..255 (alpha 255 when the picture has none).
"""
import sys

from PIL import Image

picture = Image.open(sys.argv[1])
picture.load()
print(picture.size[0], picture.size[1], 1 if "A" in picture.getbands() else 0)
rgba = picture.convert("RGBA")
for point in sys.argv[2:]:
    x, y = (int(v) for v in point.split(","))
    print(*rgba.getpixel((x, y)))
