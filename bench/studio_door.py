#!/usr/bin/env python3
"""What gtbstudio's door costs under the floods any local user can send:
resident memory above idle (peak, and kept afterwards), the user's own page
answered with a crowd of idle and slow connections open, the user's signed
save with 2300 connections held by others, an export's peak, and the time
from SIGTERM to the end with the crowd still there.

Usage: studio_door.py GTBSTUDIO"""
import hashlib
import hmac
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

MB = 1 << 20


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(field + r":\s+(\d+)", status.read()).group(1))


def flood(address, head, piece, most):
    """Sends `head`, then `piece` over and over until `most` bytes or the
    studio closes; returns the status it answered."""
    with socket.create_connection(address) as connection:
        connection.settimeout(5)  # a studio that stopped reading has answered
        connection.sendall(head)
        sent = 0
        try:
            while sent < most:
                connection.sendall(piece)
                sent += len(piece)
        except OSError:
            pass
        connection.settimeout(10)
        try:
            answer = connection.recv(64)
        except OSError:
            answer = b""
    match = re.match(rb"HTTP/1\.1 (\d+)", answer)
    return int(match.group(1)) if match else 0


def page_time(address, host):
    start = time.monotonic()
    with socket.create_connection(address) as connection:
        connection.settimeout(30)
        connection.sendall(f"GET / HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n".encode())
        connection.recv(16)
    return time.monotonic() - start


def signed_call(address, host, token, method, path, body=b""):
    """A call signed as the page signs it; its status and the seconds it took."""
    stamp, nonce = str(int(time.time() * 1000)), os.urandom(16).hex()
    digest = hashlib.sha256(body).hexdigest()
    signature = hmac.new(token.encode(), "\n".join([method, path, stamp, nonce, digest]).encode(),
                         hashlib.sha256).hexdigest()
    head = (f"{method} {path} HTTP/1.1\r\nHost: {host}\r\nX-Studio-Time: {stamp}\r\nX-Studio-Nonce: {nonce}\r\n"
            f"X-Studio-Body: {digest}\r\nX-Studio-Signature: {signature}\r\nContent-Length: {len(body)}\r\n\r\n")
    start = time.monotonic()
    with socket.create_connection(address) as connection:
        connection.settimeout(600)
        connection.sendall(head.encode() + body)
        answer = connection.recv(16)
        while connection.recv(1 << 16):
            pass
    match = re.match(rb"HTTP/1\.1 (\d+)", answer)
    return (int(match.group(1)) if match else 0), time.monotonic() - start


def main(studio):
    work = tempfile.mkdtemp()
    with open(os.path.join(work, "w.toml"), "w") as show:
        show.write("[[item]]\npause = 500\n")
    process = subprocess.Popen([studio, "-no-browser", "w.toml"], cwd=work, stdout=subprocess.PIPE, text=True)
    line = ""
    while "http://" not in line:
        line = process.stdout.readline()
    ip, port, token = re.search(r"//([0-9.]+):(\d+)/#([0-9a-f]+)", line).groups()
    address, host = (ip, int(port)), f"{ip}:{port}"
    idle = memory_kb(process.pid, "VmRSS")

    def report(what, status):
        peak = memory_kb(process.pid, "VmHWM") - idle
        kept = memory_kb(process.pid, "VmRSS") - idle
        print(f"{what}: answered {status}, peak {peak / 1024:.0f} MB above idle, {kept / 1024:.0f} MB kept")

    chunk = b"100000\r\n" + b"x" * MB + b"\r\n"
    report("chunked POST / of 1500 MB without a key",
           flood(address, f"POST / HTTP/1.1\r\nHost: {host}\r\nTransfer-Encoding: chunked\r\n\r\n".encode(),
                 chunk, 1500 * MB))
    statuses = []
    floods = [threading.Thread(target=lambda: statuses.append(
        flood(address, b"GET / HTTP/1.1\r\n", b"X-Flood: yes\r\n", 64 * MB))) for _ in range(2)]
    for thread in floods:
        thread.start()
    for thread in floods:
        thread.join()
    report("2 header floods of 64 MB", statuses)

    held = [socket.create_connection(address) for _ in range(2300)]
    for connection in held[::2]:
        connection.sendall(f"GET /api/show HTTP/1.1\r\nHost: {host}\r\n\r\n".encode())
    show = json.dumps({"show": {"items": [{"kind": "pause", "pause": 700}]}}).encode()
    status, took = signed_call(address, host, token, "POST", "/api/save", show)
    print(f"the user's save with 2300 connections held by others: {status} in {took * 1000:.0f} ms")
    report("2300 connections held", status)
    for connection in held:
        connection.close()

    text = {"kind": "text", "source": "W" * 290, "options": {"font": "5x8", "step": "1"}}
    before = memory_kb(process.pid, "VmHWM")
    status, took = signed_call(address, host, token, "POST", "/api/export",
                               json.dumps({"format": "gif", "item": text}).encode())
    print(f"an export of a 290-letter scroll at scale 8 (about 95 million pixels, near the limit of 100): {status} in {took:.1f} s, "
          f"peak {(memory_kb(process.pid, 'VmHWM') - idle) / 1024:.0f} MB above idle "
          f"(was {(before - idle) / 1024:.0f} MB)")

    crowd = [socket.create_connection(address) for _ in range(600)]
    slow = [socket.create_connection(address) for _ in range(50)]
    for connection in slow:
        connection.sendall(f"GET / HTTP/1.1\r\nHost: {host}\r\n".encode())
    print(f"the page with 600 idle and 50 slow connections open: {page_time(address, host) * 1000:.0f} ms")
    start = time.monotonic()
    process.send_signal(signal.SIGTERM)
    process.wait()
    print(f"SIGTERM to the end, the crowd still connected: {(time.monotonic() - start) * 1000:.0f} ms")
    for connection in crowd + slow:
        connection.close()


if __name__ == "__main__":
    main(sys.argv[1])
