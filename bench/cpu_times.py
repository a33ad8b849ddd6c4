#!/usr/bin/python3
"""Runs commands in turn, round after round, and prints each one's median
whole-process CPU time (user + system, from the kernel's account of the
child) and median wall time, in milliseconds, as JSON.
Usage: cpu_times.py ROUNDS NAME=COMMAND ...   (COMMAND split on spaces)"""
import json
import os
import statistics
import subprocess
import sys
import time


def run_once(words):
    start = time.perf_counter()
    child = subprocess.Popen(words, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = status
    return (usage.ru_utime + usage.ru_stime) * 1000, wall * 1000


def main():
    rounds = int(sys.argv[1])
    commands = [argument.split("=", 1) for argument in sys.argv[2:]]
    cpu = {name: [] for name, _ in commands}
    wall = {name: [] for name, _ in commands}
    for name, command in commands:  # warm the caches
        for _ in range(3):
            run_once(command.split())
    for _ in range(rounds):
        for name, command in commands:
            spent, elapsed = run_once(command.split())
            cpu[name].append(spent)
            wall[name].append(elapsed)
    print(json.dumps({name: {"cpu": statistics.median(cpu[name]), "wall": statistics.median(wall[name])}
                      for name, _ in commands}))


main()
