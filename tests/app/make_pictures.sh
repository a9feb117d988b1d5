#!/usr/bin/env bash
# Makes the picture files the Load picture tests open, with ImageMagick and
# exiftool, into the folder given: one small picture in every format the
# tests read, and the bad inputs a user may hand the dialog.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"

# An asymmetric colour picture of 40 x 30: its left half red, right half blue,
# a white band at the top, so every turn and flip shows.
convert -size 40x30 xc:red -fill blue -draw "rectangle 20,0 39,29" \
    -fill white -draw "rectangle 0,0 39,4" photo.png
convert photo.png -quality 95 photo.jpg
convert photo.png photo.gif
convert photo.png -compress lzw photo.tif
convert photo.png -quality 95 photo.webp
convert photo.png photo.bmp
# The same JPEG tagged to be shown turned a quarter clockwise (orientation 6).
cp photo.jpg oriented.jpg
exiftool -q -overwrite_original -Orientation=6 -n oriented.jpg

# A phone picture: 96 x 77 in the four display greys, as a 24-bit bitmap.
convert -size 96x20 xc:black -size 96x20 xc:'#808080' -size 96x20 xc:'#C0C0C0' \
    -size 96x17 xc:white -append -type TrueColor BMP3:phone.bmp

# Wide and tall pictures, for where the picture is cut.
convert -size 50x400 gradient:black-white -rotate 90 wide.png

# A palette PNG with a transparent colour: its left half transparent.
convert -size 40x30 xc:black -fill none -draw "color 0,0 reset" \
    -fill black -draw "rectangle 20,0 39,29" -type PaletteAlpha PNG8:palette-alpha.png

# A JPEG big enough to be decoded reduced for the first preview (1600 x 1200:
# half its size), so that "As it is" reads its file again.
convert -size 1600x1200 gradient:navy-orange -quality 90 big.jpg

# A CMYK JPEG.
convert photo.png -colorspace CMYK -quality 95 cmyk.jpg

# Bad inputs.
: > empty.png
# Every format cut short: a picture with detail everywhere, each file's first
# 60 percent (mid-way through the pixels), and a JPEG's first 3000 bytes.
convert -seed 7 -size 400x300 plasma:fractal detailed.png
convert detailed.png -quality 90 detailed.jpg
convert detailed.png -quality 90 -interlace Plane progressive.jpg
convert detailed.png detailed.gif
convert detailed.png -compress none detailed.tif
convert detailed.png -quality 90 detailed.webp
convert detailed.png -type TrueColor BMP3:detailed.bmp
for f in detailed.png detailed.jpg progressive.jpg detailed.gif detailed.tif detailed.webp \
    detailed.bmp; do
    head -c $(($(stat -c %s "$f") * 6 / 10)) "$f" >"cut-$f"
done
head -c 3000 detailed.jpg >cut-3000.jpg
printf 'Not a picture, only words.\n' > words.png
head -c 300 photo.jpg > truncated.jpg
# The JPEG with 16 bits a sample claimed in its frame header (SOF0's
# precision byte): no decoder here reads it.
python3 - <<'PY'
data = bytearray(open("photo.jpg", "rb").read())
i = 2
while i + 4 < len(data):
    marker = data[i + 1]
    length = (data[i + 2] << 8) | data[i + 3]
    if marker in (0xC0, 0xC1, 0xC2):
        data[i + 4] = 16
        break
    i += 2 + length
open("sixteen-bit.jpg", "wb").write(bytes(data))

# Decompression bombs: headers that claim 50000 x 50000 pixels over a few
# bytes of data.
import struct, zlib
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 50000, 50000, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"\0" * 1000)) + chunk(b"IEND", b"")
open("bomb.png", "wb").write(png)
gif = b"GIF89a" + struct.pack("<HH", 50000, 50000) + b"\x80\x00\x00" + b"\0\0\0\xff\xff\xff"
gif += b"\x2c" + struct.pack("<HHHH", 0, 0, 50000, 50000) + b"\x00" + b"\x02\x02\x4c\x01\x00\x3b"
open("bomb.gif", "wb").write(gif)

def flat_png(name, width, height, depth, colour, channels, sample):
    """A whole PNG of one colour, made row by row: small on disk, however
    big the picture (its rows compress to almost nothing)."""
    row = b"\0" + bytes(sample) * (width * channels * depth // 8 // len(sample)) if depth >= 8 \
        else b"\0" + bytes([sample[0]]) * ((width * depth + 7) // 8)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    with open(name, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
                  chunk(b"IEND", b""))
# The size bounds, each alone: a side of 49999 is read and one of 50000 is
# not; 100 megapixels are read and one row more is not. The 100-megapixel
# picture is 16-bit RGBA, 800 MB at its own depth, 400 MB at 8 bits.
flat_png("side-49999.png", 49999, 2, 8, 0, 1, [0x80])
flat_png("side-50000.png", 50000, 2, 8, 0, 1, [0x80])
flat_png("mp-10000x10000-rgba16.png", 10000, 10000, 16, 6, 4,
         [0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0xFF, 0xFF])
flat_png("mp-10001x10000.png", 10001, 10000, 1, 0, 1, [0xFF])
PY
