#!/usr/bin/python3
"""A scripted SFTP version 3 server that never runs out, run by sshd as its "sftp" subsystem.

/endless lists new names forever; every folder below /deep holds one folder "d", so the tree has no
bottom; /noisy.bin is 8 MiB of zeros, and every read of it writes 256 KiB to standard error;
/plain lists one file. Removals succeed.
"""
import struct
import sys

inp = sys.stdin.buffer
out = sys.stdout.buffer
err = sys.stderr.buffer

NOISY_SIZE = 8 * 1024 * 1024
NOISE = b"warning: " + b"x" * (256 * 1024 - 10) + b"\n"


def read_exact(n):
    data = b""
    while len(data) < n:
        chunk = inp.read(n - len(data))
        if not chunk:
            sys.exit(0)
        data += chunk
    return data


def send(kind, body):
    out.write(struct.pack(">IB", len(body) + 1, kind) + body)
    out.flush()


def text(value):
    return struct.pack(">I", len(value)) + value


def attrs(mode, size=0):
    return struct.pack(">IQIII", 0x1 | 0x4 | 0x8, size, mode, 1700000000, 1700000000)


def status(rid, code, message=b""):
    send(101, struct.pack(">II", rid, code) + text(message) + text(b""))


def names(rid, entries):
    body = b"".join(text(n) + text(n) + attrs(mode, 3) for n, mode in entries)
    send(104, struct.pack(">II", rid, len(entries)) + body)


DIR = 0o40755
FILE = 0o100644
counter = 0
# Handles of folders whose single batch has been sent.
read_once = set()

while True:
    length, kind = struct.unpack(">IB", read_exact(5))
    body = read_exact(length - 1)
    if kind == 1:
        send(2, struct.pack(">I", 3))
        continue
    rid = struct.unpack(">I", body[:4])[0]
    rest = body[4:]
    path = rest[4 : 4 + struct.unpack(">I", rest[:4])[0]] if len(rest) >= 4 else b""
    if kind == 16:  # REALPATH
        send(104, struct.pack(">II", rid, 1) + text(b"/") + text(b"") + attrs(DIR))
    elif kind in (11, 3):  # OPENDIR, OPEN
        send(102, struct.pack(">I", rid) + text(b"H" + path))
    elif kind == 12:  # READDIR
        folder = path[1:]
        if folder == b"/endless":
            batch = [(b"n%d" % (counter + i), FILE) for i in range(100)]
            counter += 100
            names(rid, batch)
        elif folder in read_once:
            status(rid, 1)
        else:
            read_once.add(folder)
            names(rid, [(b"d", DIR)] if folder.startswith(b"/deep") else [(b"f", FILE)])
    elif kind == 5:  # READ
        offset, size = struct.unpack(">QI", rest[4 + len(path) : 16 + len(path)])
        if offset >= NOISY_SIZE:
            status(rid, 1)
            continue
        err.write(NOISE)
        err.flush()
        count = min(size, NOISY_SIZE - offset)
        send(103, struct.pack(">I", rid) + text(b"\0" * count))
    elif kind == 4:  # CLOSE
        read_once.discard(path[1:])
        status(rid, 0)
    elif kind in (7, 17):  # LSTAT, STAT
        if path.startswith(b"/deep") or path in (b"/endless", b"/plain", b"/"):
            send(105, struct.pack(">I", rid) + attrs(DIR))
        elif path == b"/noisy.bin":
            send(105, struct.pack(">I", rid) + attrs(FILE, NOISY_SIZE))
        else:
            send(105, struct.pack(">I", rid) + attrs(FILE, 3))
    elif kind in (13, 15):  # REMOVE, RMDIR
        status(rid, 0)
    else:
        status(rid, 8, b"not here")
