"""The listening side of the SFTP tests' scripted SSH servers: a socket on 127.0.0.1 at a free port,
announced as "listening PORT" on standard error, and a thread of `serve` for each connection."""
import socket
import sys
import threading

import paramiko


def serve_forever(host_key_file, serve, *args):
    host_key = paramiko.RSAKey(filename=host_key_file)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("listening", listener.getsockname()[1], file=sys.stderr, flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, host_key, *args), daemon=True).start()
