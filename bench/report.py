#!/usr/bin/env python3
"""Turns the output of scripts/bench into bench/results.md: medians, ratios, targets.

usage: report.py MODEL.json RSS.txt LINK.json RENDER.json|- HOSTILE.txt
"""
import json
import statistics
import sys

SIZES = ["10k", "250k", "1m"]


def medians(path):
    """run name -> median aggregate of a Google Benchmark JSON file."""
    with open(path) as f:
        data = json.load(f)
    result = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            parts = [p for p in b["run_name"].split("/")
                     if not p.startswith(("iterations:", "min_time:", "repeats:", "real_time",
                                          "manual_time"))]
            result["/".join(parts)] = b
    return data["context"], result


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def rss_rows(path):
    """size -> list of dicts from the load child's lines."""
    rows = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            values = dict(p.split("=") for p in parts[1:])
            rows.setdefault(parts[0], []).append({k: float(v) for k, v in values.items()})
    return rows


def hostile_rows(path):
    """(shape, count) -> list of (wall, cpu) seconds from the load child's lines."""
    rows = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 3:
                continue
            values = dict(p.split("=") for p in parts[2:])
            rows.setdefault((parts[0], int(parts[1])), []).append(
                (float(values["seconds"]), float(values["cpu_seconds"])))
    return rows


HOSTILE = [
    ("groups", "face groups of one face each"),
    ("fan", "triangles round one point"),
    ("refs", "material and texture references"),
    ("materials", "materials, each referenced by a face group"),
    ("zigzag", "triangles round one point, neighbours alternating steeply"),
    ("zigzaglists", "the same in three face lists (face indexes repeat round the point)"),
    ("scatter", "triangles round one point at random heights"),
    ("rounding", "rounding lines round a point, half naming no edge"),
    ("roundlists", "rounding lines round a point, each after an empty face list"),
    ("collide", "materials and textures whose Ids share one std::hash"),
    ("emptygroups", "empty face groups after one of repeated edges"),
    ("soup", "triangles sharing no point (every edge open)"),
    ("cr", "point lines ended by a carriage return alone"),
]

# Meshes whose edges find no mate, against the consistent grid of as many triangles.
MESHES = [
    ("grid", "consistent grid (the reference)"),
    ("flipgrid", "grid with every other quad turned over"),
    ("twicegrid", "grid with every triangle given twice one way round"),
    ("soup", "triangle soup, no point shared"),
]


def verdict(ok):
    return "met" if ok else "**missed**"


def render_section(path):
    """Drawing the 1M model (orinmodel render after the load) against loading it."""
    _, render = medians(path)
    load = ms(render["render_load/1m"])
    arrays = ms(render["render_arrays/1m"])
    draw = ms(render["render_draw/1m"])
    edges = ms(render["render_draw_edges/1m"])
    return [
        "## Drawing a model",
        "",
        "`orinmodel render` of the 1M-triangle grid at 800x600, measured in one process "
        "(`orinlink_render_bench`): *draw* is everything after the load but writing the file "
        "(vertex arrays from the records, OSMesa drawing and reading back, PNG encoding); "
        "*arrays* is the first part alone. Milliseconds, wall clock.",
        "",
        "| load | arrays | draw | draw with --edges | draw / load | wanted | |",
        "|---|---|---|---|---|---|---|",
        "| %.1f | %.1f | %.1f | %.1f | %.2f | below 1 | %s |"
        % (load, arrays, draw, edges, draw / load, verdict(draw < load)),
        "",
    ]


def main():
    model_context, model = medians(sys.argv[1])
    rss = rss_rows(sys.argv[2])
    _, link = medians(sys.argv[3])
    out = []
    w = out.append

    w("# Benchmark results")
    w("")
    w("Written by `./scripts/bench` (medians of %s repetitions; Release build). Machine: %d CPUs "
      "at %.0f MHz, load average at the start %s. All figures come from one run."
      % (model.get("orinlink_load/1m", {}).get("repetitions", "?"), model_context["num_cpus"],
         model_context["mhz_per_cpu"],
         ", ".join("%.2f" % x for x in model_context.get("load_avg", []))))
    w("")
    w("## Model loading")
    w("")
    w("Triangle grids from `xv3gen trigrid` (texture coordinates, one material, one texture), "
      "the same triangles as Wavefront OBJ for the peers. Wall-clock milliseconds per load.")
    w("")
    w("| triangles | orinlink load | gzip -dc | tinyobjloader parse | OpenMesh load + normals "
      "| orinlink / tinyobj | OpenMesh / orinlink | orinlink / gzip |")
    w("|---|---|---|---|---|---|---|---|")
    t = {}
    for size in SIZES:
        ours = ms(model["orinlink_load/" + size])
        gz = ms(model["gzip_dc/" + size])
        tiny = ms(model["tinyobj_parse/" + size])
        om = ms(model["openmesh_load_normals/" + size])
        t[size] = (ours, gz, tiny, om)
        w("| %s | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f |"
          % (size, ours, gz, tiny, om, ours / tiny, om / ours, ours / gz))
    w("")

    w("## Peak resident size of a load")
    w("")
    w("One process per load (`orinlink_load_child`), `getrusage` ru_maxrss after the load, "
      "median of three. *Records* is what the load creates counted by type: `sizeof` of each "
      "record times its count, texts with their NUL (the model, shells, face groups, faces, "
      "half-edges, points, texture coordinates, normals, textures, materials, colours). "
      "*Program* is the peak before the load.")
    w("")
    w("| triangles | records and texts | records (MB) | program (MB) | peak RSS (MB) "
      "| RSS / records |")
    w("|---|---|---|---|---|---|")
    ratio = {}
    for size in SIZES:
        rows = rss.get(size, [])
        if not rows:
            continue
        peak = statistics.median(r["maxrss_kb"] for r in rows) * 1024
        base = statistics.median(r["baseline_kb"] for r in rows) * 1024
        records = rows[0]["records"]
        ratio[size] = peak / records
        w("| %s | %d | %.1f | %.1f | %.1f | %.3f |"
          % (size, rows[0]["blocks"], records / 1e6, base / 1e6, peak / 1e6, peak / records))
    w("")

    hostile = hostile_rows(sys.argv[5])
    w("## Hostile shapes")
    w("")
    w("Each shape at three sizes from `xv3gen`, one process per load (`orinlink_load_child`), "
      "the median of five loads: wall-clock seconds of the load, and the CPU seconds that the "
      "process spent on it (both of its threads), which other work on a shared machine does not "
      "inflate. *Per doubling* is the time of a size over the time of the size before (2 for "
      "linear time, 4 for quadratic).")
    w("")
    w("| shape | sizes | wall seconds | per doubling | CPU seconds | per doubling |")
    w("|---|---|---|---|---|---|")
    worst_wall = 0.0
    worst_cpu = 0.0
    largest = {}
    for shape, what in HOSTILE:
        counts = sorted(c for s, c in hostile if s == shape)
        if not counts:
            continue
        walls = [statistics.median(w_ for w_, _ in hostile[(shape, c)]) for c in counts]
        cpus = [statistics.median(c_ for _, c_ in hostile[(shape, c)]) for c in counts]
        wall_doublings = [b / a for a, b in zip(walls, walls[1:]) if a > 0]
        cpu_doublings = [b / a for a, b in zip(cpus, cpus[1:]) if a > 0]
        worst_wall = max([worst_wall] + wall_doublings)
        worst_cpu = max([worst_cpu] + cpu_doublings)
        largest[shape] = (counts[-1], walls[-1])
        w("| %s | %s | %s | %s | %s | %s |"
          % (what, ", ".join("{:,}".format(c) for c in counts),
             ", ".join("%.4f" % t for t in walls), ", ".join("%.2f" % d for d in wall_doublings),
             ", ".join("%.4f" % t for t in cpus), ", ".join("%.2f" % d for d in cpu_doublings)))
    w("")

    meshes = rss_rows(sys.argv[6]) if len(sys.argv) > 6 else {}
    mesh_ratios = {}
    if meshes:
        w("## Meshes whose edges find no mate")
        w("")
        w("A million triangles each, one process per load, medians of three: CPU seconds and "
          "peak resident size over the records' bytes, each against the consistent grid.")
        w("")
        w("| mesh | CPU seconds | against the grid | peak RSS / records |")
        w("|---|---|---|---|")
        grid_cpu = statistics.median(r["cpu_seconds"] for r in meshes["grid"])
        for name, what in MESHES:
            rows_ = meshes.get(name)
            if not rows_:
                continue
            cpu = statistics.median(r["cpu_seconds"] for r in rows_)
            peak = statistics.median(r["maxrss_kb"] for r in rows_) * 1024
            memory = peak / rows_[0]["records"]
            mesh_ratios[name] = (cpu / grid_cpu, memory)
            w("| %s | %.3f | %.2f | %.3f |" % (what, cpu, cpu / grid_cpu, memory))
        w("")

    w("## Link and orinsheet")
    w("")
    send = link["olksend_messages_off"]["items_per_second"]
    raw = link["raw_sendto"]["items_per_second"]
    rt = link["orinsheet_round_trip"]
    ping = link["raw_ping_pong"]
    rt_us = ms(rt) * 1e3
    ping_us = ms(ping) * 1e3
    w("| what | figure | against | ratio |")
    w("|---|---|---|---|")
    w("| OLKSend, messages off | %.0f datagrams/s | raw sendto of the same bytes: %.0f/s "
      "| %.2f |" % (send, raw, send / raw))
    w("| request/reply through orinsheet | %.1f µs | raw UDP ping-pong: %.1f µs | %.2f |"
      % (rt_us, ping_us, rt_us / ping_us))
    ingest = {}
    for key, b in link.items():
        if key.startswith("orinsheet_ingest/"):
            rate = int(key.split("/")[2])
            ingest[rate] = b
            w("| orinsheet ingest, %s | %.0f stored/s, %d of %d stored | none lost | %s |"
              % ("%d/s offered" % rate if rate else "as fast as OLKSend sends",
                 b["stored_per_second"], b["stored"], b["sent"],
                 "%d lost" % b["lost"] if b["lost"] else "none lost"))
    w("")

    if sys.argv[4] != "-":
        out.extend(render_section(sys.argv[4]))

    w("## Targets")
    w("")
    ours, gz, tiny, om = t["1m"]
    scaling = t["1m"][0] / t["250k"][0]
    paced = ingest.get(100000)
    rows = [
        ("1M: load / tinyobjloader parse", "%.2f" % (ours / tiny), "at most 1.0", ours / tiny <= 1.0),
        ("1M: OpenMesh load + normals / load", "%.2f" % (om / ours), "at least 4", om / ours >= 4),
        ("1M: load / gzip -dc", "%.2f" % (ours / gz), "at most 3", ours / gz <= 3),
        ("load 1M / load 250k", "%.2f" % scaling, "at most 4.3", scaling <= 4.3),
        ("1M: peak RSS / records", "%.3f" % ratio.get("1m", 0), "at most 1.05",
         ratio.get("1m", 99) <= 1.05),
        ("hostile shapes: wall time per doubling, worst", "%.2f" % worst_wall, "at most 2.3",
         worst_wall <= 2.3),
        ("hostile shapes: CPU time per doubling, worst", "%.2f" % worst_cpu, "at most 2.3",
         worst_cpu <= 2.3),
    ]
    for name in ("flipgrid", "soup"):
        cpu, memory = mesh_ratios.get(name, (99.0, 99.0))
        rows.append(("1M %s: CPU / consistent grid" % name, "%.2f" % cpu, "at most 2", cpu <= 2))
        rows.append(("1M %s: peak RSS / records" % name, "%.3f" % memory, "at most 1.3",
                     memory <= 1.3))
    for shape, limit in (("groups", 128000), ("fan", 80000), ("refs", 32000),
                         ("zigzag", 80000), ("zigzaglists", 80000), ("scatter", 80000), ("rounding", 80000),
                         ("roundlists", 80000),
                         ("collide", 40000), ("emptygroups", 100000)):
        count, seconds = largest.get(shape, (0, 99.0))
        rows.append(("%s of %s" % (shape, "{:,}".format(count)), "%.3f s" % seconds,
                     "under 1 s", count >= limit and seconds < 1.0))
    rows += [
        ("OLKSend / raw sendto", "%.2f" % (send / raw), "at least 0.8", send / raw >= 0.8),
        ("round trip / raw ping-pong", "%.2f" % (rt_us / ping_us), "at most 2",
         rt_us / ping_us <= 2),
        ("orinsheet at 100,000/s offered", "%.0f/s, %d lost" % (paced["stored_per_second"],
                                                                  paced["lost"]) if paced else "-",
         "100,000/s, none lost",
         bool(paced) and paced["lost"] == 0 and paced["stored_per_second"] >= 100000 * 0.98),
    ]
    w("| target | measured | wanted | |")
    w("|---|---|---|---|")
    for name, value, wanted, ok in rows:
        w("| %s | %s | %s | %s |" % (name, value, wanted, verdict(ok)))
    w("")
    sys.stdout.write("\n".join(out) + "\n")
    with open(sys.argv[0].replace("report.py", "notes.md")) as f:
        sys.stdout.write("\n" + f.read())


if __name__ == "__main__":
    main()
