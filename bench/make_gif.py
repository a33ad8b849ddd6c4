#!/usr/bin/python3
"""Writes a black-and-white animated GIF of a ball rolling across the
picture, with uncompressed LZW codes (a clear code every 250 pixels keeps
them 9 bits wide): no picture library needed.
Usage: make_gif.py OUT.gif WIDTH HEIGHT FRAMES [DELAY_CS]"""
import struct
import sys


def lzw(pixels):
    out, pending, bits, since = bytearray(), 0, 0, 0

    def put(code):
        nonlocal pending, bits
        pending |= code << bits
        bits += 9
        while bits >= 8:
            out.append(pending & 0xff)
            pending >>= 8
            bits -= 8

    put(256)
    for pixel in pixels:
        if since == 250:
            put(256)
            since = 0
        since += 1
        put(pixel)
    put(257)
    if bits:
        out.append(pending & 0xff)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        piece = data[at:at + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out) + b"\0"


def main():
    path, width, height, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    delay = int(sys.argv[5]) if len(sys.argv) > 5 else 4
    gif = bytearray(b"GIF89a" + struct.pack("<HH", width, height) + bytes([0xf7, 0, 0]))
    for i in range(256):
        gif += bytes([0, 0, 0]) if i == 1 else bytes([255, 255, 255])
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    radius = height / 8
    for f in range(frames):
        cx = radius + (width - 2 * radius) * f / max(1, frames - 1)
        cy = height / 2 + height / 4 * ((f % 50) / 25 - 1)
        pixels = [1 if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius else 0
                  for y in range(height) for x in range(width)]
        gif += b"\x21\xf9\x04\x04" + struct.pack("<H", delay) + b"\0\0,"
        gif += struct.pack("<HHHH", 0, 0, width, height) + b"\0\x08" + blocks(lzw(pixels))
    with open(path, "wb") as file:
        file.write(gif + b";")


main()
