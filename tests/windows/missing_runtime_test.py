"""The program under wine, which has no web view runtime: with a fresh wine prefix it creates the
application data folder and its "webview" folder, shows the missing-runtime dialog, and after the
dialog is dismissed ends abnormally with the report of a failed main window.

    missing_runtime_test.py --exe ombrevalline.exe --work <folder>

A screenshot of the dialog is left in the work folder (dialog.png)."""

import argparse
import os
import shutil
import subprocess
import sys

from wine_session import WineSession, wait_for

REPORT = "创建主窗口失败: Could not find the webview runtime, make sure it is installed"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()

    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    prefix = os.path.join(options.work, "prefix")
    failures = []
    with WineSession(prefix) as wine:
        roaming = os.path.join(prefix, "drive_c", "users", os.environ.get("USER", "root"),
                               "AppData", "Roaming")
        if not os.path.isdir(roaming):
            roaming = os.path.join(prefix, "drive_c", "users", "root", "AppData", "Roaming")
        app_data = os.path.join(roaming, "us.ombrevalline.desktop")
        if os.path.exists(app_data):
            failures.append("the application data folder exists before the first start")

        process = wine.start(options.exe, out_dir=options.work)
        dialogs = wait_for(lambda: wine.windows_named("Error"), timeout=60)
        if not dialogs:
            failures.append("no window titled \"Error\" appeared")
        else:
            # Let the dialog paint, then keep a picture of it for people to look at.
            wait_for(lambda: False, timeout=1)
            subprocess.run(["import", "-display", wine.display, "-window", "root",
                            os.path.join(options.work, "dialog.png")],
                           timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not os.path.isdir(os.path.join(app_data, "webview")):
                failures.append("the web view data folder was not created before the dialog")
            wine.xdotool("windowactivate", "--sync", dialogs[0])
            wine.xdotool("key", "--window", dialogs[0], "Return")
        try:
            code = process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            failures.append("the program did not end after the dialog was dismissed")
            code = None

    with open(os.path.join(options.work, "stderr.txt"), "rb") as f:
        stderr = f.read().decode("utf-8", "replace")
    if code is not None:
        if code == 0:
            failures.append("the program ended with status 0, not abnormally")
        if REPORT not in stderr:
            failures.append("stderr lacks the report; it reads:\n" + stderr)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("ok: dialog shown, folders created, ended with status", code)
        # A fresh prefix is made at every run; a passed run leaves only its picture and output.
        shutil.rmtree(prefix, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
