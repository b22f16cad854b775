#!/usr/bin/env python3
"""Figures of the package against the tools a user would reach for instead.

Every figure is measured side by side with its peer in one run: the two
commands alternate, each is run RUNS times, and the median wall time of each
is reported with the ratio ours / peer. Where valgrind is installed, each
command is also run once under callgrind, every process it starts included,
and its instructions are printed beside the times: unlike a wall time, a
count of instructions is the same on a loaded machine. Terminal bytes are counted by the
terminal writer on a scripted console; hand-over times and peak memory come
from the real programs started in a pseudo-terminal.

    bench/figures.py BUILD_DIR [--runs N] [--only find,sort,read,purge,bytes,real,shell,captures,archive,collection,page]
                     [--no-instructions]

BUILD_DIR holds the built programs and bench/vx-make-catalogue and
bench/vx-script (scripts: bench/run.sh builds them and calls this).
"""

import argparse
import json
import os
import pty
import random
import re
import resource
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Bench:
    def __init__(self, build, runs, instructions=True):
        self.build = os.path.abspath(build)
        self.runs = runs
        self.rows = []  # (figure, ours, peer, unit, ours_ir, peer_ir)
        self.usage = []  # (figure, [faults, user ms, system ms] of ours, the same of peer)
        self.valgrind = shutil.which("valgrind") if instructions else None
        self.notes = []
        # On a tmpfs where there is one, so that the figures are the programs'
        # own and not the disk's (a sync there costs nothing).
        base = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
        self.work = tempfile.mkdtemp(prefix="vx-bench-", dir=base)

    # ---- helpers -----------------------------------------------------------
    def exe(self, name):
        for p in (os.path.join(self.build, name), os.path.join(self.build, "bench", name)):
            if os.path.isfile(p) and os.access(p, os.X_OK):
                return p
        return None

    def folder(self, name, records=9999, disks=200, deleted=0):
        """A package folder with the parameter file and a generated catalogue."""
        d = os.path.join(self.work, name)
        os.makedirs(d, exist_ok=True)
        shutil.copy(os.path.join(ROOT, "package", "VX7-PGM.DTA"), d)
        if records:
            subprocess.run([self.exe("vx-make-catalogue"), d, str(records), str(disks),
                            str(deleted)], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(d, "volarix.cfg"), "w") as f:
            f.write("printer = PRINTER.PRN\nsound = off\npace = 0\n")
        return d

    def link_programs(self, d):
        for p in ("vx7-read", "vx7-cat", "vx7-sort", "vx7-find", "vx7-start"):
            exe = self.exe(p)
            if exe:
                dst = os.path.join(d, p.upper() + ".EXE")
                if not os.path.exists(dst):
                    shutil.copy(exe, dst)

    def timed(self, cmd, cwd, stdin=None, setup=None, usage=None):
        """Wall time of one run of cmd; with `usage` (a list), also appends
        what the host counted for it, every process of the command: (minor
        page faults, user ms, system ms)."""
        if setup:
            setup()
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        wall = time.perf_counter() - t
        if usage is not None:
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            usage.append((after.ru_minflt - before.ru_minflt,
                          (after.ru_utime - before.ru_utime) * 1000,
                          (after.ru_stime - before.ru_stime) * 1000))
        return wall

    def counted(self, cmd, cwd, stdin=None, setup=None):
        """Instructions of one run of cmd, all its processes together (None
        without valgrind, or when callgrind wrote nothing)."""
        if not self.valgrind:
            return None
        if setup:
            setup()
        out = tempfile.mkdtemp(prefix="callgrind-", dir=self.work)
        subprocess.run([self.valgrind, "--tool=callgrind", "--trace-children=yes",
                        "--callgrind-out-file=" + os.path.join(out, "cg.%p")] + cmd,
                       cwd=cwd, input=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        total, seen = 0, False
        for name in os.listdir(out):
            with open(os.path.join(out, name), errors="replace") as f:
                for line in f:
                    m = re.match(r"(?:summary|totals): (\d+)", line)
                    if m:
                        total += int(m.group(1))
                        seen = True
                        break
        shutil.rmtree(out, ignore_errors=True)
        return total if seen else None

    def side_by_side(self, figure, ours, peer):
        """ours and peer: dicts with cmd, cwd and optional stdin and setup."""
        a, b, ua, ub = [], [], [], []
        for _ in range(self.runs):
            a.append(self.timed(usage=ua, **ours))
            b.append(self.timed(usage=ub, **peer))
        ma, mb = statistics.median(a), statistics.median(b)
        self.rows.append((figure, ma * 1000, mb * 1000, "ms", self.counted(**ours),
                          self.counted(**peer)))
        # Where the time went: the median of the page faults; the mean of
        # the times, which the host counts in whole ticks of its clock, so
        # that only over many runs do they tell the share of each.
        def where(u):
            return [statistics.median(x[0] for x in u)] + [statistics.mean(x[k] for x in u)
                                                            for k in (1, 2)]
        self.usage.append((figure, where(ua), where(ub)))

    def note(self, text):
        self.notes.append(text)

    # ---- figures -----------------------------------------------------------
    def find_vs_grep(self):
        find = self.exe("vx7-find")
        if not find:
            self.note("VX7-FIND is not built: no find figures")
            return
        d = self.folder("find")
        dta = "VX7-FILE.DTA"
        # One match: a name that the generator gives to one file only.
        with open(os.path.join(d, dta), "rb") as f:
            data = f.read()
        names = {}
        for i in range(0, len(data) - 82, 82):
            n = data[i:i + 12]
            names[n] = names.get(n, 0) + 1
        unique = next(n for n, c in names.items() if c == 1 and b"." in n and n[:1] != b"\\")
        text = unique.decode("ascii").rstrip()
        go_on = "\n" * 700  # answers to every "Continue" of a full listing
        self.side_by_side(
            "VX7-FIND one match / grep -F",
            dict(cmd=[find], cwd=d, stdin=(dta + "\n" + text + "\n" + go_on).encode()),
            dict(cmd=["grep", "-F", text, dta], cwd=d))
        self.side_by_side(
            "VX7-FIND every entry / grep -F ''",
            dict(cmd=[find], cwd=d, stdin=(dta + "\n\n" + go_on).encode()),
            dict(cmd=["grep", "-F", "", dta], cwd=d))

    # Keys of a VX7-SORT report of all records to disk in printout format by
    # the given key (1 file name ... 5 date), then leaving for the system.
    @staticmethod
    def SORT_REPORT(key):
        # Menu choice 2-6 by key; START and END empty; the data file and its
        # drive as proposed; to disk, no break spacing, drive D: (the folder
        # itself, mapped in volarix.cfg), name REPORT, printout format, full
        # width. The program then shows DONE and starts over.
        return ('"%d" Enter Enter Enter Enter "3" "1" "D" "REPORT" Enter "2" "1"' % (key + 1))

    def sort_vs_gnu_sort(self):
        if "VX7-SORT" not in self.programs():
            self.note("VX7-SORT is not built: no report figures")
            return
        d = self.folder("sort")
        with open(os.path.join(d, "volarix.cfg"), "a") as f:
            f.write("D: = %s\n" % d)
        # GNU sort keys of the same fields (1-based character positions).
        keys = [("file name", 1, "1.1,1.12"), ("disk name", 2, "1.13,1.20"),
                ("category", 3, "1.21,1.30"), ("extension", 4, "1.10,1.12"),
                ("date", 5, "1.73,1.74 -k1.67,1.72")]
        # Both on one core, the same for each: GNU sort sorts with several
        # threads where it may, the program with one.
        core = max(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else None
        pin = ["taskset", "-c", str(core)] if core is not None and shutil.which("taskset") else []
        for label, number, gnu in keys:
            out = os.path.join(d, "REPORT.DTA")
            self.side_by_side(
                "VX7-SORT report by %s / sort%s" % (label, ", one core" if pin else ""),
                dict(cmd=pin + [self.exe("vx-script"), "VX7-SORT", self.SORT_REPORT(number)],
                     cwd=d, setup=lambda: os.path.exists(out) and os.remove(out)),
                dict(cmd=pin + ["sh", "-c",
                                "LC_ALL=C sort -s -k%s VX7-FILE.DTA > SORTED.TXT" % gnu],
                     cwd=d))
            if not os.path.exists(out) or os.path.getsize(out) < 820000:
                self.note("the report by %s did not reach the disk whole: check its keys" % label)

    def read_vs_mdir(self):
        script = self.exe("vx-script")
        for kb, fmt in ((360, ["-f", "360"]), (1440, ["-f", "1440"])):
            d = self.folder("read%d" % kb, records=0)
            img = os.path.join(d, "DISK.IMG")
            subprocess.run(["dd", "if=/dev/zero", "of=" + img, "bs=1024", "count=%d" % kb],
                           check=True, stderr=subprocess.DEVNULL)
            env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
            subprocess.run(["mformat", "-i", img] + fmt + ["-v", "BENCH", "::"], check=True,
                           env=env)
            entries = 100 if kb == 360 else 200
            for i in range(entries):
                p = os.path.join(self.work, "F%05d.DAT" % i)
                with open(p, "wb") as f:
                    f.write(b"x" * (i * 7 % 900))
            subprocess.run(["mcopy", "-i", img] + [os.path.join(self.work, "F%05d.DAT" % i)
                                                   for i in range(entries)] + ["::"],
                           check=True, env=env)
            with open(os.path.join(d, "volarix.cfg"), "a") as f:
                f.write("A: = DISK.IMG\n")

            def fresh():
                for n in ("VX7-FILE.DTA", "VX7-FILE.DT2"):
                    p = os.path.join(d, n)
                    if os.path.exists(p):
                        os.remove(p)
            # A new catalogue; option 1, drive A, the proposed name, the data
            # disk prompt, add it; then Esc back to the menu and Q.
            keys = 'Esc Enter "1" "A" Enter Enter "Y" Esc "Q"'
            self.side_by_side(
                "VX7-READ add a %dK disk (%d files) / mdir" % (kb, entries),
                dict(cmd=[script, "VX7-READ", keys], cwd=d, setup=fresh),
                dict(cmd=["mdir", "-a", "-i", img, "::"], cwd=d))
            fresh()
            subprocess.run([script, "VX7-READ", keys], cwd=d, stdout=subprocess.DEVNULL)
            with open(os.path.join(d, "VX7-FILE.DTA"), "rb") as f:
                got = f.read().count(b"\r\n")
            if got < entries + 1:
                self.note("the %dK add road stored %d records, not %d: check its keys"
                          % (kb, got, entries + 2))

    def purge_vs_cp(self):
        script = self.exe("vx-script")
        d = self.folder("purge", records=9999, disks=200, deleted=5000)
        master = os.path.join(self.work, "purge-master")
        os.makedirs(master, exist_ok=True)
        for n in ("VX7-FILE.DTA", "VX7-FILE.DT2"):
            shutil.copy(os.path.join(d, n), master)

        def restore():
            for n in ("VX7-FILE.DTA", "VX7-FILE.DT2"):
                shutil.copy(os.path.join(master, n), d)
        keys = 'Enter "8" Enter "Q"'
        self.side_by_side(
            "VX7-READ purge, 5000 of 9999 deleted / cp",
            dict(cmd=[script, "VX7-READ", keys], cwd=d, setup=restore),
            dict(cmd=["cp", "VX7-FILE.DTA", "COPY.DTA"], cwd=d))
        restore()
        subprocess.run([script, "VX7-READ", keys], cwd=d, stdout=subprocess.DEVNULL)
        with open(os.path.join(d, "VX7-FILE.DT2"), "rb") as f:
            count = f.read().split(b"\r\n")[1]
        if count.strip() != b"4999":
            self.note("the purge road left %r records, not 4999: check its keys" % count)

    def shell_commands(self):
        """volarix export and find on the 9999-record catalogue against grep,
        volarix add of 100 images against mdir of each image."""
        cli = self.exe("volarix-cli")
        if not cli:
            self.note("volarix-cli is not built: no figures of the shell commands")
            return
        d = self.folder("shell")
        dta = "VX7-FILE.DTA"

        def run(cmd, cwd, setup=None):
            return dict(cmd=cmd, cwd=cwd, setup=setup)

        def with_env(cmd):
            return ["env", "VOLARIX_HOME=" + d] + cmd
        with open(os.path.join(d, dta), "rb") as f:
            data = f.read()
        names = {}
        for i in range(0, len(data) - 82, 82):
            n = data[i:i + 12]
            names[n] = names.get(n, 0) + 1
        unique = next(n for n, c in names.items() if c == 1 and b"." in n and n[:1] != b"\\")
        text = unique[:8].decode("ascii").rstrip().lower()
        for fmt in ("csv", "jsonl", "html"):
            self.side_by_side(
                "volarix export --format %s, 9999 records / grep -F ''" % fmt,
                run(with_env([cli, "export", "--format", fmt]), d),
                run(["grep", "-F", "", dta], d))
        self.side_by_side(
            "volarix find, one match in 9999 records / grep -F -i",
            run(with_env([cli, "find", text]), d),
            run(["grep", "-F", "-i", text, dta], d))
        self.side_by_side(
            "volarix find --any, 9999 records / grep -F -i",
            run(with_env([cli, "find", "--any", text]), d),
            run(["grep", "-F", "-i", text, dta], d))

        images = self.hundred_images()
        imgs = os.path.dirname(images[0])
        home = os.path.join(self.work, "add")
        os.makedirs(home, exist_ok=True)
        shutil.copy(os.path.join(ROOT, "package", "VX7-PGM.DTA"), home)

        def fresh():
            for name in os.listdir(home):
                if name.upper().startswith("VX7-FILE"):
                    os.remove(os.path.join(home, name))
        mdir_each = "for f in %s/*.IMG; do mdir -a -i \"$f\" :: ; done" % imgs
        self.side_by_side(
            "volarix add, 100 images of 360K (1300 records) / mdir of each",
            run(["env", "VOLARIX_HOME=" + home, cli, "add"] + images, home, fresh),
            dict(cmd=["sh", "-c", mdir_each], cwd=home))
        # The figure measured must be of a run that worked.
        fresh()
        r = subprocess.run(["env", "VOLARIX_HOME=" + home, cli, "add"] + images, cwd=home,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if r.returncode != 0:
            self.note("volarix add of 100 images failed: " + r.stderr.decode()[-200:])

    def hundred_images(self):
        """100 diskette images of 360K with a label and 12 files each, made
        by mtools (once)."""
        if getattr(self, "_images", None):
            return self._images
        imgs = os.path.join(self.work, "images")
        os.makedirs(imgs, exist_ok=True)
        src = os.path.join(self.work, "files")
        os.makedirs(src, exist_ok=True)
        files = []
        for k in range(12):
            path = os.path.join(src, "FILE%02d.DAT" % k)
            with open(path, "wb") as f:
                f.write(b"x" * (1000 + 500 * k))
            files.append(path)
        menv = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
        images = []
        for n in range(100):
            img = os.path.join(imgs, "DISK%03d.IMG" % n)
            subprocess.run(["mformat", "-C", "-f", "360", "-v", "DISK%03d" % n, "-i", img, "::"],
                           check=True, env=menv, stdout=subprocess.DEVNULL)
            subprocess.run(["mcopy", "-i", img] + files + ["::"], check=True, env=menv,
                           stdout=subprocess.DEVNULL)
            images.append(img)
        self._images = images
        return images

    def archives(self):
        """volarix add of an archive of 100 images against the same images
        unpacked (the goal: within 1.5x), beside unzip -p of the zip."""
        cli = self.exe("volarix-cli")
        if not cli:
            self.note("volarix-cli is not built: no figures of archives")
            return
        images = self.hundred_images()
        imgs = os.path.dirname(images[0])
        packed = os.path.join(self.work, "packed")
        os.makedirs(packed, exist_ok=True)
        zip_file = os.path.join(packed, "SET.zip")
        tgz_file = os.path.join(packed, "SET.tar.gz")
        for tool, out, cmd in (
                ("zip", zip_file, ["zip", "-q", "-j", zip_file] + images),
                ("tar", tgz_file, ["tar", "-czf", tgz_file, "-C", imgs]
                 + [os.path.basename(i) for i in images])):
            if not shutil.which(tool):
                self.note("%s is not installed: no figures of archives" % tool)
                return
            if not os.path.exists(out):
                subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        home = os.path.join(self.work, "add-archive")
        os.makedirs(home, exist_ok=True)
        shutil.copy(os.path.join(ROOT, "package", "VX7-PGM.DTA"), home)

        def fresh():
            for name in os.listdir(home):
                if name.upper().startswith("VX7-FILE"):
                    os.remove(os.path.join(home, name))

        def add(arguments):
            return dict(cmd=["env", "VOLARIX_HOME=" + home, cli, "add"] + arguments, cwd=home,
                        setup=fresh)
        unpacked = add(images)
        for figure, archive in (("zip", zip_file), ("tar.gz", tgz_file)):
            self.side_by_side("volarix add, a %s of 100 images of 360K / the images unpacked"
                              % figure, add([archive]), unpacked)
            ours, peer = self.rows[-1][1], self.rows[-1][2]
            if ours > 1.5 * peer:
                self.note("volarix add of the %s took %.2fx the unpacked images' time, more "
                          "than 1.5x" % (figure, ours / peer))
            # The figure measured must be of a run that worked, and gave the
            # catalogue of the images unpacked.
            catalogues = []
            for arguments in ([archive], images):
                fresh()
                r = subprocess.run(add(arguments)["cmd"], cwd=home, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
                if r.returncode != 0:
                    self.note("volarix add of the %s failed: %s" % (figure, r.stderr.decode()[-200:]))
                with open(os.path.join(home, "VX7-FILE.DTA"), "rb") as f:
                    catalogues.append(f.read())
            if catalogues[0] != catalogues[1]:
                self.note("volarix add of the %s gave another catalogue than the images" % figure)
        if shutil.which("unzip"):
            self.side_by_side("volarix add, a zip of 100 images of 360K / unzip -p of the zip",
                              add([zip_file]),
                              dict(cmd=["sh", "-c", "unzip -p %s > /dev/null" % zip_file],
                                   cwd=home))

    def page_search(self):
        """The exported page of 9999 records in headless Chromium: the time of
        a key of its search (the search and the layout it causes), in the view
        of a section per disk and in the one table, the switch between them, a
        sort, and the page ready with its index built (bench/page_search.js)."""
        cli = self.exe("volarix-cli")
        chrome = next((shutil.which(c) for c in ("chromium", "chromium-browser", "google-chrome")
                       if shutil.which(c)), None)
        if not cli or not chrome:
            self.note("no volarix-cli or no Chromium (Debian: chromium): no figures of the page")
            return
        d = self.folder("page")
        page = os.path.join(d, "page.html")
        subprocess.run(["env", "VOLARIX_HOME=" + d, cli, "export", "-o", page], check=True)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        with open(os.path.join(ROOT, "bench", "page_search.js"), encoding="utf-8") as f:
            script = f.read()
        measured = os.path.join(d, "measured.html")
        with open(measured, "w", encoding="utf-8") as f:
            f.write(html.replace("</body>", "<script>" + script + "</script>\n</body>"))
        flags = [chrome, "--headless", "--disable-gpu", "--no-first-run",
                 "--user-data-dir=" + os.path.join(d, "chrome"), "--dump-dom"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        keys = {"per_disk": [], "whole": []}
        once = {"ready": [], "switch_view": [], "sort": []}
        found = None
        for _ in range(max(1, min(self.runs, 5))):
            out = subprocess.run(flags + ["file://" + measured], capture_output=True, text=True,
                                 timeout=180).stdout
            m = re.search(r'data-bench="([^"]*)"', out)
            if not m:
                self.note("the page gave no figures in Chromium")
                return
            r = json.loads(m.group(1).replace("&quot;", '"'))
            for k in keys:
                keys[k] += r[k]
            for k in once:
                once[k].append(r[k])
            found = r["found"]
        figure = "HTML page, 9999 records, Chromium: "
        for k, name in (("per_disk", "a key of the search, a section per disk"),
                        ("whole", "a key of the search, the one table")):
            self.rows.append((figure + name + ", median", statistics.median(keys[k]), None,
                              "ms", None, None))
            self.rows.append((figure + name + ", slowest of %d" % len(keys[k]), max(keys[k]),
                              None, "ms", None, None))
        for k, name in (("switch_view", "to the one table"), ("sort", "a sort by size"),
                        ("ready", "ready, its index built")):
            self.rows.append((figure + name, statistics.median(once[k]), None, "ms", None, None))
        self.note("the page's search runs 6 ms after the last key (at once on Enter); "
                  "one search for 'basica' left: " + str(found))

    def programs(self):
        out = subprocess.run([self.exe("vx-script"), "--list", ""], capture_output=True,
                             text=True).stdout
        return out.split()

    def terminal_bytes(self):
        """Bytes the terminal writer sends at each wait of a key script."""
        if "VX7-CAT" not in self.programs() or not self.CAT_KEYS:
            self.note("VX7-CAT is not built: no terminal-byte figures of its entry screen")
            return
        d = self.folder("bytes")
        for label, keys in self.CAT_KEYS:
            out = subprocess.run([self.exe("vx-script"), "VX7-CAT", keys, "--bytes"], cwd=d,
                                 capture_output=True, text=True).stdout
            waits = [int(m) for m in re.findall(r"bytes (\d+)", out)]
            if len(waits) < 2:
                self.note("no waits counted for %s" % label)
                continue
            self.rows.append(("VX7-CAT %s / full redraw" % label, waits[-1], waits[0], "B",
                              None, None))

    # Bytes at the last wait of each script, on the first record of the
    # catalogue (the first wait is the whole first screen: the full redraw).
    CAT_KEYS = [
        ("first keystroke in the category field", '"G"'),
        ("a further keystroke", '"G" "a"'),
        ("move to the next record (PgDn)", "PgDn"),
        ("page switch to the leave menu (Alt-Q)", "Alt-Q"),
    ]

    # ---- real programs in a pseudo-terminal ---------------------------------
    def pty_run(self, argv, cwd, keys, quiet=0.25, timeout=10.0):
        """Runs argv in a pty of 80x25. Waits until the screen has settled (no
        output for `quiet` seconds), then types the next keys of `keys`, and
        so on. Gives, for each key typed, the time from typing it to the last
        output byte before the screen settled again (the first entry is the
        start-up, from the fork). Peak memory is left in self.hwm_kb."""
        import fcntl
        import struct
        import termios
        # The terminal has its size before the program starts.
        fd, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        pid = os.fork()
        if pid == 0:
            os.close(fd)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for n in (0, 1, 2):
                os.dup2(slave, n)
            os.chdir(cwd)
            os.environ["TERM"] = "xterm-256color"
            os.execv(argv[0], argv)
        os.close(slave)
        self.hwm_kb = 0
        spans = []
        sent = time.perf_counter()
        last = None
        pending = list(keys)
        deadline = sent + timeout
        alive = True
        while alive and time.perf_counter() < deadline:
            self.sample_hwm(pid)
            r, _, _ = select.select([fd], [], [], 0.01)
            now = time.perf_counter()
            if r:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    alive = False
                    break
                last = now
                continue
            if last is not None and now - last >= quiet:
                spans.append((last - sent) * 1000)
                last = None
                if not pending:
                    break
                os.write(fd, pending.pop(0))
                sent = time.perf_counter()
        if last is not None:
            spans.append((last - sent) * 1000)
        end = time.perf_counter() + 3
        while time.perf_counter() < end:
            self.sample_hwm(pid)
            wpid, _, _ = os.wait4(pid, os.WNOHANG)
            if wpid:
                break
            r, _, _ = select.select([fd], [], [], 0.02)
            if r:
                try:
                    os.read(fd, 65536)
                except OSError:
                    pass
        else:
            os.kill(pid, signal.SIGKILL)
            os.wait4(pid, 0)
        os.close(fd)
        return spans

    def sample_hwm(self, pid):
        try:
            # Until the fork has become the program it is this interpreter.
            if "python" in os.path.basename(os.readlink("/proc/%d/exe" % pid)):
                return
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.hwm_kb = max(self.hwm_kb, int(line.split()[1]))
        except OSError:
            pass

    HANDOVERS = []  # (label, first program, steps) filled in below

    def captures(self):
        """The capture decoders (a 1.44M SCP of three revolutions, a 360K HFE)
        beside the raw images they were made from: the decode timed inside
        the tool, and the whole command beside reading the raw image."""
        tool = self.exe("vx-capture")
        if not tool:
            self.note("vx-capture is not built: no capture figures")
            return
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        for kb, kind, label, goal in ((1440, "scp", "1.44M SCP of 3 revolutions", 150),
                                      (360, "hfe", "360K HFE", 20)):
            raw = os.path.join(self.work, "capture%d.img" % kb)
            subprocess.run(["mformat", "-C", "-i", raw, "-f", str(kb), "-v", "CAPTURE", "::"],
                           check=True, env=env)
            data = os.path.join(self.work, "capture%d.bin" % kb)
            with open(data, "wb") as f:
                f.write(random.Random(kb).randbytes(kb * 1024 * 6 // 10))
            subprocess.run(["mcopy", "-i", raw, data, "::DATA.BIN"], check=True, env=env)
            capture = os.path.join(self.work, "capture%d.%s" % (kb, kind))
            subprocess.run([tool, "make", str(kb), raw, capture, "3"], check=True)
            out = subprocess.run([tool, "decode", capture, str(self.runs)], capture_output=True,
                                 text=True).stdout
            m = re.search(r"median ([0-9.]+) ms", out)
            if not m or ", 0 sectors not read" not in out:
                self.note("%s not decoded whole: %s" % (label, out.strip()))
                continue
            self.rows.append(("%s decoded, in the tool (goal < %d ms)" % (label, goal),
                              float(m.group(1)), None, "ms", None, None))
            self.side_by_side("%s read and decoded / the raw image read (cat)" % label,
                              dict(cmd=[tool, "decode", capture], cwd=self.work),
                              dict(cmd=["cat", raw], cwd=self.work))

    def handovers_and_memory(self):
        d = self.folder("real")
        self.link_programs(d)
        for label, first, keys, needs in self.HANDOVERS:
            missing = [p for p in [first] + needs if not os.path.exists(os.path.join(d, p))]
            if missing:
                self.note("%s not built: no figure '%s'" % (", ".join(missing), label))
                continue
            samples = []
            for _ in range(max(3, self.runs // 3)):
                spans = self.pty_run([os.path.join(d, first)], d, keys)
                if len(spans) > len(keys) - 1:
                    samples.append(spans[-1])
            if samples:
                self.rows.append((label, statistics.median(samples), None, "ms", None, None))
        for exe, keys in self.MEMORY:
            if not os.path.exists(os.path.join(d, exe)):
                continue
            firsts, peak = [], 0
            steps = {k: [] for k in self.STEPS_TIMED.get(exe, {})}
            for _ in range(max(3, self.runs // 3)):
                spans = self.pty_run([os.path.join(d, exe)], d, keys)
                firsts.append(spans[0])
                peak = max(peak, self.hwm_kb)
                for k in steps:
                    if k + 1 < len(spans):
                        steps[k].append(spans[k + 1])
            self.rows.append(("%s first screen drawn" % exe, statistics.median(firsts), None,
                              "ms", None, None))
            for k, label in self.STEPS_TIMED.get(exe, {}).items():
                if steps[k]:
                    self.rows.append(("%s %s" % (exe, label), statistics.median(steps[k]), None,
                                      "ms", None, None))
            self.rows.append(("%s peak memory, 9999 records" % exe, peak / 1024, None, "MB",
                              None, None))

    MEMORY = []
    STEPS_TIMED = {}  # program -> {index of a key in its MEMORY keys: what that key starts}

    # ---- report --------------------------------------------------------------
    @staticmethod
    def millions(n):
        return "%9.2fM" % (n / 1e6) if n is not None else "%10s" % "-"

    def report(self):
        w = max(len(r[0]) for r in self.rows) if self.rows else 20
        counts = any(r[4] is not None for r in self.rows)
        head = "%-*s %12s %12s %8s" % (w, "figure", "ours", "peer", "ratio")
        if counts:
            head += "  %10s %10s %8s" % ("ours Ir", "peer Ir", "ratio")
        print(head)
        print("-" * len(head))
        for figure, ours, peer, unit, ours_ir, peer_ir in self.rows:
            if peer:
                line = "%-*s %9.2f %-2s %9.2f %-2s %7.2fx" % (w, figure, ours, unit, peer, unit,
                                                            ours / peer)
            elif peer is None:
                line = "%-*s %9.2f %-2s %12s %8s" % (w, figure, ours, unit, "", "")
            else:
                line = "%-*s %9.2f %-2s %9.2f %-2s %8s" % (w, figure, ours, unit, peer, unit, "-")
            if ours_ir is not None or peer_ir is not None:
                line += "  %s %s" % (self.millions(ours_ir), self.millions(peer_ir))
                if ours_ir and peer_ir:
                    line += " %7.2fx" % (ours_ir / peer_ir)
            print(line)
        if counts:
            print("(Ir: instructions of one run under callgrind, every process of the command)")
        if self.usage:
            print()
            head = "%-*s %16s %16s %16s" % (w, "where the time went", "page faults",
                                             "user ms", "system ms")
            print(head)
            print("-" * len(head))
            for figure, o, p in self.usage:
                print("%-*s %7d / %-7d %7.2f / %-7.2f %7.2f / %-7.2f"
                      % (w, figure, o[0], p[0], o[1], p[1], o[2], p[2]))
            print("(ours / peer, every process of the command as the host counts it: page faults"
                  " the median, user and system times the mean over the runs)")
        elif not self.valgrind:
            print("(valgrind is not installed: no instruction counts)")
        for n in self.notes:
            print("note: " + n)
        print("(%d runs of each, alternating; medians; files in %s)"
              % (self.runs, os.path.dirname(self.work)))


# Key roads of the programs, kept beside the figures they make.
# VX7-READ: start on an existing catalogue (Enter at the help page), main
# menu 2 hands over to VX7-CAT; the menu and the next screen are recognised
# by their texts.
# Each hand-over figure: the keys up to the hand-over, the last of them
# starting the next program; the figure is the time from that key to the
# next program's first screen drawn (the last byte before the screen rests).
Bench.HANDOVERS = [
    ("hand-over VX7-READ -> VX7-CAT, to first screen", "VX7-READ.EXE",
     [b"\r", b"2"], ["VX7-CAT.EXE"]),
    # VX7-CAT: Alt-Q to the leave menu, 2 starts VX7-SORT.
    ("hand-over VX7-CAT -> VX7-SORT, to first screen", "VX7-CAT.EXE",
     [b"\x1bq", b"2"], ["VX7-SORT.EXE"]),
]
# Peak memory: the program started on the 9999-record catalogue and taken
# through its views, then left.
Bench.MEMORY = [
    ("VX7-READ.EXE", [b"\r", b"6", b" ", b"\x1b", b"5", b"\r", b"\x1b", b"\x1b", b"Q"]),
    # VX7-CAT: to the last record and back to the first, the leave menu, DOS.
    ("VX7-CAT.EXE", [b"\x1b[6;5~", b"\x1b[5;5~", b"G", b"\r", b"\x1bq", b"3"]),
    # VX7-SORT: all 9999 records by disk name to a file on C: (the package
    # folder), printout format, full width; then back to DOS.
    ("VX7-SORT.EXE", [b"3", b"\r", b"\r", b"\r", b"\r", b"3", b"1", b"C", b"REPORT\r", b"2",
                      b"1", b"\r", b"8"]),
]
# The steps of those runs that take the time of the whole catalogue, timed in
# the terminal from the key to the screen that follows: the loading and the
# sort (the drive's Enter), the report written (the width's "1").
Bench.STEPS_TIMED = {
    "VX7-SORT.EXE": {4: "loads and sorts 9999 records, in a terminal",
                     10: "writes the report of 9999 entries, in a terminal"},
}


# The collection's figures live beside: bench/collection_figures.py.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import collection_figures  # noqa: E402
Bench.collection = collection_figures.collection

STEPS = {"find": "find_vs_grep", "sort": "sort_vs_gnu_sort", "read": "read_vs_mdir",
         "purge": "purge_vs_cp", "bytes": "terminal_bytes", "real": "handovers_and_memory",
         "shell": "shell_commands", "captures": "captures", "archive": "archives",
         "collection": "collection", "page": "page_search"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--only", default="", help="comma-separated: " + ",".join(STEPS))
    ap.add_argument("--no-instructions", action="store_true")
    args = ap.parse_args()
    b = Bench(args.build, args.runs, instructions=not args.no_instructions)
    chosen = [n for n in args.only.split(",") if n] or list(STEPS)
    for name in chosen:
        if name not in STEPS:
            ap.error("no figures named %s" % name)
    for name in chosen:
        step = getattr(b, STEPS[name])
        try:
            step()
        except Exception as e:  # a figure that cannot be made is named, not fatal
            b.note("%s failed: %s" % (step.__name__, e))
    b.report()
    shutil.rmtree(b.work, ignore_errors=True)


if __name__ == "__main__":
    main()
