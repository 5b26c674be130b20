#!/usr/bin/python3
"""A scripted SSH server on 127.0.0.1 that lets any public key in and then falls silent at one stage:
"channel" never answers the session channel's open, "subsystem" never answers the "sftp" subsystem
request, "version" accepts the subsystem and never sends a byte on it. It prints "listening PORT" once
it accepts and "silent at STAGE" when a client has reached that stage, both on standard error.

Usage: silent_ssh_server.py HOST_KEY_FILE STAGE
"""
import sys
import threading

import paramiko
from ssh_listener import serve_forever

never = threading.Event()


def silent(stage):
    print("silent at", stage, file=sys.stderr, flush=True)
    # The transport's own thread waits here, so nothing more is answered on this connection.
    never.wait()


class Server(paramiko.ServerInterface):
    def __init__(self, stage):
        self.stage = stage

    def get_allowed_auths(self, username):
        return "publickey"

    def check_auth_publickey(self, username, key):
        return paramiko.AUTH_SUCCESSFUL

    def check_channel_request(self, kind, chanid):
        if self.stage == "channel":
            silent("channel")
        return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def check_channel_subsystem_request(self, channel, name):
        if self.stage == "subsystem":
            silent("subsystem")
        if self.stage == "version":
            print("silent at version", file=sys.stderr, flush=True)
        return True


def serve(client, host_key, stage):
    transport = paramiko.Transport(client)
    transport.add_server_key(host_key)
    transport.start_server(server=Server(stage))
    # Keeps the channel (and so the connection) open without ever reading or writing on it.
    channel = transport.accept()
    never.wait()


serve_forever(sys.argv[1], serve, sys.argv[2])
