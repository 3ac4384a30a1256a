"""Prints the results of quarvel_bench (its JSON output) as tables: each
workload through the library next to libxml2 done directly (the floor), and
the targets they are held to."""
import json
import sys

SET_LIKE = {"open", "set", "set_new", "set_shrink"}
GETS = {"get_int", "get_str", "get_missing", "get_scattered"}


def target(op, n):
    if op in SET_LIKE:
        return 1.10 if n >= 1000 else None
    if op in GETS:
        return 1.5
    return None


def fmt_time(us):
    if us >= 1000:
        return f"{us / 1000:.2f} ms"
    if us >= 1:
        return f"{us:.2f} us"
    return f"{us * 1000:.0f} ns"


def main(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    heaps = []
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        parts = name.split("/")
        if parts[0] == "heap":
            heaps.append((int(parts[2]), b))
            continue
        op, stream, n, impl = parts[0], parts[1], int(parts[2]), parts[3]
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        runs[(op, stream, n, impl)] = (b["cpu_time"] * scale, b)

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
             "get_scattered", "read_all"]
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
        writes = lib[1].get("writes", 0)
        saves = f"{writes:.0f}" if op in SET_LIKE or op == "read_all" else "-"
        lib_t, floor_t = lib[0], floor[0]
        label = op
        if op == "read_all":
            per = lib[1].get("values", 1)
            label = "read_all"
            lib_t, floor_t = lib_t, floor_t
        print(f"{label:<12} {stream:<6} {n:>7} {fmt_time(lib_t):>10} {fmt_time(floor_t):>10} "
              f"{ratio:>9.2f} {mark:>7} {saves:>11}")
    print()

    # Reading at scale: a get at N = 100 000 against one at N = 10, and the
    # time per value of opening and reading every value.
    print("scale (library)                    N=10     N=1000   N=100000  100000/10  target")
    for op in ("get_int", "get_str", "get_missing", "get_scattered"):
        for stream in ("mem", "file"):
            t = [runs.get((op, stream, n, "lib")) for n in (10, 1000, 100000)]
            if not all(t):
                continue
            ratio = t[2][0] / t[0][0]
            # Only gets of existing keys in document order are held to it: a
            # first read builds indexes, and a scattered order misses the caches.
            held = op in ("get_int", "get_str")
            ok = ratio <= 2.0 or not held
            if not ok:
                failed.append(f"{op}/{stream}: 100000 vs 10 is {ratio:.2f} > 2")
            print(f"  {op + ' ' + stream:<30} {fmt_time(t[0][0]):>9} {fmt_time(t[1][0]):>9} "
                  f"{fmt_time(t[2][0]):>9} {ratio:>10.2f}  "
                  + ("2.00" + ("" if ok else " !") if held else "-"))
    for stream in ("mem", "file"):
        t = [runs.get(("read_all", stream, n, "lib")) for n in (10, 1000, 100000)]
        if not all(t):
            continue
        per = [x[0] / x[1]["values"] for x in t]
        print(f"  {'read_all ' + stream + ' per value':<30} {fmt_time(per[0]):>9} "
              f"{fmt_time(per[1]):>9} {fmt_time(per[2]):>9} {per[2] / per[1]:>10.2f}"
              "  (100000/1000: O(N) keeps it near 1)")
    print()

    # Sets through QVL_Load: each a locked, flushed replacement of the file. The
    # floor is libxml2's serializer with the same flushed rename, without lock
    # or merge; disk minus shm is what the flushes to the disk cost.
    sizes = sorted({k[2] for k in runs if k[0] == "file_set"})
    if sizes:
        print("file_set (QVL_Load), wall time per set   shm lib   shm floor   disk lib  disk floor"
              "  lib/floor shm  disk-shm lib")
        for n in sizes:
            cell = {(st, impl): runs.get(("file_set", st, n, impl)) for st in ("shm", "disk")
                    for impl in ("lib", "floor")}
            if not all(cell.values()):
                continue
            wall = {k: v[1]["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[
                v[1]["time_unit"]] for k, v in cell.items()}
            print(f"  N={n:<36} {fmt_time(wall[('shm', 'lib')]):>9} "
                  f"{fmt_time(wall[('shm', 'floor')]):>11} {fmt_time(wall[('disk', 'lib')]):>10} "
                  f"{fmt_time(wall[('disk', 'floor')]):>11} "
                  f"{wall[('shm', 'lib')] / wall[('shm', 'floor')]:>14.2f} "
                  f"{fmt_time(wall[('disk', 'lib')] - wall[('shm', 'lib')]):>13}")
        print()

    if heaps:
        print("peak heap (open, read every value, one set)   library    libxml2 tree   ratio  target")
        for n, b in sorted(heaps):
            ratio = b["peak_ratio"]
            ok = ratio <= 1.25
            if n >= 100000 and not ok:
                failed.append(f"heap/{n}: {ratio:.2f} > 1.25")
            print(f"  N={n:<43} {b['lib_peak'] / 1048576:>7.2f} MiB {b['tree'] / 1048576:>8.2f} MiB"
                  f" {ratio:>7.2f}  1.25{'' if ok else ' !'}")
        print()

    if failed:
        print("not met:")
        for f in failed:
            print("  " + f)
    else:
        print("all targets met")


if __name__ == "__main__":
    main(sys.argv[1])
