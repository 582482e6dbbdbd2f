"""The test command's summary, from each stage's CTest JUnit report (build/<stage>/junit.xml):
what failed, with the end of its output, then each stage's build and CTest times, the tests that
passed (and those that skipped themselves) and the longest three. Exits 1 when a stage failed.
    python3 scripts/test_summary.py LOG_DIR STARTED STAGE...
LOG_DIR holds each stage's console output (STAGE.log), when it started (STAGE.start, seconds
since the epoch) and its workflow's exit code (STAGE.status); STARTED is when the command
started."""

import re
import sys
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def tail(text, lines=60):
    return "\n".join(text.rstrip().splitlines()[-lines:])


def failure(output):
    """A failed test's output but the GoogleTest cases that passed, so that its failures show."""
    passed = re.compile(r"^\[ +(RUN|OK) +\] ")
    return tail("\n".join(line for line in output.splitlines() if not passed.match(line)))


def skipped_by_itself(case):
    """Whether the test told CTest that the machine does not let it run (SKIP_RETURN_CODE): no
    failure, unlike a test that CTest did not run (a fixture's setup failed, say)."""
    skipped = case.find("skipped")
    return skipped is not None and skipped.get("message", "").startswith("SKIP_RETURN_CODE")


def main(log_dir, started, stages):
    logs = Path(log_dir)
    rows, failed = [], False
    totals = {"passed": 0, "failed": 0, "skipped": 0}
    for stage in stages:
        log = logs / f"{stage}.log"
        status_file = logs / f"{stage}.status"
        status = status_file.read_text().strip() if status_file.exists() else "none"
        report = Path("build") / stage / "junit.xml"
        if not report.exists():
            failed = True
            print(f"=== {stage}: no test report, its workflow ended with {status}:"
                  f" the end of {log} ===")
            print(tail(log.read_text(errors="replace")) if log.exists() else "(no log)")
            rows.append((stage, "FAILED", "-", "no tests ran", []))
            continue
        suite = ElementTree.parse(report).getroot()
        cases = suite.findall("testcase")
        passed = [case for case in cases if case.get("status") == "run"]
        skipped = [case for case in cases if skipped_by_itself(case)]
        # CTest's report starts when its tests do (to the second), so the stage's configure and
        # build took until then.
        tested = time.mktime(time.strptime(suite.get("timestamp"), "%Y-%m-%dT%H:%M:%S"))
        build = f"{max(0, tested - float((logs / f'{stage}.start').read_text())):.0f}"
        longest = sorted(cases, key=lambda case: -float(case.get("time", 0)))[:3]
        count = f"{len(passed)} of {len(cases)}" + (f", {len(skipped)} skipped" if skipped else "")
        totals["passed"] += len(passed)
        totals["skipped"] += len(skipped)
        totals["failed"] += len(cases) - len(passed) - len(skipped)
        rows.append((stage, build, suite.get("time"), count,
                     [f"{float(case.get('time')):6.1f} s  {case.get('name')}" for case in longest]))
        if len(passed) + len(skipped) < len(cases) or not cases:
            failed = True
            print(f"=== {stage}: {len(cases) - len(passed) - len(skipped)} of {len(cases)} tests"
                  f" did not pass (the whole run in {log}) ===")
            for case in cases:
                if case.get("status") != "run" and not skipped_by_itself(case):
                    print(f"--- {case.get('name')}: {case.get('status')}"
                          f" after {case.get('time')} s ---")
                    print(failure(case.findtext("system-out") or ""))
        elif status != "0":
            failed = True
            print(f"=== {stage}: its tests passed, but its workflow ended with {status}:"
                  f" the end of {log} ===")
            print(tail(log.read_text(errors="replace")))
    print("=== summary ===")
    width = max(10, *(len(row[3]) for row in rows))
    print(f"{'stage':<12} {'build (s)':>9} {'CTest (s)':>9}  {'passed':<{width}}  the longest")
    for stage, build, tested, count, longest in rows:
        first = longest[0] if longest else ""
        print(f"{stage:<12} {build:>9} {tested:>9}  {count:<{width}}  {first}")
        for line in longest[1:]:
            print(f"{'':<{36 + width}}{line}")
    print(f"the test command took {time.time() - float(started):.1f} s"
          f"{': something FAILED, see above' if failed else ''}")
    # The plain count of every stage's tests, last, as test runners end.
    print(f"{totals['passed']} passed, {totals['failed']} failed"
          + (f", {totals['skipped']} skipped" if totals["skipped"] else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
