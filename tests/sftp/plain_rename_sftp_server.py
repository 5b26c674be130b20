#!/usr/bin/python3
"""OpenSSH's sftp-server with its rename refused and no extensions offered, run by sshd as its "sftp"
subsystem: a server on which an "overwrite" must remove the old file before the rename, which then fails.

Packets pass unchanged both ways, except the VERSION reply, which is sent with its version alone.
"""
import struct
import subprocess
import sys
import threading

server = subprocess.Popen(
    ["/usr/lib/openssh/sftp-server", "-P", "rename"], stdin=subprocess.PIPE, stdout=subprocess.PIPE
)


def read_exact(stream, n):
    data = b""
    while len(data) < n:
        chunk = stream.read(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def packets(stream):
    while True:
        head = read_exact(stream, 4)
        if head is None:
            return
        body = read_exact(stream, struct.unpack(">I", head)[0])
        if body is None:
            return
        yield body


def to_server():
    for body in packets(sys.stdin.buffer):
        server.stdin.write(struct.pack(">I", len(body)) + body)
        server.stdin.flush()
    server.stdin.close()


threading.Thread(target=to_server, daemon=True).start()
out = sys.stdout.buffer
for body in packets(server.stdout):
    if body[0] == 2:  # VERSION
        body = body[:5]
    out.write(struct.pack(">I", len(body)) + body)
    out.flush()
