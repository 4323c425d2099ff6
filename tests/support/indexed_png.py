#!/usr/bin/python3
"""Writes an 8-bit palette PNG with the imaging library, every pixel of which is one index.

usage: indexed_png.py OUT WIDTH HEIGHT INDEX RRGGBB...
The colours are the palette's first entries; the rest of its 256 are black, so that the file
keeps 8 bits a pixel.
"""
import sys

from PIL import Image

out, width, height, index = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
colours = [bytes.fromhex(entry) for entry in sys.argv[5:]]
picture = Image.new("P", (width, height), index)
picture.putpalette(b"".join(colours).ljust(3 * 256, b"\0"))
picture.save(out, optimize=False)
