#!/usr/bin/env python3
"""Device pages for the web-session tests, on 127.0.0.1 only.

Three ports: "main" (HTTP, the device), "foreign" (HTTP, another origin) and "tls" (HTTPS with a
self-signed certificate for 127.0.0.1 and 127.0.0.2, made with openssl at start). Every request and
every report of a page's own script is recorded; GET /log on any port returns the records as JSON.
Prints one JSON line with the ports once all listen, then serves until stdin closes.
"""
import base64
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

USER, PASSWORD = sys.argv[1], sys.argv[2]
records = []
lock = threading.Lock()

REPORTER = """<script>
function report(kind, data) {
  fetch("/report", { method: "POST", body: JSON.stringify(Object.assign({ kind, page: location.pathname }, data)) });
}
report("loaded", {
  ipc: typeof window.__VANTOREL_IPC__,
  handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc),
  channels: typeof window.__VANTOREL_CHANNELS__,
});
document.addEventListener("input", (e) => report("input", { field: e.target.name, value: e.target.value }));
document.addEventListener("submit", () => report("submit", {}));
</script>"""

LOGIN_FORM = """<form action="/submitted" method="post">
<input name="user" type="text"><input name="pass" type="password"><button>Anmelden</button></form>"""

PAGES = {
    "/login": LOGIN_FORM,
    "/twopw": """<form><input name="user"><input name="pass" type="password">
<input name="pass2" type="password"></form>""",
    "/newpw": """<form><input name="user"><input name="pass" type="password" autocomplete="new-password"></form>""",
    "/hostname": """<form><input name="hostname" placeholder="hostname"></form>""",
    "/late3": """<script>setTimeout(() => document.body.insertAdjacentHTML("beforeend",
'<form><input name=\"user\"><input name=\"pass\" type=\"password\"></form>'), 3000)</script>""",
    "/late25": """<script>setTimeout(() => { document.body.insertAdjacentHTML("beforeend",
'<form><input name=\"user\"><input name=\"pass\" type=\"password\"></form>'); report("added", {}); }, 25000)</script>""",
    "/plain": "<p>plain</p>",
    "/typing": """<form><input name="typed" autofocus></form>
<script>document.querySelector("input").focus()</script>""",
}


def make_handler(port_name, ports):
    class Handler(BaseHTTPRequestHandler):
        refused = False

        def log_message(self, *args):
            pass

        def setup(self):
            # The handshake runs here, in the request's own thread: done in accept() it would stall
            # every later connection behind one client that is slow to finish its handshake.
            if isinstance(self.request, ssl.SSLSocket):
                try:
                    self.request.do_handshake()
                except (ssl.SSLError, OSError):
                    self.refused = True
                    with lock:
                        records.append(dict(port=port_name, handshake="refused"))
            super().setup()

        def handle(self):
            if not self.refused:
                super().handle()

        def record(self, **fields):
            with lock:
                records.append(dict(port=port_name, path=self.path, **fields))

        def send(self, status, body, headers=()):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)

        def page(self, body, headers=()):
            self.send(200, "<!doctype html><html><body>" + REPORTER + body + "</body></html>", headers)

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode(errors="replace")
            if self.path == "/report":
                try:
                    self.record(report=json.loads(body))
                except ValueError:
                    pass
                return self.send(204, "")
            self.record(method="POST", body=body)
            self.send(200, "ok")

        def do_GET(self):
            path = self.path.split("?")[0]
            if path == "/log":
                with lock:
                    return self.send(200, json.dumps(records))
            if path == "/status":
                return self.send(200, "ok")
            auth = self.headers.get("Authorization")
            cookie = self.headers.get("Cookie")
            self.record(method="GET", authorization=auth, cookie=cookie)
            if path == "/basic":
                expected = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
                if auth != expected:
                    return self.send(401, "nein", [("WWW-Authenticate", 'Basic realm="device"')])
                return self.page("<p>inside</p>")
            if path == "/frame":
                return self.page(f'<iframe src="http://127.0.0.1:{ports["foreign"]}/basic"></iframe>')
            if path == "/framelate":
                # A frame added once the page has loaded, as device pages do for their status panes.
                frame = f'http://127.0.0.1:{ports["foreign"]}/plain'
                return self.page(f"""<p>main</p><script>addEventListener("load", () => setTimeout(() =>
document.body.insertAdjacentHTML("beforeend", '<iframe src="{frame}"></iframe>'), 300))</script>""")
            if path == "/redirect":
                self.send_response(302)
                self.send_header("Location", f'http://127.0.0.1:{ports["foreign"]}/login')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path == "/download":
                data = b"geladen\n"
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", 'attachment; filename="bericht.bin"')
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                return
            if path == "/setcookie":
                return self.page("<p>cookie</p>", [("Set-Cookie", "probe=1; Max-Age=86400; Path=/")])
            if path in PAGES:
                return self.page(PAGES[path])
            self.send(404, "missing")

    return Handler


def main():
    folder = tempfile.mkdtemp(prefix="web-fixture-")
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,IP:127.0.0.2"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ports = {}
    servers = {}
    for name in ("main", "foreign", "tls"):
        servers[name] = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(name, ports))
        ports[name] = servers[name].server_address[1]
    # The same certificate on a second loopback address, the same port: a host the exception is not for.
    servers["tls2"] = ThreadingHTTPServer(("127.0.0.2", ports["tls"]), make_handler("tls2", ports))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    for name in ("tls", "tls2"):
        servers[name].socket = context.wrap_socket(
            servers[name].socket, server_side=True, do_handshake_on_connect=False)
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps(ports), flush=True)
    sys.stdin.read()


main()
