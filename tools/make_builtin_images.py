#!/usr/bin/env python3
"""Draws the four small GIF images the local web server carries and prints
them as C++ byte arrays for src/core/viewer/builtin_images.cpp.

Each image is padded with a comment block to the exact size the server
announces for it. Run: python3 tools/make_builtin_images.py
"""

# Pictures: one character per pixel, mapped through the palette below.
FOLDER = [  # 16 x 16
    "................",
    "................",
    "..#####.........",
    ".#yyyyy#........",
    "#yyyyyyy#######.",
    "#ooooooooooooo#.",
    "#oyyyyyyyyyyyo#.",
    "#oyyyyyyyyyyyo#.",
    "#oyyyyyyyyyyyo#.",
    "#oyyyyyyyyyyyo#.",
    "#oyyyyyyyyyyyo#.",
    "#oyyyyyyyyyyyo#.",
    "#oooooooooooo##.",
    ".##############.",
    "................",
    "................",
]

EMPTY = ["." * 20] * 20  # 20 x 20, all transparent

START = [  # 16 x 16: a green start mark (a right-pointing triangle)
    "................",
    "...##...........",
    "...#g#..........",
    "...#gg#.........",
    "...#ggg#........",
    "...#gggg#.......",
    "...#ggggg#......",
    "...#gggggg#.....",
    "...#gggggg#.....",
    "...#ggggg#......",
    "...#gggg#.......",
    "...#ggg#........",
    "...#gg#.........",
    "...#g#..........",
    "...##...........",
    "................",
]

UPFOLD = [  # 16 x 14: a folder with an upward arrow
    "..#####.........",
    ".#yyyyy#........",
    "#yyyyyyy#######.",
    "#ooooooooooooo#.",
    "#oyyyyy#yyyyyo#.",
    "#oyyyy###yyyyo#.",
    "#oyyy#####yyyo#.",
    "#oyy#######yyo#.",
    "#oyyyyy#yyyyyo#.",
    "#oyyyyy#yyyyyo#.",
    "#oyyyyy#yyyyyo#.",
    "#oooooooooooo##.",
    ".##############.",
    "................",
]

# index 0 is transparent (white underneath)
PALETTE = [(255, 255, 255), (0, 0, 0), (255, 221, 96), (204, 153, 0), (40, 170, 60), (255, 255, 255), (0, 0, 0), (0, 0, 0)]
INDEX = {".": 0, "#": 1, "y": 2, "o": 3, "g": 4}


def lzw(pixels, min_size):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    size = min_size + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    nxt = eoi + 1
    emit(clear)
    w = ()
    for p in pixels:
        wp = w + (p,)
        if wp in table:
            w = wp
            continue
        emit(table[w])
        if nxt < 4096:
            table[wp] = nxt
            nxt += 1
            if nxt - 1 == (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            nxt, size = eoi + 1, min_size + 1
        w = (p,)
    if w:
        emit(table[w])
    emit(eoi)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(rows, target):
    width, height = len(rows[0]), len(rows)
    pixels = [INDEX[c] for row in rows for c in row]
    colours = 8 if max(pixels) > 3 else 4 if max(pixels) > 1 else 2
    depth = {2: 1, 4: 2, 8: 3}[colours]
    head = bytearray(b"GIF89a")
    head += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    head += bytes([0x80 | ((depth - 1) << 4) | (depth - 1), 0, 0])
    for r, g, b in PALETTE[:colours]:
        head += bytes([r, g, b])
    head += bytes([0x21, 0xF9, 4, 0x01, 0, 0, 0, 0])  # transparent index 0
    min_size = max(2, depth)
    data = lzw(pixels, min_size)
    image = bytearray([0x2C, 0, 0, 0, 0]) + width.to_bytes(2, "little") + height.to_bytes(2, "little") + b"\x00"
    image.append(min_size)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        image += bytes([len(chunk)]) + chunk
    image.append(0)
    body = bytes(head) + bytes(image)
    # Pad with a comment block: 0x21 0xFE, sub-blocks, 0x00.
    room = target - len(body) - 1
    note = b""
    if room >= 4:
        text = (b"Quarrow" * 40)[: room - 4]
        note = bytes([0x21, 0xFE, len(text)]) + text + b"\x00"
    elif room != 0:
        raise SystemExit(f"image too large for {target} bytes: {len(body) + 1}")
    result = body + note + b";"
    assert len(result) == target, (len(result), target)
    return result


def emit_array(name, data):
    lines = [f"const unsigned char {name}[{len(data)}] = {{"]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


if __name__ == "__main__":
    import sys
    images = {
        "kFolderGif": (FOLDER, 145),
        "kEmptyGif": (EMPTY, 58),
        "kStartGif": (START, 147),
        "kUpFoldGif": (UPFOLD, 151),
    }
    for name, (rows, size) in images.items():
        data = gif(rows, size)
        if len(sys.argv) > 1:
            open(f"{sys.argv[1]}/{name}.gif", "wb").write(data)
        print(emit_array(name, data))
        print()
