#!/usr/bin/python3
"""Benchmark: the program side by side with the engine alone, in one run.

Windows compared on the same page of a local benchmark site, one Xvfb, runs alternating in a
rotating order so that a busy moment of this shared machine hurts every window alike:

- program: the program built for the benchmark site (ov_add_program);
- steps:   the same start-up with a timestamp after each step (where the program's time goes);
- bare:    one GTK window with one web view and the program's web view settings, nothing else;
- bare-1024: the same at the size the engine's sample browser opens (1024x768), to tell the
           window's size apart from everything else;
- engine:  the engine's own sample browser, the reference every ratio is taken against.

Figures: start-up (process start -> window mapped -> page loaded), memory after the load (host
and engine child processes), the command bridge (latency, 1,000 in flight, a wrong-key flood)
and the portable core's micro-benchmarks. Every figure is a distribution or a ratio; nothing is
asserted. Standard library only.
"""

import argparse
import csv
import ctypes
import datetime
import http.server
import json
import os
import platform
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = os.path.join(HERE, "site")


# ---- Statistics ---------------------------------------------------------------------------------


def percentile(values, q):
    """Linear interpolation between closest ranks; None for no values."""
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    if len(values) == 1:
        return values[0]
    position = (len(values) - 1) * q
    low = int(position)
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (position - low)


def summary(values):
    values = [v for v in values if v is not None]
    return {
        "n": len(values),
        "median": percentile(values, 0.5),
        "p10": percentile(values, 0.1),
        "p90": percentile(values, 0.9),
        "p99": percentile(values, 0.99),
    }


# ---- The benchmark site -------------------------------------------------------------------------


class Site:
    """Serves the page of the current run and collects what pages report, with arrival times."""

    def __init__(self, port, params):
        self.port = port
        self.params = params  # text put into pages: {{NAME}} -> value
        self.lock = threading.Condition()
        self.run = ""
        self.page = "startup.html"
        self.events = {}  # (run, name) -> {"at_ns": monotonic ns, "data": ...}

    def start_run(self, run, page):
        with self.lock:
            self.run = run
            self.page = page

    def record(self, run, name, data):
        with self.lock:
            self.events[(run, name)] = {"at_ns": time.monotonic_ns(), "data": data}
            self.lock.notify_all()

    def wait(self, run, name, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while (run, name) not in self.events:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)
            return self.events[(run, name)]

    def render(self, name):
        path = os.path.join(SITE, name)
        if not re.fullmatch(r"[a-z0-9-]+\.(html|js)", name) or not os.path.isfile(path):
            return None
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with self.lock:
            values = dict(self.params, RUN=self.run, PORT=str(self.port))
        for key, value in values.items():
            text = text.replace("{{" + key + "}}", str(value))
        return text.encode("utf-8")


def make_handler(site):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def send(self, status, body=b"", content_type="text/plain; charset=utf-8"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
            if url.path == "/loaded":
                site.record(query.get("run", ""), "loaded", query)
                return self.send(204)
            if url.path == "/":
                with site.lock:
                    page = site.page
                return self.send(200, site.render(page), "text/html; charset=utf-8")
            if url.path == "/measure.js":
                return self.send(200, site.render("measure.js"), "text/javascript")
            return self.send(404, b"not found")

        def do_POST(self):
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
            length = min(int(self.headers.get("Content-Length") or 0), 16 * 1024 * 1024)
            body = self.rfile.read(length)
            if url.path != "/result":
                return self.send(404, b"not found")
            try:
                data = json.loads(body)
            except ValueError:
                data = {"error": "unreadable result: " + body[:200].decode(errors="replace")}
            site.record(query.get("run", ""), "result-" + query.get("part", ""), data)
            return self.send(204)

    return Handler


def start_site(port, params):
    site = Site(port, params)
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    http.server.ThreadingHTTPServer.daemon_threads = True
    # A fixed port left in TIME-WAIT by a previous run frees itself within about a minute.
    deadline = time.monotonic() + 90
    while True:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", port), make_handler(site))
            break
        except OSError as error:
            if time.monotonic() > deadline:
                sys.exit(f"cannot listen on 127.0.0.1:{port}: {error}")
            time.sleep(1)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return site, server


# ---- Display and window maps --------------------------------------------------------------------


def die_with_parent():
    """In a child before exec: SIGKILL when the benchmark dies, however it dies."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG


class Display:
    """One Xvfb for the whole benchmark, and a watcher that timestamps every window map."""

    def __init__(self, map_watch):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.xvfb.poll() is not None:
                sys.exit("Xvfb did not start")
            if select.select([read_end], [], [], left)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    sys.exit("Xvfb closed its display pipe")
                number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()

        self.lock = threading.Condition()
        self.maps = []  # (monotonic ns, window, pid)
        self.watcher = subprocess.Popen(
            [map_watch], env=dict(os.environ, DISPLAY=self.name), stdout=subprocess.PIPE,
            text=True, start_new_session=True, preexec_fn=die_with_parent)
        if self.watcher.stdout.readline().strip() != "ready":
            sys.exit("the window map watcher did not start")
        threading.Thread(target=self.read_maps, daemon=True).start()

    def read_maps(self):
        for line in self.watcher.stdout:
            parts = line.split()
            if len(parts) == 4 and parts[0] == "map":
                with self.lock:
                    self.maps.append((int(parts[1]), int(parts[2]), int(parts[3])))
                    self.lock.notify_all()

    def wait_map(self, pid, since_ns, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for at, _, map_pid in self.maps:
                    if map_pid == pid and at >= since_ns:
                        return at
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)

    def close(self):
        for process in (self.watcher, self.xvfb):
            if process.poll() is None:
                process.kill()
                process.wait()


# ---- Processes and memory -----------------------------------------------------------------------


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def parent_of(pid):
    stat = read_text(f"/proc/{pid}/stat")
    if not stat:
        return None
    # The command name may hold spaces and parentheses: the fields start after the last ")".
    return int(stat[stat.rindex(")") + 2:].split()[1])


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = parent_of(int(entry))
            if parent is not None:
                children.setdefault(parent, []).append(int(entry))
    found, queue = [], [root]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def kib_field(text, name):
    match = re.search(rf"^{name}:\s+(\d+) kB", text or "", re.MULTILINE)
    return int(match.group(1)) if match else None


def process_memory(pid):
    status = read_text(f"/proc/{pid}/status")
    rollup = read_text(f"/proc/{pid}/smaps_rollup")
    return {
        "name": (read_text(f"/proc/{pid}/comm") or "?").strip(),
        "rss_kib": kib_field(status, "VmRSS"),
        "hwm_kib": kib_field(status, "VmHWM"),
        "pss_kib": kib_field(rollup, "Pss"),
    }


def memory_of(root):
    host = process_memory(root)
    children = [dict(process_memory(pid), pid=pid) for pid in descendants(root)]
    # Command names are cut at 15 bytes ("WebKitWebProces"); the prefix is enough.
    engine = [c for c in children if c["name"].startswith("WebKit")]

    def total(key, processes):
        values = [p[key] for p in processes if p[key] is not None]
        return sum(values) if len(values) == len(processes) else None

    children_pss = total("pss_kib", engine)
    return {
        "host_hwm_mib": (host["hwm_kib"] or 0) / 1024,
        "host_rss_mib": (host["rss_kib"] or 0) / 1024,
        "host_pss_mib": host["pss_kib"] / 1024 if host["pss_kib"] is not None else None,
        "children_rss_mib": total("rss_kib", engine) / 1024 if engine else None,
        "children_pss_mib": children_pss / 1024 if children_pss is not None else None,
        "total_pss_mib": (host["pss_kib"] + children_pss) / 1024
        if host["pss_kib"] is not None and children_pss is not None else None,
        "children": [c["name"] for c in engine],
        "processes": [dict(host, pid=root)] + children,
    }


def end_process(process):
    """Kills a program started by the benchmark and the engine processes it started."""
    family = descendants(process.pid)
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for pid in family:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()
    deadline = time.monotonic() + 10
    while any(os.path.exists(f"/proc/{pid}") and parent_of(pid) not in (None, 0)
              for pid in family) and time.monotonic() < deadline:
        time.sleep(0.05)


# ---- One start ---------------------------------------------------------------------------------


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="ov-bench-", dir=args.out)
        # Shared by every run: the graphics driver's shader cache and the media framework's plugin
        # registry are per-user caches, not part of a browsing profile. Fresh ones would add the
        # same compile time to every start of every window, and a registry rebuild (a plugin scan
        # in a child process) to every start of a window that sets up media at start.
        self.user_cache = os.path.join(self.work, "user-cache")
        os.makedirs(os.path.join(self.user_cache, "mesa"))
        self.site_url = f"http://127.0.0.1:{args.port}/"
        self.site, self.server = start_site(args.port, {
            "SEQUENTIAL": args.sequential, "IN_FLIGHT": args.in_flight, "FLOOD": args.flood})
        self.display = Display(args.map_watch)

    def close(self):
        self.display.close()
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.work, ignore_errors=True)

    def command(self, variant, profile):
        a = self.args
        return {
            "program": [a.program],
            "steps": [a.steps],
            "bare": [a.bare, self.site_url, os.path.join(profile, "webview")],
            "bare-1024": [a.bare, self.site_url, os.path.join(profile, "webview"), "1024x768"],
            "engine": [a.engine, self.site_url],
        }[variant]

    def environment(self, home):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display.name,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "LANG": "C.UTF-8",
            # No session bus: nothing autolaunches bus daemons that outlive the run.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-bus"),
            "NO_AT_BRIDGE": "1",
            "MESA_SHADER_CACHE_DIR": os.path.join(self.user_cache, "mesa"),
            "GST_REGISTRY": os.path.join(self.user_cache, "gstreamer-registry.bin"),
        }

    def start(self, variant, run, page, wait_parts=()):
        """Starts one window on a fresh profile, waits for the page's load report (and for the
        given result parts), measures, and ends it."""
        home = tempfile.mkdtemp(prefix=f"{run}-", dir=self.work)
        self.site.start_run(run, page)
        stderr_path = os.path.join(home, "stderr")
        with open(stderr_path, "wb") as stderr:
            spawn_wall_ns = time.time_ns()
            spawn_ns = time.monotonic_ns()
            process = subprocess.Popen(
                self.command(variant, home), env=self.environment(home),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
                start_new_session=True, preexec_fn=die_with_parent)
        record = {"variant": variant, "run": run, "ok": False}
        try:
            loaded = self.site.wait(run, "loaded", self.args.timeout)
            mapped = self.display.wait_map(process.pid, spawn_ns, 5 if loaded else 0.1)
            if loaded is None:
                record["error"] = "the page never reported its load"
                return record
            data = loaded["data"]
            record["load_ms"] = (loaded["at_ns"] - spawn_ns) / 1e6
            record["mapped_ms"] = (mapped - spawn_ns) / 1e6 if mapped else None
            # The page's time origin is wall-clock time: the start of its navigation.
            record["navigation_ms"] = float(data["time_origin"]) - spawn_wall_ns / 1e6
            record["page_bridge"] = data.get("bridge")
            for part in wait_parts:
                result = self.site.wait(run, "result-" + part, self.args.bridge_timeout)
                record[part] = result["data"] if result else {"error": "no result in time"}
            if not wait_parts:
                time.sleep(self.args.settle)
                record["memory"] = memory_of(process.pid)
            record["ok"] = True
            return record
        finally:
            end_process(process)
            record["stderr_lines"] = self.stderr_lines(stderr_path)
            if variant == "steps":
                record["steps_ms"] = self.steps(stderr_path, spawn_ns)
            shutil.rmtree(home, ignore_errors=True)

    @staticmethod
    def stderr_lines(path):
        text = read_text(path) or ""
        return {
            "total": len(text.splitlines()),
            "forged": sum(1 for line in text.splitlines()
                          if "plugin:window|title" in line and "key" in line),
        }

    @staticmethod
    def steps(path, spawn_ns):
        found = {}
        for line in (read_text(path) or "").splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[0] == "step":
                found[parts[1]] = (int(parts[2]) - spawn_ns) / 1e6
        return found


def rotations(variants):
    """Each round starts another variant first, so no variant always follows the same one."""
    for round_number in range(10 ** 6):
        shift = round_number % len(variants)
        yield variants[shift:] + variants[:shift]


# ---- The three measurements --------------------------------------------------------------------


def measure_startups(bench, log):
    variants = ["program", "engine", "bare", "bare-1024", "steps"]
    runs = []
    order = rotations(variants)
    for number in range(bench.args.warmup + bench.args.runs):
        warm = number < bench.args.warmup
        for variant in next(order):
            record = bench.start(variant, f"start-{variant}-{number}", "startup.html")
            record["warmup"] = warm
            runs.append(record)
            state = "warm-up" if warm else f"run {number - bench.args.warmup + 1}"
            if record["ok"]:
                mem = record["memory"]
                log(f"  {variant:9} {state:9} mapped {fmt(record['mapped_ms'])} ms, loaded "
                    f"{fmt(record['load_ms'])} ms, host peak {fmt(mem['host_hwm_mib'])} MiB, "
                    f"engine children PSS {fmt(mem['children_pss_mib'])} MiB")
            else:
                log(f"  {variant:9} {state:9} FAILED: {record.get('error')}")
    return runs


def measure_bridge(bench, log):
    runs = []
    order = rotations(["program", "bare"])
    for number in range(bench.args.bridge_runs):
        for variant in next(order):
            parts = ("remote", "local") if variant == "program" else ("remote",)
            record = bench.start(variant, f"bridge-{variant}-{number}", "bridge.html", parts)
            runs.append(record)
            remote = record.get("remote", {})
            seq = remote.get("sequential", {})
            log(f"  {variant:8} run {number + 1}: sequential mean "
                f"{fmt((seq.get('total_ms') or 0) / max(seq.get('count') or 1, 1), 3)} ms, "
                f"1,000 in flight {fmt(remote.get('in_flight', {}).get('elapsed_ms'))} ms"
                + ("" if record["ok"] else f" FAILED: {record.get('error')}"))
    return runs


def measure_core(args, log):
    if not args.core_bench or not os.path.exists(args.core_bench):
        log("  (micro-benchmarks not built: Google Benchmark missing)")
        return []
    out = os.path.join(args.out, "core_bench.json")
    subprocess.run([args.core_bench, "--benchmark_repetitions=5",
                    "--benchmark_report_aggregates_only=true", f"--benchmark_min_time={args.core_min_time}",
                    f"--benchmark_out={out}", "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        data = json.load(f)
    rows = {}
    for entry in data.get("benchmarks", []):
        name = entry["run_name"]
        rows.setdefault(name, {"name": name, "unit": entry.get("time_unit", "ns")})
        aggregate = entry.get("aggregate_name")
        if aggregate in ("median", "mean", "stddev", "cv"):
            rows[name][aggregate] = entry.get("cpu_time")
            rows[name][aggregate + "_real"] = entry.get("real_time")
    return list(rows.values())


def profile_startups(bench, log):
    """Counts the instructions each window's UI process runs until its page has loaded, under
    callgrind: the whole process, the project's own code, and the large engine and system steps.
    Slow (about a minute per window) and run only when asked for."""
    entries = [
        ("dynamic loader (dl_main)", r"rtld\.c:dl_main "),
        ("symbol lookups (do_lookup_x, self)", r"dl-lookup\.c:do_lookup_x "),
        ("engine: first web context", r"\?\?\?:webkit_web_context_new_with_website_data_manager "),
        ("toolkit set-up (gtk_init_check)", r"\?\?\?:gtk_init_check "),
        ("font configuration (FcInit)", r"\?\?\?:FcInit "),
        ("program: application context", r":ov::context::build_app_context\("),
        ("program: shell built (Builder::build)", r":ov::Builder::build\("),
    ]
    rows = []
    for variant in ("program", "bare"):
        home = tempfile.mkdtemp(prefix=f"callgrind-{variant}-", dir=bench.work)
        run = f"callgrind-{variant}"
        out = os.path.join(bench.args.out, f"callgrind.{variant}.out")
        bench.site.start_run(run, "startup.html")
        process = subprocess.Popen(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] +
            bench.command(variant, home), env=bench.environment(home),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=die_with_parent)
        loaded = bench.site.wait(run, "loaded", 240)
        if loaded:
            time.sleep(bench.args.settle)
        # SIGTERM ends the process through the tool, which then writes its counts.
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(120)
        except subprocess.TimeoutExpired:
            pass
        end_process(process)
        if not loaded or not os.path.exists(out):
            log(f"  {variant}: no profile ({'no load report' if not loaded else 'no output'})")
            continue
        with open(out, errors="replace") as f:
            total = next((int(line.split()[1]) for line in f if line.startswith("totals:")), 0)
        inclusive = subprocess.run(["callgrind_annotate", "--inclusive=yes", out],
                                   capture_output=True, text=True).stdout
        own = subprocess.run(["callgrind_annotate", "--threshold=100", out],
                             capture_output=True, text=True).stdout
        cost_line = re.compile(r"^\s*([\d,]+) \([\s\d.]+%\)\s+(\S.*)$")
        # The executable's own code (with the library templates it instantiates), by object.
        executable = os.path.realpath(bench.command(variant, home)[0])
        own_total = 0
        for line in own.splitlines():
            match = cost_line.match(line)
            if match and match.group(2).endswith(f"[{executable}]"):
                own_total += int(match.group(1).replace(",", ""))
        row = {"variant": variant, "total": total, "in the executable itself": own_total}
        for label, pattern in entries:
            value = None
            for line in inclusive.splitlines():
                match = cost_line.match(line)
                if match and re.search(pattern, match.group(2) + " "):
                    value = int(match.group(1).replace(",", ""))
                    break
            row[label] = value
        rows.append(row)
        log(f"  {variant:9} {total:,} instructions; in the executable itself "
            f"{own_total:,}")
    return rows


def print_profile(rows, log):
    if not rows:
        return
    log("")
    log("[UI process instructions until the page has loaded (callgrind), millions]")
    labels = [k for k in rows[0] if k not in ("variant",)]
    log(f"  {'':40}" + "".join(f"{r['variant']:>12}" for r in rows))
    for label in labels:
        log(f"  {label:40}" + "".join(
            f"{(r.get(label) or 0) / 1e6:>12,.2f}" if r.get(label) is not None else f"{'-':>12}"
            for r in rows))


# ---- Report -----------------------------------------------------------------------------------


def fmt(value, digits=1):
    if value is None:
        return "-"
    return f"{value:,.{digits}f}"


def paired_ratios(runs, metric, variant, reference):
    """Ratio of each round's variant to the same round's reference."""
    by_round = {}
    for r in runs:
        if r["ok"] and not r.get("warmup"):
            number = r["run"].rsplit("-", 1)[1]
            by_round.setdefault(number, {})[r["variant"]] = metric(r)
    ratios = []
    for values in by_round.values():
        a, b = values.get(variant), values.get(reference)
        if a is not None and b:
            ratios.append(a / b)
    return ratios


def startup_rows(runs):
    metrics = [
        ("start-up", "window mapped", "ms", lambda r: r.get("mapped_ms")),
        ("start-up", "navigation start", "ms", lambda r: r.get("navigation_ms")),
        ("start-up", "page loaded", "ms", lambda r: r.get("load_ms")),
        ("memory", "host peak RSS (VmHWM)", "MiB", lambda r: r["memory"]["host_hwm_mib"]),
        ("memory", "host PSS", "MiB", lambda r: r["memory"]["host_pss_mib"]),
        ("memory", "engine children RSS", "MiB", lambda r: r["memory"]["children_rss_mib"]),
        ("memory", "engine children PSS", "MiB", lambda r: r["memory"]["children_pss_mib"]),
        ("memory", "all processes PSS", "MiB", lambda r: r["memory"]["total_pss_mib"]),
    ]
    rows = []
    measured = [r for r in runs if r["ok"] and not r.get("warmup")]
    for section, name, unit, metric in metrics:
        for variant in ("program", "bare", "bare-1024", "engine", "steps"):
            values = [metric(r) for r in measured if r["variant"] == variant]
            stats = summary(values)
            ratio = summary(paired_ratios(runs, metric, variant, "engine"))
            to_bare = summary(paired_ratios(runs, metric, variant, "bare"))
            rows.append({"section": section, "metric": name, "variant": variant, "unit": unit,
                         **stats, "ratio_to_engine": ratio["median"],
                         "ratio_p10": ratio["p10"], "ratio_p90": ratio["p90"],
                         "ratio_to_bare": to_bare["median"]})
    return rows


def sequential_note(results):
    """Single calls, whose times the page only has to the millisecond, and wrong answers."""
    single = [v for r in results for v in r.get("latencies_ms", [])]
    wrong = sum(r.get("wrong", 0) for r in results)
    examples = sorted({r.get("example") for r in results if r.get("example")})
    return (f"{len(single)} calls, single-call p99 {fmt(percentile(single, 0.99))} ms, max "
            f"{fmt(max(single) if single else None)} ms; {wrong} wrong answers"
            + (f" (e.g. {examples[0][:80]!r})" if examples else ""))


def bridge_rows(runs):
    rows = []

    def add(metric, variant, unit, values, note=""):
        rows.append({"section": "bridge", "metric": metric, "variant": variant, "unit": unit,
                     **summary(values), "note": note})

    for variant in ("program", "bare"):
        mine = [r for r in runs if r["variant"] == variant]
        reference = "command bridge" if variant == "program" else "engine echo scheme"
        remote = [r.get("remote", {}) for r in mine]
        seq = [r.get("sequential", {}) for r in remote]
        add("remote refused, sequential, per call (blocks of 10)", variant, "ms",
            [v for s in seq for v in s.get("block_ms", [])],
            f"{reference}; {sequential_note(seq)}")
        flight = [r.get("in_flight", {}) for r in remote]
        add("remote refused, 1,000 in flight: time to settle all", variant, "ms",
            [f.get("elapsed_ms") for f in flight if f.get("settled")],
            f"{sum(1 for f in flight if f.get('settled'))}/{len(flight)} runs settled; "
            f"{sum(f.get('wrong', 0) for f in flight)} answers not the exact refusal text")
        add("remote refused, 1,000 in flight: throughput", variant, "commands/s",
            [f["count"] / f["elapsed_ms"] * 1000 for f in flight
             if f.get("settled") and f.get("elapsed_ms")])
        if variant != "program":
            continue
        local = [r.get("local", {}) for r in mine]
        firsts = sorted({r.get("first", "-") for r in local})
        seq = [r.get("sequential", {}) for r in local]
        add("local admitted app|version, sequential, per call (blocks of 10)", variant,
            "ms", [v for s in seq for v in s.get("block_ms", [])],
            f"first answer {', '.join(firsts)}; {sequential_note(seq)}")
        flight = [r.get("in_flight", {}) for r in local]
        add("local admitted, 1,000 in flight: throughput", variant, "commands/s",
            [f["count"] / f["elapsed_ms"] * 1000 for f in flight
             if f.get("settled") and f.get("elapsed_ms")],
            f"{sum(1 for f in flight if f.get('settled'))}/{len(flight)} runs settled; "
            f"{sum(f.get('wrong', 0) for f in flight)} answers differ from the first")
        floods = [r.get("flood", {}) for r in remote]
        lines = [r.get("stderr_lines", {}).get("forged") for r in mine]
        add("wrong-key flood: time until every forged request failed", variant, "ms",
            [f.get("settle_ms") for f in floods if f.get("settled")],
            f"{sum(f.get('count', 0) for f in floods)} forged requests, "
            f"{sum(max(f.get('answered', 0), 0) for f in floods)} answered; error lines "
            f"{lines}")
        add("wrong-key flood: normal command sent right behind it", variant, "ms",
            [f.get("during_ms") for f in floods],
            f"{sum(1 for f in floods if f.get('during_ok'))}/{len(floods)} answered with the "
            "exact refusal within the 20 s bound")
        add("wrong-key flood: normal command after it", variant, "ms",
            [v for f in floods for v in f.get("after_ms", []) if v >= 0],
            f"{sum(1 for f in floods for v in f.get('after_ms', []) if v < 0)} not answered")
    # The engine's own round trip (the bare window's echo scheme) is the reference here.
    bare = {row["metric"]: row["median"] for row in rows if row["variant"] == "bare"}
    for row in rows:
        reference = bare.get(row["metric"])
        if row["variant"] == "program" and reference and row["median"] is not None:
            row["ratio_to_bare"] = row["median"] / reference
    return rows


def step_rows(runs):
    measured = [r for r in runs if r["ok"] and not r.get("warmup")]
    rows = []
    names = ["main", "builder", "extension", "context", "app-built", "loop-ready",
             "window-requested"]
    steps = [r for r in measured if r["variant"] == "steps"]
    for name in names:
        rows.append((f"steps: {name}", summary([r.get("steps_ms", {}).get(name) for r in steps])))
    for variant in ("steps", "program", "bare", "bare-1024", "engine"):
        mine = [r for r in measured if r["variant"] == variant]
        rows.append((f"{variant}: window mapped", summary([r.get("mapped_ms") for r in mine])))
        rows.append((f"{variant}: navigation start",
                     summary([r.get("navigation_ms") for r in mine])))
        rows.append((f"{variant}: page loaded", summary([r.get("load_ms") for r in mine])))
    return rows


def machine():
    model = "?"
    for line in (read_text("/proc/cpuinfo") or "").splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    memory = kib_field(read_text("/proc/meminfo"), "MemTotal") or 0
    engine_version = subprocess.run(
        ["dpkg-query", "-W", "-f", "WebKitGTK ${Version}", "libwebkit2gtk-4.1-0"],
        capture_output=True, text=True).stdout.strip()
    return {"cpu": model, "cores": os.cpu_count(), "memory_gib": round(memory / 1024 / 1024, 1),
            "kernel": platform.release(), "engine": engine_version,
            "load_average": os.getloadavg()}


def write_outputs(out, table, step_table, core, raw, info):
    with open(os.path.join(out, "results.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["section", "metric", "variant", "unit", "n", "median", "p10", "p90",
                         "p99", "ratio_to_engine", "ratio_p10", "ratio_p90", "ratio_to_bare",
                         "note"])
        for row in table:
            writer.writerow([row["section"], row["metric"], row["variant"], row["unit"], row["n"],
                             row["median"], row["p10"], row["p90"], row["p99"],
                             row.get("ratio_to_engine"), row.get("ratio_p10"),
                             row.get("ratio_p90"), row.get("ratio_to_bare"),
                             row.get("note", "")])
        for name, stats in step_table:
            writer.writerow(["start-up steps", name, "", "ms", stats["n"], stats["median"],
                             stats["p10"], stats["p90"], stats["p99"], "", "", "", "", ""])
        for row in core:
            writer.writerow(["core", row["name"], "", row["unit"] + " (CPU)", 5,
                             row.get("median"), "", "", "", "", "", "", "",
                             f"cv {fmt((row.get('cv') or 0) * 100)}%"])
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump({"machine": info, "table": table,
                   "startup_steps": [{"step": n, **s} for n, s in step_table],
                   "core": core, "runs": raw}, f, indent=1)


def print_table(table, step_table, core, info, log):
    log("")
    log(f"Machine: {info['cpu']}, {info['cores']} cores, {info['memory_gib']} GiB; "
        f"{info['engine']}; load average at the end {info['load_average']}")
    log("Variants: program = the program; bare = GTK window + web view, nothing of ours, "
        "1280x820 like the program; bare-1024 = the same at 1024x768; engine = the engine's "
        "sample browser, 1024x768 with its toolbar (the reference); steps = program with "
        "timestamps")
    log("")
    header = f"{'metric':64} {'variant':9} {'n':>5} {'median':>9} {'p10':>9} {'p90':>9} " \
             f"{'p99':>9} {'x engine (p10-p90)':>18} {'x bare':>6}"
    log(header)
    log("-" * len(header))
    section = None
    for row in table:
        if row["section"] != section:
            section = row["section"]
            log(f"[{section}]")
        ratio = to_bare = ""
        if row.get("ratio_to_engine") is not None and row["variant"] != "engine":
            ratio = f"{row['ratio_to_engine']:.2f} ({row['ratio_p10']:.2f}-{row['ratio_p90']:.2f})"
        if row.get("ratio_to_bare") is not None and row["variant"] != "bare":
            to_bare = f"{row['ratio_to_bare']:.2f}"
        digits = 3 if row["unit"] == "ms" and (row["median"] or 0) < 10 else 1
        log(f"{row['metric'] + ' [' + row['unit'] + ']':64} {row['variant']:9} {row['n']:>5} "
            f"{fmt(row['median'], digits):>9} {fmt(row['p10'], digits):>9} "
            f"{fmt(row['p90'], digits):>9} {fmt(row['p99'], digits):>9} {ratio:>18} "
            f"{to_bare:>6}")
        if row.get("note"):
            log(f"{'':4}{row['note']}")
    log("")
    log("[start-up, from process start, ms: median (p10-p90)]")
    for name, stats in step_table:
        log(f"  {name:34} {fmt(stats['median']):>8} ({fmt(stats['p10'])}-{fmt(stats['p90'])})")
    if core:
        log("")
        log("[portable core, CPU time per operation, median of 5 repetitions]")
        for row in core:
            log(f"  {row['name']:48} {fmt(row.get('median')):>10} {row['unit']}  "
                f"(cv {fmt((row.get('cv') or 0) * 100)}%)")


ARGS = None


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--steps", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--map-watch", required=True)
    parser.add_argument("--core-bench", default="")
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=12)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds between the load report and the memory reading")
    parser.add_argument("--timeout", type=float, default=40)
    parser.add_argument("--bridge-runs", type=int, default=3)
    parser.add_argument("--bridge-timeout", type=float, default=120)
    parser.add_argument("--sequential", type=int, default=300)
    parser.add_argument("--in-flight", type=int, default=1000)
    parser.add_argument("--flood", type=int, default=2000)
    parser.add_argument("--core-min-time", default="0.2")
    parser.add_argument("--callgrind", action="store_true",
                        help="also count the UI process's instructions up to the load, for the "
                             "program and the bare window (about two minutes more)")
    parser.add_argument("--skip", action="append", default=[],
                        choices=["startup", "bridge", "core"])
    ARGS = args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    def log(text):
        print(text, flush=True)

    started = datetime.datetime.now().isoformat(timespec="seconds")
    bench = Bench(args)
    try:
        startups, bridges = [], []
        if "startup" not in args.skip:
            log(f"Start-up and memory: {args.warmup} warm-up + {args.runs} runs of each window, "
                "alternating, fresh profile each run")
            startups = measure_startups(bench, log)
        if "bridge" not in args.skip:
            log(f"Bridge: {args.bridge_runs} runs each of the program and the bare window")
            bridges = measure_bridge(bench, log)
        profile = []
        if args.callgrind:
            log("Instruction counts under callgrind: program and bare window, once each")
            profile = profile_startups(bench, log)
    finally:
        bench.close()
    core = []
    if "core" not in args.skip:
        log("Portable core micro-benchmarks")
        core = measure_core(args, log)

    table = (startup_rows(startups) if startups else []) + (bridge_rows(bridges) if bridges
                                                             else [])
    steps = step_rows(startups) if startups else []
    info = dict(machine(), started=started, warm_disk_cache=True,
                fresh_profile_each_run=True, runs=args.runs, warmup=args.warmup)
    write_outputs(args.out, table, steps, core,
                  {"startup": startups, "bridge": bridges, "callgrind": profile}, info)
    print_table(table, steps, core, info, log)
    print_profile(profile, log)
    log("")
    log(f"Written: {os.path.join(args.out, 'results.csv')}, "
        f"{os.path.join(args.out, 'results.json')}")


if __name__ == "__main__":
    main()
