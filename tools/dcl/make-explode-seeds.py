#!/usr/bin/env python3
"""Writes the seed corpus of the explode fuzzer: small valid streams in both
literal modes and all three dictionary sizes, with copies of every kind.

    tools/dcl/make-explode-seeds.py tests/fuzz/fuzz_explode
"""
import os
import sys

LITERAL_LENGTHS = [int(x) for x in """
11 12 12 12 12 12 12 12 12  8  7 12 12  7 12 12 12 12 12 12 12 12 12 12 12 12 13 12 12 12 12 12
 4 10  8 12 10 12 10  8  7  7  8  9  7  6  7  8  7  6  7  7  7  7  8  7  7  8  8 12 11  7  9 11
12  6  7  6  6  5  7  8  8  6 11  9  6  7  6  6  7 11  6  6  6  7  9  8  9  9 11  8 11  9 12  8
12  5  6  6  6  5  6  6  6  5 11  7  5  6  5  5  6 10  5  5  5  5  8  7  8  8 10 11 11 12 12 12
""".split()] + [13] * 48 + [12] * 48 + [int(x) for x in """
13 12 13 13 13 12 13 13 13 12 13 13 13 13 12 13 13 13 12 12 12 13 13 13 13 13 13 13 13 13 13 13
""".split()]
LENGTH_LENGTHS = [3, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7]
LENGTH_BASE = [2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264]
LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8]
DISTANCE_LENGTHS = [2] + [4] * 2 + [5] * 4 + [6] * 15 + [7] * 26 + [8] * 16


def canonical(lengths):
    """Codes as bit strings in sending order (canonical, then inverted)."""
    codes, code, previous = {}, 0, None
    for symbol in sorted(range(len(lengths)), key=lambda s: (lengths[s], s)):
        n = lengths[symbol]
        if previous is not None:
            code = (code + 1) << (n - previous)
        previous = n
        codes[symbol] = format(code ^ ((1 << n) - 1), "0%db" % n)
    return codes


LITERALS, LENGTHS, DISTANCES = canonical(LITERAL_LENGTHS), canonical(LENGTH_LENGTHS), canonical(DISTANCE_LENGTHS)


def plain(value, count):
    return "".join("1" if value >> i & 1 else "0" for i in range(count))


def length_bits(length):
    row = max(r for r in range(16) if LENGTH_BASE[r] <= length)
    return LENGTHS[row] + plain(length - LENGTH_BASE[row], LENGTH_EXTRA[row])


def encode(data, literal_mode, size_code):
    """A simple greedy parse; good enough for seeds."""
    bits, window, i = [], 64 << size_code, 0
    while i < len(data):
        best_length, best_distance = 0, 0
        for distance in range(1, min(i, window) + 1):
            n = 0
            while n < 518 and i + n < len(data) and data[i + n] == data[i + n - distance]:
                n += 1
            if n > best_length and (n > 2 or distance <= 256):
                best_length, best_distance = n, distance
        if best_length >= 2:
            low = 2 if best_length == 2 else size_code
            value = best_distance - 1
            bits.append("1" + length_bits(best_length) + DISTANCES[value >> low] + plain(value, low))
            i += best_length
        else:
            bits.append("0" + (LITERALS[data[i]] if literal_mode else plain(data[i], 8)))
            i += 1
    bits.append("1" + length_bits(519))
    stream = "".join(bits)
    stream += "0" * (-len(stream) % 8)
    body = bytes(int(stream[k:k + 8][::-1], 2) for k in range(0, len(stream), 8))
    return bytes([literal_mode, size_code]) + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    text = b"The compressed entry stream: literals, copies and an end marker.\r\n" * 3
    samples = {
        "empty": b"",
        "one-byte": b"A",
        "run": b"A" * 600,
        "pattern": b"ab" * 100 + b"abc" * 100,
        "text": text,
        "all-bytes": bytes(range(256)) + bytes(range(255, -1, -1)),
        "binary": bytes((i * 7 + (i >> 3)) & 0xFF for i in range(700)) * 2,
    }
    for name, data in samples.items():
        for literal_mode in (0, 1):
            for size_code in (4, 5, 6):
                if name not in ("text", "binary") and size_code != 6:
                    continue
                path = os.path.join(out, "%s-%d-%d" % (name, literal_mode, size_code))
                with open(path, "wb") as f:
                    f.write(encode(data, literal_mode, size_code))


if __name__ == "__main__":
    main()
