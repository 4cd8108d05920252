#!/usr/bin/env python3
"""Runs every GoogleTest program of a build whole: all of its tests in one process, as a developer runs
it. CTest starts each test in a process of its own, which hides what one test leaves behind for the next.

Each program runs in a test network of its own (scripts/with-test-network.sh: its own loopback, buses,
Avahi daemon and display, so that window tests need not wait for each other), several at once, the
longest first (by the time CTest last took for its tests). A program's output goes to
<build>/test-programs/<program>.log; one line per program is printed, and for a program that failed its
failed tests, or the test it was running when it crashed or ran out of time, and the end of its output.

    scripts/run-test-programs.py BUILD_DIR [--jobs N] [--timeout SECONDS]
                                 [--rounds N] [--shuffle] [--load] [--seed N]

A stress run (scripts/stress-tests.sh) asks for several rounds, each in <build>/test-programs/round-<n>/:
--shuffle starts the programs in a random order and has each run its tests in a random order of its own
(GoogleTest's --gtest_shuffle, with the seed printed for a rerun); --load keeps the machine as busy as a
full build beside it while the rounds run (scripts/machine-load.py). It ends with every test that failed
in any round, in how many rounds, and its first failure.

Exits with 1 when any program failed.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WITH_TEST_NETWORK = os.path.join(ROOT, "scripts", "with-test-network.sh")
MACHINE_LOAD = os.path.join(ROOT, "scripts", "machine-load.py")
# A parameterised test's name is followed by ", where GetParam() = ...": the comma is not part of it.
FAILED = re.compile(r"^\[  FAILED  \] (\S+\.[^\s,]+)", re.MULTILINE)
STARTED = re.compile(r"^\[ RUN      \] (\S+)", re.MULTILINE)
ENDED = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] ([^\s,]+)", re.MULTILINE)
PASSED_COUNT = re.compile(r"^\[  PASSED  \] (\d+) tests?\.", re.MULTILINE)
TAIL_LINES = 40
FIRST_FAILURE_LINES = 12


def read_programs(build):
    """(program, emulator words) as the build listed them."""
    programs = []
    with open(os.path.join(build, "test-programs.txt"), encoding="utf-8") as listing:
        for line in listing:
            path, _, emulator = line.rstrip("\n").partition("\t")
            if path:
                programs.append((path, emulator.split(";") if emulator else []))
    return programs


def test_costs(build):
    """Seconds CTest last took per test name; empty before the first CTest run."""
    costs = {}
    try:
        with open(os.path.join(build, "Testing", "Temporary", "CTestCostData.txt"), encoding="utf-8") as data:
            for line in data:
                words = line.split()
                if len(words) == 3:
                    costs[words[0]] = float(words[2])
                elif line.startswith("---"):
                    break
    except OSError:
        pass
    return costs


def listed_tests(path):
    """The program's test names, as --gtest_list_tests prints them."""
    try:
        listing = subprocess.run([path, "--gtest_list_tests"], capture_output=True, text=True, timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired):
        return []
    names, suite = [], ""
    for line in listing.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            names.append(suite + line.split("#")[0].strip())
    return names


# The process groups of the programs running now, so that a stop (Ctrl+C, SIGTERM) ends them too: each
# runs in a session of its own, which the terminal's signal never reaches.
running = set()
running_lock = threading.Lock()
stopping = threading.Event()


def stop(signum, frame):
    """Ends every running program's test network and has the main thread unwind (the load ends there)."""
    stopping.set()
    with running_lock:
        groups = list(running)
    for group in groups:
        try:
            os.killpg(group, signal.SIGTERM)
        except ProcessLookupError:
            pass
    raise KeyboardInterrupt


def run_program(build, logs, path, emulator, timeout, test_arguments):
    name = os.path.basename(path)
    log_path = os.path.join(logs, name + ".log")
    command = [WITH_TEST_NETWORK] + emulator + [path] + test_arguments
    start = time.monotonic()
    if stopping.is_set():
        return name, None, False, 0.0, "(not run: the run was stopped)"
    with open(log_path, "w", encoding="utf-8", errors="replace") as log:
        # A session of its own, so that a time-out ends the whole test network with what it started.
        # A network of its own even when this runs inside one.
        environment = dict(os.environ, TAVRA_IN_TEST_NETWORK="")
        with running_lock:
            process = subprocess.Popen(command, cwd=build, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       start_new_session=True, env=environment)
            running.add(process.pid)
        if stopping.is_set():
            os.killpg(process.pid, signal.SIGTERM)
        try:
            code = process.wait(timeout=timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            code, timed_out = None, True
        finally:
            with running_lock:
                running.discard(process.pid)
    with open(log_path, encoding="utf-8", errors="replace") as log:
        output = log.read()
    return name, code, timed_out, time.monotonic() - start, output


def describe_failure(code, timed_out, timeout, output):
    """What went wrong, in a line, and the tests that failed or were running."""
    failed = sorted(set(FAILED.findall(output)))
    started = STARTED.findall(output)
    ended = {m.group(2) for m in ENDED.finditer(output)}
    unfinished = [t for t in started if t not in ended]
    if timed_out:
        reason = "ran out of its %d s" % timeout
    elif code is not None and code < 0:
        reason = "ended by signal %d" % -code
    elif code is not None and code > 128 and not failed:
        reason = "ended by signal %d" % (code - 128)
    else:
        reason = "exited with %s" % code
    return reason, failed + [t + " (unfinished)" for t in unfinished]


def first_failure(output):
    """The first lines of the first failure a program reported ("file:line: Failure" and what follows), or
    the end of its output when it reported none (a crash): what a summary can show of why it failed."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Failure") or "Sanitizer" in line or line.startswith("terminate called"):
            return lines[i:i + FIRST_FAILURE_LINES]
    return lines[-FIRST_FAILURE_LINES:]


def failure_of(output, test):
    """The first lines of a test's first failure in a program's output, up to the test's end; for a test
    that never ended (a crash, a time-out) the last lines from its start."""
    lines = output.splitlines()
    start = next((i for i, line in enumerate(lines) if line == "[ RUN      ] " + test), None)
    if start is None:
        return lines[-FIRST_FAILURE_LINES:]
    for i in range(start + 1, len(lines)):
        ended = ENDED.match(lines[i])
        if ended and ended.group(2) == test:
            return lines[start + 1:i + 1][:FIRST_FAILURE_LINES]
        if lines[i].endswith(": Failure") or "Sanitizer" in lines[i] or lines[i].startswith("terminate called"):
            end = next((j for j in range(i, len(lines)) if (ENDED.match(lines[j]) or [None, None, None])[2] == test),
                       len(lines) - 1)
            return lines[i:end + 1][:FIRST_FAILURE_LINES]
    return lines[start:][-FIRST_FAILURE_LINES:]


def run_round(build, programs, logs, jobs, timeout, arguments_of):
    """Runs the programs, jobs at a time, printing a line for each; returns (failures, passed, failed
    test counts), a failure being (program, failed or unfinished tests, output)."""
    os.makedirs(logs, exist_ok=True)
    failures = []
    tests_passed = tests_failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = [pool.submit(run_program, build, logs, path, emulator, timeout, arguments_of(path))
                for path, emulator in programs]
        for run in concurrent.futures.as_completed(runs):
            name, code, timed_out, seconds, output = run.result()
            tests_passed += sum(int(n) for n in PASSED_COUNT.findall(output))
            if code == 0:
                print("passed  %-52s %6.1f s" % (name, seconds), flush=True)
                continue
            reason, tests = describe_failure(code, timed_out, timeout, output)
            failures.append((name, tests, output))
            tests_failed += max(1, len(tests))
            print("FAILED  %-52s %6.1f s  %s" % (name, seconds, reason), flush=True)
            for test in tests:
                print("          " + test)
            print("        the end of its output (all of it in %s):" % os.path.join(logs, name + ".log"))
            for line in output.splitlines()[-TAIL_LINES:]:
                print("        | " + line)
    return failures, tests_passed, tests_failed


def stress(build, programs, logs, args):
    """Several rounds, each test that failed in any of them reported once with its first failure."""
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1, 99999)
    chooser = random.Random(seed)
    print("stress run: %d rounds, seed %d%s%s" % (args.rounds, seed, ", shuffled" if args.shuffle else "",
                                                 ", beside a full load on every core" if args.load else ""), flush=True)
    load = None
    if args.load:
        load = subprocess.Popen([sys.executable, MACHINE_LOAD, "--folder", logs], stdin=subprocess.DEVNULL,
                                start_new_session=True)
    failed_tests = {}  # (program, test) -> [rounds], in the order first seen
    first_seen = {}    # (program, test) -> (round, program seed, excerpt)
    try:
        for number in range(1, args.rounds + 1):
            order = list(programs)
            seeds = {path: chooser.randrange(1, 99999) for path, _ in order}
            if args.shuffle:
                chooser.shuffle(order)
            arguments_of = ((lambda path: ["--gtest_shuffle", "--gtest_random_seed=%d" % seeds[path]])
                            if args.shuffle else (lambda path: []))
            print("\n==== round %d of %d" % (number, args.rounds), flush=True)
            started = time.monotonic()
            failures, _, _ = run_round(build, order, os.path.join(logs, "round-%d" % number), args.jobs, args.timeout,
                                       arguments_of)
            print("round %d: %d of %d programs failed, %.0f s" % (number, len(failures), len(order),
                                                                  time.monotonic() - started), flush=True)
            for name, tests, output in failures:
                path = next(p for p, _ in order if os.path.basename(p) == name)
                for test in tests or ["(the program, before any test)"]:
                    key = (name, test.replace(" (unfinished)", ""))
                    failed_tests.setdefault(key, []).append(number)
                    if key not in first_seen:
                        first_seen[key] = (number, seeds[path], failure_of(output, key[1]))
    finally:
        if load is not None:
            os.killpg(load.pid, signal.SIGTERM)
            load.wait()

    print("\n==== stress run: %d rounds, seed %d" % (args.rounds, seed))
    if not failed_tests:
        print("no test failed in any round")
        return 0
    print("%d tests failed in some round:" % len(failed_tests))
    for (name, test), rounds in failed_tests.items():
        number, program_seed, excerpt = first_seen[(name, test)]
        print("\n%s %s: failed in round%s %s of %d" % (name, test, "s" if len(rounds) > 1 else "",
                                                      ", ".join(map(str, rounds)), args.rounds))
        print("  first in round %d (--gtest_random_seed=%d), %s:" % (
            number, program_seed, os.path.join(logs, "round-%d" % number, name + ".log")))
        for line in excerpt:
            print("  | " + line[:300])
    return 1


def main():
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--timeout", type=int, default=1200, help="seconds each program may take")
    parser.add_argument("--rounds", type=int, default=0, help="a stress run of this many rounds")
    parser.add_argument("--shuffle", action="store_true", help="programs and their tests in a random order")
    parser.add_argument("--load", action="store_true", help="beside a full load on every core")
    parser.add_argument("--seed", type=int, help="the stress run's seed, to run its orders again")
    args = parser.parse_args()
    if args.jobs < 1 or args.timeout < 1 or args.rounds < 0:
        parser.error("--jobs, --timeout and --rounds take a positive number")

    build = os.path.abspath(args.build)
    logs = os.path.join(build, "test-programs")
    shutil.rmtree(logs, ignore_errors=True)
    os.makedirs(logs)

    programs = read_programs(build)
    costs = test_costs(build)
    expected = {path: sum(costs.get(t, 0.0) for t in listed_tests(path)) for path, _ in programs}
    programs.sort(key=lambda p: -expected[p[0]])

    if args.rounds or args.shuffle or args.load:
        args.rounds = args.rounds or 1
        return stress(build, programs, logs, args)

    failures, tests_passed, tests_failed = run_round(build, programs, logs, args.jobs, args.timeout, lambda path: [])

    # Why each program failed, in a few lines, for the test command to repeat after its summary.
    with open(os.path.join(logs, "first-failures.txt"), "w", encoding="utf-8") as summary:
        for name, _, output in failures:
            excerpt = first_failure(output)
            summary.write("%s:\n%s\n" % (name, "\n".join("  | " + line[:300] for line in excerpt)))

    print("programs: %d passed, %d failed" % (len(programs) - len(failures), len(failures)))
    print("tests of the programs: %d passed, %d failed" % (tests_passed, tests_failed))
    for name, tests, _ in failures:
        print("FAILED: %s%s" % (name, (" (" + ", ".join(tests) + ")") if tests else ""))
    if failures:
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("stopped: the running programs and the load were ended", file=sys.stderr)
        sys.exit(130)
