#!/usr/bin/env python3
"""Makes this machine as busy as a full build beside the tests makes it, until it is stopped (Ctrl+C,
SIGTERM) or its time is up: a processor burner on every core, a writer that keeps writing, syncing,
reading back and deleting object-sized files, and a starter of short processes, as a compiler driver
starts them.

    scripts/machine-load.py [--folder DIR] [--seconds N] [--burners N]

Use it beside a command to see how the command fares on a loaded machine, or through
scripts/stress-tests.sh, which runs every test program whole beside it. The files go into a folder of
their own inside DIR (default: the system's temporary folder), removed when the load ends; they never
take more than 1 GiB.
"""

import argparse
import multiprocessing
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MAX_BYTES = 1 << 30
FILE_SIZES = (16 << 10, 128 << 10, 1 << 20, 4 << 20)


def burn():
    # Nothing but arithmetic: a core kept busy at the tests' own priority.
    x = 0
    while True:
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF


def write_files(folder):
    """Writes files of object and archive sizes, syncs every few, reads some back and keeps the total
    under MAX_BYTES by deleting the oldest: the disk and page cache traffic of a build."""
    block = os.urandom(1 << 20)
    written = []
    total = 0
    number = 0
    while True:
        size = random.choice(FILE_SIZES)
        path = os.path.join(folder, "object-%d.o" % number)
        number += 1
        with open(path, "wb") as out:
            left = size
            while left > 0:
                chunk = block[:min(left, len(block))]
                out.write(chunk)
                left -= len(chunk)
            if number % 4 == 0:
                out.flush()
                os.fsync(out.fileno())
        written.append((path, size))
        total += size
        if number % 3 == 0:
            with open(random.choice(written)[0], "rb") as back:
                while back.read(1 << 20):
                    pass
        while total > MAX_BYTES or len(written) > 2000:
            old, old_size = written.pop(0)
            os.remove(old)
            total -= old_size


def start_processes():
    """Starts one short process after another, as make and a compiler driver do."""
    while True:
        subprocess.run(["true"], check=False)


def run(folder, seconds, burners):
    work = tempfile.mkdtemp(prefix="tavra-machine-load.", dir=folder)
    workers = [multiprocessing.Process(target=burn, daemon=True) for _ in range(burners)]
    workers.append(multiprocessing.Process(target=write_files, args=(work,), daemon=True))
    workers.append(multiprocessing.Process(target=start_processes, daemon=True))
    for worker in workers:
        worker.start()

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    try:
        end = time.monotonic() + seconds if seconds else None
        while not stopping and (end is None or time.monotonic() < end):
            time.sleep(0.2)
    except KeyboardInterrupt:
        pass
    finally:
        for worker in workers:
            worker.terminate()
        for worker in workers:
            worker.join(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--folder", default=tempfile.gettempdir(), help="where the written files go")
    parser.add_argument("--seconds", type=float, default=0, help="how long (default: until stopped)")
    parser.add_argument("--burners", type=int, default=os.cpu_count() or 1, help="busy processes (default: one a core)")
    args = parser.parse_args()
    if args.burners < 0 or args.seconds < 0:
        parser.error("--burners and --seconds take a number of 0 or more")
    run(args.folder, args.seconds, args.burners)
    return 0


if __name__ == "__main__":
    sys.exit(main())
