#!/usr/bin/env python3
"""Times Tessel as a user waits for it, against each peer in its best fair form.

bench/run installs the peers, builds Tessel (Release) and calls this with the build folder.

Two kinds of figure, never mixed in one row:
- whole process: a fresh `tessel` process per run, cold, against the peer's own commands
  (bench/peers/: vips_pipeline, a one-process libvips program doing each case's pipeline with
  the same operations, and *.sh, which anyone can rerun by hand). Each run of a row alternates the sides
  (A B A B ...), so that a machine that slows down mid-run slows both; the figure is the median.
  Peak memory is the kernel's peak resident size of the child and the children it waited for.
- in process: tessel_bench_suite and tessel_gpu_bench, timed inside one process after the GL
  context exists; what the engine costs once started, not what a user waits for.

Fairness: every JPEG is written at quality 90 with 4:2:0 chroma (vips by --subsample-mode on,
ImageMagick by -sampling-factor), vips' intermediates are its own uncompressed files on tmpfs,
the HDR chain decodes its source once, a batch runs every side on the same number of cores
(tessel --jobs N against GNU parallel -j N of one single-threaded peer process per file, as a
user would script it; with --cores N both sides also run under taskset on N cores), and
ImageMagick runs under bench/peers/policy.xml so that it finishes in memory.

Every row with an image output checks the peer's output against Tessel's: both must decode to
the same size, and the PSNR between them is printed (vips_pipeline psnr). Beside each row stands
the one-minute load average when the row started, since other work on the machine moves the
figures.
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

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PEERS = os.path.join(ROOT, "bench", "peers")
CONVERT = "/usr/bin/convert"  # ImageMagick itself, not whatever else is first in PATH

PHOTO_12MP = (4000, 3000)
PHOTO_48MP = (8000, 6000)  # under the engine's 8192 cap, so the working size is the photo's
TINY = (64, 64)
BATCH_COUNTS = (20, 100)

LIGHT_FILTERS = ["usm:stdev=1,val=0.5", "adjust:contrast=0.6,exposure=0.55", "vignette:val=0.5"]
BATCH_RECIPE = {
    "version": 1,
    "filters": [
        {"filter": "adjust", "args": {"contrast": 0.6, "exposure": 0.55}},
        {"filter": "adjust", "args": {"saturation": 0.6}},
        {"filter": "usm", "args": {"stdev": 1, "val": 0.5}},
        {"filter": "crop", "args": {"x": 0.05, "y": 0.05, "w": 0.9, "h": 0.9}},
    ],
}

GROUPS = ("startup", "whole", "batch", "memory", "inprocess", "library")


def die(message):
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


# Seconds of quiet before each timed process (--pause). On a virtual machine whose host takes
# freed memory back after about a second and a half, a process started after a pause pays for
# every fresh page it touches, and one started right after another does not: a user who types a
# command waits for the first, a benchmark run back to back measures the second.
PAUSE = 0.0


def run_process(argv, env=None):
    """Runs one command; returns (seconds, peak resident bytes). Fails loudly on a non-zero exit."""
    if PAUSE > 0:
        time.sleep(PAUSE)
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=err, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            err.seek(0)
            die(f"{' '.join(argv)} failed: {err.read().decode(errors='replace')[-2000:]}")
    return elapsed, usage.ru_maxrss * 1024


class Side:
    """One side of a row: commands run back to back and timed together; a callable among them
    is untimed housekeeping (emptying an output folder)."""

    def __init__(self, commands, env=None):
        self.commands = commands
        self.env = env
        self.times = []
        self.peaks = []

    def run_once(self):
        total, peak = 0.0, 0
        for argv in self.commands:
            if callable(argv):
                argv()
                continue
            seconds, rss = run_process(argv, self.env)
            total += seconds
            peak = max(peak, rss)
        self.times.append(total)
        self.peaks.append(peak)

    def figure(self):
        return {"median_ms": statistics.median(self.times) * 1000, "peak_mb": max(self.peaks) / 2**20,
                "runs": len(self.times)}


class Suite:
    def __init__(self, build, work, runs, few_cores):
        self.build = build
        self.work = work
        self.runs = runs
        self.cores = len(os.sched_getaffinity(0))
        self.few_cores = few_cores
        shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
        self.scratch = tempfile.mkdtemp(prefix="tessel-bench-", dir=shm)
        self.rows = []
        self.figures = {}
        self.magick_env = dict(os.environ, MAGICK_CONFIGURE_PATH=PEERS)

    def tool(self, name):
        for folder in ("app", "bench/suite", "bench/gpu", "bench/peers", "bench/library", ""):
            path = os.path.join(self.build, folder, name)
            if os.path.isfile(path):
                return path
        die(f"{name} not built in {self.build}")

    def out(self, name):
        return os.path.join(self.scratch, name)

    def photo(self, name):
        return os.path.join(self.work, name)

    def peer(self, script, *args):
        return ["bash", os.path.join(PEERS, script), *args]

    # Inputs -------------------------------------------------------------------------------

    def make_inputs(self, groups):
        os.makedirs(os.path.join(self.work, "batch"), exist_ok=True)
        make = self.tool("tessel_make_photos")
        wanted = [("photo-12mp", *PHOTO_12MP, 1, "jpg,png"), ("photo-24mp", 6000, 4000, 2, "jpg,png"),
                  ("photo-48mp", *PHOTO_48MP, 7, "jpg"), ("photo-tiny", *TINY, 3, "jpg")]
        if "batch" in groups:
            wanted += [(f"batch/photo-{i:03d}", *PHOTO_12MP, 100 + i, "jpg") for i in range(max(BATCH_COUNTS))]
        for name, w, h, seed, formats in wanted:
            if not os.path.exists(self.photo(f"{name}.{formats.split(',')[0]}")):
                run_process([make, self.work, str(w), str(h), name, str(seed), formats])
        for key, (w, h) in (("12mp", PHOTO_12MP), ("48mp", PHOTO_48MP)):
            mask = self.out(f"vignette-{key}.v")
            run_process(self.peer("vignette-mask-vips.sh", str(w), str(h), mask, self.scratch))

    # Rows ---------------------------------------------------------------------------------

    def psnr(self, reference, other):
        """PSNR of other against reference in dB; None when either does not decode or the sizes
        differ (the reason goes to stderr)."""
        proc = subprocess.run([self.tool("vips_pipeline"), "psnr", reference, other], capture_output=True, text=True)
        if proc.returncode != 0:
            print(f"bench: output check failed: {proc.stderr.strip()[-500:]}", file=sys.stderr)
            return None
        return float(proc.stdout)

    def paired(self, label, size, kind, sides, note="", target=None, outputs=None, pixels=None):
        """One row: each side run self.runs times, the sides alternating; the ratio is Tessel's
        median over the fastest peer's. outputs maps each side to a file it wrote, checked
        against Tessel's after the runs; pixels is the photo's, for peak bytes per pixel."""
        print(f"  {label} ({size}) ...", file=sys.stderr, flush=True)
        load = os.getloadavg()[0]
        for _ in range(self.runs):
            for side in sides.values():
                side.run_once()
        row = {"case": label, "size": size, "kind": kind, "note": note, "target": target, "load": load,
               "tessel": sides["tessel"].figure(), "peers": {}}
        if pixels:
            for side in sides.values():
                side.bytes_per_pixel = max(side.peaks) / pixels
        row["tessel"]["bytes_per_pixel"] = getattr(sides["tessel"], "bytes_per_pixel", None)
        for name, side in sides.items():
            if name != "tessel":
                row["peers"][name] = side.figure()
                row["peers"][name]["bytes_per_pixel"] = getattr(side, "bytes_per_pixel", None)
                if outputs and name in outputs:
                    row["peers"][name]["psnr_db"] = self.psnr(outputs["tessel"], outputs[name])
                    row["peers"][name]["output_checked"] = row["peers"][name]["psnr_db"] is not None
        if row["peers"]:
            best = min(row["peers"], key=lambda p: row["peers"][p]["median_ms"])
            row["best_peer"] = best
            row["ratio"] = row["tessel"]["median_ms"] / row["peers"][best]["median_ms"]
        self.rows.append(row)
        return row

    def startup(self):
        tessel = self.tool("tessel")
        big = self.photo("photo-12mp.jpg")
        tiny = self.photo("photo-tiny.jpg")
        self.paired("--version", "-", "whole process", {
            "tessel": Side([[tessel, "--version"]]),
            "vips": Side([["vips", "--version"]]),
        }, target=20)
        self.paired("info of a JPEG", "12mp", "whole process", {
            "tessel": Side([[tessel, "info", big]]),
            "magick identify": Side([["/usr/bin/identify", big]], self.magick_env),
            "vipsheader": Side([["vipsheader", "-a", big]]),
        }, note="tessel info prints its summary; identify its one line, vipsheader -a all header fields", target=1.0)
        # The contrast line of adjust contrast=0.6: (x - 0.5) 1.2 + 0.5.
        self.paired("apply on a 64 x 64 photo", "64x64", "whole process", {
            "tessel": Side([[tessel, "apply", tiny, "-o", self.out("tiny.jpg"), "--filter", "adjust:contrast=0.6"]]),
            "magick convert": Side([[CONVERT, tiny, "-function", "polynomial", "1.2,-0.1", "-quality", "90",
                                     "-sampling-factor", "4:2:0", self.out("tiny-magick.jpg")]], self.magick_env),
        }, outputs={"tessel": self.out("tiny.jpg"), "magick convert": self.out("tiny-magick.jpg")}, target=40)
        # A first run: the kept GPU programs and Mesa's shader cache both start empty.
        cold = self.out("cold-cache")

        def empty_caches():
            shutil.rmtree(cold, ignore_errors=True)
            os.makedirs(cold)
        self.paired("apply on a 64 x 64 photo, GPU caches empty", "64x64", "whole process", {
            "tessel": Side([empty_caches, [tessel, "apply", tiny, "-o", self.out("tiny-cold.jpg"), "--filter",
                                           "adjust:contrast=0.6"]], dict(os.environ, XDG_CACHE_HOME=cold)),
            "magick convert": Side([[CONVERT, tiny, "-function", "polynomial", "1.2,-0.1", "-quality", "90",
                                     "-sampling-factor", "4:2:0", self.out("tiny-magick.jpg")]], self.magick_env),
        }, note="XDG_CACHE_HOME emptied before each tessel run: every program compiled from its source",
           outputs={"tessel": self.out("tiny-cold.jpg"), "magick convert": self.out("tiny-magick.jpg")})

    def whole(self):
        tessel = self.tool("tessel")
        pipeline = self.tool("vips_pipeline")
        src = self.photo("photo-12mp.jpg")
        pixels = PHOTO_12MP[0] * PHOTO_12MP[1]
        filters = [arg for f in LIGHT_FILTERS for arg in ("--filter", f)]
        self.paired("re-encode q90 4:2:0", "12mp", "whole process", {
            "tessel": Side([[tessel, "apply", src, "-o", self.out("re.jpg")]]),
            "djpeg|cjpeg": Side([self.peer("reencode-djpeg-cjpeg.sh", src, self.out("re-peer.jpg"))]),
        }, note="tessel apply with no filter: decode, save", target=1.05,
           outputs={"tessel": self.out("re.jpg"), "djpeg|cjpeg": self.out("re-peer.jpg")}, pixels=pixels)
        self.reencode_quality(src)
        self.paired("light edit (usm 4 px, tone line, vignette)", "12mp", "whole process", {
            "tessel": Side([[tessel, "apply", src, "-o", self.out("light.jpg"), *filters]]),
            "libvips one process": Side([[pipeline, "light", src, self.out("light-vp.jpg")]]),
            "vips chain": Side([self.peer("light-vips.sh", src, self.out("light-vips.jpg"),
                                          self.out("vignette-12mp.v"), self.scratch)]),
        }, note="libvips one process: bench/peers/vips_pipeline.c light", target=0.5,
           outputs={"tessel": self.out("light.jpg"), "libvips one process": self.out("light-vp.jpg")}, pixels=pixels)
        self.paired("HDR defaults (blur on a 1/32 reduction)", "12mp", "whole process", {
            "tessel": Side([[tessel, "apply", src, "-o", self.out("hdr.jpg"), "--filter", "hdr"]]),
            "libvips one process": Side([[pipeline, "hdr", src, self.out("hdr-vp.jpg")]]),
        }, note="libvips one process: the same tone mapping, luminance blurred by sigma 2.5 on a 1/32 shrink",
           target=0.5, outputs={"tessel": self.out("hdr.jpg"), "libvips one process": self.out("hdr-vp.jpg")},
           pixels=pixels)

    def reencode_quality(self, src):
        """The re-encode target holds at the same PSNR: each side's against the source."""
        self.figures["reencode_psnr_db"] = {"tessel": self.psnr(src, self.out("re.jpg")),
                                            "djpeg|cjpeg": self.psnr(src, self.out("re-peer.jpg"))}

    def batch(self):
        for count in BATCH_COUNTS:
            self.batch_row(count, None)
        if self.few_cores:
            self.batch_row(BATCH_COUNTS[0], self.few_cores)

    def batch_row(self, count, cores):
        """Batch of count files on all cores, or under taskset on the first cores ones that this
        process may use; every side on the same cores, the peers one single-threaded process per
        file through GNU parallel."""
        tessel = self.tool("tessel")
        pipeline = self.tool("vips_pipeline")
        folder = os.path.join(self.work, "batch")
        inputs = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".jpg"))[:count]
        recipe = self.out("batch.json")
        with open(recipe, "w") as f:
            json.dump(BATCH_RECIPE, f)
        pinned = []
        if cores:
            allowed = sorted(os.sched_getaffinity(0))[:cores]
            pinned = ["taskset", "-c", ",".join(map(str, allowed))]
        n = str(cores or self.cores)
        outdirs = {}

        def outdir(name):
            path = self.out(f"batch-out-{name}")
            outdirs[name] = path

            def fresh():
                shutil.rmtree(path, ignore_errors=True)
                os.makedirs(path)
            return path, fresh

        def per_file(folder_out, *command):
            return [*pinned, "parallel", "--will-cite", "-j", n, *command, "{}", folder_out + "/{/}", ":::", *inputs]

        single_thread = dict(self.magick_env, VIPS_CONCURRENCY="1", MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1")
        t_out, t_fresh = outdir("tessel")
        vp_out, vp_fresh = outdir("vp")
        mk_out, mk_fresh = outdir("magick")
        sides = {
            "tessel": Side([t_fresh, [*pinned, tessel, "apply", "--jobs", n, "--recipe", recipe, "--out-dir", t_out,
                                      *inputs]]),
            f"parallel -j{n} libvips": Side([vp_fresh, per_file(vp_out, pipeline, "batch")], single_thread),
        }
        if count == BATCH_COUNTS[0]:
            sides[f"parallel -j{n} magick"] = Side([mk_fresh, per_file(mk_out, "bash", os.path.join(PEERS, "batch-magick-one.sh"))],
                                                   single_thread)
        first = os.path.basename(inputs[0])
        label = f"batch of {len(inputs)} (4-filter recipe)" + (f", {cores} cores" if cores else "")
        self.paired(label, "12mp", "whole process", sides,
                    note=f"every side on {n} cores" + (" (taskset)" if cores else "") +
                    "; peers one process per file, VIPS_CONCURRENCY=1", target=0.8 if cores else 0.7,
                    outputs={"tessel": os.path.join(t_out, first), f"parallel -j{n} libvips": os.path.join(vp_out, first),
                             f"parallel -j{n} magick": os.path.join(mk_out, first)})

    def memory(self):
        tessel = self.tool("tessel")
        src = self.photo("photo-48mp.jpg")
        filters = [arg for f in LIGHT_FILTERS for arg in ("--filter", f)]
        pixels = PHOTO_48MP[0] * PHOTO_48MP[1]
        row = self.paired("light edit, peak memory", "48mp", "whole process", {
            "tessel": Side([[tessel, "apply", src, "-o", self.out("light48.jpg"), *filters]]),
            "libvips one process": Side([[self.tool("vips_pipeline"), "light", src, self.out("light48-vp.jpg")]]),
        }, note="peak resident bytes over the working size (8000 x 6000 pixels)", target=0.6,
           outputs={"tessel": self.out("light48.jpg"), "libvips one process": self.out("light48-vp.jpg")}, pixels=pixels)
        self.figures["memory_48mp"] = {
            "tessel_peak_bytes": row["tessel"]["peak_mb"] * 2**20,
            "bytes_per_working_pixel": row["tessel"]["bytes_per_pixel"], "target": 6,
            "vips_bytes_per_pixel": row["peers"]["libvips one process"]["bytes_per_pixel"]}
        self.memory_stages()

    def memory_stages(self):
        """Where the 48 MP one-shot apply's bytes go: the engine benchmark's floor and the peak of
        each stage, in one warm process."""
        argv = [self.tool("tessel_bench_suite"), "--benchmark_filter=^memory/stages/48mp/", "--benchmark_format=json",
                f"--photos={self.work}", f"--scratch={self.scratch}"]
        proc = subprocess.run(argv, capture_output=True, text=True)
        try:
            bench = json.loads(proc.stdout)["benchmarks"][0]
        except (ValueError, KeyError, IndexError):
            print(f"bench: memory stages: no figure: {proc.stderr.strip()[-500:]}", file=sys.stderr)
            return
        if bench.get("error_occurred"):
            return
        self.figures["memory_stages_48mp"] = {key: bench[key] for key in
                                              ("floor_mb", "decode_b_px", "render_b_px", "save_b_px") if key in bench}

    def inprocess(self):
        suite = self.tool("tessel_bench_suite")
        for case in ("decode/jpeg/12mp", "encode/jpeg/12mp", "save/jpeg/12mp", "edit/light/12mp", "edit/hdr/12mp",
                     "frame/slider/12mp", "frame/copy/12mp", "memory/edit/48mp"):
            print(f"  in process: {case} ...", file=sys.stderr, flush=True)
            argv = [suite, f"--benchmark_filter=^{case}/", f"--benchmark_repetitions={self.runs}",
                    "--benchmark_report_aggregates_only=true", "--benchmark_format=json",
                    f"--photos={self.work}", f"--scratch={self.scratch}"]
            proc = subprocess.run(argv, capture_output=True, text=True)
            medians = []
            if proc.returncode == 0 and proc.stdout.strip():
                medians = [b for b in json.loads(proc.stdout)["benchmarks"] if b.get("aggregate_name") == "median"]
            if not medians or medians[0].get("error_occurred"):
                print(f"bench: {case}: no figure: {proc.stderr.strip()[-500:]}", file=sys.stderr)
                continue
            bench = medians[0]
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[bench["time_unit"]]
            self.rows.append({"case": case, "size": case.rsplit("/", 1)[1], "kind": "in process", "peers": {},
                              "tessel": {"median_ms": bench["real_time"] * scale,
                                         "peak_mb": bench.get("peak_rss", 0) / 2**20, "runs": self.runs}})
        print("  in process: tessel_gpu_bench ...", file=sys.stderr, flush=True)
        proc = subprocess.run([self.tool("tessel_gpu_bench")], capture_output=True, text=True)
        if proc.returncode != 0:
            die(f"tessel_gpu_bench failed: {proc.stderr[-2000:]}")
        ratios = proc.stdout.split("Median ratios", 1)[-1].strip()
        self.figures["gpu_bench_ratios"] = ratios.splitlines()

    def library(self):
        """The library window on generated libraries of 100 000 and 2 000 photos:
        bench/library/library_bench.py."""
        sys.path.insert(0, os.path.join(ROOT, "bench", "library"))
        import library_bench
        self.figures["library"] = library_bench.LibraryBench(self, Side).run()

    # Output --------------------------------------------------------------------------------

    def print_table(self):
        header = (f"{'case':44} {'size':6} {'load':>5} {'tessel ms':>9} {'B/px':>5}  {'best peer':26} {'ms':>8}"
                  f" {'B/px':>5} {'ratio':>6} {'target':>6} {'PSNR':>6}")
        print(header)
        print("-" * len(header))
        per_pixel = lambda figure: "" if figure.get("bytes_per_pixel") is None else f"{figure['bytes_per_pixel']:.1f}"
        for row in self.rows:
            t = row["tessel"]
            load = "" if row.get("load") is None else f"{row['load']:.1f}"
            line = f"{row['case']:44} {row['size']:6} {load:>5} {t['median_ms']:9.1f} {per_pixel(t):>5}"
            if row["peers"]:
                best = row["peers"][row["best_peer"]]
                target = row.get("target")
                target_text = "" if target is None else (f"{target:.0f}ms" if target >= 10 else f"{target:.2f}")
                psnr = ("fail" if best.get("output_checked") is False else
                        "" if best.get("psnr_db") is None else f"{best['psnr_db']:.1f}")
                line += (f"  {row['best_peer']:26} {best['median_ms']:8.1f} {per_pixel(best):>5}"
                         f" {row['ratio']:6.2f} {target_text:>6} {psnr:>6}")
            print(line)
            others = [f"{p} {r['median_ms']:.1f} ms" + ("" if r.get("psnr_db") is None else f" ({r['psnr_db']:.1f} dB)")
                      for p, r in row["peers"].items() if p != row.get("best_peer")]
            if others:
                print(f"{'':52}other peers: " + ", ".join(others))
        print()
        print(f"medians of {self.runs} runs, sides alternating; ratio = tessel / best peer (below 1: tessel is faster);"
              " a target in ms is tessel's own time; B/px = peak resident bytes per pixel of the photo;"
              " load = one-minute load average as the row started; PSNR = the best peer's output against tessel's"
              " (fail: one of them does not decode, or their sizes differ)")
        print("whole process: a fresh process per run, as a user waits for it;"
              " in process: timed inside one warm process, the GL context already made")
        print(f"pause before each whole process: {PAUSE:g} s" +
              (" (the machine idle, as when a user starts a command)" if PAUSE > 0 else " (back to back)"))
        for row in self.rows:
            if row.get("note"):
                print(f"  {row['case']}: {row['note']}")
        print()
        print(f"renderer: {self.figures.get('renderer', '?')}, {self.cores} processors")
        reencode = self.figures.get("reencode_psnr_db")
        if reencode:
            print("re-encode PSNR against the source: " +
                  ", ".join(f"{side} {'?' if db is None else f'{db:.2f}'} dB" for side, db in reencode.items()))
        m = self.figures.get("memory_48mp")
        if m and m.get("bytes_per_working_pixel") is not None:
            print(f"peak memory of a 48 MP light edit: {m['tessel_peak_bytes'] / 2**20:.0f} MiB ="
                  f" {m['bytes_per_working_pixel']:.1f} bytes per working pixel (target <= {m['target']};"
                  f" libvips {m['vips_bytes_per_pixel']:.1f})")
        s = self.figures.get("memory_stages_48mp")
        if s and len(s) == 4:
            print(f"  its stages (in process): floor {s['floor_mb']:.0f} MiB, load {s['decode_b_px']:.1f},"
                  f" upload and render {s['render_b_px']:.1f}, streamed save {s['save_b_px']:.1f} bytes per pixel")
        for line in self.figures.get("gpu_bench_ratios", []):
            print(f"gpu bench (in process): {line}")
        if self.figures.get("library"):
            import library_bench
            print()
            library_bench.print_table(self.figures["library"])

    def report(self):
        return {"runs": self.runs, "pause_s": PAUSE, "machine": {"processors": self.cores, "platform": platform.platform()},
                "rows": self.rows, "figures": self.figures}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="Tessel's Release build folder")
    parser.add_argument("--work", required=True, help="folder for the generated photos (kept between runs)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", required=True, help="where to write the results")
    parser.add_argument("--only", default=",".join(GROUPS), help="comma-separated from " + ", ".join(GROUPS))
    parser.add_argument("--cores", type=int, default=0,
                        help="also run the first batch on this many cores under taskset (0: not)")
    parser.add_argument("--pause", type=float, default=0.0,
                        help="seconds of quiet before each timed process (0: back to back)")
    args = parser.parse_args()
    global PAUSE
    PAUSE = max(args.pause, 0.0)
    if args.runs < 1:
        die("at least 1 run per figure")
    groups = args.only.split(",")
    unknown = [g for g in groups if g not in GROUPS]
    if unknown:
        die(f"unknown group {', '.join(unknown)}")

    if args.cores < 0 or args.cores > len(os.sched_getaffinity(0)):
        die(f"--cores {args.cores}: this process may use {len(os.sched_getaffinity(0))}")
    suite = Suite(os.path.abspath(args.build), os.path.abspath(args.work), args.runs, args.cores)
    try:
        print("bench: generating photos ...", file=sys.stderr, flush=True)
        suite.make_inputs(groups)
        renderer = subprocess.run([suite.tool("tessel_bench_suite"), "--renderer"], capture_output=True, text=True)
        suite.figures["renderer"] = renderer.stdout.strip() or "none"
        for group in groups:
            getattr(suite, group)()
    finally:
        shutil.rmtree(suite.scratch, ignore_errors=True)
    suite.print_table()
    with open(args.json, "w") as f:
        json.dump(suite.report(), f, indent=2)
    print(f"\nresults written to {args.json}")


if __name__ == "__main__":
    main()
