#!/usr/bin/env python3
"""Runs every GoogleTest program of a build whole: all of its tests in one process, as a developer runs
it. CTest starts each test in a process of its own, which hides what one test leaves behind for the next.

Each program runs in a test network of its own (scripts/with-test-network.sh: its own loopback, buses,
Avahi daemon and display, so that window tests need not wait for each other), several at once, the
longest first (by the time CTest last took for its tests). A program's output goes to
<build>/test-programs/<program>.log; one line per program is printed, and for a program that failed its
failed tests, or the test it was running when it crashed or ran out of time, and the end of its output.

    scripts/run-test-programs.py BUILD_DIR [--jobs N] [--timeout SECONDS]

Exits with 1 when any program failed.
"""

import argparse
import concurrent.futures
import os
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WITH_TEST_NETWORK = os.path.join(ROOT, "scripts", "with-test-network.sh")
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


def run_program(build, logs, path, emulator, timeout):
    name = os.path.basename(path)
    log_path = os.path.join(logs, name + ".log")
    command = [WITH_TEST_NETWORK] + emulator + [path]
    start = time.monotonic()
    with open(log_path, "w", encoding="utf-8", errors="replace") as log:
        # A session of its own, so that a time-out ends the whole test network with what it started.
        process = subprocess.Popen(command, cwd=build, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--timeout", type=int, default=1200, help="seconds each program may take")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    logs = os.path.join(build, "test-programs")
    os.makedirs(logs, exist_ok=True)
    for old in os.listdir(logs):
        os.remove(os.path.join(logs, old))

    programs = read_programs(build)
    costs = test_costs(build)
    expected = {path: sum(costs.get(t, 0.0) for t in listed_tests(path)) for path, _ in programs}
    programs.sort(key=lambda p: -expected[p[0]])

    failures = []
    tests_passed = tests_failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = [pool.submit(run_program, build, logs, path, emulator, args.timeout) for path, emulator in programs]
        for run in concurrent.futures.as_completed(runs):
            name, code, timed_out, seconds, output = run.result()
            tests_passed += sum(int(n) for n in PASSED_COUNT.findall(output))
            if code == 0:
                print("passed  %-52s %6.1f s" % (name, seconds), flush=True)
                continue
            reason, tests = describe_failure(code, timed_out, args.timeout, output)
            failures.append((name, tests))
            tests_failed += max(1, len(tests))
            print("FAILED  %-52s %6.1f s  %s" % (name, seconds, reason), flush=True)
            for test in tests:
                print("          " + test)
            print("        the end of its output (all of it in %s):" % os.path.join(logs, name + ".log"))
            for line in output.splitlines()[-TAIL_LINES:]:
                print("        | " + line)

    # Why each program failed, in a few lines, for the test command to repeat after its summary.
    with open(os.path.join(logs, "first-failures.txt"), "w", encoding="utf-8") as summary:
        for name, _ in failures:
            with open(os.path.join(logs, name + ".log"), encoding="utf-8", errors="replace") as log:
                excerpt = first_failure(log.read())
            summary.write("%s:\n%s\n" % (name, "\n".join("  | " + line[:300] for line in excerpt)))

    print("programs: %d passed, %d failed" % (len(programs) - len(failures), len(failures)))
    print("tests of the programs: %d passed, %d failed" % (tests_passed, tests_failed))
    for name, tests in failures:
        print("FAILED: %s%s" % (name, (" (" + ", ".join(tests) + ")") if tests else ""))
    if failures:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
