#!/usr/bin/env python3
"""Small local receiver for the demo: accepts the launcher's funnel events and
hardware survey (JSON over POST) on 127.0.0.1, answers 200 and appends one line
per request ("<path> <compact JSON body>") to the given file.

usage: demo_receiver.py <port file> <record file>
The port is chosen by the system and written to <port file> once listening."""
import http.server
import json
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        try:
            text = json.dumps(json.loads(body), separators=(",", ":"), sort_keys=True)
        except ValueError:
            text = body.decode("utf-8", "replace")
        with open(sys.argv[2], "a", encoding="utf-8") as record:
            record.write(f"{self.path} {text}\n")
        answer = b'{"ok":true}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w", encoding="utf-8") as port_file:
    port_file.write(str(server.server_address[1]))
server.serve_forever()
