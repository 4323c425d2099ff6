"""Writes picture seeds with Python's imaging library (and, for the forms it cannot write, with
Python's struct): pictures.py TARGET FOLDER. Each seed gets the mode byte its target reads."""

import io
import struct
import sys

from PIL import Image


def picture(mode, size=(7, 5)):
    """A small picture in the given mode whose pixels all differ a little."""
    width, height = size
    rgba = Image.new("RGBA", size)
    rgba.putdata([((x * 37) % 256, (y * 53) % 256, (x * y * 11) % 256, (x + y) * 20 % 256)
                  for y in range(height) for x in range(width)])
    if mode == "P":
        return rgba.convert("RGB").quantize(colors=13)
    if mode == "I;16":
        return rgba.convert("L").convert("I").point(lambda v: v * 257).convert("I;16")
    return rgba.convert(mode)


def encoded(image, form, **options):
    out = io.BytesIO()
    image.save(out, form, **options)
    return out.getvalue()


def write(folder, name, prefix, data):
    with open(f"{folder}/{name}", "wb") as out:
        out.write(bytes(prefix) + data)


def pngs(folder):
    pictures = {
        "gray1": picture("1"), "gray8": picture("L"), "grayalpha": picture("LA"), "rgb": picture("RGB"),
        "rgba": picture("RGBA"), "palette": picture("P"), "gray16": picture("I;16"),
    }
    transparent = picture("P")
    transparent.info["transparency"] = 3
    pictures["palette-transparent"] = transparent
    for name, image in pictures.items():
        data = encoded(image, "PNG", optimize=False)
        write(folder, f"pil-{name}.png", [0], data)
        write(folder, f"pil-{name}-indexed.png", [1], data)
    write(folder, "pil-rgb-best.png", [0], encoded(picture("RGB", (33, 17)), "PNG", compress_level=9))


def bmp_rle8(image):
    """An 8-bit run-length BMP of a palette picture, bottom-up, as the format lays it out."""
    width, height = image.size
    pixels = list(image.getdata())
    body = bytearray()
    for y in reversed(range(height)):
        row = pixels[y * width:(y + 1) * width]
        x = 0
        while x < width:
            run = 1
            while x + run < width and row[x + run] == row[x] and run < 255:
                run += 1
            body += bytes([run, row[x]])
            x += run
        body += b"\x00\x00"
    body += b"\x00\x01"
    palette = image.getpalette()[:256 * 3]
    palette += [0] * (256 * 3 - len(palette))
    table = b"".join(bytes([palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0]) for i in range(256))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(body), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(table)
    return struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset) + info + table + bytes(body)


def bmps(folder):
    pictures = {"mono": picture("1"), "gray": picture("L"), "palette": picture("P"), "rgb": picture("RGB"),
                "rgba": picture("RGBA")}
    for name, image in pictures.items():
        data = encoded(image, "BMP")
        # Requested format 0 (as stored), 8, 16, 32 by the low two bits; bit 2 gives a palette.
        for mode in (0, 1, 2, 3, 4 | 1):
            write(folder, f"pil-{name}-{mode}.bmp", [mode], data)
    rle = bmp_rle8(picture("P", (9, 4)))
    for mode in (0, 4 | 1):
        write(folder, f"rle8-{mode}.bmp", [mode], rle)


def dds_header(width, height, levels, four_cc=None, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | (0x20000 if levels > 1 else 0)
    if four_cc:
        pixel_format = struct.pack("<II4sIIIII", 32, 0x4, four_cc, 0, 0, 0, 0, 0)
    else:
        pixel_format = struct.pack("<IIIIIIII", 32, 0x40 | (0x1 if masks[3] else 0), 0, bits, *masks)
    caps = 0x1000 | (0x400008 if levels > 1 else 0)
    return (b"DDS " + struct.pack("<IIIIIII", 124, flags, height, width, 0, 0, levels) + b"\0" * 44 + pixel_format
            + struct.pack("<IIIII", caps, 0, 0, 0, 0))


def dds_compressed(four_cc, block_bytes, width, height, levels):
    data = bytearray(dds_header(width, height, levels, four_cc))
    for level in range(levels):
        blocks = max(1, (width >> level) // 4) * max(1, (height >> level) // 4)
        data += bytes((i * 17 + level) % 256 for i in range(blocks * block_bytes))
    return bytes(data)


def ddss(folder):
    for name, image in {"rgb": picture("RGB", (8, 8)), "rgba": picture("RGBA", (8, 4))}.items():
        write(folder, f"pil-{name}.dds", [], encoded(image, "DDS"))
    write(folder, "dxt1-mips.dds", [], dds_compressed(b"DXT1", 8, 16, 16, 5))
    write(folder, "dxt3.dds", [], dds_compressed(b"DXT3", 16, 8, 8, 1))
    write(folder, "dxt5-mips.dds", [], dds_compressed(b"DXT5", 16, 8, 4, 3))
    write(folder, "rgb565.dds", [], dds_header(4, 4, 1, bits=16, masks=(0xF800, 0x7E0, 0x1F, 0)) + bytes(range(32)))


def palettes(folder):
    """Palette files as the packed-picture target reads them (mode byte 0): an 8-bit BMP and PNG,
    which give palettes, and true-colour ones, which are refused."""
    for name, image in {"palette": picture("P"), "rgb": picture("RGB")}.items():
        write(folder, f"pil-{name}.bmp", [0], encoded(image, "BMP"))
        write(folder, f"pil-{name}.png", [0], encoded(image, "PNG", optimize=False))


def main():
    target, folder = sys.argv[1], sys.argv[2]
    {"image_png": pngs, "image_bmp": bmps, "image_dds": ddss, "image_gxbm": palettes}[target](folder)


main()
