#!/usr/bin/env python3
"""The lab's internet, run inside its namespace: the play domain's name server at 203.0.113.53
and the address service's outside prober, which the test drives over a Unix socket.

Prober requests, one line per connection:
  check <port> <challenge>  status ping of the router's public address for the probe name;
                            "ok" when the answer's description is the challenge
  connect <port>            the first bytes the public address sends, or why none came
"""
import json
import os
import socket
import struct
import sys
import threading

PUBLIC = "203.0.113.5"
SUFFIX = ".play.ruvohost.example"
TIMEOUT = 2.0


def dns_answer(query):
    if len(query) < 17:
        return None
    end = 12
    labels = []
    while end < len(query) and query[end] != 0:
        size = query[end]
        labels.append(query[end + 1:end + 1 + size].decode("ascii", "replace"))
        end += 1 + size
    question = query[12:end + 5]
    name = ".".join(labels)
    header = query[:2]
    if not ("." + name).endswith(SUFFIX):
        return header + struct.pack(">HHHHH", 0x8403, 1, 0, 0, 0) + question
    # The answer names the host in full, without a pointer back to the question.
    record = query[12:end + 1] + struct.pack(">HHIH", 1, 1, 30, 4) + socket.inet_aton(PUBLIC)
    return header + struct.pack(">HHHHH", 0x8400, 1, 1, 0, 0) + question + record


def serve_dns(sock):
    while True:
        query, sender = sock.recvfrom(512)
        answer = dns_answer(query)
        if answer:
            sock.sendto(answer, sender)


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def read_varint(conn):
    value = 0
    for index in range(5):
        byte = conn.recv(1)
        if not byte:
            raise OSError("closed")
        value |= (byte[0] & 0x7F) << (7 * index)
        if not byte[0] & 0x80:
            return value
    raise OSError("bad varint")


def read_exactly(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            raise OSError("closed")
        data += chunk
    return data


def check(port, challenge):
    host = ("probe-" + challenge + SUFFIX).encode()
    body = b"\x00" + varint(47) + varint(len(host)) + host + struct.pack(">H", port) + b"\x01"
    with socket.create_connection((PUBLIC, port), timeout=TIMEOUT) as conn:
        conn.sendall(varint(len(body)) + body + b"\x01\x00")
        packet = read_exactly(conn, read_varint(conn))
    if packet[0] != 0:
        return "fail not a status answer"
    text_size_bytes = 1
    while packet[text_size_bytes] & 0x80:
        text_size_bytes += 1
    status = json.loads(packet[1 + text_size_bytes:].decode())
    if status.get("description", {}).get("text") != challenge:
        return "fail another server answered"
    return "ok"


def first_bytes(port):
    with socket.create_connection((PUBLIC, port), timeout=TIMEOUT) as conn:
        data = conn.recv(64)
    return "ok " + data.decode("ascii", "replace").strip()


def serve_prober_request(conn):
    with conn:
        line = conn.makefile().readline().split()
        try:
            if line[0] == "check":
                answer = check(int(line[1]), line[2])
            elif line[0] == "connect":
                answer = first_bytes(int(line[1]))
            else:
                answer = "fail unknown request"
        except (OSError, ValueError, IndexError) as error:
            answer = "fail " + (str(error) or type(error).__name__)
        conn.sendall((answer + "\n").encode())


def main():
    prober_path = sys.argv[1]
    dns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    dns.bind(("203.0.113.53", 53))
    threading.Thread(target=serve_dns, args=(dns,), daemon=True).start()
    if os.path.exists(prober_path):
        os.unlink(prober_path)
    prober = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    prober.bind(prober_path)
    prober.listen(16)
    while True:
        conn, _ = prober.accept()
        threading.Thread(target=serve_prober_request, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
