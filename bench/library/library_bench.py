"""The library rows of bench/run (`--only library`): the whole `tessel` window under its own
Xvfb on generated libraries, timed from outside through the lines it writes with TESSEL_TRACE
(app/base/Trace.h, GridProbe.h), and Tessel's thumbnail helpers against vipsthumbnail.

Libraries (made once by tessel_make_library, kept in the work folder for the next run):
- 100 000 small photos (160 x 120, each with its own EXIF capture date) in 1 000 folders;
- 2 000 photos of 12 MP (copies of 100 generated photos, each with its own date and an embedded
  EXIF thumbnail of 320 x 240), in 20 albums.

Rows, each from fresh processes with their own cache, settings and state folders:
- cold index: an empty cache; from before the process starts to the grid holding every photo
  (the "grid rows" line), and the peak resident memory of that run;
- warm start: the cache the cold run left; from before the process starts to the first paint in
  which every cell on screen shows its thumbnail ("grid full"); the resident memory 2 s later;
- scroll: the warm index without thumbnails; the window scrolls itself (GridProbe) while the
  helpers make the thumbnails it scrolls to; the frame times' p50 and p95;
- 2 000 thumbnails of 12 MP: helper_pool.py (the grid's helpers, one per core, each given its
  next photo as it answers) against vipsthumbnail on as many cores, in two forms (one process
  per photo, and one process per core each given its share), at the sizes of the "normal"
  (128, the grid's default cells) and "large" (256) flavors; PSNR of a few thumbnails against
  each other.
"""

import hashlib
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

SMALL_COUNT = 100_000
SMALL_FOLDERS = 1_000
LARGE_COUNT = 2_000
LARGE_SOURCES = 100
LARGE_ALBUMS = 20
LARGE_SIZE = (4000, 3000)
# The freedesktop sizes the grid asks for: normal at its default cell size, large when enlarged.
FLAVORS = (("normal", 128), ("large", 256))
SCROLL = "40,600"     # points per frame, frames: 2 500 points a second for about ten seconds
SETTLE_S = 2.0
FILL_LIMIT_S = 300
PSNR_SAMPLES = 5

TARGETS = {"cold_index_ms": 30_000, "warm_start_ms": 500, "rss_mb": 300, "scroll_p95_ms": 16, "thumbnails_ratio": 0.5}


def log(message):
    print(f"  {message}", file=sys.stderr, flush=True)


class Display:
    """An Xvfb of our own, so that no other window shares the screen with the one we time."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                                        "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not report a display")
        self.name = f":{number}"

    def close(self):
        self.server.terminate()
        self.server.wait()


class Window:
    """One `tessel --library ROOT` process and the trace lines it writes."""

    def __init__(self, tessel, root, home, display, topics, extra_env=None):
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", TESSEL_TRACE=topics,
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_STATE_HOME=os.path.join(home, "state"), XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
        env.update(extra_env or {})
        for folder in ("cache", "config", "state", "data", "runtime"):
            os.makedirs(os.path.join(home, folder), mode=0o700, exist_ok=True)
        self.lines = queue.Queue()
        self.seen = []
        self.other = []
        self.started = time.monotonic() * 1000
        self.process = subprocess.Popen([tessel, "--library", root], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stderr:
            line = raw.decode(errors="replace").rstrip("\n")
            fields = line.split(" ", 4)
            if fields[0] == "tessel-trace" and len(fields) == 5:
                self.lines.put((float(fields[2]), fields[4]))
            else:
                self.other = (self.other + [line])[-20:]
        self.lines.put(None)

    def wait_for(self, wanted, timeout_s):
        """The first line, also among those already read, for which wanted(text) holds: (ms since
        the start, text); None on timeout or when the process ended first."""
        for at, text in self.seen:
            if wanted(text):
                return at - self.started, text
        deadline = time.monotonic() + timeout_s
        while True:
            try:
                item = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if item is None:
                self.lines.put(None)  # for the next wait too
                return None
            self.seen.append(item)
            at, text = item
            if wanted(text):
                return at - self.started, text
            if time.monotonic() > deadline:
                return None

    def memory_mb(self):
        """VmRSS and VmHWM of the window process, in MiB."""
        figures = {}
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    figures[key] = int(value.split()[0]) / 1024
        return figures

    def why(self):
        return "; ".join(self.other[-5:]) or f"exit status {self.process.poll()}"

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def rows_at_least(count):
    return lambda text: text.startswith("grid rows ") and int(text.split()[2]) >= count


def is_full(text):
    return text.startswith("grid full ")


class LibraryBench:
    def __init__(self, suite, side):
        self.suite = suite
        self.side = side  # the suite's timing of whole processes
        self.tessel = suite.tool("tessel")
        self.small = os.path.join(suite.work, "library-100k")
        self.large = os.path.join(suite.work, "library-12mp")
        # On disk beside the photos, as a user's cache is, not on the suite's tmpfs scratch.
        self.homes = os.path.join(suite.work, "library-homes")
        self.rows = []

    # Inputs ---------------------------------------------------------------------------------

    def generated(self, folder, argv):
        """Runs the generator unless the folder holds what these arguments made."""
        marker = folder + ".made"
        stamp = " ".join(os.path.basename(a) for a in argv[1:])
        if os.path.isfile(marker) and open(marker).read() == stamp:
            return
        shutil.rmtree(folder, ignore_errors=True)
        log(f"generating {folder} ...")
        subprocess.run(argv, check=True)
        with open(marker, "w") as f:
            f.write(stamp)

    def make_inputs(self):
        make = self.suite.tool("tessel_make_library")
        self.generated(self.small, [make, "small", self.small, str(SMALL_COUNT), str(SMALL_FOLDERS)])
        sources = os.path.join(self.suite.work, "library-12mp-sources")
        os.makedirs(sources, exist_ok=True)
        photos = self.suite.tool("tessel_make_photos")
        wanted = [i for i in range(LARGE_SOURCES) if not os.path.isfile(os.path.join(sources, f"source-{i:03d}.jpg"))]
        if wanted:
            log(f"generating {len(wanted)} photos of 12 MP ...")
            # Made aside and moved in whole, so that an interrupted run leaves no half photo to reuse.
            partial = os.path.join(sources, "partial")
            os.makedirs(partial, exist_ok=True)
            running = []

            def finish(proc, name):
                if proc.wait() != 0:
                    raise RuntimeError(f"tessel_make_photos failed on {name}")
                os.rename(os.path.join(partial, name + ".jpg"), os.path.join(sources, name + ".jpg"))

            for i in wanted:
                name = f"source-{i:03d}"
                running.append((subprocess.Popen([photos, partial, *map(str, LARGE_SIZE), name, str(500 + i), "jpg"]),
                                name))
                if len(running) >= self.suite.cores:
                    finish(*running.pop(0))
            for proc, name in running:
                finish(proc, name)
        files = [os.path.join(sources, f"source-{i:03d}.jpg") for i in range(LARGE_SOURCES)]
        self.generated(self.large, [make, "large", self.large, str(LARGE_COUNT), str(LARGE_ALBUMS), *files])

    # Rows -----------------------------------------------------------------------------------

    def row(self, case, figure, unit, target, note="", extra=None):
        self.rows.append({"case": case, "figure": figure, "unit": unit, "target": target, "load": self.load,
                          "ratio": None if figure is None or not target else figure / target, "note": note,
                          **(extra or {})})

    def home(self, name, fresh):
        path = os.path.join(self.homes, name)
        if fresh:
            shutil.rmtree(path, ignore_errors=True)
        return path

    def cold_index(self, display):
        self.load = os.getloadavg()[0]
        log("cold index of 100 000 photos ...")
        window = Window(self.tessel, self.small, self.home("100k", True), display, "library")
        try:
            signals = window.wait_for(lambda text: text.startswith("library signals"), 60)
            rows = window.wait_for(rows_at_least(SMALL_COUNT), 600)
            if rows is None:
                print(f"bench: cold index: the grid never held {SMALL_COUNT} photos: {window.why()}", file=sys.stderr)
            # Where the library tells its progress, the reconcile is through once it says so.
            scanned = rows
            if rows and signals and "scanProgress" in signals[1].split():
                scanned = window.wait_for(lambda text: text.startswith("library scanned ") and
                                          int(text.split()[2]) >= SMALL_COUNT, 300)
                if scanned is None:
                    print("bench: cold index: the library never reported reading every photo's header",
                          file=sys.stderr)
            done = rows and scanned and (max(rows[0], scanned[0]),)
            peak = window.memory_mb().get("VmHWM") if window.process.poll() is None else None
            full = window.wait_for(is_full, 120)
            # The index may still be written after the grid shows everything: let it finish.
            written = self.wait_for_quiet_index(os.path.join(self.homes, "100k", "cache", "tessel"))
        finally:
            window.close()
        self.row("cold index, 100 000 photos in 1 000 folders", done and done[0], "ms", TARGETS["cold_index_ms"],
                 "empty cache; process start to the grid holding every photo and, where the library reports"
                 " its progress, its reconcile through")
        self.row("  grid holding every photo", rows and rows[0], "ms", None, "the same run: the grid's row count")
        self.row("  index written", written and written - window.started, "ms", None,
                 "the same run: the last change to the index's files ($XDG_CACHE_HOME/tessel)")
        self.row("  first full screen, cold", full and full[0], "ms", None,
                 "the same run: every visible cell's thumbnail")
        self.row("peak resident memory while indexing", peak, "MiB", TARGETS["rss_mb"], "VmHWM of the window process")

    def wait_for_quiet_index(self, folder, quiet_s=2.0, limit_s=120):
        """The monotonic ms of the last change to the folder's files (their newest mtime) once they
        stayed the same for quiet_s; None without the folder or when they never settle."""
        def state():
            if not os.path.isdir(folder):
                return None
            return sorted((e.name, e.stat().st_size, e.stat().st_mtime_ns) for e in os.scandir(folder))
        deadline = time.monotonic() + limit_s
        last, since = state(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = state()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet_s:
                if not last:
                    return None
                newest = max(modified for _, _, modified in last) / 1e9
                return (time.monotonic() - (time.time() - newest)) * 1000
        return None

    def warm_start(self, display):
        self.load = os.getloadavg()[0]
        log(f"warm start, {self.suite.runs} runs ...")
        times, loaded, resident, peaks = [], [], [], []
        for _ in range(self.suite.runs):
            window = Window(self.tessel, self.small, self.home("100k", False), display, "library")
            try:
                full = window.wait_for(is_full, 300)
                if full is None:
                    print(f"bench: warm start: no full first screen: {window.why()}", file=sys.stderr)
                    continue
                times.append(full[0])
                shown = window.wait_for(lambda text: text == "library loaded", 0)
                if shown:
                    loaded.append(shown[0])
                time.sleep(SETTLE_S)
                memory = window.memory_mb()
                resident.append(memory["VmRSS"])
                peaks.append(memory["VmHWM"])
            finally:
                window.close()
        median = statistics.median(times) if times else None
        self.row("warm start to a full first screen", median, "ms", TARGETS["warm_start_ms"],
                 f"median of {len(times)}; the cold run's cache; process start to the first paint with every"
                 " visible thumbnail")
        self.row("  library loaded", statistics.median(loaded) if loaded else None, "ms", None,
                 "the same runs: the library's first list of photos (its loaded signal)")
        self.row("resident memory, window with 100 000 photos", max(resident) if resident else None, "MiB",
                 TARGETS["rss_mb"], f"VmRSS {SETTLE_S:.0f} s after the first full screen (largest of the runs);"
                 f" VmHWM up to then {max(peaks) if peaks else 0:.0f} MiB")

    def scroll(self, display):
        self.load = os.getloadavg()[0]
        log(f"scrolling while thumbnails are made, {self.suite.runs} runs ...")
        p50s, p95s, maxima, peaks, made = [], [], [], [], []
        home = self.home("100k", False)
        for _ in range(self.suite.runs):
            shutil.rmtree(os.path.join(home, "cache", "thumbnails"), ignore_errors=True)
            window = Window(self.tessel, self.small, home, display, "library,scroll", {"TESSEL_TRACE_SCROLL": SCROLL})
            try:
                done = window.wait_for(lambda text: text.startswith("scroll frames "), 300)
                if done is None:
                    print(f"bench: scroll: no frames: {window.why()}", file=sys.stderr)
                    continue
                fields = done[1].split()
                figures = dict(zip(fields[3::2], map(float, fields[4::2])))
                p50s.append(figures["p50"])
                p95s.append(figures["p95"])
                maxima.append(figures["max"])
                peaks.append(window.memory_mb()["VmHWM"])
                made.append(sum(len(names) for _, _, names in os.walk(os.path.join(home, "cache", "thumbnails"))))
            finally:
                window.close()
        step, frames = SCROLL.split(",")
        median = (lambda values: statistics.median(values) if values else None)
        self.row("scroll frame p95 while thumbnails are made", median(p95s), "ms", TARGETS["scroll_p95_ms"],
                 f"median of {len(p95s)} runs of {frames} frames, {step} points a frame; warm index, no thumbnails;"
                 f" p50 {median(p50s) or 0:.1f} ms, max {max(maxima) if maxima else 0:.1f} ms;"
                 f" {min(made) if made else 0}-{max(made) if made else 0} thumbnails made by the end of a run")
        self.row("  peak resident memory after scrolling", max(peaks) if peaks else None, "MiB", TARGETS["rss_mb"],
                 "VmHWM of the window process at the end of the scroll")

    def window_fills_cache(self, display):
        """The window left open on the 2 000 photos of 12 MP: how long until the thumbnail cache
        holds one for each (made or recorded as failed), as the window makes them on its own."""
        self.load = os.getloadavg()[0]
        log("the window thumbnailing 2 000 photos of 12 MP on its own ...")
        home = self.home("12mp", True)
        thumbnails = os.path.join(home, "cache", "thumbnails")

        def made():
            count = 0
            for folder, _, names in os.walk(thumbnails):
                count += sum(1 for name in names if name.endswith(".png"))
            return count

        window = Window(self.tessel, self.large, home, display, "library")
        done, count = None, 0
        try:
            deadline = time.monotonic() + FILL_LIMIT_S
            while time.monotonic() < deadline and window.process.poll() is None:
                count = made()
                if count >= LARGE_COUNT:
                    done = time.monotonic() * 1000 - window.started
                    break
                time.sleep(0.1)
        finally:
            window.close()
        self.row("window thumbnailing 2 000 photos of 12 MP", done, "ms", None,
                 "an empty cache; process start to a thumbnail (or failure record) in the cache for every photo,"
                 f" made by the window's own background work; {count} after {FILL_LIMIT_S} s" if done is None else
                 "an empty cache; process start to a thumbnail (or failure record) in the cache for every photo,"
                 " made by the window's own background work")

    def thumbnails(self, flavor, side):
        Side = self.side
        files = sorted(os.path.join(d, f) for d, _, names in os.walk(self.large) for f in names if f.endswith(".jpg"))
        listing = os.path.join(self.suite.scratch, "library-12mp.txt")
        with open(listing, "w") as f:
            f.write("".join(path + "\n" for path in files))
        # With bench/run --cores N, every side runs under taskset on the same N cores.
        cores = self.suite.few_cores or self.suite.cores
        pinned = []
        if self.suite.few_cores:
            pinned = ["taskset", "-c", ",".join(map(str, sorted(os.sched_getaffinity(0))[:cores]))]
        n = str(cores)
        share = -(-len(files) // cores)  # each process's photos in the one-per-core form
        cache = os.path.join(self.suite.scratch, "helper-cache")
        vips_one = os.path.join(self.suite.scratch, "vips-one")
        vips_share = os.path.join(self.suite.scratch, "vips-share")

        def fresh(path):
            return lambda: (shutil.rmtree(path, ignore_errors=True), os.makedirs(path))

        pool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "helper_pool.py")
        single = dict(os.environ, VIPS_CONCURRENCY="1")
        vips = ["vipsthumbnail", "--size", str(side)]
        one_each = [*pinned, "parallel", "--will-cite", "-j", n, *vips, "-o", vips_one + "/%s.png", "{}",
                    "::::", listing]
        shares = [*pinned, "parallel", "--will-cite", "-j", n, "-X", "-n", str(share), *vips, "-o",
                  vips_share + "/%s.png", "{}", "::::", listing]
        sides = {
            "tessel": Side([fresh(cache), [*pinned, sys.executable, pool, self.tessel, n, flavor, listing]],
                           dict(os.environ, XDG_CACHE_HOME=cache)),
            f"parallel -j{n} vipsthumbnail": Side([fresh(vips_one), one_each], single),
            f"parallel -j{n} -X vipsthumbnail": Side([fresh(vips_share), shares], single),
        }
        row = self.suite.paired(f"{len(files)} thumbnails of 12 MP, {flavor} ({side} px)", "12mp", "whole process",
                                sides, target=TARGETS["thumbnails_ratio"],
                                note=f"{n} helper processes (each given its next photo as it answers) against"
                                f" vipsthumbnail on {n} processes, one per photo or one per core with its share,"
                                f" VIPS_CONCURRENCY=1; {side} pixels, PNG")
        # The thumbnails themselves against each other: Tessel's cache has an alpha band.
        for peer, folder in ((f"parallel -j{n} vipsthumbnail", vips_one),
                             (f"parallel -j{n} -X vipsthumbnail", vips_share)):
            scores = []
            for path in files[:: max(1, len(files) // PSNR_SAMPLES)][:PSNR_SAMPLES]:
                ours = os.path.join(cache, "thumbnails", flavor,
                                    hashlib.md5(("file://" + path).encode()).hexdigest() + ".png")
                flat = os.path.join(self.suite.scratch, "ours-rgb.png")
                theirs = os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".png")
                if subprocess.run(["vips", "extract_band", ours, flat, "0", "--n", "3"],
                                  capture_output=True).returncode != 0:
                    print(f"bench: no Tessel thumbnail of {path}", file=sys.stderr)
                    scores.append(None)
                    continue
                scores.append(self.suite.psnr(flat, theirs))
            checked = [s for s in scores if s is not None]
            row["peers"][peer]["output_checked"] = len(checked) == len(scores)
            row["peers"][peer]["psnr_db"] = min(checked) if checked else None

    def run(self):
        self.make_inputs()
        display = Display()
        try:
            self.cold_index(display.name)
            self.warm_start(display.name)
            self.scroll(display.name)
            self.window_fills_cache(display.name)
        finally:
            display.close()
        self.load = os.getloadavg()[0]
        for flavor, side in FLAVORS:
            self.thumbnails(flavor, side)
        return self.rows


def print_table(rows):
    header = f"{'library (whole window process)':48} {'load':>5} {'figure':>10} {'target':>10} {'ratio':>6}"
    print(header)
    print("-" * len(header))
    for row in rows:
        value = row["figure"]
        figure = "failed" if value is None else f"{value:.1f} {row['unit']}" if value < 100 else f"{value:.0f} {row['unit']}"
        target = "" if not row["target"] else f"{row['target']:g} {row['unit']}"
        ratio = "" if row["ratio"] is None else f"{row['ratio']:.2f}"
        print(f"{row['case']:48} {row['load']:5.1f} {figure:>10} {target:>10} {ratio:>6}")
    print("ratio = figure / target (at most 1 meets it)")
    for row in rows:
        if row.get("note"):
            print(f"  {row['case'].strip()}: {row['note']}")
