#!/usr/bin/python3
"""End-to-end harness: the local test site, and the cases that drive the real program.

The test site is one server on a fixed port (the program's compile-time site URL points at it),
started once for the whole run (CTest fixture) because a closed port stays unbindable for about a
minute. Several cases run at once against it, so each program instance must be told apart:

- a case first *claims* the next root request (GET /_ctl/claim), then starts its program;
- the first request for "/" without a case cookie takes the claim: the server answers it with
  that case's page and a persistent case cookie, so the same profile is recognised after a
  restart;
- pages report results with GET /report?name=...&value=... (the case comes from the cookie, or
  from a "case" parameter for pages that do not carry it, such as local pages);
- the case waits for a report with GET /_ctl/wait (a bounded long poll).

Every case has its own Xvfb (a free display chosen by Xvfb itself), its own HOME and data folders,
and kills everything it started when it ends. Standard library only.
"""

import argparse
import ctypes
import http.server
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

WINDOW_TITLE = "Ombrevalline"
IDENTIFIER = "us.ombrevalline.desktop"


# ---- The test site ----------------------------------------------------------------------------


class SiteState:
    def __init__(self, site_dir, port):
        self.site_dir = site_dir
        self.port = port
        self.lock = threading.Condition()
        self.reports = {}  # case -> {name: value}
        self.claim = None  # (case, expiry) of the case that gets the next fresh root request

    def take_claim(self, case, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while self.claim is not None and self.claim[1] > time.monotonic():
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.lock.wait(min(left, 1.0))
            # A claim lapses when its program never asked for the page.
            self.claim = (case, time.monotonic() + 45)
            self.lock.notify_all()
            return True

    def consume_claim(self):
        with self.lock:
            claim = self.claim
            self.claim = None
            self.lock.notify_all()
        if claim is None or claim[1] <= time.monotonic():
            return None
        return claim[0]

    def report(self, case, name, value):
        with self.lock:
            self.reports.setdefault(case, {})[name] = value
            self.lock.notify_all()

    def wait_report(self, case, name, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while name not in self.reports.get(case, {}):
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)
            return self.reports[case][name]

    def clear(self, case):
        with self.lock:
            self.reports.pop(case, None)


def make_handler(state):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            sys.stderr.write("site: " + (fmt % args) + "\n")

        def send(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("Access-Control-Allow-Origin", "*")
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def cookie_case(self):
            for part in self.headers.get("Cookie", "").split(";"):
                name, _, value = part.strip().partition("=")
                if name == "ovcase" and value:
                    return value
            return None

        def page(self, name, case):
            path = os.path.join(state.site_dir, name)
            if not re.fullmatch(r"[a-z0-9-]+\.html", name) or not os.path.isfile(path):
                return None
            with open(path, encoding="utf-8") as f:
                text = f.read()
            text = text.replace("{{CASE}}", case or "").replace("{{PORT}}", str(state.port))
            return text.encode("utf-8")

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
            if url.path.startswith("/_ctl/"):
                return self.control(url.path[len("/_ctl/"):], query)
            if url.path == "/report":
                case = query.get("case") or self.cookie_case()
                if not case:
                    return self.send(400, b"no case")
                state.report(case, query.get("name", ""), query.get("value", ""))
                return self.send(204)
            if url.path == "/":
                case = self.cookie_case()
                headers = []
                if case is None:
                    case = state.consume_claim()
                    if case is None:
                        return self.send(200, b"<!doctype html><title>idle</title>", "text/html")
                    headers.append(("Set-Cookie", f"ovcase={case}; Max-Age=86400; Path=/"))
                body = self.page(f"{case}.html", case) or self.page("plain.html", case)
                return self.send(200, body, "text/html; charset=utf-8", headers)
            body = self.page(url.path.lstrip("/"), self.cookie_case())
            if body is None:
                return self.send(404, b"not found")
            return self.send(200, body, "text/html; charset=utf-8")

        def control(self, action, query):
            case = query.get("case", "")
            timeout = min(float(query.get("timeout", "30")), 120.0)
            if action == "ping":
                # The server's process id: a starter can tell its own server from an old one.
                return self.send(200, str(os.getpid()).encode())
            if action == "claim":
                ok = state.take_claim(case, timeout)
                return self.send(200 if ok else 408, b"claimed" if ok else b"busy")
            if action == "wait":
                value = state.wait_report(case, query.get("name", ""), timeout)
                if value is None:
                    return self.send(408, b"no report")
                return self.send(200, json.dumps({"value": value}).encode(), "application/json")
            if action == "reports":
                with state.lock:
                    body = json.dumps(state.reports.get(case, {})).encode()
                return self.send(200, body, "application/json")
            if action == "clear":
                state.clear(case)
                return self.send(200, b"cleared")
            if action == "stop":
                self.send(200, b"stopping")
                threading.Thread(target=self.server.shutdown, daemon=True).start()
                return None
            return self.send(404, b"unknown control")

    return Handler


def serve(args):
    state = SiteState(os.path.abspath(args.site), args.port)
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    http.server.ThreadingHTTPServer.daemon_threads = True
    # A port left in TIME-WAIT by a previous run frees itself within about a minute.
    deadline = time.monotonic() + 90
    while True:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(state))
            break
        except OSError as error:
            if time.monotonic() > deadline:
                sys.exit(f"cannot listen on 127.0.0.1:{args.port}: {error}")
            time.sleep(1)
    sys.stderr.write(f"site: serving {state.site_dir} on 127.0.0.1:{args.port}\n")
    server.serve_forever()
    server.server_close()


def site_url(port, path, **query):
    return f"http://127.0.0.1:{port}{path}" + ("?" + urllib.parse.urlencode(query) if query else "")


def http_get(url, timeout):
    try:
        with urllib.request.urlopen(url, timeout=timeout) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def site_start(args):
    os.makedirs(os.path.dirname(os.path.abspath(args.log)), exist_ok=True)
    # A server left over from an earlier run would hold the port: stop it and wait until it has
    # let the port go, or the new one would wait for the port and outlive the run.
    deadline = time.monotonic() + 30
    while True:
        try:
            http_get(site_url(args.port, "/_ctl/stop"), 2)
        except OSError:
            break
        if time.monotonic() > deadline:
            sys.exit(f"a server on port {args.port} does not stop")
        time.sleep(0.2)
    log = open(args.log, "ab")
    process = subprocess.Popen(
        [sys.executable, os.path.abspath(__file__), "serve", "--port", str(args.port),
         "--site", args.site],
        stdout=log, stderr=log, stdin=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 100
    while time.monotonic() < deadline:
        if process.poll() is not None:
            sys.exit(f"the test site exited with status {process.returncode}; see {args.log}")
        try:
            if http_get(site_url(args.port, "/_ctl/ping"), 2) == (200, str(process.pid).encode()):
                print(f"test site up on port {args.port} (pid {process.pid})")
                return
        except OSError:
            pass
        time.sleep(0.2)
    process.kill()
    sys.exit("the test site did not come up in time")


def site_stop(args):
    try:
        http_get(site_url(args.port, "/_ctl/stop"), 5)
        print("test site stopped")
    except OSError as error:
        print(f"test site not running ({error})")


# ---- Driving the program ----------------------------------------------------------------------


class CaseFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CaseFailure(message)


def die_with_harness():
    """Runs in a child before exec: it gets SIGKILL when the harness dies, even when CTest kills
    the harness on a timeout (the children live in sessions of their own, out of its reach)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


class Session:
    """One case's Xvfb, folders and program processes; everything is killed on exit."""

    def __init__(self, args, name):
        self.args = args
        self.name = name
        self.port = args.port
        self.work = tempfile.mkdtemp(prefix=f"{name}-", dir=args.work)
        self.home = os.path.join(self.work, "home")
        self.data_home = os.path.join(self.work, "data")
        os.makedirs(self.home)
        os.makedirs(self.data_home)
        self.processes = []
        self.xvfb = None
        self.display = None

    def __enter__(self):
        # The site keeps reports by case name: drop those of an earlier run of this case.
        self.clear_reports()
        self.start_xvfb()
        return self

    def __exit__(self, *exc):
        for process in self.processes + ([self.xvfb] if self.xvfb else []):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        # OV_E2E_KEEP=1 keeps the case's folder (program output, records) for a look afterwards.
        if not os.environ.get("OV_E2E_KEEP"):
            shutil.rmtree(self.work, ignore_errors=True)
        return False

    def start_xvfb(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=die_with_harness)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            check(left > 0 and self.xvfb.poll() is None, "Xvfb did not start")
            ready, _, _ = select.select([read_end], [], [], left)
            if ready:
                chunk = os.read(read_end, 16)
                check(chunk, "Xvfb closed its display pipe")
                number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def env(self, **overrides):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LANG": "C.UTF-8",
            # No session bus: without this the toolkit and the engine autolaunch bus daemons
            # (and an accessibility bus) that detach themselves and outlive the case.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.work, "no-bus"),
            "NO_AT_BRIDGE": "1",
        }
        for name, value in overrides.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def x(self, *command, timeout=20):
        result = subprocess.run(command, env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        return result

    def start(self, program=None, **env):
        log = len(self.processes)
        stdout = open(os.path.join(self.work, f"program{log}.out"), "wb")
        stderr = open(os.path.join(self.work, f"program{log}.err"), "wb")
        process = subprocess.Popen([program or self.args.program], env=self.env(**env),
                                   stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                   start_new_session=True, preexec_fn=die_with_harness)
        process.stderr_path = stderr.name
        self.processes.append(process)
        return process

    def stderr_of(self, process):
        with open(process.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def claim(self):
        status, body = http_get(site_url(self.port, "/_ctl/claim", case=self.name, timeout=60), 70)
        check(status == 200, f"could not claim the test site: {status} {body!r}")

    def wait_report(self, name, timeout=30, case=None):
        status, body = http_get(
            site_url(self.port, "/_ctl/wait", case=case or self.name, name=name, timeout=timeout),
            timeout + 10)
        check(status == 200, f"no report {name!r} from the page within {timeout} s")
        return json.loads(body)["value"]

    def clear_reports(self):
        http_get(site_url(self.port, "/_ctl/clear", case=self.name), 10)

    def wait_window(self, process, timeout=40):
        """The id of the program's visible top-level window, titled as the program titles it."""
        deadline = time.monotonic() + timeout
        while True:
            check(process.poll() is None,
                  f"the program ended ({process.returncode}) before its window appeared:\n"
                  + self.stderr_of(process))
            left = deadline - time.monotonic()
            check(left > 0, "no window appeared in time")
            # --sync returns as soon as the window exists; the short bound lets us notice a
            # program that died meanwhile.
            try:
                result = self.x("xdotool", "search", "--sync", "--onlyvisible", "--name",
                                f"^{WINDOW_TITLE}$", timeout=min(left, 5))
            except subprocess.TimeoutExpired:
                continue
            ids = result.stdout.split()
            if ids:
                return ids[0]

    def window_name(self, window):
        return self.x("xdotool", "getwindowname", window).stdout.rstrip("\n")

    def net_wm_name(self, window):
        out = self.x("xprop", "-id", window, "-notype", "_NET_WM_NAME").stdout
        match = re.search(r'= "(.*)"', out)
        return match.group(1) if match else None

    def geometry(self, window):
        out = self.x("xwininfo", "-id", window).stdout
        fields = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            match = re.search(rf"^\s*{label}:\s+(-?\d+)", out, re.M)
            check(match, f"xwininfo gave no {label}:\n{out}")
            fields[key] = int(match.group(1))
        return fields

    def wait_geometry(self, window, predicate, timeout=10):
        """Waits, bounded, for the window's geometry to satisfy `predicate` (an X event may take
        a moment to reach the server); returns the last geometry seen."""
        deadline = time.monotonic() + timeout
        while True:
            geometry = self.geometry(window)
            if predicate(geometry) or time.monotonic() > deadline:
                return geometry
            time.sleep(0.1)

    def screenshot(self, window, path, timeout=20):
        """Saves the window's picture once the page shows on it. The first frames of a software
        GL view reach the X server a while after the page has loaded: until then the window is
        one flat colour."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.x("import", "-window", window, path, timeout=30).returncode == 0:
                colours = self.x("identify", "-format", "%k", path).stdout.strip()
                if colours.isdigit() and int(colours) > 16:
                    return True
            time.sleep(0.2)
        return False

    def visible_windows(self):
        """The visible windows on the case's own display: the program's and the helpers'."""
        return sorted(self.x("xdotool", "search", "--onlyvisible", "--name", ".*").stdout.split())

    def window_origin(self, window):
        geometry = self.geometry(window)
        return geometry["x"], geometry["y"]

    def start_helper(self, command, env=None, timeout=20):
        """Starts a helper that prints "ready" when it can be used; waits for that, bounded."""
        process = subprocess.Popen(command, env=env or self.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   start_new_session=True, preexec_fn=die_with_harness)
        self.processes.append(process)
        return process, self.read_line(process, timeout, f"{command[0]} did not get ready")

    @staticmethod
    def read_line(process, timeout, failure):
        """The next line a helper prints (it prints one line per event), waited for, bounded."""
        deadline = time.monotonic() + timeout
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            check(left > 0 and process.poll() is None, failure)
            ready, _, _ = select.select([process.stdout], [], [], left)
            if ready:
                chunk = os.read(process.stdout.fileno(), 1)
                check(chunk, f"{failure}: the helper closed its output")
                line += chunk
        return line.decode().strip()

    def start_session_bus(self):
        """A private session bus of the case's own, with nothing on it that can be activated."""
        config = os.path.join(self.work, "bus.conf")
        with open(config, "w") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        _, address = self.start_helper(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"])
        check(address.startswith("unix:"), f"dbus-daemon printed {address!r}")
        return address

    def close_window(self, window):
        """The normal close path: the window manager's WM_DELETE_WINDOW request."""
        result = self.x(self.args.wm_delete, window)
        check(result.returncode == 0, f"could not send WM_DELETE_WINDOW: {result.stderr}")

    def wait_exit(self, process, timeout=30):
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailure(f"the program did not end within {timeout} s")


def icon_cardinals(args):
    out = subprocess.run([args.icon_dump], capture_output=True, text=True, check=True).stdout
    return [int(v) for v in out.split()]


# ---- Cases ------------------------------------------------------------------------------------


def case_window(args):
    """Title, size, position, minimum size and icon of the main window; the page's title never
    becomes the window's; a normal close ends the process with status 0."""
    with Session(args, "window") as s:
        s.claim()
        program = s.start()
        window = s.wait_window(program)
        titles = s.wait_report("titles")
        check(titles == "E2E page title|Changed by script",
              f"the page did not set its titles as planned: {titles!r}")
        check(s.window_name(window) == WINDOW_TITLE,
              f"window title is {s.window_name(window)!r} after the page set its own title")
        check(s.net_wm_name(window) == WINDOW_TITLE, f"_NET_WM_NAME is {s.net_wm_name(window)!r}")

        geometry = s.geometry(window)
        check((geometry["width"], geometry["height"]) == (1280, 820),
              f"client size is {geometry['width']}x{geometry['height']}, expected 1280x820")
        check((geometry["x"], geometry["y"]) == (320, 130),
              f"window at {geometry['x']},{geometry['y']}, expected 320,130 (centred)")

        out = s.x("xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON").stdout
        check("=" in out, f"the window has no _NET_WM_ICON: {out!r}")
        shown = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
        expected = icon_cardinals(args)
        check(expected[:2] == [32, 32] and len(expected) == 2 + 32 * 32,
              f"the icon dump is not a 32x32 icon: {expected[:2]}")
        check(shown == expected, "_NET_WM_ICON differs from the default window icon")

        # The window on the test site, for a person to look at.
        os.makedirs(args.shots, exist_ok=True)
        shot = os.path.join(args.shots, "window.png")
        check(s.screenshot(window, shot), "the window never showed the page")
        print(f"screenshot: {shot}")

        s.x("xdotool", "windowsize", window, "800", "500")
        geometry = s.wait_geometry(
            window, lambda g: (g["width"], g["height"]) == (980, 640))
        check((geometry["width"], geometry["height"]) == (980, 640),
              f"resized to {geometry['width']}x{geometry['height']}, expected the minimum 980x640")

        s.close_window(window)
        status = s.wait_exit(program)
        check(status == 0, f"exit status after closing the window: {status}")


def case_profile(args):
    """A persistent cookie and a localStorage value survive a normal restart."""
    with Session(args, "profile") as s:
        s.claim()
        first = s.start()
        window = s.wait_window(first)
        seen = json.loads(s.wait_report("seen"))
        check(seen == {"cookie": None, "storage": None}, f"a fresh profile already had {seen}")
        check(s.wait_report("stored") == "yes", "the page could not store its values")
        s.close_window(window)
        check(s.wait_exit(first) == 0, "the first run did not end with status 0")

        profile = os.path.join(s.data_home, IDENTIFIER, "webview")
        check(os.path.isdir(profile), f"no profile folder at {profile}")

        s.clear_reports()
        second = s.start()
        window = s.wait_window(second)
        seen = json.loads(s.wait_report("seen"))
        check(seen == {"cookie": "kept", "storage": "kept"}, f"after a restart the page saw {seen}")
        s.close_window(window)
        check(s.wait_exit(second) == 0, "the second run did not end with status 0")


def case_bridge_remote(args):
    """Commands from the online site are refused with the exact texts; the fallback channel is
    refused the same way; a forged bridge key gets no answer at all."""
    with Session(args, "bridge-remote") as s:
        s.claim()
        program = s.start()
        s.wait_window(program)
        expected = {
            "title": "rejected:Command plugin:window|title not allowed by ACL",
            "open_url": "rejected:Command plugin:opener|open_url not allowed by ACL",
            "unprefixed": "rejected:Command hello not allowed by ACL",
            "forged_fetch": "no-answer",
            "forged_channel": "pending",
            "channel_title": "rejected:Command plugin:window|title not allowed by ACL",
        }
        seen = {name: s.wait_report(name) for name in expected}
        check(seen == expected, "bridge answers to the online site:\n" + "\n".join(
            f"  {name}: got {seen[name]!r}, expected {expected[name]!r}"
            for name in expected if seen[name] != expected[name]))
        # Each of the two forged requests leaves exactly one line on the error stream.
        stderr = s.stderr_of(program)
        dropped = [line for line in stderr.splitlines()
                   if "plugin:window|title" in line and "remote" in line and "key" in line]
        check(len(dropped) == 2, f"expected one error line per forged request:\n{stderr}")


def case_bridge_local(args):
    """A page of the local content origin in the main window is admitted by the check."""
    with Session(args, "bridge-local") as s:
        s.claim()
        program = s.start()
        s.wait_window(program)
        check(s.wait_report("navigating") == "yes", "the online page did not go to the local page")
        expected = {
            "origin": "ombrevalline://localhost",
            "title": "resolved:Ombrevalline",
            "version": "resolved:0.1.0",
            "unprefixed": "rejected:Command hello not found",
        }
        seen = {name: s.wait_report(name) for name in expected}
        check(seen == expected, "bridge answers to the local page:\n" + "\n".join(
            f"  {name}: got {seen[name]!r}, expected {expected[name]!r}"
            for name in expected if seen[name] != expected[name]))


def case_page_closes_itself(args):
    """window.close() from the page removes the web view; the window and the process stay."""
    with Session(args, "page-closes-itself") as s:
        s.claim()
        program = s.start()
        window = s.wait_window(program)
        # The page is dark blue; the window without its view is one flat light colour.
        shot = os.path.join(s.work, "shot.png")

        def wait_picture(wanted):
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline:
                s.x("import", "-window", window, shot, timeout=30)
                mean = s.x("convert", shot, "-format", "%[fx:mean]", "info:").stdout.strip()
                colours = s.x("identify", "-format", "%k", shot).stdout.strip()
                if mean and colours.isdigit():
                    if wanted == "page" and float(mean) < 0.4:
                        return True
                    if wanted == "empty" and colours == "1" and float(mean) > 0.6:
                        return True
                time.sleep(0.2)
            return False

        check(wait_picture("page"), "the page never showed")
        s.x("xdotool", "mousemove", "--window", window, "400", "300", "click", "1", "key", "c")
        check(s.wait_report("closing") == "yes", "the page did not get to close itself")
        check(wait_picture("empty"), "the web view is still shown after the page closed it")
        check(program.poll() is None, f"the program ended ({program.returncode})")
        check(window in s.x("xdotool", "search", "--onlyvisible", "--name",
                            f"^{WINDOW_TITLE}$").stdout.split(), "the window went with the view")
        s.close_window(window)
        check(s.wait_exit(program) == 0, "closing the empty window did not end with status 0")


# How each link is pressed, and whether the link-interception script takes the click (the page
# then sees the host's refusal as an unhandled rejection). Links that are not taken are left to the
# engine: for those asking for a new window nothing opens either.
REFUSED = "Command plugin:opener|open_url not allowed by ACL"
LINK_CLICKS = [
    # element, press, taken by the script
    ("blank-https", "left", True),
    ("image", "left", True),  # an image inside a target=_blank anchor
    ("blank-local", "left", True),  # http: is one of the four schemes too
    ("plain-https", "ctrl", True),
    ("plain-https", "shift", True),
    ("blank-local", "alt", False),
    ("blank-local", "middle", False),
    ("plain-local", "middle", False),  # the engine itself would follow this one
    ("prevented-blank", "left", False),  # a page handler cancelled the click first
    ("upper-blank", "left", False),
    ("named", "left", False),
    ("ftp-blank", "left", False),
    ("custom-blank", "left", False),
    ("no-href", "left", False),
    ("open", "left", False),  # window.open from a click
]
PRESSES = {
    "left": ["click", "1"],
    "middle": ["click", "2"],
    "ctrl": ["keydown", "ctrl", "click", "1", "keyup", "ctrl"],
    "shift": ["keydown", "shift", "click", "1", "keyup", "shift"],
    "alt": ["keydown", "alt", "click", "1", "keyup", "alt"],
}


def case_link_clicks(args):
    """Links that ask for a new browsing context: taken by the link-interception script and refused
    for the online site, or left to the engine; either way nothing opens and the view stays. Nor
    do window.open, the context menu's new-window entry or the developer-tools keys open
    anything. A plain click then navigates inside the window."""
    with Session(args, "link-clicks") as s:
        s.claim()
        program = s.start()
        window = s.wait_window(program)
        layout = json.loads(s.wait_report("layout"))
        windows_before = s.visible_windows()
        process_windows = s.x("xdotool", "search", "--onlyvisible", "--pid",
                              str(program.pid)).stdout.split()

        def press(element, how, number):
            x, y = layout[element]
            s.x("xdotool", "mousemove", "--window", window, str(x), str(y), *PRESSES[how])
            try:
                return json.loads(s.wait_report(f"press-{number}", timeout=15))
            except CaseFailure:
                raise CaseFailure(f"{how} click on {element}: the page never reported back; "
                                  "the view navigated away or the click was lost")

        failures = []
        number = 0
        for element, how, taken in LINK_CLICKS:
            number += 1
            seen = press(element, how, number)
            expected = {"id": element, "rejections": [REFUSED] if taken else [], "path": "/"}
            got = {key: seen[key] for key in expected}
            if got != expected:
                failures.append(f"  {how} click on {element}: got {got}, expected {expected}")
            if element == "open" and seen["opened"] != "null":
                failures.append(f"  window.open returned {seen['opened']!r} to the page")
        check(not failures, "link clicks:\n" + "\n".join(failures))

        # The context menu's "Open Link in New Window" (second entry of a link's menu).
        x, y = layout["named"]
        s.x("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "3")
        number += 1  # the menu takes the release: this press is not reported
        time.sleep(1)
        s.x("xdotool", "key", "Down", "Down", "Return")
        # The developer tools' keys, with developer extras off.
        s.x("xdotool", "mousemove", "--window", window, "1200", "700", "click", "1")
        number += 1
        s.wait_report(f"press-{number}", timeout=15)
        s.x("xdotool", "key", "F12", "ctrl+shift+i", "ctrl+shift+c")
        time.sleep(1.5)

        status, body = http_get(site_url(s.port, "/_ctl/reports", case=s.name), 10)
        loaded = {k: v for k, v in json.loads(body).items() if k == "loaded"}
        check(not loaded, "a linked page was loaded somewhere")
        check(s.visible_windows() == windows_before,
              f"visible windows changed: {windows_before} -> {s.visible_windows()}")
        now = s.x("xdotool", "search", "--onlyvisible", "--pid",
                  str(program.pid)).stdout.split()
        check(sorted(now) == sorted(process_windows),
              f"the program's windows changed: {process_windows} -> {now}")
        check(program.poll() is None, "the program ended")

        # A plain click on an ordinary link navigates inside the window.
        x, y = layout["plain-local"]
        s.x("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")
        check(s.wait_report("loaded") == "yes", "a plain click did not load the linked page")
        check(s.visible_windows() == windows_before, "the plain click changed the windows")
        check(s.window_name(window) == WINDOW_TITLE, "the window took the new page's title")


def case_zoom_off(args):
    """Ctrl with plus, minus or 0 and Ctrl with the wheel do not zoom the page."""
    with Session(args, "zoom") as s:
        s.claim()
        program = s.start()
        window = s.wait_window(program)
        before = json.loads(s.wait_report("before"))
        s.x("xdotool", "mousemove", "--window", window, "400", "300", "click", "1")
        s.x("xdotool", "key", "ctrl+plus", "ctrl+plus", "ctrl+equal", "ctrl+minus",
            "ctrl+minus", "ctrl+minus", "ctrl+0", "ctrl+plus")
        s.x("xdotool", "keydown", "ctrl", "click", "--repeat", "3", "4", "click", "--repeat", "2",
            "5", "keyup", "ctrl")
        s.x("xdotool", "key", "z")
        after = json.loads(s.wait_report("after"))
        check(after == before, f"the page's scale changed: {before} -> {after}")
        check(program.poll() is None, "the program ended")


def default_handler_config(s, record):
    """XDG folders in which a recording script is the default handler of https: and mailto:
    URLs. Returns the environment that points the program at them."""
    config = os.path.join(s.work, "xdg-config")
    data = os.path.join(s.work, "xdg-data")
    os.makedirs(os.path.join(data, "applications"))
    os.makedirs(config)
    script = os.path.join(s.work, "record-open")
    with open(script, "w") as f:
        f.write("#!/usr/bin/python3\nimport json, sys\n"
                f"with open({record!r}, 'a') as f:\n"
                "    f.write(json.dumps(sys.argv[1:]) + '\\n')\n")
    os.chmod(script, 0o755)
    with open(os.path.join(data, "applications", "ov-record-open.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record open\nNoDisplay=true\n"
                f"Exec={script} %u\n"
                "MimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n")
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n"
                "x-scheme-handler/https=ov-record-open.desktop\n"
                "x-scheme-handler/mailto=ov-record-open.desktop\n")
    return {"XDG_CONFIG_HOME": config, "XDG_DATA_HOME": data}


def read_lines(path, wanted, timeout=10):
    """The JSON lines of a record file once it has `wanted` of them (bounded wait; a launched
    handler writes a moment after the call that started it returned)."""
    deadline = time.monotonic() + timeout
    while True:
        lines = []
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f if line.strip()]
        if len(lines) >= wanted or time.monotonic() > deadline:
            return lines
        time.sleep(0.1)


def case_opener_local(args):
    """From a local page in the main window the opener opens URLs with the default handlers and
    reveals files, one file-manager call per folder; refusals keep their exact texts."""
    with Session(args, "opener-local") as s:
        opened_record = os.path.join(s.work, "opened.jsonl")
        shown_record = os.path.join(s.work, "shown.jsonl")
        env = default_handler_config(s, opened_record)
        bus = s.start_session_bus()
        s.start_helper(["/usr/bin/python3",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                     "file_manager_recorder.py"), shown_record],
                       env=s.env(DBUS_SESSION_BUS_ADDRESS=bus))

        files = {}
        for folder, names in (("one", ("a1", "a2")), ("two", ("b1",))):
            os.makedirs(os.path.join(s.work, folder))
            for name in names:
                files[name] = os.path.join(s.work, folder, name + ".txt")
                open(files[name], "w").close()
        files["missing"] = os.path.join(s.work, "one", "missing.txt")
        http_get(site_url(s.port, "/report", case=s.name, name="files",
                          value=json.dumps(files)), 10)

        s.claim()
        program = s.start(DBUS_SESSION_BUS_ADDRESS=bus, **env)
        s.wait_window(program)
        results = json.loads(s.wait_report("results", timeout=40))
        expected = {
            "origin": "ombrevalline://localhost",
            "mailto": "resolved:null",
            "https": "resolved:null",
            "capitals": "rejected:Not allowed to open url HTTPS://example.org/",
            "with_program": "rejected:Not allowed to open url https://example.org/ with firefox",
            "in_app_browser":
                "rejected:Not allowed to open url https://example.org/ with inAppBrowser",
            "reveal_missing": "rejected:path doesn't exist",
            "reveal": "resolved:null",
        }
        check(results == expected, "opener answers to the local page:\n" + "\n".join(
            f"  {name}: got {results.get(name)!r}, expected {expected[name]!r}"
            for name in expected if results.get(name) != expected[name]))

        opened = read_lines(opened_record, 2)
        expected_opened = [["mailto:someone@example.org?subject=Hello%20there"],
                           ["https://example.org/a/b?q=1&r=two#part-3"]]
        check(sorted(opened) == sorted(expected_opened),
              f"the default handler was started with {opened}, expected {expected_opened}")

        def uri(path):
            return "file://" + urllib.parse.quote(path)

        shown = read_lines(shown_record, 2)
        calls = sorted(sorted(call["uris"]) for call in shown if call["method"] == "ShowItems")
        expected_calls = sorted([sorted([uri(files["a1"]), uri(files["a2"])]), [uri(files["b1"])]])
        check(calls == expected_calls and len(shown) == 2,
              f"file manager calls {shown}, expected ShowItems with {expected_calls}")
        check(program.poll() is None, "the program ended")


def drag(s, source_xy, path):
    """Presses on the drag source, moves through `path` (screen points) in small steps and
    releases at its last point, as a person dragging would."""
    command = ["xdotool", "mousemove", *map(str, source_xy), "mousedown", "1"]
    x, y = source_xy
    for tx, ty in path:
        for i in range(1, 9):
            command += ["mousemove", str(x + (tx - x) * i // 8), str(y + (ty - y) * i // 8),
                        "sleep", "0.05"]
        x, y = tx, ty
    command += ["sleep", "0.3", "mouseup", "1"]
    s.x(*command, timeout=30)


def case_file_drop(args):
    """Files dragged in from another program reach the page only as the shell's drag events; the
    page's own drop handling gets nothing, the view does not navigate to the file, and text or
    a link dragged in does nothing at all."""
    with Session(args, "file-drop") as s:
        dropped = os.path.join(s.work, "dropped file.txt")
        with open(dropped, "w") as f:
            f.write("dropped\n")
        s.claim()
        program = s.start()
        window = s.wait_window(program)
        check(s.wait_report("listening") == "yes", "the local page could not listen")
        wx, wy = s.window_origin(window)
        source_xy = (120, 120)  # the centre of the drag source's window at 20,20

        def drag_from(kind, values, path):
            helper, _ = s.start_helper([args.drag_source, "20", "20", kind, *values])
            drag(s, source_xy, path)
            # The source must live until the drop has taken its data.
            check(s.read_line(helper, 15, f"the {kind} drag did not end") == "drag-end",
                  f"the {kind} drag source printed something else")
            os.killpg(helper.pid, signal.SIGKILL)
            helper.wait()

        inside = [(wx + 300, wy + 200), (wx + 640, wy + 400)]
        drag_from("--text", ["some dragged text"], inside)
        drag_from("--uris", ["https://example.org/dragged-link"], inside)
        # In and out again without dropping, then a real drop.
        drag_from("--uris", ["file://" + urllib.parse.quote(dropped)],
                  inside + [(wx - 150, wy + 100)])
        drag_from("--uris", ["file://" + urllib.parse.quote(dropped)], inside)

        result = json.loads(s.wait_report("log", timeout=20))
        log = result["log"]
        check(not [e for e in log if "html" in e],
              f"the page's own drag handlers saw something: {[e for e in log if 'html' in e]}")
        phases = [e["shell"] for e in log]
        # The text and link drags left no trace; the two file drags are reported in full.
        collapsed = [p for i, p in enumerate(phases) if i == 0 or p != phases[i - 1]]
        check(collapsed == ["ov://drag-enter", "ov://drag-over", "ov://drag-leave",
                            "ov://drag-enter", "ov://drag-over", "ov://drag-drop"],
              f"shell drag events in order: {collapsed}")
        enter = log[0]["payload"]
        check(enter["paths"] == [dropped], f"drag-enter carried {enter}")
        drop = log[-1]["payload"]
        check(drop["paths"] == [dropped], f"drag-drop carried {drop}")
        check(drop["position"] == {"x": 640, "y": 400},
              f"dropped at {drop['position']}, expected 640,400 in the client area")
        check(result["href"].startswith("ombrevalline://localhost/e2e-file-drop.html"),
              f"the view went to {result['href']}")

        os.makedirs(args.shots, exist_ok=True)
        shot = os.path.join(args.shots, "file-drop.png")
        check(s.screenshot(window, shot), "the window shows no page after the drop")
        print(f"screenshot: {shot}")
        check(program.poll() is None, "the program ended")


def expect_startup_failure(s, program, message):
    status = s.wait_exit(program)
    stderr = s.stderr_of(program)
    check(status == -signal.SIGABRT, f"expected an abnormal end (SIGABRT), got status {status}")
    check(re.search(rf"(^|\n){re.escape(message)}: \S", stderr),
          f"stderr lacks the report {message!r}: {stderr!r}")
    windows = s.x("xdotool", "search", "--name", f"^{WINDOW_TITLE}$").stdout.split()
    check(not windows, "a window was left behind")


def case_startup_no_data_dir(args):
    """Without HOME and XDG_DATA_HOME the application data folder cannot be named."""
    with Session(args, "startup-no-data-dir") as s:
        program = s.start(HOME=None, XDG_DATA_HOME=None)
        expect_startup_failure(s, program, "获取 app data dir 失败")
        made = [root for root, _, _ in os.walk(s.work) if os.path.basename(root) == IDENTIFIER]
        check(not made, f"an application data folder was created: {made}")


def case_startup_no_display(args):
    """Without a display the shell cannot build the application."""
    with Session(args, "startup-no-display") as s:
        program = s.start(DISPLAY=None)
        expect_startup_failure(s, program, "运行 Ombrevalline 桌面外壳失败")


def case_startup_bad_site_url(args):
    """A build whose compiled-in site URL does not parse stops before any window."""
    with Session(args, "startup-bad-site-url") as s:
        program = s.start(args.bad_url_program)
        expect_startup_failure(s, program, "解析线上站点 URL 失败")
        check(not os.path.exists(os.path.join(s.data_home, IDENTIFIER)),
              "the data folder was created although start-up had failed before")


def case_startup_webview_path_is_file(args):
    """A file where the profile folder should be is not a start-up failure."""
    with Session(args, "webview-path-is-file") as s:
        app_data = os.path.join(s.data_home, IDENTIFIER)
        os.makedirs(app_data)
        blocker = os.path.join(app_data, "webview")
        with open(blocker, "w") as f:
            f.write("not a folder\n")
        s.claim()
        program = s.start()
        window = s.wait_window(program)
        check(s.wait_report("loaded") == "yes", "the site did not load")
        check(os.path.isfile(blocker), "the file in the way was replaced")
        s.close_window(window)
        check(s.wait_exit(program) == 0, "closing the window did not end with status 0")


CASES = {
    "window": case_window,
    "profile": case_profile,
    "bridge-remote": case_bridge_remote,
    "bridge-local": case_bridge_local,
    "page-closes-itself": case_page_closes_itself,
    "link-clicks": case_link_clicks,
    "opener-local": case_opener_local,
    "file-drop": case_file_drop,
    "zoom-off": case_zoom_off,
    "startup-no-data-dir": case_startup_no_data_dir,
    "startup-no-display": case_startup_no_display,
    "startup-bad-site-url": case_startup_bad_site_url,
    "startup-webview-path-is-file": case_startup_webview_path_is_file,
}


def run_case(args):
    os.makedirs(args.work, exist_ok=True)
    try:
        CASES[args.name](args)
    except CaseFailure as failure:
        print(f"FAILED {args.name}: {failure}")
        return 1
    print(f"passed {args.name}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)

    serve_parser = commands.add_parser("serve", help="run the test site in the foreground")
    start_parser = commands.add_parser("site-start", help="start the test site in the background")
    stop_parser = commands.add_parser("site-stop", help="stop the background test site")
    for p in (serve_parser, start_parser, stop_parser):
        p.add_argument("--port", type=int, required=True)
    for p in (serve_parser, start_parser):
        p.add_argument("--site", required=True)
    start_parser.add_argument("--log", required=True)

    case_parser = commands.add_parser("case", help="run one end-to-end case")
    case_parser.add_argument("name", choices=sorted(CASES))
    case_parser.add_argument("--port", type=int, required=True)
    case_parser.add_argument("--program", required=True)
    case_parser.add_argument("--bad-url-program", required=True)
    case_parser.add_argument("--icon-dump", required=True)
    case_parser.add_argument("--wm-delete", required=True)
    case_parser.add_argument("--drag-source", required=True)
    case_parser.add_argument("--work", required=True)
    case_parser.add_argument("--shots", required=True)

    args = parser.parse_args()
    if args.command == "serve":
        serve(args)
    elif args.command == "site-start":
        site_start(args)
    elif args.command == "site-stop":
        site_stop(args)
    else:
        sys.exit(run_case(args))


if __name__ == "__main__":
    main()
