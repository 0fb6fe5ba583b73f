#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the download tests, on a port the system picks.

Usage: loopback_server.py ARCHIVE PORT_FILE

It writes "PORT CLOSED_PORT" to PORT_FILE once it listens; CLOSED_PORT is a loopback port that was
free a moment ago and that nothing listens on, for a refused connection. What a request gets depends
on the first part of its path:

  /archive/...    ARCHIVE with its Content-Length
  /missing/...    status 404 with a page of its own and its Content-Length
  /short/...      a Content-Length of ARCHIVE's size, half of ARCHIVE, then the connection closed
  /unmeasured/... ARCHIVE without a Content-Length, ended by closing the connection
  /small/...      SMALL_FILE, less than the C runtime buffers before it writes
  /empty/...      status 200 with a Content-Length of 0 and no data
  /huge/...       a Content-Length of 4 GiB more than ARCHIVE's size (what a 32-bit length would wrap
                  to ARCHIVE's size), ARCHIVE, then the connection closed
  /slow/...       ARCHIVE with its Content-Length, in pieces of 32 KiB every 50 ms (a download that
                  lasts long enough for the progress line to change a few times)
  /rate/MBPS/...  ARCHIVE with its Content-Length, held to MBPS megabytes a second (a connection
                  of that speed, for the benchmarks)

Modes that announce byte ranges ("Accept-Ranges: bytes") take a KEY as the path's second part; the
first request of each KEY is broken off after half of ARCHIVE, and the body bytes sent for the KEY
are counted in "sent-KEY" beside PORT_FILE. What a later request gets:

  /ranged/KEY/...     a "Range: bytes=N-" request the rest from N (206 with its Content-Range), any
                      other ARCHIVE
  /rangeless/KEY/...  ARCHIVE (this one announces no byte ranges)
  /whole/KEY/...      ARCHIVE with status 200, whatever range it asked for
  /misplaced/KEY/...  a range request a 206 whose range starts 1000 bytes before N; any other ARCHIVE

It runs until it is ended by a signal.
"""
import http.server
import os
import re
import threading
import signal
import socket
import sys
import time

MISSING_PAGE = b"<html><body>404: no runtime here</body></html>\n"
SMALL_FILE = b"a small archive\n" * 8
FOUR_GIB = 1 << 32


RESUMING_MODES = ("ranged", "rangeless", "whole", "misplaced")
counts_lock = threading.Lock()
request_counts = {}
sent_counts = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        mode = parts[0]
        with open(self.server.archive, "rb") as f:
            archive = f.read()
        if mode in RESUMING_MODES and len(parts) > 1:
            self.resuming(mode, parts[1], archive)
        elif mode == "archive":
            self.answer(200, archive, len(archive))
        elif mode == "missing":
            self.answer(404, MISSING_PAGE, len(MISSING_PAGE))
        elif mode == "short":
            self.answer(200, archive[: len(archive) // 2], len(archive))
        elif mode == "slow":
            self.answer(200, archive, len(archive), pace=True)
        elif mode == "rate" and len(parts) > 1:
            self.answer(200, archive, len(archive), rate=float(parts[1]) * 1048576)
        elif mode == "small":
            self.answer(200, SMALL_FILE, len(SMALL_FILE))
        elif mode == "empty":
            self.answer(200, b"", 0)
        elif mode == "huge":
            self.answer(200, archive, FOUR_GIB + len(archive))
        elif mode == "unmeasured":
            self.answer(200, archive, None)
        else:
            self.answer(400, b"unknown mode\n", None)

    def resuming(self, mode, key, archive):
        with counts_lock:
            request_counts[key] = request_counts.get(key, 0) + 1
            first = request_counts[key] == 1
        size = len(archive)
        ranges = {} if mode == "rangeless" else {"Accept-Ranges": "bytes"}
        asked = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
        start = int(asked.group(1)) if asked else None
        status, body, length, headers = 200, archive, size, ranges
        if first:
            body = archive[: size // 2]
        elif start is not None and mode in ("ranged", "misplaced") and start < size:
            if mode == "misplaced":
                start = max(0, start - 1000)
            status, body, length = 206, archive[start:], size - start
            headers = dict(ranges, **{"Content-Range": f"bytes {start}-{size - 1}/{size}"})
        # Counted before anything is sent: the client may look as soon as it has the last byte.
        with counts_lock:
            sent_counts[key] = sent_counts.get(key, 0) + len(body)
            total = sent_counts[key]
        path = os.path.join(os.path.dirname(self.server.port_file), "sent-" + key)
        with open(path + ".part", "w") as f:
            f.write(f"{total}\n")
        os.replace(path + ".part", path)
        self.answer(status, body, length, headers=headers)

    def answer(self, status, body, length, pace=False, headers={}, rate=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in headers.items():
            self.send_header(name, value)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        piece = 32768 if pace else 65536 if rate else max(len(body), 1)
        began = time.monotonic()
        for start in range(0, len(body), piece):
            self.wfile.write(body[start : start + piece])
            self.wfile.flush()
            if pace:
                time.sleep(0.05)
            elif rate:
                ahead = (start + piece) / rate - (time.monotonic() - began)
                if ahead > 0:
                    time.sleep(ahead)
        self.close_connection = True

    def log_message(self, format, *args):
        pass


def closed_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    archive, port_file = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.archive = archive
    server.port_file = port_file
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    temporary = port_file + ".part"
    with open(temporary, "w") as f:
        f.write(f"{server.server_address[1]} {closed_port()}\n")
    os.replace(temporary, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
