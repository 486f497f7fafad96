"""The opener's Windows layer under wine, through opener_probe.exe:
  url     an https URL goes through wine's shell to winebrowser, which hands it to xdg-open: a
          recording xdg-open first on the PATH must receive exactly the URL;
  reveal  files of one folder are shown selected (wine's explorer starts; the call succeeds);
  folder  opening a folder shows it in the file manager.

    opener_wine_test.py --probe opener_probe.exe --work <folder> <case>"""

import argparse
import os
import shutil
import stat
import sys

from wine_session import WineSession, wait_for, windows_path

URL = "https://example.com/a%20b/c?q=1&r=%C3%A9#frag"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("case", choices=["url", "reveal", "folder"])
    options = parser.parse_args()

    work = os.path.join(options.work, options.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    record = os.path.join(work, "xdg-open.txt")
    recorder = os.path.join(bin_dir, "xdg-open")
    with open(recorder, "w") as f:
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n")
    os.chmod(recorder, os.stat(recorder).st_mode | stat.S_IEXEC)

    failures = []
    # The cases share one prefix (CTest runs them one at a time): a prefix is large.
    with WineSession(os.path.join(options.work, "prefix"), extra_path=bin_dir) as wine:
        if options.case == "url":
            code, out, _ = wine.run(options.probe, "open", URL, out_dir=work)
            if code != 0 or out.strip() != "ok":
                failures.append(f"open reported {code}: {out!r}")
            received = wait_for(lambda: os.path.exists(record) and open(record).read(), timeout=30)
            if received != URL + "\n":
                failures.append(f"xdg-open received {received!r}, want {URL!r}")
        elif options.case == "reveal":
            folder = os.path.join(work, "files")
            os.makedirs(folder)
            items = []
            for name in ("one.txt", "two words.txt"):
                path = os.path.join(folder, name)
                open(path, "w").close()
                items.append(windows_path(path))
            code, out, _ = wine.run(options.probe, "reveal", windows_path(folder), *items,
                                    out_dir=work)
            if code != 0 or not out.startswith("ok"):
                failures.append(f"reveal reported {code}: {out!r}")
        else:
            folder = os.path.join(work, "some folder")
            os.makedirs(folder)
            code, out, _ = wine.run(options.probe, "open", windows_path(folder), out_dir=work)
            if code != 0 or out.strip() != "ok":
                failures.append(f"opening a folder reported {code}: {out!r}")
            if os.path.exists(record):
                failures.append("a folder went to the URL handler: " + open(record).read())

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("ok:", options.case)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
