#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the Windows tests: serves BODY at every path with the
certificate and key in CERT_FOLDER (cert.pem, key.pem) or, without one, with a key and a
certificate issued for localhost that it makes in FOLDER, and writes its port to FOLDER/port once
it listens.

usage: https_server.py FOLDER BODY [CERT_FOLDER]"""
import os
import ssl
import subprocess
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder, body = sys.argv[1], sys.argv[2].encode()
cert_folder = sys.argv[3] if len(sys.argv) > 3 else folder
cert, key = os.path.join(cert_folder, "cert.pem"), os.path.join(cert_folder, "key.pem")
if cert_folder == folder:
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
