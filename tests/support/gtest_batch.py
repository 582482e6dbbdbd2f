#!/usr/bin/env python3
"""Runs a GoogleTest program's cases in as few processes as it can, and keeps each case's result
for a CTest test of its own to report.

A case in a process of its own pays for the process and its QApplication every time: hundreds of
cases spent most of their time starting. Here one process runs them all; each CTest test that
names a case prints what its case printed and ends as the case did (gtest_case.sh).

  gtest_batch.py discover --binary B --results DIR --name NAME --out FILE.cmake
                 [--label L]... [--env K=V]... [--workdir D] [--case-timeout S]
      Lists B's cases and writes the CTest script that adds NAME.RunAllCases (runs them, the
      fixture's setup), one test per case named as GoogleTest names it, and NAME.ClearResults
      (removes the results once every case has reported, so that no later run reads them).

  gtest_batch.py run --binary B --results DIR [--case-timeout S]
      Runs every case of B, writing DIR/<case>.result: "passed", "failed" or "skipped" on the
      first line, then everything the case printed.

One process holds the cases only as long as nothing goes wrong with it. A case that crashes or
aborts the process (a sanitizer's report, say), or that runs past the case timeout, fails, and a
new process runs the cases that had not run yet. A process that fails after its last case (a
leak that LeakSanitizer reports as the process ends) has each of its cases run again alone, each
in a process of its own as it once was, so the case it comes from fails; if none fails alone,
this run fails, with the process's report.
"""

import argparse
import ctypes
import os
import selectors
import signal
import subprocess
import sys
import time

RUN = "[ RUN      ] "
ENDS = {"[       OK ] ": "passed", "[  FAILED  ] ": "failed", "[  SKIPPED ] ": "skipped"}


def end_with_parent():
    """Runs in the child before the program starts: the program is killed when this runner ends,
    however it ends (CTest kills it at its timeout), for it runs in a session of its own, out of
    reach of whatever ends the runner's."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def list_cases(binary, workdir):
    listing = subprocess.run([binary, "--gtest_list_tests"], cwd=workdir, capture_output=True,
                             text=True, errors="replace", timeout=120)
    if listing.returncode != 0:
        sys.exit(f"{binary} --gtest_list_tests failed with {listing.returncode}:\n"
                 f"{listing.stdout}{listing.stderr}")
    cases, suite = [], None
    for line in listing.stdout.splitlines():
        if not line.strip():
            continue
        name = line.split("#", 1)[0].strip()
        if not line.startswith(" "):
            suite = name.rstrip(".")
        elif suite is not None:
            cases.append(f"{suite}.{name}")
    # A disabled case is not run, as GoogleTest does not run it unless asked to.
    return [case for case in cases
            if not any(part.startswith("DISABLED_") for part in case.replace("/", ".").split("."))]


def result_file(results, case):
    return os.path.join(results, case.replace("%", "%25").replace("/", "%2F") + ".result")


def cmake_quoted(text):
    equals = "="
    while f"]{equals}]" in text:
        equals += "="
    return f"[{equals}[{text}]{equals}]"


def discover(args):
    cases = list_cases(args.binary, args.workdir)
    fixture = f"{args.name}.cases"
    labels = ";".join(args.label)
    runner = os.path.abspath(__file__)
    report = os.path.join(os.path.dirname(runner), "gtest_case.sh")
    lines = []

    def add(name, command, properties):
        lines.append(f"add_test({cmake_quoted(name)} {' '.join(cmake_quoted(c) for c in command)})")
        props = " ".join(f"{key} {cmake_quoted(value)}" for key, value in properties if value != "")
        lines.append(f"set_tests_properties({cmake_quoted(name)} PROPERTIES {props})")

    add(f"{args.name}.RunAllCases",
        [sys.executable, runner, "run", "--binary", args.binary, "--results", args.results,
         "--case-timeout", str(args.case_timeout), "--workdir", args.workdir],
        [("FIXTURES_SETUP", fixture), ("LABELS", labels),
         ("ENVIRONMENT", ";".join(e.replace(";", "\\;") for e in args.env)),
         ("WORKING_DIRECTORY", args.workdir),
         # Its cases are bounded one by one (--case-timeout); this bounds the whole only loosely.
         ("TIMEOUT", str(max(3600, args.case_timeout * 4)))])
    for case in cases:
        add(case, ["/bin/sh", report, result_file(args.results, case)],
            [("FIXTURES_REQUIRED", fixture), ("LABELS", labels), ("SKIP_RETURN_CODE", "77")])
    add(f"{args.name}.ClearResults", [args.cmake, "-E", "rm", "-rf", "--", args.results],
        [("FIXTURES_CLEANUP", fixture), ("LABELS", labels)])
    with open(args.out + ".tmp", "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(args.out + ".tmp", args.out)


class Batch:
    def __init__(self, args):
        self.binary = args.binary
        self.results = args.results
        self.case_timeout = args.case_timeout
        self.workdir = args.workdir
        self.verdicts = {}

    def record(self, case, verdict, log, note=""):
        self.verdicts[case] = verdict
        with open(result_file(self.results, case), "w", encoding="utf-8",
                  errors="replace") as out:
            out.write(verdict + "\n" + "".join(log))
            if note:
                out.write(f"--- {note}\n")

    def run_process(self, cases, everything):
        """Runs CASES in one process; returns (verdicts of this process, the case it ended in or
        None, how it ended, what it printed outside any case)."""
        command = [self.binary, "--gtest_color=no"]
        if not everything:
            command.append("--gtest_filter=" + ":".join(cases))
        process = subprocess.Popen(command, cwd=self.workdir, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=True,
                                   preexec_fn=end_with_parent)
        selector = selectors.DefaultSelector()
        selector.register(process.stdout, selectors.EVENT_READ)
        # outside: what it printed since its last case ended (all of it, before the first)
        verdicts, outside, log = {}, [], []
        current, started, pending, timed_out = None, 0.0, b"", False

        def take(line):
            nonlocal current, started, log, outside
            if line.startswith(RUN) and current is None:
                current, started, log = line[len(RUN):].strip(), time.monotonic(), [line]
                outside = []
                return
            if current is not None:
                log.append(line)
                for mark, verdict in ENDS.items():
                    # "NAME (3 ms)", or "NAME, where GetParam() = ... (3 ms)"
                    if line.startswith(mark + current) and \
                            line[len(mark) + len(current):][:1] in (" ", ",", "\n", ""):
                        verdicts[current] = verdict
                        self.record(current, verdict, log)
                        current = None
                        return
                return
            outside.append(line)

        while True:
            timeout = None
            if current is not None:
                timeout = max(0.0, started + self.case_timeout - time.monotonic())
            events = selector.select(timeout)
            if not events:
                if current is not None and time.monotonic() >= started + self.case_timeout:
                    timed_out = True
                    os.killpg(process.pid, signal.SIGKILL)
                    break
                continue
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            pending += chunk
            *whole, pending = pending.split(b"\n")
            for line in whole:
                take(line.decode("utf-8", "replace") + "\n")
        if pending:
            take(pending.decode("utf-8", "replace") + "\n")
        selector.close()
        process.stdout.close()
        code = process.wait()
        # Whatever the process left behind (a child it started) goes with it.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if timed_out:
            ending = f"it ran for more than {self.case_timeout} s and was killed"
        elif code < 0:
            ending = f"the process was ended by signal {-code} ({signal.Signals(-code).name})"
        else:
            ending = f"the process ended with exit code {code}"
        if current is not None:
            verdicts[current] = "failed"
            self.record(current, "failed", log,
                        f"{ending} while this case ran, in one process with other cases of "
                        f"{os.path.basename(self.binary)}; the cases after it ran in a new one")
        failed = any(v == "failed" for v in verdicts.values())
        clean = not timed_out and current is None and code == (1 if failed else 0)
        return verdicts, current, clean, ending, outside

    def run(self):
        cases = list_cases(self.binary, self.workdir)
        os.makedirs(self.results, exist_ok=True)
        for name in os.listdir(self.results):
            os.remove(os.path.join(self.results, name))
        begun = time.monotonic()
        processes, unexplained, remaining = 0, [], list(cases)
        while remaining:
            processes += 1
            verdicts, ended_in, clean, ending, outside = self.run_process(
                remaining, everything=remaining == cases)
            if not clean and ended_in is None and verdicts:
                # It failed after its last case: find the case it comes from, alone.
                culprits = self.attribute([c for c, v in verdicts.items() if v == "passed"],
                                          ending, outside)
                processes += len([c for c, v in verdicts.items() if v == "passed"])
                if not culprits and not any(v == "failed" for v in verdicts.values()):
                    unexplained.append(f"{ending} after its last case, and no case fails alone:\n"
                                       + "".join(outside[-200:]))
            if not verdicts and ended_in is None:
                # Nothing ran: the process could not start its cases at all.
                for case in remaining:
                    self.record(case, "failed", outside,
                                f"{ending} before this case ran")
                break
            remaining = [c for c in remaining if c not in self.verdicts]
        counts = {v: list(self.verdicts.values()).count(v) for v in ("passed", "failed", "skipped")}
        print(f"{os.path.basename(self.binary)}: {len(cases)} case{'s' if len(cases) != 1 else ''} "
              f"in {processes} process{'es' if processes > 1 else ''}: {counts['passed']} passed, "
              f"{counts['failed']} failed, {counts['skipped']} skipped, in "
              f"{time.monotonic() - begun:.1f} s")
        for failure in unexplained:
            print(failure)
        return 1 if unexplained else 0

    def attribute(self, cases, ending, outside):
        culprits = []
        for case in cases:
            verdicts, _, clean, alone, _ = self.run_process([case], everything=False)
            if not clean or verdicts.get(case) != "passed":
                culprits.append(case)
                log = open(result_file(self.results, case), encoding="utf-8").read().split("\n", 1)
                self.record(case, "failed", [log[1] if len(log) > 1 else ""] + outside[-200:],
                            f"{ending} after the last case of a process that ran this one with "
                            f"others; run alone, {alone}")
        return culprits


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=["discover", "run"])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--workdir", default=os.getcwd())
    parser.add_argument("--case-timeout", type=int, default=300)
    parser.add_argument("--name")
    parser.add_argument("--out")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--label", action="append", default=[])
    parser.add_argument("--env", action="append", default=[])
    args = parser.parse_args()
    if args.mode == "discover":
        discover(args)
        return 0
    return Batch(args).run()


if __name__ == "__main__":
    sys.exit(main())
