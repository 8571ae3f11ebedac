"""A small local HTTP(S) server for the transport tests.

Binds 127.0.0.1 on a free port, prints "READY <port>" and serves until SIGTERM. HTTP/1.1 with
keep-alive. Paths: /hello answers "hello"; /stats answers {"connections": N}, the number of TCP
connections accepted so far; /stall sends a header and 10 of 100 body bytes, then goes quiet;
/drop closes the connection without an answer; /closing answers "bye" with "Connection: close" and
closes; /then-close answers "bye" as if the connection were kept, then closes it; /gzip-bomb answers 1 MiB of gzip that expands to
1 GiB of zeros; /huge-length announces a Content-Length of 200 GB; /bytes/N answers N bytes;
/trickle announces 100 MB and sends 2 bytes every 100 ms; /paced/N sends N bytes 4 KiB at a
time, 50 ms apart (80 KiB/s);
/request answers what it was sent as JSON ({"method", "body", "headers": [[name, value], ...]}; to
HEAD, only the method, in an X-Method header);
anything else echoes the request target (so a proxied request shows its absolute URL). Every
connection ends within 30 seconds.
"""
import argparse
import json
import signal
import socketserver
import ssl
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

connections = 0
resumed = 0
lock = threading.Lock()
bomb = None


def gzip_bomb(mebibytes=1024):
    """A gzip stream of `mebibytes` MiB of zeros: one fully flushed deflate block of 1 MiB of
    zeros (about 1 KB) repeated, so it is built in a moment and its trailer is still valid."""
    global bomb
    with lock:
        if bomb is None:
            zeros = bytes(1 << 20)
            deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
            block = deflate.compress(zeros) + deflate.flush(zlib.Z_FULL_FLUSH)
            crc = 0
            for _ in range(mebibytes):
                crc = zlib.crc32(zeros, crc)
            header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"
            trailer = struct.pack("<II", crc, (mebibytes << 20) & 0xFFFFFFFF)
            bomb = header + block * mebibytes + deflate.flush(zlib.Z_FINISH) + trailer
        return bomb


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30

    def setup(self):
        global connections, resumed
        with lock:
            connections += 1
            resumed += int(getattr(self.request, "session_reused", False) or False)
        super().setup()

    def log_message(self, *args):
        pass

    def answer(self, body, status=200):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path.endswith("/request"):
            if self.command == "HEAD":
                self.send_response(200)
                self.send_header("X-Method", "HEAD")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.answer(json.dumps({"method": self.command, "body": body.decode(),
                                    "headers": [[name, value] for name, value in self.headers.items()]}))
        elif self.path.endswith("/hello"):
            self.answer("hello")
        elif self.path.endswith("/stats"):
            with lock:
                # "resumed": how many of the connections resumed a TLS session
                self.answer(json.dumps({"connections": connections, "resumed": resumed}))
        elif self.path.endswith("/slow"):  # answers after 300 ms, so that requests overlap
            time.sleep(0.3)
            self.answer("slow")
        elif self.path.endswith("/stall"):
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            time.sleep(20)
            self.close_connection = True
        elif self.path.endswith("/closing"):
            self.send_response(200)
            self.send_header("Content-Length", "3")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"bye")
        elif self.path.endswith("/then-close"):
            self.answer("bye")
            self.close_connection = True
        elif self.path.endswith("/drop"):
            self.close_connection = True
        elif self.path.endswith("/gzip-bomb"):
            data = gzip_bomb()
            self.send_response(200)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True  # the client gave up on it, as it should
        elif self.path.endswith("/huge-length"):
            self.send_response(200)
            self.send_header("Content-Length", "200000000000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.close_connection = True
        elif self.path.endswith("/trickle"):
            self.send_response(200)
            self.send_header("Content-Length", "100000000")
            self.end_headers()
            self.close_connection = True
            try:
                for _ in range(300):
                    self.wfile.write(b"..")
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client gave up on it, as it should
        elif "/paced/" in self.path:
            size = int(self.path.rsplit("/", 1)[1])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            for offset in range(0, size, 4096):
                self.wfile.write(b"p" * min(4096, size - offset))
                self.wfile.flush()
                time.sleep(0.05)
        elif "/bytes/" in self.path:
            self.answer("x" * int(self.path.rsplit("/", 1)[1]))
        else:
            self.answer(self.path)

    do_GET = handle_any
    do_POST = handle_any
    do_HEAD = handle_any
    do_PUT = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"READY {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
