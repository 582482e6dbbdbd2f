#!/usr/bin/env python3
"""Runs gtest_batch.py over the probe's cases (BatchProbe.cpp) and checks that each case is
reported as it ended, and that the cases after one that took its process down still ran.

  gtest_batch_check.py PROBE_BINARY SCRATCH_DIR
"""

import os
import shutil
import subprocess
import sys

EXPECTED = {
    "Probe.Passes": "passed",
    "Probe.Fails": "failed",
    "Probe.Skips": "skipped",
    "Probe.AbortsTheProcess": "failed",
    "Probe.Hangs": "failed",
    "Probe.PassesAfterTheProcessWentDown": "passed",
    "Probe.FailsTheProcessAsItEnds": "failed",
}


def main():
    probe, scratch = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    shutil.rmtree(scratch, ignore_errors=True)
    results = os.path.join(scratch, "results")
    run = subprocess.run([sys.executable, os.path.join(here, "gtest_batch.py"), "run",
                          "--binary", probe, "--results", results, "--case-timeout", "3"],
                         capture_output=True, text=True, timeout=120)
    print(run.stdout, run.stderr)
    problems = []
    if run.returncode != 0:
        problems.append(f"the run ended with {run.returncode}, though every failure is a case's")
    for case, verdict in EXPECTED.items():
        path = os.path.join(results, case + ".result")
        if not os.path.exists(path):
            problems.append(f"{case}: no result")
            continue
        ended = subprocess.run(["/bin/sh", os.path.join(here, "gtest_case.sh"), path],
                               capture_output=True, text=True)
        code = {"passed": 0, "failed": 1, "skipped": 77}[verdict]
        if ended.returncode != code:
            problems.append(f"{case}: reported with {ended.returncode}, expected {code} "
                            f"({verdict}):\n{ended.stdout}{ended.stderr}")
    listed = os.path.join(scratch, "cases.cmake")
    subprocess.run([sys.executable, os.path.join(here, "gtest_batch.py"), "discover", "--binary",
                    probe, "--results", results, "--name", "probe", "--out", listed], check=True)
    script = open(listed, encoding="utf-8").read()
    for case in EXPECTED:
        if f"add_test([=[{case}]=]" not in script:
            problems.append(f"{case}: no CTest test of its own")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
