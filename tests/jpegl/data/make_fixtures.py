#!/usr/bin/env python3
"""Makes the lossless JPEG fixtures in this folder with an independent
encoder (dcmcjpeg of the Debian package dcmtk): each source image is wrapped
in a minimal DICOM file, compressed with the lossless codec, and the JPEG
stream is cut out of the encapsulated pixel data.

Run from this folder: python3 make_fixtures.py (needs dcmtk installed)."""
import os
import random
import subprocess
import tempfile

rng = random.Random(20240611)


def image(w, h, comps, bits, wild=False):
    top = (1 << bits) - 1
    out = []
    for y in range(h):
        for x in range(w):
            for c in range(comps):
                if wild:
                    v = rng.choice([0, top, top // 2, rng.randint(0, top)])
                else:
                    v = (x * 53 + y * 29 + c * 400) * (top + 1) // 4096 + rng.randint(0, top // 40 + 1)
                out.append(min(top, max(0, v)) % (top + 1))
    return out


def write_pnm(path, w, h, comps, bits, px):
    top = (1 << bits) - 1
    with open(path, "wb") as f:
        f.write(b"P%d\n%d %d\n%d\n" % (5 if comps == 1 else 6, w, h, top))
        if top < 256:
            f.write(bytes(px))
        else:
            f.write(b"".join(v.to_bytes(2, "big") for v in px))


def encode(name, w, h, comps, bits, px, sv, pt, codec=("+tl",)):
    alloc = 8 if bits <= 8 else 16
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "pixels.raw")
        with open(raw, "wb") as f:
            if alloc == 8:
                f.write(bytes(px))
            else:
                f.write(b"".join(v.to_bytes(2, "little") for v in px))
        dump = os.path.join(tmp, "in.dump")
        photometric = "MONOCHROME2" if comps == 1 else "RGB"
        with open(dump, "w") as f:
            f.write("(0008,0016) UI [1.2.840.10008.5.1.4.1.1.7]\n")
            f.write("(0008,0018) UI [1.2.3.4.5]\n")
            f.write("(0008,0060) CS [OT]\n")
            f.write("(0020,000d) UI [1.2.3.4]\n")
            f.write("(0020,000e) UI [1.2.3.4.6]\n")
            f.write("(0028,0002) US %d\n" % comps)
            f.write("(0028,0004) CS [%s]\n" % photometric)
            if comps == 3:
                f.write("(0028,0006) US 0\n")
            f.write("(0028,0010) US %d\n" % h)
            f.write("(0028,0011) US %d\n" % w)
            f.write("(0028,0100) US %d\n" % alloc)
            f.write("(0028,0101) US %d\n" % bits)
            f.write("(0028,0102) US %d\n" % (bits - 1))
            f.write("(0028,0103) US 0\n")
            f.write("(7fe0,0010) %s =%s\n" % ("OB" if alloc == 8 else "OW", raw))
        dcm = os.path.join(tmp, "in.dcm")
        out = os.path.join(tmp, "out.dcm")
        subprocess.run(["dump2dcm", "+E", "-q", dump, dcm], check=True)
        subprocess.run(["dcmcjpeg", *codec, "+el", "+sv", str(sv), "+pt", str(pt), dcm, out], check=True)
        data = open(out, "rb").read()
    begin = data.index(b"\xff\xd8\xff")
    end = data.rindex(b"\xff\xd9") + 2
    with open(name, "wb") as f:
        f.write(data[begin:end])


g12 = image(37, 23, 1, 12)
g12[0] = 0  # the older codec shifts samples down by their minimum
write_pnm("g12.pgm", 37, 23, 1, 12, g12)
# The default codec writes 12-bit samples with precision 16; the older one,
# told to, writes precision 12.
for sv in range(1, 8):
    encode("g12_sv%d.ljpg" % sv, 37, 23, 1, 12, g12, sv, 0, ("+pl", "+bt"))
encode("g12_sv4_pt3.ljpg", 37, 23, 1, 12, g12, 4, 3, ("+pl", "+bt"))
encode("g12_p16_sv1.ljpg", 37, 23, 1, 12, g12, 1, 0)
encode("g12_p16_sv6.ljpg", 37, 23, 1, 12, g12, 6, 0)

g8 = image(37, 23, 1, 8)
write_pnm("g8.pgm", 37, 23, 1, 8, g8)
encode("g8_sv1.ljpg", 37, 23, 1, 8, g8, 1, 0)
encode("g8_sv7_pt2.ljpg", 37, 23, 1, 8, g8, 7, 2)

rgb8 = image(19, 11, 3, 8)
write_pnm("rgb8.ppm", 19, 11, 3, 8, rgb8)
encode("rgb8_sv1.ljpg", 19, 11, 3, 8, rgb8, 1, 0)
encode("rgb8_sv5.ljpg", 19, 11, 3, 8, rgb8, 5, 0)

g16 = image(16, 8, 1, 16, wild=True)
write_pnm("g16.pgm", 16, 8, 1, 16, g16)
encode("g16_sv1.ljpg", 16, 8, 1, 16, g16, 1, 0)
