"""Prints the results of quarvel_bench (its JSON output) as tables: each
workload through the library next to libxml2 done directly (the floor), the
library next to its peers (pugixml, GLib's key files), and the targets they are
held to. With a second JSON file of an earlier run (the baseline), the gets and
the peak heap are compared with it too: they must be no worse.

    report.py RESULTS.json [BASELINE.json]
"""
import json
import sys

SET_LIKE = {"open", "set", "set_new", "set_shrink"}
GETS = {"get_int", "get_str", "get_missing", "get_scattered", "read_def"}
SCALE = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def target(op, n):
    """The most the library may take against the floor, or None."""
    if op == "open":
        return 1.10
    if op in SET_LIKE:
        return 1.10 if n >= 1000 else None
    if op in GETS:
        return 1.5
    return None


def peer_target(stream, n):
    """The most a set on a stream may take against pugixml's, or None: on a
    memory stream at every N, on a file stream at N = 10, where the system
    calls are most of a set."""
    if stream == "mem":
        return 1.0 if n < 1000 else 0.5
    return 1.0 if n < 1000 else None


def fmt_time(us):
    if us >= 1000:
        return f"{us / 1000:.2f} ms"
    if us >= 1:
        return f"{us:.2f} us"
    return f"{us * 1000:.0f} ns"


def load(path):
    """The runs of a JSON file by (op, stream, n, impl): (CPU time in us, wall
    time in us, the record), and the heap records by N. The reads of entity
    references, which have no floor, are runs of impl "lib" by (op, where, n)."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    heaps = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        parts = name.split("/")
        if parts[0] == "heap":
            heaps[int(parts[2])] = b
            continue
        if parts[0] == "entity_get":
            parts.append("lib")
        op, stream, n, impl = parts[0], parts[1], int(parts[2]), parts[3]
        scale = SCALE[b["time_unit"]]
        runs[(op, stream, n, impl)] = (b["cpu_time"] * scale, b["real_time"] * scale, b)
    return data, runs, heaps


def main(path, baseline_path=None):
    data, runs, heaps = load(path)
    base_runs, base_heaps = ({}, {})
    if baseline_path:
        _, base_runs, base_heaps = load(baseline_path)

    ctx = data.get("context", {})
    print(f"machine: {ctx.get('host_name', '?')}, {ctx.get('num_cpus', '?')} cpus at "
          f"{ctx.get('mhz_per_cpu', '?')} MHz; CPU time per operation")
    print()
    header = (f"{'workload':<12} {'stream':<6} {'N':>7} {'library':>10} {'floor':>10} "
              f"{'lib/floor':>9} {'target':>7} {'writes/save':>11}")
    print(header)
    print("-" * len(header))
    failed = []
    order = ["open", "set", "set_new", "set_shrink", "get_int", "get_str", "get_missing",
             "get_scattered", "read_def", "read_all"]
    keys = sorted({k[:3] for k in runs if k[0] in order},
                  key=lambda k: (order.index(k[0]), k[1] != "mem", k[2]))
    for op, stream, n in keys:
        lib = runs.get((op, stream, n, "lib"))
        floor = runs.get((op, stream, n, "floor"))
        if not lib or not floor:
            continue
        ratio = lib[0] / floor[0]
        t = target(op, n)
        mark = ""
        if t is not None:
            mark = f"{t:.2f}" + ("" if ratio <= t else " !")
            if ratio > t:
                failed.append(f"{op}/{stream}/{n}: {ratio:.2f} > {t:.2f}")
        writes = lib[2].get("writes", 0)
        saves = f"{writes:.0f}" if op in SET_LIKE or op == "read_all" else "-"
        print(f"{op:<12} {stream:<6} {n:>7} {fmt_time(lib[0]):>10} {fmt_time(floor[0]):>10} "
              f"{ratio:>9.2f} {mark:>7} {saves:>11}")
    print()

    # The peers, side by side: the same operation on the same configuration.
    peer_ops = sorted({k[:3] for k in runs
                       if k[3] == "pugixml" and k[0] not in ("file_set", "open_wide")},
                      key=lambda k: (order.index(k[0]) if k[0] in order else 99,
                                     k[1] != "mem", k[2]))
    if peer_ops:
        print(f"{'peers':<20} {'N':>7} {'library':>10} {'pugixml':>10} {'key file':>10} "
              f"{'floor':>10} {'lib/pugixml':>11} {'target':>7}")
        for op, stream, n in peer_ops:
            cell = {impl: runs.get((op, stream, n, impl))
                    for impl in ("lib", "pugixml", "keyfile", "floor")}
            if not cell["lib"] or not cell["pugixml"]:
                continue
            ratio = cell["lib"][0] / cell["pugixml"][0]
            mark = "-"
            t = peer_target(stream, n) if op == "set" else None
            if t is not None:
                mark = f"{t:.2f}" + ("" if ratio <= t else " !")
                if ratio > t:
                    failed.append(f"{op}/{stream}/{n} against pugixml: {ratio:.2f} > {t:.2f}")
            times = [fmt_time(cell[i][0]) if cell[i] else "-"
                     for i in ("lib", "pugixml", "keyfile", "floor")]
            print(f"  {op + ' ' + stream:<18} {n:>7} {times[0]:>10} {times[1]:>10} {times[2]:>10} "
                  f"{times[3]:>10} {ratio:>11.2f} {mark:>7}")
        print()

    # Reading at scale: a get at N = 100 000 against one at N = 10, and the
    # time per value of opening and reading every value.
    print("scale (library)                    N=10     N=1000   N=100000  100000/10  target")
    for op in ("get_int", "get_str", "get_missing", "get_scattered", "read_def"):
        for stream in ("mem", "file"):
            t = [runs.get((op, stream, n, "lib")) for n in (10, 1000, 100000)]
            if not all(t):
                continue
            ratio = t[2][0] / t[0][0]
            # Only gets of existing keys in document order are held to it: a
            # first read builds indexes, and a scattered order misses the caches.
            held = op in ("get_int", "get_str", "read_def")
            ok = ratio <= 2.0 or not held
            if not ok:
                failed.append(f"{op}/{stream}: 100000 vs 10 is {ratio:.2f} > 2")
            print(f"  {op + ' ' + stream:<30} {fmt_time(t[0][0]):>9} {fmt_time(t[1][0]):>9} "
                  f"{fmt_time(t[2][0]):>9} {ratio:>10.2f}  "
                  + ("2.00" + ("" if ok else " !") if held else "-"))
    # A read with a default against the get of the same stored integer: it
    # does the get's walk, adding nothing, and checks the text's form.
    for stream in ("mem", "file"):
        t = [(runs.get(("read_def", stream, n, "lib")), runs.get(("get_int", stream, n, "lib")))
             for n in (10, 1000, 100000)]
        if not all(r and g for r, g in t):
            continue
        ratios = [r[0] / g[0] for r, g in t]
        ok = all(x <= 1.10 for x in ratios)
        if not ok:
            failed.append(f"read_def/{stream}: slower than get_int ({max(ratios):.2f} > 1.10)")
        print(f"  {'read_def/get_int ' + stream:<30} {ratios[0]:>9.2f} {ratios[1]:>9.2f} "
              f"{ratios[2]:>9.2f} {'':>10}  1.10" + ("" if ok else " !"))
    for stream in ("mem", "file"):
        t = [runs.get(("read_all", stream, n, "lib")) for n in (10, 1000, 100000)]
        if not all(t):
            continue
        per = [x[0] / x[2]["values"] for x in t]
        print(f"  {'read_all ' + stream + ' per value':<30} {fmt_time(per[0]):>9} "
              f"{fmt_time(per[1]):>9} {fmt_time(per[2]):>9} {per[2] / per[1]:>10.2f}"
              "  (100000/1000: O(N) keeps it near 1)")
    print()

    # Sets through QVL_Load: each a locked, flushed replacement of the file. The
    # floor and the peers make their text and replace the file with the same
    # flushed rename, without lock or merge; disk minus shm is what the flushes
    # to the disk cost.
    sizes = sorted({k[2] for k in runs if k[0] == "file_set"})
    if sizes:
        print("file_set (QVL_Load), wall time per set")
        print(f"  {'place':<6} {'N':>7} {'library':>10} {'floor':>10} {'pugixml':>10} "
              f"{'key file':>10} {'lib/floor':>9} {'target':>7} {'lib/pugixml':>11} {'target':>7}")
        for place in ("shm", "disk"):
            for n in sizes:
                cell = {impl: runs.get(("file_set", place, n, impl))
                        for impl in ("lib", "floor", "pugixml", "keyfile")}
                if not cell["lib"] or not cell["floor"]:
                    continue
                wall = {k: (v[1] if v else None) for k, v in cell.items()}
                to_floor = wall["lib"] / wall["floor"]
                floor_mark = "-"
                if place == "shm" and n < 1000:
                    floor_mark = "1.20" + ("" if to_floor <= 1.2 else " !")
                    if to_floor > 1.2:
                        failed.append(f"file_set/shm/{n}: {to_floor:.2f} of the floor > 1.20")
                to_peer, peer_mark = "-", "-"
                if wall["pugixml"]:
                    ratio = wall["lib"] / wall["pugixml"]
                    to_peer = f"{ratio:.2f}"
                    if place == "shm" and n >= 1000:
                        peer_mark = "1.00" + ("" if ratio <= 1.0 else " !")
                        if ratio > 1.0:
                            failed.append(f"file_set/shm/{n}: {ratio:.2f} of pugixml > 1.00")
                times = [fmt_time(wall[i]) if wall[i] else "-"
                         for i in ("lib", "floor", "pugixml", "keyfile")]
                print(f"  {place:<6} {n:>7} {times[0]:>10} {times[1]:>10} {times[2]:>10} "
                      f"{times[3]:>10} {to_floor:>9.2f} {floor_mark:>7} {to_peer:>11} "
                      f"{peer_mark:>7}")
        print()

    # A settings screen's changes through QVL_Load: 100 sets in one batch and
    # one save, against one single set (a save of its own) and against the
    # floor and the peers making the 100 changes and one durable save.
    batches = sorted({(k[1], k[2]) for k in runs if k[0] == "file_batch"},
                     key=lambda k: (k[0] != "shm", k[1]))
    if batches:
        print("file_batch (QVL_Load), 100 changes and one save, wall time")
        print(f"  {'place':<6} {'N':>7} {'batch':>10} {'one set':>10} {'100 sets':>10} "
              f"{'floor':>10} {'pugixml':>10} {'key file':>10} {'batch/set':>9} {'target':>7} "
              f"{'batch/pugixml':>13} {'target':>7}")
        for place, n in batches:
            cell = {impl: runs.get(("file_batch", place, n, impl))
                    for impl in ("lib_batch", "lib_single_sets", "floor", "pugixml", "keyfile")}
            one = runs.get(("file_set", place, n, "lib"))
            if not cell["lib_batch"]:
                continue
            wall = {k: (v[1] if v else None) for k, v in cell.items()}
            batch = wall["lib_batch"]
            marks = []
            for name, other, t in (("one set", one[1] if one else None, 1.10),
                                   ("pugixml", wall["pugixml"], 1.00)):
                if not other:
                    marks += ["-", "-"]
                    continue
                ratio = batch / other
                marks += [f"{ratio:.2f}", f"{t:.2f}" + ("" if ratio <= t else " !")]
                if ratio > t:
                    failed.append(f"file_batch/{place}/{n}: {ratio:.2f} of {name} > {t:.2f}")
            times = [fmt_time(x) if x else "-" for x in
                     (batch, one[1] if one else None, wall["lib_single_sets"], wall["floor"],
                      wall["pugixml"], wall["keyfile"])]
            print(f"  {place:<6} {n:>7} " + " ".join(f"{t:>10}" for t in times)
                  + f" {marks[0]:>9} {marks[1]:>7} {marks[2]:>13} {marks[3]:>7}")
        print()

    wide = {impl: runs.get(("open_wide", "mem", 45000, impl)) for impl in ("lib", "floor", "pugixml")}
    if wide["lib"] and wide["floor"]:
        size = wide["lib"][2].get("doc_bytes", 0)
        print(f"open of one element with 45 000 attributes ({size / 1000:.0f} KB)")
        times = [fmt_time(wide[i][0]) if wide[i] else "-" for i in ("lib", "floor", "pugixml")]
        print(f"  library {times[0]}, floor {times[1]}, pugixml {times[2]}; "
              f"lib/floor {wide['lib'][0] / wide['floor'][0]:.2f}")
        print()

    entities = sorted((k[1], k[2], v[0]) for k, v in runs.items() if k[0] == "entity_get")
    if entities:
        print("get of a value that holds N references to one entity")
        for where, n, time in entities:
            print(f"  {'in an ' + where if where == 'attribute' else 'in ' + where:<16} N={n:<6} "
                  f"{fmt_time(time):>10}")
        print()

    if heaps:
        print("peak heap (open, read every value, one set)   library    libxml2 tree   ratio  target")
        for n, b in sorted(heaps.items()):
            ratio = b["peak_ratio"]
            ok = ratio <= 1.25
            if n >= 100000 and not ok:
                failed.append(f"heap/{n}: {ratio:.2f} > 1.25")
            print(f"  N={n:<43} {b['lib_peak'] / 1048576:>7.2f} MiB {b['tree'] / 1048576:>8.2f} MiB"
                  f" {ratio:>7.2f}  1.25{'' if ok else ' !'}")
        print()

    # The guard rows: what must be no worse than the baseline's run.
    if base_runs or base_heaps:
        print("guard rows against the baseline      baseline        now   now/baseline")
        for op in sorted(GETS):
            for n in (10, 1000, 100000):
                now = runs.get((op, "mem", n, "lib"))
                then = base_runs.get((op, "mem", n, "lib"))
                if not now or not then:
                    continue
                ratio = now[0] / then[0]
                print(f"  {op + ' mem ' + str(n):<32} {fmt_time(then[0]):>10} {fmt_time(now[0]):>10} "
                      f"{ratio:>14.2f}")
        for n, b in sorted(heaps.items()):
            then = base_heaps.get(n)
            if not then:
                continue
            ratio = b["lib_peak"] / then["lib_peak"]
            print(f"  {'peak heap ' + str(n):<32} {then['lib_peak'] / 1048576:>6.2f} MiB "
                  f"{b['lib_peak'] / 1048576:>6.2f} MiB {ratio:>14.2f}")
        print()

    if failed:
        print("not met:")
        for f in failed:
            print("  " + f)
    else:
        print("all targets met")


if __name__ == "__main__":
    main(*sys.argv[1:3])
