"""The main time of every regime line of the demo plans agrees with the line.

    demo_main_times.py DUMP.json...   (svdb plan dump output)

For each regime line (kind 70) the transition before it holds То (285), and
То = Lр * i / (n * S) of the line: Lр is the working length 5415 the regime
program computed (L plus the approach and overrun it adds), or L (93) for a
regime the engineer gave by hand; i is 259, n 63, S 62. Milling (transition
keys 200-249) feeds by the minute, so S stands for n * S there. Where the
line holds the cutting power (5411), it is within the machine's N * eta
(5201 * 5202 of the operation's equipment block). Exit status 1 with one
line per fault; 0 when every line agrees and there was at least one.
"""

import json
import sys

RELATIVE = 1e-6  # six-byte reals keep about eleven digits


def number(value):
    """The number of a dumped value: "K:101", "0.5", "O:10.0[...]"."""
    if value is None:
        return None
    text = value.split(":", 1)[1] if value[:2] in ("I:", "K:", "R:", "O:") else value
    text = text.split("[", 1)[0].split('"', 1)[0]
    try:
        return float(text)
    except ValueError:
        return None


def entries(block):
    return {e["code"]: e["value"] for e in block.get("entries", [])}


def check(path):
    faults, checked = [], 0
    transition, equipment = None, {}
    with open(path, encoding="utf-8") as f:
        blocks = json.load(f)["blocks"]
    for index, block in enumerate(blocks):
        kind, values = block["kind"], entries(block)
        if kind == 30:
            equipment = values
        elif kind == 40:
            transition = values
        elif kind == 70 and transition is not None:
            key = number(transition.get(103))
            where = f"{path}: block {index} (transition {key:.0f})"
            main = number(transition.get(285))
            length = number(values.get(5415)) or number(values.get(93)) or number(
                transition.get(93))
            passes, feed, speed = (number(values.get(c)) for c in (259, 62, 63))
            if None in (main, length, passes, feed, speed) or feed <= 0 or speed <= 0:
                faults.append(f"{where}: То, L, i, S or n missing")
                continue
            expected = length * passes / (feed if 200 <= key < 250 else speed * feed)
            if abs(main - expected) > RELATIVE * max(1.0, expected):
                faults.append(f"{where}: То {main}, Lр*i/(n*S) gives {expected}")
            power = number(values.get(5411))
            limit = (number(equipment.get(5201)) or 0) * (number(equipment.get(5202)) or 0)
            if power is not None and limit > 0 and power > limit * (1 + RELATIVE):
                faults.append(f"{where}: cutting power {power} kW above N*eta {limit} kW")
            checked += 1
    if checked == 0:
        faults.append(f"{path}: no regime line")
    return faults


def main(paths):
    faults = [fault for path in paths for fault in check(path)]
    for fault in faults:
        print(fault)
    return 1 if faults or not paths else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
