#!/usr/bin/env python3
"""Writes seed packages for the skin fuzzers: small skins with both XML members and BMPs."""
import io, struct, sys, zipfile, os

def bmp24(w, h, colour):
    stride = (w * 3 + 3) & ~3
    row = bytes(colour[::-1]) * w + b"\0" * (stride - w * 3)
    return (b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 0, 0, 0, 0) + row * h)

def bmp8(w, h):
    stride = (w + 3) & ~3
    pal = b"".join(bytes((i, i, 255 - i, 0)) for i in range(4))
    return (b"BM" + struct.pack("<IHHI", 54 + 16 + stride * h, 0, 0, 54 + 16) +
            struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 8, 0, stride * h, 0, 0, 4, 0) +
            (bytes(i % 4 for i in range(w)) + b"\0" * (stride - w)) * h)

SKIN = b"""<skin version="1"><mini_window image="bar.bmp" style="grid" edge="2">
<pause image="b.bmp" position="0, 5, 19, 23"/><play image="b.bmp" position="0, 5, 19, 23"/>
<prev image="b.bmp" position="0, 5, 19, 23"/><next image="b.bmp" position="0, 5, 19, 23"/>
<stop image="b.bmp" position="0, 5, 19, 23"/><mute image="b.bmp" position="0, 5, 19, 23"/>
<open image="b.bmp" position="0, 5, 19, 23"/><list image="b.bmp" position="0, 5, 19, 23" visible="false"/>
<visual position="2, 6, 40, 18" image="d.bmp" SpectrumTopColor="#ff0000" SpectrumBtmColor="#00ff00" SpectrumMidColor="#ffff00" SpectrumPeakColor="#c0c0c0"/>
<progress position="2, 24, 60, 28" bar_image="b.bmp" thumb_image="" fill_image="d.bmp"/>
<volume position="2, 24, 60, 28" bar_image="" thumb_image="b.bmp" fill_image=""/></mini_window>
<playlist_window position="0, 0, 420, 199" resize_rect="146, 20, 147, 24" image="pl.bmp" resize_tile=1>
<close position="250, 2, 270, 16 " image="b.bmp" align="right"/>
<toolbar position="57, 49, 270, 67" image="t.bmp" hot_image="t.bmp" align="bottom+left"/>
<scrollbar buttons_image="b.bmp" thumb_image="b.bmp" bar_image="d.bmp"/><playlist position="3, 18, 268, 43"/>
</playlist_window></skin>"""
PLAYLIST = b'<?xml version="1.0" encoding="UTF-8"?><p><PlayList Color_Text="#c8d0e0" Color_Hilight="#ffffff" Color_Bkgnd="#202838" Color_Number="#8090a0" Color_Duration="#8090a0" Color_Bkgnd2="#242c3c"/></p>'

def package(method):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        z.writestr("Skin.xml", SKIN)
        z.writestr("playlist.xml", PLAYLIST)
        z.writestr("bar.bmp", bmp24(40, 30, (40, 44, 52)))
        z.writestr("b.bmp", bmp24(76, 18, (200, 0, 0)))
        z.writestr("d.bmp", bmp8(12, 5))
        z.writestr("pl.bmp", bmp24(30, 20, (3, 54, 90)))
        z.writestr("t.bmp", bmp8(14, 4))
    return buf.getvalue()

out = sys.argv[1] if len(sys.argv) > 1 else "seeds"
os.makedirs(out, exist_ok=True)
open(os.path.join(out, "deflated.skn"), "wb").write(package(zipfile.ZIP_DEFLATED))
open(os.path.join(out, "stored.skn"), "wb").write(package(zipfile.ZIP_STORED))
