#!/usr/bin/env python3
"""Builds the limit deviation table of foundation/tolerance.cpp.

The ISO system of limits and fits (ISO 286-1) defines every tolerance field
by two numbers per size interval: the standard tolerance IT of the grade and
the fundamental deviation of the letter. The limit deviations (ISO 286-2)
follow from them by fixed rules:

  shafts a..h   es = -(fundamental),  ei = es - IT
  shafts k..z   ei = +(fundamental),  es = ei + IT
  holes  A..H   EI = +(fundamental of the shaft letter), ES = EI + IT
  holes  K..Z   ES = -(fundamental of the shaft letter), EI = ES - IT, with
                the special rule: K, M, N up to IT8 and P..ZC up to IT7 over
                3 mm up to 500 mm add delta = IT(n) - IT(n-1) to ES
                (and M6 over 250 to 315 mm has ES = -9 as the standard sets)
  N above IT8   ES = 0 over 3 mm up to 500 mm (the key slots' N9)
  js, JS        +-IT/2; grades 7 to 11 with an odd IT use (IT-1)/2
  j, J          no rule: tabulated directly

The IT values and fundamental deviations up to 3150 mm are the standard's
tabulated ones (its tables are the formulas' values after the standard's own
rounding and smoothing, so the tables and not the raw formulas are
authoritative). The script recomputes them from the formulas and reports
how far the tables lie from the formulas, as a check on the typing.

Above 3150 mm (up to 10000 mm) the IT values are those of GOST 25348, and
the fundamental deviations follow the formulas the standard gives for
sizes above 500 mm, rounded like its values above 500 mm. The fields c and
cd above 500 mm and v above 500 mm have no values in ISO 286-1; they follow
the formulas of those letters (c = 95 + 0.8D, cd = sqrt(c*d),
v = IT7 + 1.25D).

The table is kept in half micrometres (js5 over 18 to 30 mm is +-4.5 um) as
signed 16-bit numbers; a pair 0, 0 marks an interval the field does not
cover.

Usage:
  generate_tolerance.py            print the generated block
  generate_tolerance.py --write    replace the block in foundation/tolerance.cpp
  generate_tolerance.py --check    exit 1 when tolerance.cpp is not current
"""

import math
import os
import sys

# ---- size intervals (upper bounds, mm) ---------------------------------------

SET_A = [3, 6, 10, 18, 30, 50, 80, 120, 180, 250, 315, 400, 500, 630, 800,
         1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000]
SET_B = [3, 6, 10, 18, 30, 40, 50, 65, 80, 100, 120, 140, 160, 180, 200, 225,
         250, 280, 315, 355, 400, 450, 500, 560, 630, 710, 800, 900, 1000, 1120,
         1250, 1400, 1600, 1800, 2000, 2240, 2500, 2800, 3150, 3550, 4000, 4500,
         5000, 5600, 6300, 7100, 8000, 9000, 10000]
SET_C = sorted(SET_B + [14, 24])
SETS = {"A": SET_A, "B": SET_B, "C": SET_C}


def intervals(bounds):
    """(lower, upper) pairs; the first interval starts at 0."""
    return list(zip([0] + bounds[:-1], bounds))


def mean_size(lower, upper):
    """The geometric mean the standard's formulas use (1..3 for the first)."""
    return math.sqrt(max(lower, 1) * upper)


def a_index(lower, upper):
    """Index of the set A interval that contains (lower, upper]."""
    for i, (lo, hi) in enumerate(intervals(SET_A)):
        if lo <= lower and upper <= hi:
            return i
    raise ValueError((lower, upper))


# ---- standard tolerances IT (um) per set A interval -------------------------
# Up to 3150 mm: ISO 286-1 table 1. Above: GOST 25348.

IT = {
    4: [3, 4, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20,
        22, 25, 28, 33, 39, 46, 55, 68],
    5: [4, 5, 6, 8, 9, 11, 13, 15, 18, 20, 23, 25, 27,
        32, 36, 40, 47, 55, 65, 78, 96],
    6: [6, 8, 9, 11, 13, 16, 19, 22, 25, 29, 32, 36, 40,
        44, 50, 56, 66, 78, 92, 110, 135, 165, 200, 250, 310, 380],
    7: [10, 12, 15, 18, 21, 25, 30, 35, 40, 46, 52, 57, 63,
        70, 80, 90, 105, 125, 150, 175, 210, 260, 320, 400, 490, 600],
    8: [14, 18, 22, 27, 33, 39, 46, 54, 63, 72, 81, 89, 97,
        110, 125, 140, 165, 195, 230, 280, 330, 410, 500, 620, 760, 940],
    9: [25, 30, 36, 43, 52, 62, 74, 87, 100, 115, 130, 140, 155,
        175, 200, 230, 260, 310, 370, 440, 540, 660, 800, 980, 1200, 1500],
    10: [40, 48, 58, 70, 84, 100, 120, 140, 160, 185, 210, 230, 250,
         280, 320, 360, 420, 500, 600, 700, 860, 1050, 1300, 1550, 1950, 2400],
    11: [60, 75, 90, 110, 130, 160, 190, 220, 250, 290, 320, 360, 400,
         440, 500, 560, 660, 780, 920, 1100, 1350, 1650, 2000, 2500, 3100, 3800],
    12: [100, 120, 150, 180, 210, 250, 300, 350, 400, 460, 520, 570, 630,
         700, 800, 900, 1050, 1250, 1500, 1750, 2100, 2600, 3200, 4000, 4900, 6000],
}
IT_FACTOR = {4: None, 5: 7, 6: 10, 7: 16, 8: 25, 9: 40, 10: 64, 11: 100, 12: 160}
IT_FACTOR_LARGE = {4: 5, 5: 7, 6: 10, 7: 16, 8: 25, 9: 40, 10: 64, 11: 100, 12: 160}


def it(grade, lower, upper):
    values = IT[grade]
    i = a_index(lower, upper)
    if i >= len(values):
        raise KeyError("IT%d over %d" % (grade, lower))
    return values[i]


def round_large(x):
    """The standard's rounding of values for sizes above 500 mm."""
    for limit, step in ((60, 1), (100, 2), (200, 5), (500, 10), (1000, 20),
                        (2000, 50), (5000, 100), (10000, 200), (20000, 500)):
        if x <= limit:
            return step * math.floor(x / step + 0.5)
    return 1000 * math.floor(x / 1000 + 0.5)


def round_small_it(x):
    """The standard's rounding of IT values up to 500 mm."""
    for limit, step in ((60, 1), (100, 1), (200, 5), (500, 10), (1000, 10),
                        (2000, 50)):
        if x <= limit:
            return step * math.floor(x / step + 0.5)
    return 100 * math.floor(x / 100 + 0.5)


def it_formula(grade, lower, upper):
    d = mean_size(lower, upper)
    if upper <= 500:
        if IT_FACTOR[grade] is None:
            return None
        return round_small_it(IT_FACTOR[grade] * (0.45 * d ** (1 / 3) + 0.001 * d))
    return round_large(IT_FACTOR_LARGE[grade] * (0.004 * d + 2.1))


# ---- fundamental deviations of shafts (um, magnitudes) ----------------------
# Tabulated ones are keyed by the set whose intervals they follow.

SMALL_C = intervals(SET_C)[:25]   # up to 500 mm, set C
SMALL_B = intervals(SET_B)[:23]   # up to 500 mm, set B
SMALL_A = intervals(SET_A)[:13]   # up to 500 mm, set A
LARGE_B = intervals(SET_B)[23:39]  # 500 to 3150 mm, set B
LARGE_A = intervals(SET_A)[13:21]  # 500 to 3150 mm, set A

TABLE = {
    # upper deviations es of a..g (negative), magnitudes
    "a": (SMALL_B, [270, 270, 280, 290, 300, 310, 320, 340, 360, 380, 410, 460,
                    520, 580, 660, 740, 820, 920, 1050, 1200, 1350, 1500, 1650]),
    "b": (SMALL_B, [140, 140, 150, 150, 160, 170, 180, 190, 200, 220, 240, 260,
                    280, 310, 340, 380, 420, 480, 540, 600, 680, 760, 840]),
    "c": (SMALL_B, [60, 70, 80, 95, 110, 120, 130, 140, 150, 170, 180, 200, 210,
                    230, 240, 260, 280, 300, 330, 360, 400, 440, 480]),
    "d": (SMALL_A + LARGE_A, [20, 30, 40, 50, 65, 80, 100, 120, 145, 170, 190, 210, 230,
                              260, 290, 320, 350, 390, 430, 480, 520]),
    "e": (SMALL_A + LARGE_A, [14, 20, 25, 32, 40, 50, 60, 72, 85, 100, 110, 125, 135,
                              145, 160, 170, 195, 220, 240, 260, 290]),
    "f": (SMALL_A + LARGE_A, [6, 10, 13, 16, 20, 25, 30, 36, 43, 50, 56, 62, 68,
                              76, 80, 86, 98, 110, 120, 130, 145]),
    "g": (SMALL_A + LARGE_A, [2, 4, 5, 6, 7, 9, 10, 12, 14, 15, 17, 18, 20,
                              22, 24, 26, 28, 30, 32, 34, 38]),
    # lower deviations ei of k..z (positive)
    "k": (SMALL_A + LARGE_A, [0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5,
                              0, 0, 0, 0, 0, 0, 0, 0]),
    "m": (SMALL_A + LARGE_A, [2, 4, 6, 7, 8, 9, 11, 13, 15, 17, 20, 21, 23,
                              26, 30, 34, 40, 48, 58, 68, 76]),
    "n": (SMALL_A + LARGE_A, [4, 8, 10, 12, 15, 17, 20, 23, 27, 31, 34, 37, 40,
                              44, 50, 56, 66, 78, 92, 110, 135]),
    "p": (SMALL_A + LARGE_A, [6, 12, 15, 18, 22, 26, 32, 37, 43, 50, 56, 62, 68,
                              78, 88, 100, 120, 140, 170, 195, 240]),
    "r": (SMALL_C + LARGE_B, [10, 15, 19, 23, 23, 28, 28, 34, 34, 41, 43, 51, 54,
                              63, 65, 68, 77, 80, 84, 94, 98, 108, 114, 126, 132,
                              150, 155, 175, 185, 210, 220, 250, 260, 300, 330, 370,
                              400, 440, 460, 550, 580]),
    "s": (SMALL_C + LARGE_B, [14, 19, 23, 28, 28, 35, 35, 43, 43, 53, 59, 71, 79,
                              92, 100, 108, 122, 130, 140, 158, 170, 190, 208, 232, 252,
                              280, 310, 340, 380, 430, 470, 520, 580, 640, 720, 820,
                              920, 1000, 1100, 1250, 1400]),
    "t": (SMALL_C + LARGE_B, [None, None, None, None, None, None, 41, 48, 54, 66, 75,
                              91, 104, 122, 134, 146, 166, 180, 196, 218, 240, 268,
                              294, 330, 360,
                              400, 450, 500, 560, 620, 680, 780, 840, 960, 1050, 1200,
                              1350, 1500, 1650, 1900, 2100]),
    "u": (SMALL_C + LARGE_B, [18, 23, 28, 33, 33, 41, 48, 60, 70, 87, 102, 124, 144,
                              170, 190, 210, 236, 258, 284, 315, 350, 390, 435, 490, 540,
                              600, 660, 740, 840, 940, 1050, 1150, 1300, 1450, 1600,
                              1850, 2000, 2300, 2500, 2900, 3200]),
    "v": (SMALL_C, [None, None, None, None, 39, 47, 55, 68, 81, 102, 120, 146, 172,
                    202, 228, 252, 284, 310, 340, 385, 425, 475, 530, 595, 660]),
    "x": (SMALL_C, [20, 28, 34, 40, 45, 54, 64, 80, 97, 122, 146, 178, 210, 248,
                    280, 310, 350, 385, 425, 475, 525, 590, 660, 740, 820]),
    "z": (SMALL_C, [26, 35, 42, 50, 60, 73, 88, 112, 136, 172, 210, 258, 310, 365,
                    415, 465, 520, 575, 640, 710, 790, 900, 1000, 1100, 1250]),
}


def formula(letter, lower, upper):
    """The standard's formula for the fundamental deviation (unrounded)."""
    d = mean_size(lower, upper)
    large = upper > 500
    if letter == "a":
        return 265 + 1.3 * d if d <= 120 else 3.5 * d
    if letter == "b":
        return 140 + 0.85 * d if d <= 160 else 1.8 * d
    if letter == "c":
        return 52 * d ** 0.2 if d <= 40 else 95 + 0.8 * d
    if letter == "cd":
        return math.sqrt(fundamental("c", lower, upper) * fundamental("d", lower, upper))
    if letter == "d":
        return 16 * d ** 0.44
    if letter == "e":
        return 11 * d ** 0.41
    if letter == "f":
        return 5.5 * d ** 0.41
    if letter == "g":
        return 2.5 * d ** 0.34
    if letter == "k":
        return 0 if large else 0.6 * d ** (1 / 3)
    if letter == "m":
        return 0.024 * d + 12.6 if large else it(7, lower, upper) - it(6, lower, upper)
    if letter == "n":
        return 0.04 * d + 21 if large else 5 * d ** 0.34
    if letter == "p":
        return 0.072 * d + 37.8 if large else it(7, lower, upper) + 2.5
    if letter == "r":
        return math.sqrt(fundamental("p", lower, upper) * fundamental("s", lower, upper))
    if letter == "s":
        if d <= 50:
            return it(8, lower, upper) + 2.5
        return it(7, lower, upper) + 0.4 * d
    if letter == "t":
        return it(7, lower, upper) + 0.63 * d
    if letter == "u":
        return it(7, lower, upper) + d
    if letter == "v":
        return it(7, lower, upper) + 1.25 * d
    if letter == "x":
        return it(7, lower, upper) + 1.6 * d
    if letter == "z":
        return it(7, lower, upper) + 2.5 * d
    raise KeyError(letter)


def tabulated(letter, lower, upper):
    """The tabulated value for an interval, or None when there is none.

    An interval that spans several tabulated ones takes their common value;
    where only some of them have one (t over 18 to 30 mm) it takes that.
    """
    if letter not in TABLE:
        return None
    spans, values = TABLE[letter]
    found = []
    for (lo, hi), value in zip(spans, values):
        if lower <= lo and hi <= upper:
            found.append(value)
        elif lo <= lower and upper <= hi:
            found.append(value)
    found = [v for v in found if v is not None]
    if not found:
        return None
    if len(set(found)) != 1:
        raise ValueError("%s over %s to %s spans %s" % (letter, lower, upper, found))
    return found[0]


A_LETTERS = ("d", "e", "f", "g", "k", "m", "n", "p")


def fundamental(letter, lower, upper):
    if letter in A_LETTERS:
        lower, upper = intervals(SET_A)[a_index(lower, upper)]
    value = tabulated(letter, lower, upper)
    if value is not None:
        return value
    if upper <= 500:
        return None
    # Beyond the standard's tables: its formula, rounded like its values
    # above 500 mm.
    return round_large(formula(letter, lower, upper))


# ---- the fields --------------------------------------------------------------
# (field, grades, set, coverage per grade as (over, up to) in mm)

def cover(*groups):
    """cover((grades, over, to), ...) -> {grade: (over, to)}"""
    result = {}
    for grades, over, to in groups:
        for g in grades:
            result[g] = (over, to)
    return result


R = range
FIELDS = [
    ("H", "A", cover((R(4, 6), 0, 500), (R(6, 13), 0, 10000))),
    ("h", "A", cover((R(4, 6), 0, 500), (R(6, 12), 0, 10000), ([12], 0, 3150))),
    ("G", "A", cover(([5], 0, 500), ([6, 7], 0, 3150))),
    ("g", "A", cover(([4, 5], 0, 500), ([6], 0, 3150), ([7], 500, 3150))),
    ("K", "A", cover(([5, 8], 0, 500), ([6, 7], 0, 3150))),
    ("k", "A", cover(([4, 5], 0, 500), ([6, 7], 0, 3150))),
    ("M", "A", cover(([5], 0, 500), ([6, 7], 0, 3150), ([8], 3, 500))),
    ("m", "A", cover(([4, 5], 0, 500), ([6], 0, 3150), ([7], 3, 500))),
    ("N", "A", cover(([5, 8], 0, 500), ([6, 7, 9], 0, 3150))),
    ("n", "A", cover(([4, 5], 0, 500), ([6, 7], 0, 3150))),
    ("F", "A", cover(([7, 8], 0, 10000), ([9], 0, 3150))),
    ("f", "A", cover(([6, 9], 0, 3150), ([7, 8], 0, 10000))),
    ("E", "A", cover(([7], 500, 10000), ([8, 9], 0, 10000))),
    ("e", "A", cover(([7, 8, 9], 0, 10000))),
    ("D", "A", cover(([8, 9, 10], 0, 10000), ([11], 0, 3150))),
    ("d", "A", cover(([8, 9, 10], 0, 10000), ([11], 0, 3150))),
    ("P", "A", cover(([6], 0, 500), ([7, 9], 0, 3150))),
    ("p", "A", cover(([5], 0, 500), ([6], 0, 10000), ([7], 500, 10000))),
    ("Js", "A", cover(([5, 8], 0, 500), ([6, 7, 9], 0, 3150))),
    ("js", "A", cover(([4, 5], 0, 500), ([6, 7], 0, 3150))),
    ("(J", "A", cover(([6, 8], 0, 500))),
    ("(j", "A", cover(([5, 6, 7], 0, 500))),
    ("A", "B", cover(([11], 0, 500))),
    ("a", "B", cover(([11], 0, 500))),
    ("B", "B", cover(([11, 12], 0, 500))),
    ("b", "B", cover(([11, 12], 0, 500))),
    ("c", "B", cover(([8], 0, 500), ([10], 3150, 10000), ([11], 0, 10000))),
    ("cd", "B", cover(([10], 3150, 10000), ([11], 500, 10000))),
    ("R", "B", cover(([7], 0, 3150))),
    ("S", "B", cover(([7], 0, 3150))),
    ("T", "B", cover(([7], 18, 3150))),
    # U is kept on set C: its fundamental deviation differs between 18-24
    # and 24-30 mm, which set B does not separate.
    ("U", "C", cover(([8], 0, 3150))),
    ("r", "C", cover(([5], 0, 500), ([6], 0, 10000), ([7], 500, 10000))),
    ("s", "C", cover(([5], 0, 500), ([6, 7], 0, 10000))),
    ("t", "C", cover(([6], 24, 10000), ([7], 500, 10000), ([8], 500, 3150))),
    ("u", "C", cover(([6], 500, 10000), ([7], 0, 10000), ([8], 0, 3150))),
    ("v", "C", cover(([7, 8], 500, 3150))),
    ("x", "C", cover(([8], 0, 500))),
    ("z", "C", cover(([8], 0, 500))),
]

# j and J: ISO 286-2 directly, set A up to 500 mm, (upper, lower) in um.
J_TABLE = {
    ("(J", 6): [(2, -4), (5, -3), (5, -4), (6, -5), (8, -5), (10, -6), (13, -6),
                (16, -6), (18, -7), (22, -7), (25, -7), (29, -7), (33, -7)],
    ("(J", 8): [(6, -8), (10, -8), (12, -10), (15, -12), (20, -13), (24, -15),
                (28, -18), (34, -20), (41, -22), (47, -25), (55, -26), (60, -29),
                (66, -31)],
    ("(j", 5): [(2, -2), (3, -2), (4, -2), (5, -3), (5, -4), (6, -5), (6, -7),
                (6, -9), (7, -11), (7, -13), (7, -16), (7, -18), (7, -20)],
    ("(j", 6): [(4, -2), (6, -2), (7, -2), (8, -3), (9, -4), (11, -5), (12, -7),
                (13, -9), (14, -11), (16, -13), (16, -16), (18, -18), (20, -20)],
    ("(j", 7): [(6, -4), (8, -4), (10, -5), (12, -6), (13, -8), (15, -10), (18, -12),
                (20, -15), (22, -18), (25, -21), (26, -26), (29, -28), (31, -32)],
}


def delta(grade, lower, upper):
    return it(grade, lower, upper) - it(grade - 1, lower, upper)


SHAFT_UPPER = ("a", "b", "c", "cd", "d", "e", "f", "g", "h")


def limits(field, grade, lower, upper):
    """(upper, lower) deviation in half micrometres, None without values."""
    if field in ("(J", "(j"):
        es, ei = J_TABLE[(field, grade)][a_index(lower, upper)]
        return 2 * es, 2 * ei
    tol = 2 * it(grade, lower, upper)
    if field in ("js", "Js"):
        odd = it(grade, lower, upper) % 2 == 1
        half = tol // 2 - 1 if 7 <= grade <= 11 and odd else tol // 2
        return half, -half
    letter = field.lower()
    hole = field[0].isupper()
    f = 0 if letter == "h" else fundamental(letter, lower, upper)
    if f is None:
        return None
    f *= 2
    if letter in SHAFT_UPPER:
        es = -f
        return (-es + tol, -es) if hole else (es, es - tol)
    ei = f
    if not hole:
        return ei + tol, ei
    es = -ei
    special = lower >= 3 and upper <= 500 and (
        grade <= 8 if letter in ("k", "m", "n") else grade <= 7)
    if special:
        es += 2 * delta(grade, lower, upper)
    if field == "M" and grade == 6 and (lower, upper) == (250, 315):
        es = -2 * 9
    if field == "N" and grade > 8 and lower >= 3 and upper <= 500:
        es = 0
    return es, es - tol


def rows():
    result = []
    for field, set_name, grades in FIELDS:
        for grade in sorted(grades):
            over, to = grades[grade]
            pairs = []
            for lower, upper in intervals(SETS[set_name]):
                value = None
                if over <= lower and upper <= to:
                    value = limits(field, grade, lower, upper)
                    if value is None or value == (0, 0):
                        raise ValueError("%s%d has no value over %s" % (field, grade, lower))
                pairs.append(value or (0, 0))
            result.append((field, grade, set_name, pairs))
    return result


# ---- checks -----------------------------------------------------------------

# Limit deviations as ISO 286-2 tabulates them: field, grade, a size inside
# the interval, upper and lower deviation in um.
KNOWN = [
    ("H", 7, s, u, 0) for s, u in
    zip([2, 5, 8, 15, 25, 40, 60, 100, 150, 200, 300, 350, 450],
        [10, 12, 15, 18, 21, 25, 30, 35, 40, 46, 52, 57, 63])
] + [
    ("H", 7, 600, 70, 0), ("H", 7, 3000, 210, 0), ("H", 11, 2, 60, 0),
    ("H", 11, 25, 130, 0), ("H", 6, 40, 16, 0), ("H", 8, 40, 39, 0),
    ("H", 9, 40, 62, 0), ("H", 12, 40, 250, 0),
    ("h", 6, 2, 0, -6), ("h", 6, 15, 0, -11), ("h", 6, 25, 0, -13),
    ("h", 6, 40, 0, -16), ("h", 6, 60, 0, -19), ("h", 7, 40, 0, -25),
    ("h", 9, 40, 0, -62), ("h", 11, 40, 0, -160),
    ("js", 6, 15, 5.5, -5.5), ("js", 6, 25, 6.5, -6.5), ("js", 5, 25, 4.5, -4.5),
    ("js", 4, 2, 1.5, -1.5), ("js", 7, 40, 12, -12), ("Js", 7, 25, 10, -10),
    ("Js", 8, 15, 13, -13), ("js", 6, 600, 22, -22),
    ("k", 6, 2, 6, 0), ("k", 6, 5, 9, 1), ("k", 6, 8, 10, 1), ("k", 6, 15, 12, 1),
    ("k", 6, 25, 15, 2), ("k", 6, 40, 18, 2), ("k", 6, 60, 21, 2),
    ("k", 6, 100, 25, 3), ("k", 6, 600, 44, 0), ("k", 5, 25, 11, 2),
    ("n", 6, 2, 10, 4), ("n", 6, 5, 16, 8), ("n", 6, 15, 23, 12),
    ("n", 6, 25, 28, 15), ("n", 6, 40, 33, 17), ("n", 6, 60, 39, 20),
    ("p", 6, 2, 12, 6), ("p", 6, 5, 20, 12), ("p", 6, 15, 29, 18),
    ("p", 6, 25, 35, 22), ("p", 6, 40, 42, 26), ("p", 6, 60, 51, 32),
    ("p", 6, 100, 59, 37), ("p", 6, 600, 122, 78),
    ("s", 6, 35, 59, 43), ("s", 6, 45, 59, 43), ("s", 6, 60, 72, 53),
    ("s", 6, 70, 78, 59), ("s", 6, 90, 93, 71), ("s", 6, 110, 101, 79),
    ("s", 7, 530, 350, 280),
    ("r", 6, 60, 60, 41), ("r", 6, 70, 62, 43), ("r", 6, 530, 194, 150),
    ("u", 7, 20, 62, 41), ("u", 7, 530, 670, 600), ("t", 6, 530, 444, 400),
    ("x", 8, 2, 34, 20), ("z", 8, 2, 40, 26),
    ("e", 8, 25, -40, -73), ("e", 8, 40, -50, -89), ("f", 7, 25, -20, -41),
    ("f", 7, 40, -25, -50), ("f", 7, 600, -76, -146), ("g", 6, 25, -7, -20),
    ("g", 6, 40, -9, -25), ("d", 9, 25, -65, -117), ("d", 9, 40, -80, -142),
    ("d", 11, 3000, -520, -1870),
    ("c", 11, 2, -60, -120), ("c", 11, 35, -120, -280), ("c", 11, 45, -130, -290),
    ("b", 11, 2, -140, -200), ("b", 11, 35, -170, -330),
    ("a", 11, 2, -270, -330), ("a", 11, 35, -310, -470),
    ("A", 11, 2, 330, 270), ("B", 11, 35, 330, 170), ("c", 8, 25, -110, -143),
    ("G", 7, 25, 28, 7), ("G", 6, 25, 20, 7), ("F", 8, 25, 53, 20),
    ("F", 7, 40, 50, 25), ("E", 9, 25, 92, 40), ("E", 7, 600, 215, 145),
    ("D", 10, 25, 149, 65), ("D", 9, 40, 142, 80),
    ("K", 7, 2, 0, -10), ("K", 7, 5, 3, -9), ("K", 7, 25, 6, -15),
    ("K", 7, 40, 7, -18), ("K", 6, 25, 2, -11), ("K", 6, 300, 5, -27),
    ("K", 6, 450, 8, -32), ("K", 8, 450, 29, -68), ("K", 5, 5, 0, -5),
    ("K", 7, 600, 0, -70),
    ("M", 7, 2, -2, -12), ("M", 7, 5, 0, -12), ("M", 7, 25, 0, -21),
    ("M", 6, 15, -4, -15), ("M", 6, 300, -9, -41), ("M", 8, 5, 2, -16),
    ("M", 7, 600, -26, -96),
    ("N", 7, 2, -4, -14), ("N", 7, 5, -4, -16), ("N", 7, 25, -7, -28),
    ("N", 6, 5, -5, -13), ("N", 8, 5, -2, -20), ("N", 8, 2, -4, -18),
    ("N", 7, 600, -44, -114),
    ("P", 7, 2, -6, -16), ("P", 7, 5, -8, -20), ("P", 7, 25, -14, -35),
    ("P", 6, 25, -18, -31), ("P", 7, 600, -78, -148),
    ("R", 7, 2, -10, -20), ("R", 7, 5, -11, -23), ("R", 7, 25, -20, -41),
    ("R", 7, 60, -30, -60), ("R", 7, 70, -32, -62),
    ("S", 7, 2, -14, -24), ("S", 7, 5, -15, -27), ("S", 7, 25, -27, -48),
    ("S", 7, 60, -42, -72),
    ("T", 7, 28, -33, -54), ("T", 7, 35, -39, -64), ("T", 7, 45, -45, -70),
    ("U", 8, 2, -18, -32), ("U", 8, 5, -23, -41), ("U", 8, 20, -41, -74),
    ("U", 8, 28, -48, -81),
    # the key slots' fields: N9, P9, JS9 (shaft), D10 (hub)
    ("N", 9, 2, -4, -29), ("N", 9, 10, 0, -36), ("N", 9, 25, 0, -52),
    ("N", 9, 450, 0, -155), ("N", 9, 600, -44, -219),
    ("P", 9, 2, -6, -31), ("P", 9, 10, -15, -51), ("P", 9, 25, -22, -74),
    ("P", 9, 450, -68, -223), ("P", 9, 600, -78, -253),
    ("Js", 9, 10, 18, -18), ("Js", 9, 15, 21, -21), ("Js", 9, 600, 87, -87),
    ("D", 10, 10, 98, 40), ("D", 10, 600, 540, 260),
    ("(J", 6, 25, 8, -5), ("(J", 8, 25, 20, -13), ("(j", 5, 25, 5, -4),
    ("(j", 6, 25, 9, -4), ("(j", 7, 25, 13, -8),
]


def lookup(table, field, grade, size):
    for f, g, set_name, pairs in table:
        if f == field and g == grade:
            for (lower, upper), pair in zip(intervals(SETS[set_name]), pairs):
                if lower < size <= upper:
                    return pair
    return None


def check(table):
    failures = 0
    for field, grade, size, upper, lower in KNOWN:
        got = lookup(table, field, grade, size)
        want = (round(2 * upper), round(2 * lower))
        if got != want:
            failures += 1
            print("mismatch %s%d at %s: %s, standard %s" % (field, grade, size, got, want),
                  file=sys.stderr)
    # Tabulated values against the formulas: a report, not a failure (the
    # standard smooths its tables), unless one is far off (a typing error).
    far = 0
    for letter, (spans, values) in TABLE.items():
        for (lower, upper), value in zip(spans, values):
            if value is None or letter == "k":
                continue
            x = formula(letter, lower, upper)
            if abs(x - value) > max(3, 0.08 * value):
                far += 1
                if VERBOSE:
                    print("%s over %s mm: table %s, formula %.1f" % (letter, lower, value, x),
                          file=sys.stderr)
    for grade, values in IT.items():
        for i, value in enumerate(values):
            lower, upper = intervals(SET_A)[i]
            x = it_formula(grade, lower, upper)
            if x is not None and abs(x - value) > max(2, 0.15 * value):
                far += 1
                if VERBOSE:
                    print("IT%d over %s mm: table %s, formula %s" % (grade, lower, value, x),
                          file=sys.stderr)
    return failures, far


# ---- output -----------------------------------------------------------------

VERBOSE = "--verbose" in sys.argv

BEGIN = "// ---- generated by tools/tolerance/generate_tolerance.py: do not edit ----"
END = "// ---- end of generated table ----"


def array_name(field, grade):
    return "k" + field.replace("(", "Paren") + str(grade)


def render(table):
    lines = [BEGIN]
    for field, grade, set_name, pairs in table:
        lines.append("constexpr int16_t %s[] = {" % array_name(field, grade))
        for i in range(0, len(pairs), 7):
            lines.append("    " + " ".join("%d, %d," % p for p in pairs[i:i + 7]))
        lines.append("};")
        lines.append("static_assert(std::size(%s) == 2 * std::size(kSet%s));"
                     % (array_name(field, grade), set_name))
    lines.append("")
    lines.append("constexpr FieldRow kFields[] = {")
    for field, grade, set_name, pairs in table:
        lines.append('    {"%s", %d, IntervalSet::k%s, %s},'
                     % (field, grade, set_name, array_name(field, grade)))
    lines.append("};")
    lines.append(END)
    return "\n".join(lines) + "\n"


def main():
    table = rows()
    for _, _, _, pairs in table:
        for pair in pairs:
            for v in pair:
                if not -32768 <= v <= 32767:
                    raise ValueError("value out of range: %d" % v)
    failures, far = check(table)
    print("%d known values checked, %d mismatches; %d tabulated values far from the formulas"
          % (len(KNOWN), failures, far), file=sys.stderr)
    if failures:
        sys.exit(1)
    text = render(table)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                          "foundation", "tolerance.cpp")
    if len(sys.argv) > 1 and sys.argv[1] in ("--write", "--check"):
        with open(target, encoding="utf-8") as f:
            current = f.read()
        begin = current.index(BEGIN)
        end = current.index(END) + len(END) + 1
        updated = current[:begin] + text + current[end:]
        if sys.argv[1] == "--check":
            sys.exit(0 if updated == current else 1)
        with open(target, "w", encoding="utf-8") as f:
            f.write(updated)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
