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

# A CMYK JPEG.
convert photo.png -colorspace CMYK -quality 95 cmyk.jpg

# Bad inputs.
: > empty.png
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
PY
