#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for tests, driven by LoopbackHttpServer.

usage: loopback_http_server.py ROUTES.json REQUESTS.log PORT_FILE

Every request re-reads ROUTES.json, so a test may change the routes while the server runs.
Each route (keyed by path, "/firmware.xml") may give: status, body (text), bodyFile,
bodyBytes (that many "x"), headers {name: value}, delayMs (before answering), delaysMs
(a list: the n-th request of the path waits the n-th delay, the last one repeating; instead of
delayMs),
cutAfterBytes (stop the body after that many bytes; Content-Length still names the whole
body) and cutPauseMs (wait before closing the cut body). Unknown paths get 404.
Every request path is appended to REQUESTS.log before the answer.
"""
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

routes_file, log_file, port_file = sys.argv[1:4]
log_lock = threading.Lock()
request_counts = {}


def load_routes():
    for _ in range(50):
        try:
            with open(routes_file, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            time.sleep(0.01)
    return {}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(log_file, "a", encoding="utf-8") as f:
            f.write(self.path + "\n")
            nth = request_counts.get(self.path, 0)
            request_counts[self.path] = nth + 1

        route = load_routes().get(self.path)
        if route is None:
            route = {"status": 404, "body": "not found"}

        if "bodyFile" in route:
            with open(route["bodyFile"], "rb") as f:
                body = f.read()
        elif "bodyBytes" in route:
            body = b"x" * int(route["bodyBytes"])
        else:
            body = route.get("body", "").encode("utf-8")

        delays = route.get("delaysMs")
        delay = delays[min(nth, len(delays) - 1)] if delays else route.get("delayMs", 0)
        time.sleep(delay / 1000.0)

        try:
            self.send_response(route.get("status", 200))
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()

            cut = route.get("cutAfterBytes", -1)
            if 0 <= cut < len(body):
                self.wfile.write(body[:cut])
                self.wfile.flush()
                time.sleep(route.get("cutPauseMs", 0) / 1000.0)
                self.close_connection = True
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


def leave_with_parent(parent):
    # A test that crashes must not leave its server behind.
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


threading.Thread(target=leave_with_parent, args=(os.getppid(),), daemon=True).start()
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
