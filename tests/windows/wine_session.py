"""A wine session of its own for one test: a virtual display (Xvfb), a wine prefix, and bounded
runs of Windows programs. Everything it starts is ended when the session closes."""

import os
import select
import shutil
import subprocess
import tempfile
import time

WINE = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else shutil.which("wine64") or "wine"
WINESERVER = next((p for p in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver")
                   if os.path.exists(p)), shutil.which("wineserver") or "wineserver")


class WineSession:
    def __init__(self, prefix, extra_path=None):
        self.prefix = prefix
        self.xvfb = None
        self.display = None
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": prefix,
            "WINEDEBUG": "-all",
            # A crash must fail the test, not open the debugger's dialog and hang it.
            "WINEDLLOVERRIDES": "winedbg.exe=d;mshtml=d;mscoree=d",
        })
        if extra_path:
            self.env["PATH"] = extra_path + os.pathsep + self.env.get("PATH", "")

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        # Bounded: an Xvfb that neither starts nor exits must not hang the test.
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if ready and not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.endswith(b"\n"):
            self.xvfb.kill()
            self.xvfb.wait()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        subprocess.run([WINE, "wineboot", "--init"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=180, check=True)
        return self

    def __exit__(self, *exc):
        subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()

    def start(self, program, *args, out_dir):
        """Starts a Windows program; its output goes to files, since programs that wine starts on
        its behalf inherit them and would keep a pipe open."""
        out = open(os.path.join(out_dir, "stdout.txt"), "wb")
        err = open(os.path.join(out_dir, "stderr.txt"), "wb")
        process = subprocess.Popen([WINE, program, *args], env=self.env, stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL)
        out.close()
        err.close()
        return process

    def run(self, program, *args, out_dir, timeout=60):
        process = self.start(program, *args, out_dir=out_dir)
        try:
            code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            raise
        with open(os.path.join(out_dir, "stdout.txt"), "rb") as f:
            stdout = f.read().decode("utf-8", "replace")
        with open(os.path.join(out_dir, "stderr.txt"), "rb") as f:
            stderr = f.read().decode("utf-8", "replace")
        return code, stdout, stderr

    def xdotool(self, *args, timeout=10):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                timeout=timeout)
        return result.stdout.strip()

    def windows_named(self, name):
        found = self.xdotool("search", "--name", "^" + name + "$")
        return [w for w in found.split() if w]


def wait_for(condition, timeout, step=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def windows_path(path):
    """The Windows form of a Unix path under wine (the Unix root is drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def scratch_dir(base):
    os.makedirs(base, exist_ok=True)
    return tempfile.mkdtemp(dir=base)
