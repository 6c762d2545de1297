#!/usr/bin/env python3
"""Runs Tessel's benchmark suite against its peers and prints the figures side by side.

bench/run installs the peers, builds Tessel and calls this with the build folder. Engine-side
figures come from tessel_bench_suite (Google Benchmark, one process per case so that each case
has its own peak memory); peers are timed as processes, with the peak resident memory that the
kernel reports for each child (wait4). Every figure is the median of --runs runs.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CONVERT = "/usr/bin/convert"  # ImageMagick itself, not whatever else is first in PATH

SIZES = {"12mp": (4000, 3000), "24mp": (6000, 4000)}
MEMORY_SIZE = (9248, 6936)  # 64 MP
BATCH_COUNT = 20

# The four-filter recipe of the batch, and the same work as the peers express it: a
# brightness/contrast change, colour saturation, an unsharp mask and a vignette-free crop.
BATCH_RECIPE = {
    "version": 1,
    "filters": [
        {"filter": "adjust", "args": {"contrast": 0.6, "exposure": 0.55}},
        {"filter": "adjust", "args": {"saturation": 0.6}},
        {"filter": "usm", "args": {"stdev": 1, "val": 0.5}},
        {"filter": "crop", "args": {"x": 0.05, "y": 0.05, "w": 0.9, "h": 0.9}},
    ],
}


def die(message):
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


def run_process(argv, stdout=subprocess.DEVNULL):
    """Runs one command; returns (seconds, peak resident bytes). Fails loudly on a non-zero exit."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=stdout, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            err.seek(0)
            die(f"{' '.join(argv)} failed ({child.returncode}): {err.read().decode(errors='replace')[-2000:]}")
    return elapsed, usage.ru_maxrss * 1024


def time_commands(commands, runs):
    """Median wall time and peak memory of a sequence of commands run back to back; a callable
    among them is untimed housekeeping."""
    times, peaks = [], []
    for _ in range(runs):
        total, peak = 0.0, 0
        for argv in commands:
            if callable(argv):  # housekeeping between commands, not timed
                argv()
                continue
            seconds, rss = run_process(argv)
            total += seconds
            peak = max(peak, rss)
        times.append(total)
        peaks.append(peak)
    return {"median_ms": statistics.median(times) * 1000, "peak_mb": max(peaks) / 2**20, "runs": runs}


class Suite:
    def __init__(self, build, work, runs):
        self.build = build
        self.work = work
        self.runs = runs
        self.scratch = tempfile.mkdtemp(prefix="tessel-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        self.results = []
        self.figures = {}

    def tool(self, name):
        for folder in ("bench/suite", "app", ""):
            path = os.path.join(self.build, folder, name)
            if os.path.exists(path):
                return path
        die(f"{name} not built in {self.build}")

    def out(self, name):
        return os.path.join(self.scratch, name)

    def photo(self, name):
        return os.path.join(self.work, name)

    # Inputs -------------------------------------------------------------------------------

    def make_inputs(self):
        os.makedirs(self.work, exist_ok=True)
        make = self.tool("tessel_make_photos")
        wanted = [(f"photo-{key}", w, h, 1, "jpg,png,ppm,y4m") for key, (w, h) in SIZES.items()]
        wanted.append(("photo-64mp", *MEMORY_SIZE, 7, "jpg"))
        os.makedirs(os.path.join(self.work, "batch"), exist_ok=True)
        for i in range(BATCH_COUNT):
            wanted.append((f"batch/photo-{i:02d}", *SIZES["12mp"], 100 + i, "jpg"))
        for name, w, h, seed, formats in wanted:
            if not os.path.exists(self.photo(f"{name}.{formats.split(',')[0]}")):
                run_process([make, self.work, str(w), str(h), name, str(seed), formats])
        for key in SIZES:
            base = self.photo(f"photo-{key}")
            if not os.path.exists(base + ".heic"):
                run_process(["heif-enc", base + ".y4m", "-o", base + ".heic"])
            if not os.path.exists(base + ".v"):
                run_process(["vips", "copy", base + ".ppm", base + ".v"])

    # Engine -------------------------------------------------------------------------------

    def engine(self, case, extra=()):
        """Median and peak memory of one engine case of tessel_bench_suite."""
        argv = [self.tool("tessel_bench_suite"), f"--benchmark_filter=^{case}/",  # Google Benchmark appends /iterations:N/real_time
                f"--benchmark_repetitions={self.runs}", "--benchmark_report_aggregates_only=true",
                "--benchmark_format=json", f"--photos={self.work}", f"--scratch={self.scratch}", *extra]
        proc = subprocess.run(argv, capture_output=True, text=True)
        if proc.returncode != 0 or not proc.stdout.strip():
            die(f"{case}: tessel_bench_suite failed: {proc.stderr[-2000:]}")
        report = json.loads(proc.stdout)
        median = [b for b in report["benchmarks"] if b.get("aggregate_name") == "median"]
        if not median:
            die(f"{case}: no result (is the case registered?)")
        bench = median[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[bench["time_unit"]]
        result = {"median_ms": bench["real_time"] * scale, "peak_mb": bench.get("peak_rss", 0) / 2**20,
                  "runs": self.runs}
        if "thumbnails" in bench:
            result["thumbnails"] = bench["thumbnails"]
        return result

    # Comparisons ---------------------------------------------------------------------------

    def compare(self, label, size, engine_case, peers, note=""):
        """One row: the engine's figure and each peer's, with the ratio to the fastest peer."""
        print(f"  {label} {size} ...", file=sys.stderr, flush=True)
        row = {"case": label, "size": size, "tessel": self.engine(engine_case) if engine_case else None,
               "peers": {}, "note": note}
        for peer, commands in peers.items():
            row["peers"][peer] = time_commands(commands, self.runs)
        if row["peers"]:
            best = min(row["peers"], key=lambda p: row["peers"][p]["median_ms"])
            row["best_peer"] = best
            if row["tessel"]:
                row["ratio_to_best"] = row["tessel"]["median_ms"] / row["peers"][best]["median_ms"]
        self.results.append(row)
        return row

    def codecs(self):
        for key in SIZES:
            base = self.photo(f"photo-{key}")
            self.compare("decode jpeg", key, f"decode/jpeg/{key}", {
                "djpeg": [["djpeg", "-outfile", "/dev/null", base + ".jpg"]],
                "vips": [["vips", "avg", base + ".jpg"]],
                "magick": [[CONVERT, base + ".jpg", "null:"]],
            })
            self.compare("decode png", key, f"decode/png/{key}", {
                "vips": [["vips", "avg", base + ".png"]],
                "magick": [[CONVERT, base + ".png", "null:"]],
            })
            self.compare("decode heic", key, f"decode/heic/{key}", {
                "heif-convert": [["heif-convert", "--quiet", base + ".heic", self.out("decoded.y4m")]],
                "vips": [["vips", "avg", base + ".heic"]],
                "magick": [[CONVERT, base + ".heic", "null:"]],
            }, note="heif-convert also writes its Y4M output")
            self.compare("encode jpeg q90", key, f"encode/jpeg/{key}", {
                "cjpeg": [["cjpeg", "-quality", "90", "-outfile", self.out("e.jpg"), base + ".ppm"]],
                "vips": [["vips", "copy", base + ".v", self.out("e.jpg") + "[Q=90]"]],
                "magick": [[CONVERT, base + ".ppm", "-quality", "90", self.out("e.jpg")]],
            }, note="peers read raw PPM / vips images")
            self.compare("encode png", key, f"encode/png/{key}", {
                "vips": [["vips", "copy", base + ".v", self.out("e.png")]],
                "magick": [[CONVERT, base + ".ppm", self.out("e.png")]],
            }, note="each at its default compression level")
            self.compare("encode heic", key, f"encode/heic/{key}", {
                "heif-enc": [["heif-enc", base + ".y4m", "-o", self.out("e.heic")]],
                "vips": [["vips", "copy", base + ".v", self.out("e.heic")]],
                "magick": [[CONVERT, base + ".ppm", self.out("e.heic")]],
            }, note="libheif's default quality everywhere; heif-enc reads Y4M")

    def frames(self):
        for key in SIZES:
            slider = self.compare("interactive slider frame", key, f"frame/slider/{key}", {})
            copy = self.compare("plain full-size copy pass", key, f"frame/copy/{key}", {})
            self.figures[f"slider_frame_vs_copy_pass_{key}"] = {
                "slider_ms": slider["tessel"]["median_ms"], "copy_ms": copy["tessel"]["median_ms"],
                "ratio": slider["tessel"]["median_ms"] / copy["tessel"]["median_ms"]}
            self.compare("full-stack frame (5 filters)", key, f"frame/fullstack/{key}", {})
            self.compare("save at full size (jpeg)", key, f"save/jpeg/{key}", {})

    def edits(self):
        base = self.photo("photo-12mp")
        v = self.out
        # The light edit: blur, sharpen, brightness/contrast, JPEG q90; vips as its command line
        # chains operations, through its own uncompressed format in memory-backed files.
        light = self.compare("light edit end to end", "12mp", "edit/light/12mp", {
            "vips": [["vips", "gaussblur", base + ".jpg", v("l1.v"), "2"],
                     ["vips", "sharpen", v("l1.v"), v("l2.v"), "--sigma", "4"],
                     ["vips", "linear", "--uchar", "--", v("l2.v"), v("l3.v"), "1.15", "-10"],
                     ["vips", "copy", v("l3.v"), v("light.jpg") + "[Q=90]"]],
            "magick": [[CONVERT, base + ".jpg", "-gaussian-blur", "0x2", "-unsharp", "0x4",
                        "-brightness-contrast", "-4x15", "-quality", "90", v("light.jpg")]],
        }, note="decode, blur, sharpen, brightness/contrast, JPEG q90")
        self.figures["light_edit_vs_vips"] = {
            "tessel_ms": light["tessel"]["median_ms"], "vips_ms": light["peers"]["vips"]["median_ms"],
            "ratio": light["tessel"]["median_ms"] / light["peers"]["vips"]["median_ms"]}
        # The HDR-class edit: a local-contrast blend over a sigma = 80 px blur of a 12 MP photo.
        hdr = self.compare("HDR-class edit (sigma 80 px)", "12mp", "edit/hdr/12mp", {
            "vips": [["vips", "gaussblur", base + ".jpg", v("h1.v"), "80", "--precision", "approximate"],
                     ["vips", "subtract", base + ".jpg", v("h1.v"), v("h2.v")],
                     ["vips", "linear", v("h2.v"), v("h3.v"), "0.6", "0"],
                     ["vips", "add", base + ".jpg", v("h3.v"), v("h4.v")],
                     ["vips", "cast", v("h4.v"), v("hdr.jpg") + "[Q=90]", "uchar"]],
        }, note="vips with its approximate blur")
        self.figures["hdr_edit_vs_vips"] = {
            "tessel_ms": hdr["tessel"]["median_ms"], "vips_ms": hdr["peers"]["vips"]["median_ms"],
            "ratio": hdr["tessel"]["median_ms"] / hdr["peers"]["vips"]["median_ms"]}

        looks = self.compare("45 look thumbnails of a 12 MP edit", "12mp", "looks/45/12mp", {})
        self.figures["look_thumbnails_12mp"] = {"tessel_ms": looks["tessel"]["median_ms"], "target_ms": 150,
                                                "ratio_to_target": looks["tessel"]["median_ms"] / 150}

    def batch(self):
        batch = sorted(os.path.join(self.work, "batch", f) for f in os.listdir(os.path.join(self.work, "batch")))
        recipe = self.out("batch.json")
        with open(recipe, "w") as f:
            json.dump(BATCH_RECIPE, f)
        tessel = self.tool("tessel")
        outdir = self.out("batch-out")

        def fresh_outdir():
            shutil.rmtree(outdir, ignore_errors=True)
            os.makedirs(outdir)

        def vips_one(src, i):
            t = lambda n: self.out(f"b-{n}.v")
            w, h = SIZES["12mp"]

            def cleanup():
                for n in range(1, 6):
                    if os.path.exists(t(n)):
                        os.remove(t(n))

            return [["vips", "linear", "--uchar", "--", src, t(1), "1.15", "-10"],
                    ["vips", "colourspace", t(1), t(2), "lch"],
                    ["vips", "linear", t(2), t(3), "1 1.2 1", "0 0 0"],
                    ["vips", "colourspace", t(3), t(4), "srgb"],
                    ["vips", "sharpen", t(4), t(5), "--sigma", "4"],
                    ["vips", "crop", t(5), os.path.join(outdir, f"photo-{i:02d}.jpg"),
                     str(w // 20), str(h // 20), str(w * 9 // 10), str(h * 9 // 10)],
                    cleanup]

        vips_commands = [fresh_outdir]
        for i, src in enumerate(batch):
            vips_commands += vips_one(src, i)
        w, h = SIZES["12mp"]
        magick = [fresh_outdir, ["mogrify", "-path", outdir, "-brightness-contrast", "-4x15", "-modulate", "100,120",
                                 "-unsharp", "0x4", "-crop", f"{w * 9 // 10}x{h * 9 // 10}+{w // 20}+{h // 20}",
                                 "-quality", "90", *batch]]
        print(f"  batch of {len(batch)} photos ...", file=sys.stderr, flush=True)
        row = {"case": f"batch of {len(batch)} (4-filter recipe)", "size": "12mp", "peers": {},
               "note": "tessel apply vs vips commands vs ImageMagick mogrify"}
        row["tessel"] = time_commands([fresh_outdir, [tessel, "apply", "--recipe", recipe, "--out-dir", outdir, *batch]],
                                      self.runs)
        row["peers"]["vips"] = time_commands(vips_commands, self.runs)
        row["peers"]["magick"] = time_commands(magick, self.runs)
        best = min(row["peers"], key=lambda p: row["peers"][p]["median_ms"])
        row["best_peer"] = best
        row["ratio_to_best"] = row["tessel"]["median_ms"] / row["peers"][best]["median_ms"]
        self.results.append(row)

    def memory(self):
        row = self.compare("edit a 64 MP photo (memory)", "64mp", "memory/edit/64mp", {})
        w, h = MEMORY_SIZE
        bgra = w * h * 4 / 2**20
        peak = row["tessel"]["peak_mb"]
        self.figures["memory_64mp"] = {"peak_mb": peak, "bgra_mb": bgra, "ratio": peak / bgra, "target_ratio": 6}

    # Output --------------------------------------------------------------------------------

    def print_table(self):
        def figure(r):
            return f"{r['median_ms']:9.1f} {r['peak_mb']:6.0f}"

        header = (f"{'case':38} {'size':5} {'tessel ms':>9} {'MiB':>6}  {'best peer':12} {'ms':>9} {'MiB':>6}"
                  f" {'ratio':>6}  other peers (ms / MiB)")
        print(header)
        print("-" * len(header))
        for row in self.results:
            line = f"{row['case']:38} {row['size']:5} {figure(row['tessel'])}"
            if row["peers"]:
                best = row["best_peer"]
                line += f"  {best:12} {figure(row['peers'][best])} {row.get('ratio_to_best', 0):6.2f}  "
                line += ", ".join(f"{p} {r['median_ms']:.1f} / {r['peak_mb']:.0f}"
                                  for p, r in row["peers"].items() if p != best)
            print(line)
        print()
        print(f"medians of {self.runs} runs; ratio = tessel time / best peer time (below 1: tessel is faster);"
              " MiB = peak resident memory; peers are timed as whole processes")
        notes = {row["case"]: row["note"] for row in self.results if row.get("note")}
        for case, note in notes.items():
            print(f"  {case}: {note}")
        print()
        f = self.figures
        print(f"renderer: {f.get('renderer', '?')}, {os.cpu_count()} processors")
        for key in SIZES:
            s = f.get(f"slider_frame_vs_copy_pass_{key}")
            if s:
                print(f"interactive frame vs plain copy pass, {key}: {s['slider_ms']:.1f} ms vs {s['copy_ms']:.1f} ms"
                      f" (ratio {s['ratio']:.2f})")
        for key, label in (("light_edit_vs_vips", "light edit end to end vs vips"),
                           ("hdr_edit_vs_vips", "HDR-class edit vs vips (approximate blur)")):
            s = f.get(key)
            if s:
                print(f"{label}: {s['tessel_ms']:.0f} ms vs {s['vips_ms']:.0f} ms (ratio {s['ratio']:.2f})")
        s = f.get("look_thumbnails_12mp")
        if s:
            print(f"45 look thumbnails of a 12 MP edit: {s['tessel_ms']:.1f} ms (target < {s['target_ms']} ms,"
                  f" ratio {s['ratio_to_target']:.2f})")
        s = f.get("memory_64mp")
        if s:
            print(f"peak memory editing a 64 MP photo: {s['peak_mb']:.0f} MiB = {s['ratio']:.2f} x its BGRA size"
                  f" ({s['bgra_mb']:.0f} MiB; target within {s['target_ratio']} x)")

    def report(self):
        return {"runs": self.runs, "machine": {"processors": os.cpu_count(), "platform": platform.platform()},
                "results": self.results, "figures": self.figures}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="Tessel's Release build folder")
    parser.add_argument("--work", required=True, help="folder for the generated photos (kept between runs)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--json", required=True, help="where to write the results")
    parser.add_argument("--only", default="codecs,frames,edits,batch,memory",
                        help="comma-separated groups: codecs, frames, edits, batch, memory")
    args = parser.parse_args()
    if args.runs < 5:
        die("at least 5 runs per figure")

    suite = Suite(os.path.abspath(args.build), os.path.abspath(args.work), args.runs)
    try:
        print("bench: generating photos ...", file=sys.stderr, flush=True)
        suite.make_inputs()
        renderer = subprocess.run([suite.tool("tessel_bench_suite"), "--renderer"], capture_output=True, text=True)
        suite.figures["renderer"] = renderer.stdout.strip() or "none"
        for group in args.only.split(","):
            getattr(suite, group)()
    finally:
        shutil.rmtree(suite.scratch, ignore_errors=True)
    suite.print_table()
    with open(args.json, "w") as f:
        json.dump(suite.report(), f, indent=2)
    print(f"\nresults written to {args.json}")


if __name__ == "__main__":
    main()
