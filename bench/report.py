#!/usr/bin/env python3
"""Reads Google Benchmark JSON files (run with repetitions) and prints, per
measure, the library's median beside its baseline's from the same run, their
ratio and the target ratio; then the figures that have no baseline.

    report.py [--markdown] FILE.json...
"""

import json
import re
import sys

# (measure, library benchmark, baseline benchmark, target ratio, references)
COMPARISONS = [
    ("DeleteFolder, 10,000 files", "DeleteFolder/10000/library", "DeleteFolder/10000/remove_all", 1.1,
     ["DeleteFolder/10000/QDir::removeRecursively"]),
    ("DeleteFolder, 100,000 files", "DeleteFolder/100000/library", "DeleteFolder/100000/remove_all", 1.1,
     ["DeleteFolder/100000/QDir::removeRecursively"]),
    ("GetDBTypeByFile, suffix", "GetDBTypeByFile/suffix/library", "GetDBTypeByFile/suffix/bare", 1.2, []),
    ("GetDBTypeByFile, XML (sample, 191 bytes)", "GetDBTypeByFile/xml-sample/library",
     "GetDBTypeByFile/xml-sample/plain", 0.4, []),
    ("GetDBTypeByFile, XML (140 KB)", "GetDBTypeByFile/xml-140kb/library", "GetDBTypeByFile/xml-140kb/plain", 0.2, []),
    ("GetDBTypeByFile, XML (5.3 MB)", "GetDBTypeByFile/xml-5mb/library", "GetDBTypeByFile/xml-5mb/plain", 0.2, []),
    ("GetDBTypeByFile, JSON (1 KB)", "GetDBTypeByFile/json-1kb/library", "GetDBTypeByFile/json-1kb/plain", 0.5, []),
    ("GetDBTypeByFile, JSON (100 KB)", "GetDBTypeByFile/json-100kb/library", "GetDBTypeByFile/json-100kb/plain", 0.5,
     []),
    ("GetDBTypeByFile, JSON (1 MiB)", "GetDBTypeByFile/json-1mib/library", "GetDBTypeByFile/json-1mib/plain", 0.5, []),
    ("GetDBTypeByFile, JSON (100 MB, each in a child)", "GetDBTypeByFile/json-100mb-child/library",
     "GetDBTypeByFile/json-100mb-child/plain", 0.5, []),
    ("Double2String", "Double2String/library", "Double2String/QString::number", 1.3,
     ["Double2String/std::to_chars"]),
]

# The flat folders: (what, benchmark folder), each timed and its peak
# resident size taken beside rm -rf's, with the system calls alone for
# reference.
FLAT_FOLDERS = [
    ("1,000,000 entries in one folder", "DeleteFolder/1000000-in-one-folder/"),
    ("1,000,000 entries of 255 ASCII bytes", "DeleteFolder/1000000-in-one-folder/255-ascii-names/"),
    ("1,000,000 entries of 255 bytes, not UTF-8", "DeleteFolder/1000000-in-one-folder/255-not-utf8-names/"),
    ("4,000,000 entries of 255 ASCII bytes", "DeleteFolder/4000000-in-one-folder/255-ascii-names/"),
    ("4,000,000 entries of 255 bytes, not UTF-8", "DeleteFolder/4000000-in-one-folder/255-not-utf8-names/"),
]
COMPARISONS += [("DeleteFolder, " + what, folder + "library", folder + "rm -rf", 1.2,
                 [folder + "getdents64+faccessat+unlinkat", folder + "getdents64+unlinkat"])
                for what, folder in FLAT_FOLDERS]

# (measure, library benchmark, baseline benchmark, target ratio) on the peak
# resident size of a process of its own.
PEAK_COMPARISONS = [("DeleteFolder, %s: peak memory" % what, folder + "library", folder + "rm -rf", 2.0)
                    for what, folder in FLAT_FOLDERS]

# What each baseline is, for the table.
BASELINES = {
    "remove_all": "std::filesystem::remove_all",
    "bare": None,  # filled per measure below
    "QString::number": "QString::number alone",
    "rm -rf": "rm -rf",
}
BARE = {
    "suffix": "QFileInfo::suffix().toUpper() + QMap::value",
}
# The plain reading of a descriptor, by its format.
PLAIN = {
    "xml": "QDomDocument::setContent(QFile*)",
    "json": "QFile::readAll + QJsonDocument::fromJson",
}

ALLOCATIONS_TARGET = 208

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def base_name(run_name):
    # "DeleteFolder/10000/library/iterations:10/manual_time" -> "DeleteFolder/10000/library"
    return re.sub(r"(/(iterations|repeats|min_time):[^/]*|/manual_time|/real_time)+$", "", run_name)


def load(files):
    medians = {}
    context = None
    for path in files:
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # the filter left nothing of this executable
        data = json.loads(text)
        context = context or data.get("context", {})
        for entry in data["benchmarks"]:
            if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
                continue
            name = base_name(entry.get("run_name", entry["name"]))
            if entry.get("error_occurred"):
                # Not measured: the library's answer was not the plain
                # reading's. The row says so.
                medians[name] = {"error": entry.get("error_message", "error")}
                continue
            entry["ns"] = entry["real_time"] * UNIT_NS[entry.get("time_unit", "ns")]
            # A median beats a single run of the same benchmark.
            if entry.get("run_type") == "aggregate" or name not in medians:
                medians[name] = entry
    return medians, context or {}


def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def baseline_label(baseline):
    last = baseline.split("/")[-1]
    if last == "bare":
        return BARE[baseline.split("/")[-2]]
    if last == "plain":
        return PLAIN[baseline.split("/")[-2].split("-")[0]]
    return BASELINES.get(last, last)


def main(argv):
    markdown = "--markdown" in argv
    files = [a for a in argv if a != "--markdown"]
    if not files:
        sys.exit(__doc__)
    medians, context = load(files)

    rows = []

    def compare(measure, lib, base, lib_text, base_text, target, refs=""):
        ratio = lib / base
        met = ratio <= target
        rows.append([measure, lib_text, base_text, "%.2fx" % ratio, "<= %.1fx" % target, "yes" if met else "NO", refs])
        return met

    met_all = True
    for measure, library, baseline, target, references in COMPARISONS:
        if library not in medians or baseline not in medians:
            continue
        if "error" in medians[library] or "error" in medians[baseline]:
            error = medians[library].get("error") or medians[baseline].get("error")
            base = medians[baseline].get("ns")
            rows.append([measure, "not measured: " + error,
                         "%s %s" % (baseline_label(baseline), duration(base) if base else "-"), "-",
                         "<= %.1fx" % target, "NO", ""])
            met_all = False
            continue
        lib, base = medians[library]["ns"], medians[baseline]["ns"]
        refs = "; ".join("%s %s (%.2fx)" % (r.split("/")[-1], duration(medians[r]["ns"]), medians[r]["ns"] / base)
                         for r in references if r in medians)
        met_all &= compare(measure, lib, base, duration(lib), "%s %s" % (baseline_label(baseline), duration(base)),
                           target, refs)

    for measure, library, baseline, target in PEAK_COMPARISONS:
        if library not in medians or baseline not in medians:
            continue
        lib, base = medians[library]["peak_rss_kib"], medians[baseline]["peak_rss_kib"]
        met_all &= compare(measure, lib, base, "%.1f MiB" % (lib / 1024),
                           "%s %.1f MiB" % (baseline.split("/")[-1], base / 1024), target)

    figures = []
    compared = {name for c in COMPARISONS for name in [c[1], c[2]] + c[4]}
    linear = {}
    for name, entry in sorted(medians.items()):
        match = re.match(r"(.*/linear/[^/]+)/(\d+)n$", name)
        if match:
            linear.setdefault(match.group(1), {})[int(match.group(2))] = entry
            continue
        if name in compared and "peak_rss_kib" not in entry:
            continue
        if "error" in entry:
            figures.append([name, "not measured: " + entry["error"]])
            continue
        text = duration(entry["ns"])
        if "peak_rss_kib" in entry:
            text += ", peak resident memory %.1f MiB" % (entry["peak_rss_kib"] / 1024)
        if "allocations_at_load" in entry:
            text += ", %d allocations at load, %d frees at unload" % (entry["allocations_at_load"],
                                                                       entry["frees_at_unload"])
        if name.startswith("Load/allocations"):
            text = "%d allocations at load (target %d: %s), %d frees at unload" % (
                entry["allocations_at_load"], ALLOCATIONS_TARGET,
                "met" if entry["allocations_at_load"] == ALLOCATIONS_TARGET else "NOT met", entry["frees_at_unload"])
        figures.append([name, text])

    for family, runs in sorted(linear.items()):
        if any("error" in run for run in runs.values()) or 1 not in runs:
            errors = [run["error"] for run in runs.values() if "error" in run]
            figures.append([family + " at n, 2n, 4n", "not measured: " + (errors[0] if errors else "no run at n")])
            continue
        base = runs[1]["ns"]
        figures.append([family + " at n, 2n, 4n", " / ".join(duration(runs[k]["ns"]) for k in sorted(runs))
                        + " (%s)" % " : ".join("%.2f" % (runs[k]["ns"] / base) for k in sorted(runs))])

    header = ["Measure", "Library (median)", "Baseline (median)", "Ratio", "Target", "Met", "For reference"]
    if markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for row in rows:
            print("| " + " | ".join(row) + " |")
        print()
        print("| Figure | Median |")
        print("|---|---|")
        for row in figures:
            print("| %s | %s |" % tuple(row))
    else:
        widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header) - 1)]
        for row in [header] + rows:
            print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)) + "  " + row[-1])
        print()
        width = max(len(r[0]) for r in figures) if figures else 0
        for name, text in figures:
            print(name.ljust(width) + "  " + text)
    print()
    print("%s; %s" % (machine(context), "every ratio target met" if met_all else "some ratio targets NOT met"))


def machine(context):
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    load = context.get("load_avg") or []
    return "%s, %d CPUs at %d MHz, load average %s at the start, %s" % (
        model, context.get("num_cpus", 0), context.get("mhz_per_cpu", 0),
        " ".join("%.1f" % x for x in load[:3]) or "?", context.get("date", "?"))


if __name__ == "__main__":
    main(sys.argv[1:])
