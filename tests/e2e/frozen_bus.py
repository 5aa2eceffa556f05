#!/usr/bin/python3
# A session bus that never answers: it takes connections and reads nothing.
# Prints "ready" once it listens and "accepted" for every connection.   frozen_bus.py SOCKET_PATH
import socket
import sys
import time

s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(64)
print("ready", flush=True)
held = []
while True:
    c, _ = s.accept()
    held.append(c)  # kept open, never read, never answered
    print("accepted", flush=True)
    time.sleep(0.01)
