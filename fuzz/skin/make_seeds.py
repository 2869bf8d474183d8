#!/usr/bin/env python3
"""Writes the seeds of the skin fuzzers into <folder>/package (small skins with both XML
members and bitmaps of every kind, run-length encoded ones included) and <folder>/bitmap (the
bitmaps alone). Usage: make_seeds.py [folder], by default the corpus beside this script."""
import io, os, struct, sys, zipfile


def bmp(w, h, bpp, pixels, palette=b"", compression=0, header=40, masks=b"", top_down=False):
    """A BMP file around already encoded pixel data."""
    offset = 14 + header + len(palette)
    info = struct.pack("<IiiHHIIiiII", header, w, -h if top_down else h, 1, bpp, compression,
                       len(pixels), 2835, 2835, len(palette) // 4, 0)
    info += masks
    info += b"\0" * (header - len(info))
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def bmp24(w, h, colour):
    stride = (w * 3 + 3) & ~3
    row = bytes(colour[::-1]) * w + b"\0" * (stride - w * 3)
    return bmp(w, h, 24, row * h)


def bmp32v5(w, h, colour, key_every=3):
    """32 bits with a 124-byte header, colour masks and alpha, as current editors save; every
    key_every-th pixel is magenta with alpha 0."""
    px = b""
    for k in range(w * h):
        px += bytes((255, 0, 255, 0)) if k % key_every == 0 else bytes(colour[::-1]) + b"\xff"
    masks = struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + b"BGRs"
    return bmp(w, h, 32, px, compression=3, header=124, masks=masks)


def palette(n):
    return b"".join(bytes((i * 16 % 256, i * 40 % 256, 255 - i * 16 % 256, 0)) for i in range(n))


def bmp8(w, h):
    stride = (w + 3) & ~3
    return bmp(w, h, 8, (bytes(i % 4 for i in range(w)) + b"\0" * (stride - w)) * h,
               palette(4), top_down=True)


def bmp16(w, h):
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    stride = (w * 2 + 3) & ~3
    row = b"".join(struct.pack("<H", (i * 2111) & 0xFFFF) for i in range(w))
    return bmp(w, h, 16, (row + b"\0" * (stride - 2 * w)) * h, compression=3, masks=masks)


def bmp1(w, h):
    stride = ((w + 31) // 32) * 4
    return bmp(w, h, 1, bytes([0b10110010] * stride) * h, palette(2))


def rle8(w, h):
    """Runs, an absolute run, a jump, ends of lines and the end of the picture."""
    rows = []
    for y in range(h):
        if y == 1:
            rows.append(bytes((0, 2, 2, 0)) + bytes((w - 2, 5)))
        elif y % 2:
            rows.append(bytes((0, 3, 1, 2, 3, 0)) + bytes((w - 3, 4)))
        else:
            rows.append(bytes((w // 2, 1, w - w // 2, 2)))
    return bmp(w, h, 8, b"\0\0".join(rows) + b"\0\1", palette(8), compression=1)


def rle4(w, h):
    rows = []
    for y in range(h):
        if y % 2:
            rows.append(bytes((0, 5, 0x12, 0x34, 0x50, 0)) + bytes((w - 5, 0x67)))
        else:
            rows.append(bytes((w, 0x1E)))
    return bmp(w, h, 4, b"\0\0".join(rows) + b"\0\1", palette(16), compression=2)


def rle8_long(w, h, size):
    """A stream far longer than the picture: runs of 255 well past every row's end."""
    return bmp(w, h, 8, bytes((w, 1)) + bytes((255, 2)) * (size // 2), palette(4), compression=1)


def os2(w, h):
    stride = (w * 3 + 3) & ~3
    info = struct.pack("<IHHHH", 12, w, h, 1, 24)
    return b"BM" + struct.pack("<IHHI", 26 + stride * h, 0, 0, 26) + info + b"\x40" * stride * h


SKIN = b"""<skin version="1"><mini_window image="bar.bmp" style="grid" edge="2">
<pause image="b.bmp" position="0, 5, 19, 23"/><play image="b.bmp" position="0, 5, 19, 23"/>
<prev image="r4.bmp" position="0, 5, 19, 23"/><next image="b.bmp" position="0, 5, 19, 23"/>
<stop image="b.bmp" position="0, 5, 19, 23"/><mute image="b.bmp" position="0, 5, 19, 23"/>
<open image="b.bmp" position="0, 5, 19, 23"/><list image="b.bmp" position="0, 5, 19, 23" visible="false"/>
<visual position="2, 6, 40, 18" image="d.bmp" SpectrumTopColor="#ff0000" SpectrumBtmColor="#00ff00" SpectrumMidColor="#ffff00" SpectrumPeakColor="#c0c0c0"/>
<progress position="2, 24, 60, 28" bar_image="r8.bmp" thumb_image="" fill_image="d.bmp"/>
<volume position="2, 24, 60, 28" bar_image="" thumb_image="b.bmp" fill_image=""/></mini_window>
<playlist_window position="0, 0, 420, 199" resize_rect="146, 20, 147, 24" image="pl.bmp" resize_tile=1>
<close position="250, 2, 270, 16 " image="b.bmp" align="right"/>
<toolbar position="57, 49, 270, 67" image="t.bmp" hot_image="r4.bmp" align="bottom+left"/>
<scrollbar buttons_image="b.bmp" thumb_image="r8.bmp" bar_image="d.bmp"/><playlist position="3, 18, 268, 43"/>
</playlist_window></skin>"""
PLAYLIST = b'<?xml version="1.0" encoding="UTF-8"?><p><PlayList Color_Text="#c8d0e0" Color_Hilight="#ffffff" Color_Bkgnd="#202838" Color_Number="#8090a0" Color_Duration="#8090a0" Color_Bkgnd2="#242c3c"/></p>'


def package(method, bar, r8=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        z.writestr("Skin.xml", SKIN)
        z.writestr("playlist.xml", PLAYLIST)
        z.writestr("bar.bmp", bar)
        z.writestr("b.bmp", bmp24(76, 18, (200, 0, 0)))
        z.writestr("d.bmp", bmp8(12, 5))
        z.writestr("pl.bmp", bmp24(30, 20, (3, 54, 90)))
        z.writestr("t.bmp", bmp8(14, 4))
        z.writestr("r8.bmp", r8 or rle8(12, 6))
        z.writestr("r4.bmp", rle4(16, 4))
    return buf.getvalue()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    seeds = {
        "package/deflated.skn": package(zipfile.ZIP_DEFLATED, bmp24(40, 30, (40, 44, 52))),
        "package/stored.skn": package(zipfile.ZIP_STORED, bmp24(40, 30, (40, 44, 52))),
        "package/bar32.skn": package(zipfile.ZIP_DEFLATED, bmp32v5(40, 30, (40, 44, 52))),
        # The progress bar's bitmap: 17 MiB of runs that deflate to about 17 KiB.
        "package/rle-long.skn": package(zipfile.ZIP_DEFLATED, bmp24(40, 30, (40, 44, 52)),
                                        rle8_long(40, 30, 17 << 20)),
        "bitmap/rle8.bmp": rle8(12, 6),
        "bitmap/rle4.bmp": rle4(16, 4),
        "bitmap/rle8-long.bmp": rle8_long(3, 2, 8000),
        "bitmap/bgr24.bmp": bmp24(7, 3, (1, 2, 3)),
        "bitmap/bgra32-v5.bmp": bmp32v5(5, 4, (9, 8, 7)),
        "bitmap/pal8-topdown.bmp": bmp8(6, 3),
        "bitmap/rgb16-bitfields.bmp": bmp16(5, 3),
        "bitmap/mono.bmp": bmp1(9, 2),
        "bitmap/os2.bmp": os2(3, 2),
    }
    for name, data in seeds.items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


main()
