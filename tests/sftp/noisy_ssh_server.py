#!/usr/bin/python3
"""A scripted SSH server on 127.0.0.1 for the SFTP tests: it lets any public key in and runs the
program given as the "sftp" subsystem, passing its standard error on as the channel's extended data
(OpenSSH's sshd drops a subsystem's standard error). Prints "listening PORT" once it accepts.

Usage: noisy_ssh_server.py HOST_KEY_FILE SUBSYSTEM_PROGRAM...
"""
import subprocess
import sys
import threading

import paramiko
from ssh_listener import serve_forever


class Server(paramiko.ServerInterface):
    def __init__(self):
        self.subsystem = threading.Event()

    def check_channel_request(self, kind, chanid):
        return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def get_allowed_auths(self, username):
        return "publickey"

    def check_auth_publickey(self, username, key):
        return paramiko.AUTH_SUCCESSFUL

    def check_channel_subsystem_request(self, channel, name):
        if name != "sftp":
            return False
        self.subsystem.set()
        return True


def pump(source, send):
    while True:
        data = source.read1(65536)
        if not data:
            return
        send(data)


def serve(client, host_key, program):
    transport = paramiko.Transport(client)
    transport.add_server_key(host_key)
    server = Server()
    transport.start_server(server=server)
    channel = transport.accept(30)
    if channel is None or not server.subsystem.wait(30):
        transport.close()
        return
    child = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    threading.Thread(target=pump, args=(child.stderr, channel.sendall_stderr), daemon=True).start()
    threading.Thread(target=pump, args=(child.stdout, channel.sendall), daemon=True).start()
    while True:
        data = channel.recv(65536)
        if not data:
            break
        child.stdin.write(data)
        child.stdin.flush()
    child.kill()
    transport.close()


serve_forever(sys.argv[1], serve, sys.argv[2:])
