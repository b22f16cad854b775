"""Figures of the collection (volarix scan, re-scan, find) beside their peers:
sha1sum over the same image bytes in one process, the first scan itself,
and plocate over the same names (its database made from the export).
Loaded by figures.py as the step "collection"."""

import os
import shutil
import subprocess
import time


def _tools_env():
    env = dict(os.environ)
    env.pop("MTOOLS_NO_VFAT", None)
    env["MTOOLS_SKIP_CHECK"] = "1"
    env["TZ"] = "UTC"
    return env


def _image(work, name, fmt, label, dirs, files_per_dir, size):
    """One image made by mformat and mcopy: `dirs` folders of long-named files."""
    src = os.path.join(work, "src-" + name)
    os.makedirs(src, exist_ok=True)
    for d in range(dirs):
        folder = os.path.join(src, "Folder number %d" % d)
        os.makedirs(folder, exist_ok=True)
        for i in range(files_per_dir):
            with open(os.path.join(folder, "File with a long name %d.txt" % i), "wb") as f:
                f.write((b"%d %d " % (d, i)) * (size // 8 + 1))
    image = os.path.abspath(os.path.join(work, name))
    env = _tools_env()
    subprocess.run(["mformat", "-C", "-f", fmt, "-v", label, "-i", image, "::"], check=True, env=env)
    subprocess.run("mcopy -s -i %s * ::" % image, shell=True, cwd=src, check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(src)
    with open(image, "rb") as f:
        return f.read()


def _copies(bases, folder, count):
    """count images from the bases in turn, each with its own serial number
    (bytes 39-42 of the boot sector), so that each is another image."""
    os.makedirs(folder, exist_ok=True)
    total = 0
    for n in range(count):
        b = bytearray(bases[n % len(bases)])
        b[39:43] = n.to_bytes(4, "little")
        with open(os.path.join(folder, "disk%05d.img" % n), "wb") as f:
            f.write(b)
        total += len(b)
    return total


def collection(self):
    cli = self.exe("volarix-cli")
    if not cli:
        self.note("volarix-cli is not built: no figures of the collection")
        return
    work = os.path.join(self.work, "collection")
    os.makedirs(work, exist_ok=True)
    # 1,000 images, 360K to 1.44M, nearly full of files in folders.
    bases = [_image(work, "b360.img", "360", "SMALL", 4, 20, 3000),
             _image(work, "b720.img", "720", "MEDIUM", 6, 20, 4000),
             _image(work, "b1200.img", "1200", "LARGE", 8, 25, 4500),
             _image(work, "b1440.img", "1440", "HIGH", 10, 25, 4500)]
    images = os.path.join(work, "images")
    total = _copies(bases, images, 1000)
    names = sorted(os.listdir(images))
    db = os.path.join(work, "first.db")

    def fresh():
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(db + suffix):
                os.remove(db + suffix)
    self.side_by_side(
        "volarix scan, 1000 images (%.0f MB) / sha1sum of them, one process" % (total / 1e6),
        dict(cmd=[cli, "scan", "--collection", db, images], cwd=work, setup=fresh),
        dict(cmd=["sha1sum"] + names, cwd=images))
    again = os.path.join(work, "again.db")
    subprocess.run([cli, "scan", "--collection", again, images], check=True,
                   stderr=subprocess.DEVNULL)
    self.side_by_side(
        "volarix scan again, nothing changed / the first scan",
        dict(cmd=[cli, "scan", "--collection", again, images], cwd=work),
        dict(cmd=[cli, "scan", "--collection", db, images], cwd=work, setup=fresh))

    # One million files: 1,000 images of 1,000 files each.
    plocate_build = shutil.which("plocate-build") or "/usr/sbin/plocate-build"
    if not shutil.which("plocate") or not os.path.exists(plocate_build):
        self.note("plocate is not installed: no figure of find on a million files")
        return
    big = _image(work, "b1000.img", "1440", "MILLION", 10, 100, 1)
    million = os.path.join(work, "million")
    _copies([big], million, 1000)
    mdb = os.path.join(work, "million.db")
    t = time.perf_counter()
    subprocess.run([cli, "scan", "--collection", mdb, million], check=True,
                   stderr=subprocess.DEVNULL)
    scan_s = time.perf_counter() - t
    shutil.rmtree(million)
    # plocate's database of the same names: the long paths of the export.
    listing = os.path.join(work, "million.txt")
    with open(listing, "wb") as out:
        p = subprocess.run(["sqlite3", mdb, "SELECT '/' || i.disk || '-' || i.id || '/' || "
                            "replace(f.long_path, '\\', '/') FROM files f JOIN images i ON "
                            "i.id = f.image_id"], stdout=out, check=True)
    pdb = os.path.join(work, "million.plocate")
    subprocess.run([plocate_build, "-p", listing, pdb], check=True)
    files = int(subprocess.run(["sqlite3", mdb, "SELECT count(*) FROM files"], capture_output=True,
                               text=True, check=True).stdout)
    self.side_by_side(
        "volarix find, one name of %d files / plocate -i" % files,
        dict(cmd=[cli, "find", "--collection", mdb, "*long name 77.txt"], cwd=work),
        dict(cmd=["plocate", "-i", "-d", pdb, "long name 77.txt"], cwd=work))
    self.side_by_side(
        "volarix find, a path glob of %d files / plocate -i" % files,
        dict(cmd=[cli, "find", "--collection", mdb, "folder number 3\\*"], cwd=work),
        dict(cmd=["plocate", "-i", "-d", pdb, "folder number 3/"], cwd=work))
    size = os.path.getsize(mdb)
    self.note("one machine: %d files in 1000 images scanned in %.1f s; collection file %.0f MB "
              "(%.0f bytes a file)" % (files, scan_s, size / 1e6, size / files))
    shutil.rmtree(work, ignore_errors=True)
