"""Two versions of a random package tree for tests/harness/generative.sh.

    generativetree.py generate FOLDER SEED FILES [WITHOUT]
        writes FOLDER/v1 and FOLDER/v2 (version 2 derived from version 1 by random
        edits) and FOLDER/changes.txt, one line per edit, the same for the same
        seed, file count and WITHOUT: a comma-separated list of the kinds of
        change left out ("exec-bit": no executable bit changes on a file that
        stays; "type-change": no file becoming a folder or the reverse).
    generativetree.py compare EXPECTED ACTUAL [--allow NAME]... [--same NAME=FILE]...
        prints what differs between two folders (missing, extra, type, bytes,
        executable bit), one line each, and exits 1 when anything does; a folder
        left empty (no package can hold one) is printed as a note alone. --allow names top-level files ACTUAL may have beyond
        EXPECTED (the launcher's markers); --same NAME=FILE requires the
        top-level NAME to hold FILE's bytes.

Both trees hold the executable "korvane-launcher" at the top, so that they can
be published as the launcher's own package too.
"""
import hashlib
import os
import random
import sys

EXECUTABLE = "korvane-launcher"
CHUNK_AVERAGE = 64 * 1024

# Names the launcher gives a meaning to are never generated: its markers, its
# backups (".old"), the self-update's staging and lock, the deployment settings.
WORDS = ["data", "bin", "lib", "maps", "sound", "textures", "ui", "config", "shaders", "locale", "fonts",
         "cache", "video", "scripts", "models", "patch", "core", "extra", "levels", "a", "b"]
FOREIGN = ["Übersicht", "données", "日本語", "Ελληνικά", "кириллица", "ñandú", "emoji😀", "e\u0301te", "한국어",
           "with space", ".hidden", "dash-and_underscore", "ünïcödé", "Ärger", "çà", "中文"]
EXTENSIONS = [".pak", ".bin", ".txt", ".dat", ".so", ".json", ".png", "", ".cfg", ".bak"]


class Generator:
    def __init__(self, seed, files, without=()):
        self.rng = random.Random(seed)
        self.without = set(without)
        self.files = max(int(files), 4)
        self.changes = []
        # Segments that several big files share, so that an update finds chunks
        # of one file in another and at other offsets of the same file.
        self.segments = [self.blob(self.rng.randrange(16, 160) * 1024) for _ in range(6)]

    # --- contents
    def blob(self, size):
        rng, out = self.rng, bytearray()
        while len(out) < size:
            kind = rng.random()
            if kind < 0.4:
                out += rng.randbytes(min(4096, size - len(out)))
            elif kind < 0.8:
                word = rng.randbytes(8).hex().encode()
                out += (word * 256)[:4096]
            else:
                out += ("line %d of %d\n" % (rng.randrange(1000), size)).encode() * 20
        return bytes(out[:size])

    def small(self):
        rng = self.rng
        kind = rng.random()
        if kind < 0.12:
            return b""
        if kind < 0.5:
            return ("key%d = %d\n" % (rng.randrange(100), rng.randrange(10 ** 6))).encode() * rng.randrange(1, 30)
        return self.blob(rng.randrange(1, 6000))

    def big(self):
        rng, out = self.rng, bytearray()
        for _ in range(rng.randrange(2, 7)):
            out += rng.choice(self.segments) if rng.random() < 0.7 else self.blob(rng.randrange(1, 96) * 1024)
        return bytes(out)

    # --- names
    def name(self, foreign=0.25):
        rng = self.rng
        base = rng.choice(FOREIGN) if rng.random() < foreign else rng.choice(WORDS) + str(rng.randrange(100))
        return base + rng.choice(EXTENSIONS)

    def folder(self, tree, depth=None):
        """An existing folder of the tree, or a new one (sometimes deep)."""
        rng = self.rng
        existing = sorted({os.path.dirname(p) for p in tree})
        if existing and rng.random() < 0.6:
            return rng.choice(existing)
        depth = depth if depth is not None else (rng.randrange(6, 14) if rng.random() < 0.15 else rng.randrange(0, 3))
        return "/".join(self.name(0.2).replace(".", "_") or "x" for _ in range(depth))

    @staticmethod
    def fits(tree, path, ignore=()):
        """Nothing of the tree is at path, above it as a file or below it."""
        if path == EXECUTABLE or path in tree:
            return False
        parts = path.split("/")
        for i in range(1, len(parts)):
            above = "/".join(parts[:i])
            if above in tree and above not in ignore:
                return False
        prefix = path + "/"
        return not any(p.startswith(prefix) for p in tree if p not in ignore)

    def free_path(self, tree, folder=None):
        for _ in range(100):
            base = folder if folder is not None else self.folder(tree)
            path = (base + "/" if base else "") + self.name()
            if self.fits(tree, path):
                return path
        return None

    def add(self, tree, content, executable=None, folder=None):
        path = self.free_path(tree, folder)
        if path:
            tree[path] = (content, self.rng.random() < 0.15 if executable is None else executable)
        return path

    # --- version 1
    def version1(self):
        rng, tree = self.rng, {}
        tree[EXECUTABLE] = (self.blob(rng.randrange(8, 200) * 1024), True)
        # Many small files in one folder, a few big ones that share content, the
        # rest scattered over shallow and deep folders.
        crowd = self.folder(tree, 1) or "many"
        for _ in range(self.files * 2 // 5):
            self.add(tree, self.small(), folder=crowd)
        for _ in range(max(2, self.files // 8)):
            self.add(tree, self.big())
        while len(tree) < self.files:
            self.add(tree, self.small() if rng.random() < 0.8 else self.blob(rng.randrange(4, 200) * 1024))
        return tree

    # --- version 2
    def edit(self, data):
        """A few bytes changed in place, bytes inserted or cut, grown or shrunk."""
        rng, e = self.rng, bytearray(data)
        what = rng.choice(["in-place", "insert", "cut", "grow", "shrink", "segment"])
        if not e and what in ("in-place", "cut", "shrink"):
            what = "grow"
        if what == "in-place":
            for _ in range(rng.randrange(1, 4)):
                at = rng.randrange(len(e))
                n = min(rng.randrange(1, 16), len(e) - at)
                e[at:at + n] = bytes((b + 1 + rng.randrange(255)) % 256 for b in e[at:at + n])
        elif what == "insert":
            at = rng.randrange(len(e) + 1)
            e[at:at] = rng.randbytes(rng.randrange(1, 5000))
        elif what == "cut":
            at = rng.randrange(len(e))
            del e[at:at + rng.randrange(1, max(2, len(e) // 3))]
        elif what == "grow":
            e += self.blob(rng.randrange(1, 70000))
        elif what == "shrink":
            del e[rng.randrange(len(e)):]
        else:
            # A shared segment moves in: its chunks are found elsewhere.
            at = rng.randrange(len(e) + 1)
            e[at:at] = rng.choice(self.segments)
        return what, bytes(e)

    def version2(self, v1):
        rng, tree, note = self.rng, dict(v1), self.changes.append
        paths = sorted(p for p in v1 if p != EXECUTABLE)
        if rng.random() < 0.5:
            what, data = self.edit(tree[EXECUTABLE][0])
            tree[EXECUTABLE] = (data, True)
            note("edit %s %s" % (what, EXECUTABLE))
        # A file that becomes a folder, and a folder that becomes a file.
        types = "type-change" not in self.without
        if types and paths and rng.random() < 0.3:
            path = rng.choice(paths)
            if path in tree:
                content, executable = tree.pop(path)
                for i in range(rng.randrange(1, 4)):
                    inner = self.add(tree, content if i == 0 else self.small(), folder=path)
                    note("file-to-folder %s -> %s" % (path, inner))
        folders = sorted({os.path.dirname(p) for p in tree if "/" in p})
        if types and folders and rng.random() < 0.3:
            folder = rng.choice(folders)
            inside = [p for p in tree if p.startswith(folder + "/")]
            kept = tree[rng.choice(inside)][0] if inside else self.small()
            for p in inside:
                del tree[p]
            if self.fits(tree, folder):
                tree[folder] = (kept, rng.random() < 0.2)
                note("folder-to-file %s (%d files)" % (folder, len(inside)))
        for path in paths:
            if path not in tree:
                continue
            content, executable = tree[path]
            roll = rng.random()
            if "exec-bit" in self.without and (0.73 <= roll < 0.81 or roll >= 0.93):
                roll = 0.5  # an edit instead
            if roll < 0.40:
                continue
            if roll < 0.55:
                what, data = self.edit(content)
                tree[path] = (data, executable)
                note("edit %s %s" % (what, path))
            elif roll < 0.63:
                del tree[path]
                note("remove %s" % path)
            elif roll < 0.73:
                del tree[path]
                folder = os.path.dirname(path) if rng.random() < 0.5 else None
                if folder is None:
                    folder = self.folder(tree)
                data = content if rng.random() < 0.7 else self.edit(content)[1]
                target = self.add(tree, data, executable, folder=folder)
                note("move %s -> %s" % (path, target))
            elif roll < 0.81:
                tree[path] = (content, not executable)
                note("exec-bit %s %s" % ("cleared" if executable else "set", path))
            elif roll < 0.87:
                tree[path] = (b"" if content else self.small() or b"x", executable)
                note("%s %s" % ("emptied" if content else "filled", path))
            elif roll < 0.93:
                # The same bytes at a second path as well.
                copy = self.add(tree, content)
                note("copy %s -> %s" % (path, copy))
            else:
                what, data = self.edit(content)
                tree[path] = (data, not executable)
                note("edit %s and exec-bit %s" % (what, path))
        for _ in range(rng.randrange(1, max(2, self.files // 5))):
            if rng.random() < 0.2:
                path = self.add(tree, self.big())
            else:
                path = self.add(tree, self.small())
            note("add %s" % path)
        return tree


def write(root, tree):
    for path, (content, executable) in tree.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content)
        os.chmod(full, 0o755 if executable else 0o644)


def generate(folder, seed, files, without=""):
    known = {"exec-bit", "type-change"}
    left_out = [kind for kind in without.split(",") if kind]
    if not set(left_out) <= known:
        raise SystemExit("generativetree.py: WITHOUT takes a list of " + ", ".join(sorted(known)))
    generator = Generator(int(seed), int(files), left_out)
    v1 = generator.version1()
    v2 = generator.version2(v1)
    write(os.path.join(folder, "v1"), v1)
    write(os.path.join(folder, "v2"), v2)
    with open(os.path.join(folder, "changes.txt"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in generator.changes))


def listing(root):
    """path -> (kind, digest, executable) for every file, folder and link below root."""
    found = {}
    for directory, folders, files in os.walk(root):
        for name in folders + files:
            full = os.path.join(directory, name)
            path = os.path.relpath(full, root)
            if os.path.islink(full):
                found[path] = ("link", None, False)
            elif os.path.isdir(full):
                found[path] = ("folder", None, False)
            else:
                with open(full, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                found[path] = ("file", digest, os.stat(full).st_mode & 0o111 != 0)
    return found


def compare(expected_root, actual_root, allowed, same):
    expected, actual = listing(expected_root), listing(actual_root)
    problems, notes = [], []
    for name, source in same.items():
        with open(source, "rb") as f:
            wanted = hashlib.sha256(f.read()).hexdigest()
        if actual.get(name, (None, None))[1] != wanted:
            problems.append("marker differs: %s" % name)
        actual.pop(name, None)
    for name in allowed:
        if actual.get(name, ("", None))[0] == "file":
            actual.pop(name)
    for path in sorted(set(expected) | set(actual)):
        want, have = expected.get(path), actual.get(path)
        if have is None:
            if want[0] != "folder":  # a missing folder shows as its missing files
                problems.append("missing %s: %s" % (want[0], path))
        elif want is None:
            if have[0] != "folder":
                problems.append("extra %s: %s" % (have[0], path))
            elif not any(p.startswith(path + "/") and actual[p][0] != "folder" for p in actual):
                # Empty folders cannot be published, so any is left over; the
                # outermost one stands for those inside it.
                parent = os.path.dirname(path)
                if not parent or parent in expected:
                    notes.append("note: left-over empty folder: %s" % path)
        elif want[0] != have[0]:
            problems.append("type %s instead of %s: %s" % (have[0], want[0], path))
        elif want[1] != have[1]:
            problems.append("bytes differ: %s" % path)
        elif want[2] != have[2]:
            problems.append("executable bit %s: %s" % ("set" if have[2] else "missing", path))
    for line in problems + notes:
        print(line)
    return 1 if problems else 0


def main(arguments):
    if len(arguments) in (4, 5) and arguments[0] == "generate":
        generate(*arguments[1:])
        return 0
    if len(arguments) >= 3 and arguments[0] == "compare":
        allowed, same, rest = [], {}, arguments[3:]
        while rest:
            option, value, rest = rest[0], rest[1], rest[2:]
            if option == "--allow":
                allowed.append(value)
            elif option == "--same":
                name, _, source = value.partition("=")
                same[name] = source
            else:
                raise SystemExit("generativetree.py: unknown option " + option)
        return compare(arguments[1], arguments[2], allowed, same)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
