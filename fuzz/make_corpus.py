#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Layouts as in foundation/recordfile.h and foundation/table.h; the input of
fuzz_index_search as described at the top of fuzz_index_search.cpp.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP = 0x5A8C6C21


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def block(level, entries):
    b = bytearray(512)
    b[0], b[1] = level, len(entries)
    for i, (key, ptr) in enumerate(entries):
        struct.pack_into("<qI", b, 2 + 12 * i, key, ptr)
    b[511] = ~level & 0xFF
    return bytes(b)


def tree(leaf_entries, fanout):
    """A sound tree over sorted (key, address) pairs; block 0 is the root."""
    levels = [[leaf_entries[i:i + fanout] for i in range(0, len(leaf_entries), fanout)] or [[]]]
    while len(levels[-1]) > 1:
        levels.append([None] * ((len(levels[-1]) + fanout - 1) // fanout))
    # Number the blocks: root 0, then every other block in level order.
    order = [(len(levels) - 1, 0)]
    for lv in range(len(levels) - 2, -1, -1):
        order += [(lv, i) for i in range(len(levels[lv]))]
    number = {pos: n for n, pos in enumerate(order)}
    last = {}
    blocks = {}
    for lv in range(len(levels)):
        for i, ents in enumerate(levels[lv]):
            if lv > 0:
                kids = range(i * fanout, min((i + 1) * fanout, len(levels[lv - 1])))
                ents = [(last[(lv - 1, k)], number[(lv - 1, k)]) for k in kids]
            if ents:
                last[(lv, i)] = ents[-1][0]
            blocks[number[(lv, i)]] = block(lv, ents)
    return b"".join(blocks[n] for n in range(len(order)))


def search_input(flags, keys, blocks, path=b""):
    assert len(keys) == 1 + (flags & 7)
    return bytes([flags]) + b"".join(struct.pack("<q", k) for k in keys) + path + blocks


def cursor_path(current_block, current_entry, blocks, entries):
    return bytes([current_block, current_entry]) + struct.pack("<5I", *blocks) + bytes(entries)


def data_file(records, record_size=0, long_prefix=False, stamp=STAMP):
    head = bytearray(32)
    struct.pack_into("<HHBBHI", head, 0, 302, record_size, 0, 1 if long_prefix else 0, 0, stamp)
    out = bytes(head)
    for r in records:
        if record_size:
            out += r.ljust(record_size, b"\0")[:record_size]
        else:
            out += struct.pack("<I" if long_prefix else "<H", len(r)) + r
    return out


def main():
    # fuzz_index_search: flags as described in fuzz_index_search.cpp.
    t = "fuzz_index_search"
    put(t, "one_leaf", search_input(0x02, [5, 30, 60], tree([(10 * (i + 1), i) for i in range(5)], 42)))
    put(t, "empty_root", search_input(0x00, [0], block(0, [])))
    put(t, "two_levels_var2_handles",
        search_input(0xA3, [-1, 0, 500, 1 << 40], tree([(i * 7 - 300, 10 * i) for i in range(126)], 42)))
    dup = sorted((k // 3, i) for i, k in enumerate(range(30)))
    put(t, "three_levels_fixed16_dups",
        search_input(0x95, [-5, 0, 3, 4, 9, 10], tree(dup, 4)))
    put(t, "var4_restored_path",
        search_input(0x71, [7, 100], tree([(i, 12 * i) for i in range(20)], 4),
                     cursor_path(2, 1, [0, 2, 0, 0, 0], [1, 1, 0, 0, 0])))
    put(t, "fixed16_leaf_path_shared",
        search_input(0xD1, [3, 19], tree([(i, i) for i in range(20)], 4),
                     cursor_path(3, 1, [0, 1, 3, 0, 0], [0, 0, 1, 0, 0])))
    bad = bytearray(tree([(i, i) for i in range(50)], 42))
    struct.pack_into("<I", bad, 2 + 8, 7)  # root's first child beyond the file
    put(t, "child_beyond_file", search_input(0x01, [3, 45], bytes(bad)))

    # fuzz_read_records: whole data files.
    t = "fuzz_read_records"
    put(t, "fixed8", data_file([struct.pack("<q", k) for k in (5, 3, 9, 3, -1)], 8))
    put(t, "fixed12_dups_mtime",
        data_file([struct.pack("<qI", i % 7, i) for i in range(50)], 12, stamp=0))
    put(t, "fixed8_three_levels", data_file([struct.pack("<q", (i * 7919) % 2000) for i in range(1800)], 8))
    put(t, "var2", data_file([struct.pack("<qq", i % 11, -i) + bytes(i % 9) for i in range(60)]))
    put(t, "var4_long",
        data_file([struct.pack("<qq", i, 100 - i) + bytes([i]) * (i * 37 % 300) for i in range(12)],
                  long_prefix=True))
    put(t, "var2_short_key2", data_file([struct.pack("<q", 1), struct.pack("<qq", 2, 2)]))

    # fuzz_values: typed values and number texts.
    t = "fuzz_values"
    put(t, "text", b"C\xc2\xe0\xeb\0")
    put(t, "integer", b"I" + struct.pack("<i", -123456))
    put(t, "long", b"K" + struct.pack("<q", 1 << 40))
    put(t, "real", b"R\0" + bytes([0x84, 0, 0, 0, 0, 0x20]))  # 10.0
    put(t, "fraction", b"R\x01" + struct.pack("<iH", -7, 4))
    put(t, "tolerance", b"O\0" + bytes([0x81, 0, 0, 0, 0, 0]) + bytes([0x7A, 0, 0, 0, 0, 0x4C])
        + bytes([0x7A, 0, 0, 0, 0, 0xCC]) + b"H7\0\0\0\0\0\0\0\0\0")
    for name, text in [("decimal", b"-12.5e3"), ("tenth", b"0.1"), ("mixed", b"1 1/2"),
                       ("quarter", b"3/4"), ("tiny", b"1e-40"), ("huge", b"9e99")]:
        put(t, name, text)

    # fuzz_plan_file: plan files (layout in plan/planfiles.h).
    t = "fuzz_plan_file"

    def entry(code, value):
        return struct.pack("<HH", len(value) + 4, code) + value

    def vblock(kind, entries):
        body = b"".join(entry(c, v) for c, v in entries)
        b = bytes([kind]) + struct.pack("<H", len(body)) + body
        return b + struct.pack("<H", sum(b) & 0xFFFF)

    def plan(blocks, dbtype=3):
        head = struct.pack("<HHHH", 0, 0, dbtype, 302)
        return head + struct.pack("<H", sum(head)) + b"".join(blocks)

    def I(v):
        return b"I" + struct.pack("<i", v)

    def C(text):
        return b"C" + text.encode("cp1251") + b"\0"

    options = vblock(0, [(1, I(5)), (2, I(0)), (3, I(5)), (4, I(1)), (5, I(1)), (6, I(1)), (7, I(0))])
    part = vblock(10, [(2007, C("Вал")), (2006, C("ДМЗ.711141.001"))])
    title = vblock(11, [(2000, C("АО ДМЗ")), (1957, I(2)), (2021, C("ОК-00012"))])
    operation = [vblock(20, [(100, I(4110)), (101, I(5))]), vblock(30, [(1965, b"K" + struct.pack("<q", 1020105001))]),
                 vblock(40, [(1982, C("Точить поверхность 1"))]), vblock(60, [(2500, I(1))]),
                 vblock(50, [(1980, I(3))]), vblock(70, [(2102, b"R\0" + bytes([0x88, 0, 0, 0, 0, 0x0E]))]),
                 vblock(41, []), vblock(40, [(1982, C("Сверлить"))]), vblock(42, [])]
    put(t, "empty_plan", plan([options, part, title]))
    put(t, "one_operation", plan([options, part, title] + operation))
    put(t, "kit_before_transition", plan([options, part, title, vblock(60, [(1, I(1))])] + operation))
    put(t, "header_only", plan([]))

    # fuzz_plan_summary: plan files as the open dialog and the integrator read them.
    t = "fuzz_plan_summary"
    named = vblock(11, [(2000, C("АО ДМЗ")), (2006, C("ДМЗ.711141.001")), (2007, C("Вал"))])
    put(t, "shaft", plan([options, part, named] + operation))
    put(t, "two_titles", plan([named, vblock(0, [(4, I(0)), (5, I(1))]),
                               vblock(11, [(2007, C("Втулка"))])]))
    put(t, "no_designation", plan([options, vblock(11, [(2006, C("  ")), (2007, C("Ось"))])]))
    damaged = plan([options, named]) + vblock(20, [(100, I(1))])[:-2] + b"\xff\xff"
    put(t, "damaged_after_title", damaged)
    bad = bytearray(plan([options, named]))
    bad[8] ^= 1
    put(t, "bad_header", bytes(bad))
    put(t, "short", b"\0\0\3\0\x2e")

    # fuzz_route_card: plan files as the documents program prints them.
    t = "fuzz_route_card"
    route = vblock(40, [(2056, C("@Контроль ОТК"))])
    put(t, "shaft", plan([options, part, named] + operation + [route]))
    put(t, "no_operation", plan([options, part, named]))
    put(t, "damaged_after_title", damaged)

    # fuzz_operation_card: plans with inspection codes, "$" texts and regimes.
    t = "fuzz_operation_card"
    inspection = vblock(40, [(2056, C("@00000012Контролировать диаметр 25h9 #2")), (285, I(2))])
    regime = vblock(70, [(63, I(1000)), (259, I(2)), (290, I(1))])
    put(t, "shaft", plan([options, part, named] + operation + [inspection, regime]))
    put(t, "dollar", plan([options, part, named] + operation + [vblock(40, [(2056, C("$Снять"))])]))
    put(t, "no_operation", plan([options, part, named]))

    # fuzz_part_model: part-model files (N.DET): the plan file's layout with
    # surface blocks (kind 5), each naming its surface in concept 2067.
    t = "fuzz_part_model"
    surface = lambda name, extra: vblock(5, [(2067, C(name))] + extra)
    put(t, "empty", plan([], dbtype=0))
    put(t, "two_surfaces", plan([surface("S1", [(700, I(5))]), surface("П20h7", [(94, I(20))])], dbtype=0))
    put(t, "same_name_twice", plan([surface("S1", []), surface("S1", [(700, I(1))])], dbtype=0))
    put(t, "not_a_surface", plan([vblock(20, [(100, I(4110))]), surface("S2", [])], dbtype=0))

    # fuzz_computer: program code (engine/language.h), run over concepts 1..8.
    t = "fuzz_computer"
    real25 = b"R\0" + bytes([0x82, 0, 0, 0, 0, 0x20])  # 2.5
    put(t, "compare_assign", bytes([254, 10, 1, 1, 0, 2]) + I(7) + bytes([210, 6, 0, 2]) + I(3) + bytes([255]))
    put(t, "or_brackets", bytes([254, 10, 1, 1, 0, 2]) + I(8) + bytes([208, 30, 1, 3, 0, 2]) + real25
        + bytes([209, 20, 33, 1, 7, 0, 1, 3, 0, 255]))
    put(t, "formula_table", bytes([254, 251, 7, 0, 2]) + I(1) + bytes([252, 8, 0, 2]) + I(5)
        + bytes([251, 3, 0, 2]) + I(2) + bytes([255]))
    put(t, "functions", bytes([254, 35, 1, 3, 0, 36, 1, 3, 0, 50, 1, 3, 0, 53, 1, 1, 0, 2]) + I(-4)
        + bytes([249, 1, 0, 6, 0, 248, 1, 2, 0, 34, 1, 1, 0, 1, 3, 0]))

    # fuzz_program_text: a kind byte (index into kAllProgramKinds: formula,
    # equipment condition, tool program, cutting regime, time norm), then a
    # program text of the demo database in CP1251.
    t = "fuzz_program_text"
    programs = os.path.join(HERE, "..", "resources", "demo-db", "programs")
    for name, kind in [("1-kmv-steel.txt", 0), ("100010001-steady-rest-follower.txt", 2)]:
        with open(os.path.join(programs, name), encoding="utf-8") as f:
            put(t, name[:-4], bytes([kind]) + f.read().encode("cp1251"))
    for name in sorted(os.listdir(programs)):
        if name.startswith("3000001") and name.endswith(".txt"):
            with open(os.path.join(programs, name), encoding="utf-8") as f:
                put(t, name[:-4], bytes([3]) + f.read().encode("cp1251"))
            break

    # fuzz_table_load: a table byte (index into kTables of the target), then
    # the first lines of a demo table's dump (JSON Lines, UTF-8).
    t = "fuzz_table_load"
    demo = os.path.join(HERE, "..", "resources", "demo-db")
    for table, index in [("FIRM", 5), ("CONSEPT", 0), ("TOOLS", 11), ("PRTAB", 9), ("COMMTAB", 12)]:
        with open(os.path.join(demo, table + ".jsonl"), encoding="utf-8") as f:
            lines = f.read().splitlines()[:4]
        put(t, table.lower(), bytes([index]) + "\n".join(lines).encode("utf-8") + b"\n")
    put(t, "bad_json", bytes([5]) + b'{"key": 1, "answer": "x"\n')

    # fuzz_tables: a mode byte (0 COMMTAB, 1 PRTAB, 2 FIRM), then the records
    # of the demo database's data file of that table (the file after its
    # 32-byte header); written when the build has made the demo database.
    t = "fuzz_tables"
    built = os.path.join(HERE, "..", "build", "demo-db")
    for mode, table in [(0, "COMMTAB"), (1, "PRTAB"), (2, "FIRM")]:
        path = os.path.join(built, table + ".DAT")
        if os.path.exists(path):
            with open(path, "rb") as f:
                put(t, "demo_" + table.lower(), bytes([mode]) + f.read()[32:])

    # fuzz_change_register: change register files (N.lri): the 32-byte
    # header, then records of 113 bytes, each after its 16-bit length.
    t = "fuzz_change_register"
    widths = [4, 15, 15, 15, 15, 6, 16]

    def register_row(texts):
        r = b""
        for w, text in zip(widths, texts):
            data = text.encode("cp1251")
            r += bytes([len(data)]) + data + bytes(w - len(data))
        return struct.pack("<H", 113) + r + bytes(20)

    header = struct.pack("<H", 302) + bytes(30)
    put(t, "empty", header)
    put(t, "two_rows", header + register_row(["1", "2,3", "", "", "", "12", "ДМЗ.17-2024"])
        + register_row(["2", "", "4", "5", "", "14", "ДМЗ.3-2025"]))
    put(t, "short_record", header + register_row(["1", "", "", "", "", "", ""])[:-10])

    # fuzz_sketch_inputs: a clipboard block, then the viewer's setting and
    # a sheet's path, also read as a material's name.
    t = "fuzz_sketch_inputs"
    put(t, "block", b"/plans/DMZ711141001.KM3/0015-1.dwg\0")
    put(t, "viewer", b'viewer -a "%" -b /tmp/a b;c.dwg')
    put(t, "markers", "Лист (5103 ГОСТ 19903 (2001x(1000 (2 (3 (4".encode("cp1251"))


if __name__ == "__main__":
    main()
