#!/usr/bin/env python3
"""Thumbnails a list of photos through Tessel's own thumbnail helpers, as the grid does: JOBS
`tessel --thumbnail-helper` processes, each given its next photo as soon as it answered the last
one, writing the freedesktop cache under $XDG_CACHE_HOME. Exits 1 unless every photo was
answered "ok".

    helper_pool.py TESSEL JOBS FLAVOR LIST    (LIST: one absolute path a line)
"""

import os
import selectors
import subprocess
import sys


def main():
    tessel, jobs, flavor, listing = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    with open(listing, encoding="utf-8") as f:
        pending = [line.rstrip("\n") for line in f if line.strip()]
    pending.reverse()
    selector = selectors.DefaultSelector()
    helpers = []
    failed = []
    for _ in range(min(jobs, len(pending))):
        helper = subprocess.Popen([tessel, "--thumbnail-helper"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        helper.asked = None
        helper.answer = b""
        helpers.append(helper)
        selector.register(helper.stdout, selectors.EVENT_READ, helper)

    def give(helper):
        if not pending:
            helper.stdin.close()
            helper.asked = None
            return
        helper.asked = pending.pop()
        helper.stdin.write(flavor.encode() + b"\t" + os.fsencode(helper.asked) + b"\0")
        helper.stdin.flush()

    for helper in helpers:
        give(helper)
    busy = len(helpers)
    while busy:
        for key, _ in selector.select():
            helper = key.data
            chunk = os.read(helper.stdout.fileno(), 4096)
            if not chunk:
                selector.unregister(helper.stdout)
                busy -= 1
                if helper.asked is not None:
                    failed.append(f"{helper.asked}: the helper ended")
                continue
            helper.answer += chunk
            while b"\n" in helper.answer:
                line, helper.answer = helper.answer.split(b"\n", 1)
                if line != b"ok":
                    failed.append(f"{helper.asked}: {line.decode(errors='replace')}")
                give(helper)
    for helper in helpers:
        helper.wait()
    if failed:
        print(f"helper_pool: {len(failed)} photos not thumbnailed, first: {failed[0]}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
