#!/usr/bin/env python3
"""Fails each allocation of the boundary fuzzer's single-record seeds in turn.

For every seed of fuzz/corpus/ProcessMessageFuzz that is one record (not a
test's whole life, not a seed this sweep made), in the module as the inputs
before left it and, with --lives, in each prepared life of LIVES (--life NAME:
that one alone; in "service" the desktop service runs): counts the
allocations its record makes (K3_FUZZ_ALLOCATIONS=1), then runs it once for
each of them with that one failing (the input's header), in batches on
several processes. In a prepared life, of the records of each message name
whose count differs there, the one that allocates the most is swept. Every
sanitizer report is printed, by place, with an input that raised it (a leak
with the batch it was found at the end of); the run fails when there is one.
With --merge the inputs that reach edges the corpus does not go into it
(libFuzzer's -merge=1, hit counts aside, in a share per job and then once over
what the shares added) as fail-N-SEED or fail-N-LIFE-SEED (N=0: a seed in a
life with nothing failing).
With --most N at most N of a record's allocations fail, spread over its count
(0: the seeds in the lives alone, with nothing failing; the whole sweep is
some 200 000 inputs).
    scripts/fuzz-sweep.py TARGET [--lives [--life NAME]...] [--merge] [--most N] [--jobs N] [--only REGEX]
                          [--keep DIR]
TARGET is the boundary target of a fuzz build (scripts/fuzz.sh --build)."""
import argparse
import concurrent.futures
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

root = pathlib.Path(__file__).resolve().parent.parent
corpus = root / "fuzz" / "corpus" / "ProcessMessageFuzz"
options = (root / "fuzz" / "ProcessMessageFuzz.options").read_text().split()

# Header byte 0 of a fresh life (fuzz/FuzzRecord.h): bit 0 fresh, then the life.
STARTED, HEADLESS, PENDING, AVATAR, UPDATE, SIGNED_IN, NO_LOG = 2, 4, 8, 16, 32, 64, 128
LIVES = {
    "visible": STARTED,
    "signedin": STARTED | SIGNED_IN,
    "avatar": STARTED | SIGNED_IN | AVATAR,
    "update": STARTED | SIGNED_IN | AVATAR | UPDATE,
    "updateonly": STARTED | UPDATE,
    "headless": STARTED | HEADLESS,
    "pending": STARTED | PENDING | SIGNED_IN,
    "nolog": STARTED | SIGNED_IN | NO_LOG,
    "service": STARTED | SIGNED_IN,
}
# Lives whose records run with the desktop service running: the step that says so first.
SERVICE_STEP = b"\x1e\xfd\x00"
WITH_SERVICE = {"service"}
BATCH = 400
REPORT = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|deadly signal")
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (.+?) (/\S+?)(?::(\d+))?(?::\d+)?$")
OWN = ("/core/", "/window/", "/dialogs/", "/styles/", "/kit/", "/preferences/", "/workflows/", "/utils/",
       "/platform/", "/host/")


def environment(scratch, stacks):
    env = dict(os.environ)
    for d in ("home", "root", "app"):
        (scratch / d).mkdir(parents=True, exist_ok=True)
    env.update(K3_HOME=str(scratch / "home"), K3_SYSTEM_ROOT=str(scratch / "root"), K3_OPEN_URLS="0",
               K3_MAIN_EXECUTABLE=str(scratch / "app" / "k3host"), K3_FUZZ_FAULTS="1",
               UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1")
    # Whole stacks for leaks too (slow): libxml2's frames have no frame pointers.
    env["ASAN_OPTIONS"] = "fast_unwind_on_malloc=0:malloc_context_size=40" if stacks else "detect_leaks=0"
    env.setdefault("K3_FUZZ_HOLD", "")
    return env


def where_in_module(lines):
    """The first few frames of a report's stack in this tree's own code."""
    out = []
    for line in lines:
        m = FRAME.match(line)
        if m and any(part in m.group(2) for part in OWN):
            out.append("%s (%s:%s)" % (m.group(1)[:90], m.group(2).split(str(root) + "/")[-1], m.group(3)))
            if len(out) == 3:
                break
    return out


def split_reports(lines):
    """(kind, frames) for each report in a process's output: a leak report has one per leak."""
    found = []
    for i, line in enumerate(lines):
        if re.search(r"^(Direct|Indirect) leak of", line):
            found.append(("leak", where_in_module(lines[i + 1:i + 40])))
        elif REPORT.search(line) and "LeakSanitizer" not in line:
            found.append((line.strip()[:160], where_in_module(lines[i + 1:i + 60])))
    return found


def run_batch(target, files, env_extra, scratch, stacks):
    """Runs the files one after the other in as few processes as reports allow:
    (counts per file, [(input or batch, kind, frames)]); a failing process's
    whole output is kept in scratch."""
    env = environment(scratch, stacks)
    env.update(env_extra)
    counts, reports = {}, []
    rest = list(files)
    while rest:
        proc = subprocess.run([target, *options, "-timeout=30", "-rss_limit_mb=2048", *map(str, rest)],
                              cwd=scratch, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              errors="replace")
        lines = proc.stdout.splitlines()
        current, done = None, 0
        for line in lines:
            if line.startswith("Running: "):
                current = line[len("Running: "):]
            elif line.startswith("Executed "):
                done += 1
            elif line.startswith("allocations: ") and current:
                counts[current] = int(line.split()[1])
        found = split_reports(lines)
        if not found and proc.returncode != 0:
            found = [("exit %d" % proc.returncode, lines[-5:])]
        if found:
            log = scratch / ("failure-%d.log" % len(list(scratch.glob("failure-*.log"))))
            log.write_text(proc.stdout)
            ended = current if done < len(rest) else "the end of a batch (%s)" % log
            reports.extend((ended, kind, frames) for kind, frames in found)
        if done >= len(rest) or current is None:
            break
        # Go on after the input that ended the process.
        names = [str(f) for f in rest]
        rest = rest[names.index(current) + 1:] if current in names else rest[done + 1:]
    return counts, reports


def in_batches(target, files, env_extra, jobs, folder, stacks):
    counts, reports = {}, []
    batches = [files[i:i + BATCH] for i in range(0, len(files), BATCH)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = [pool.submit(run_batch, target, b, env_extra, folder / str(i), stacks)
                   for i, b in enumerate(batches)]
        for f in futures:
            c, r = f.result()
            counts.update(c)
            reports.extend(r)
    return counts, reports


def merge_into(target, into, sources, scratch):
    """libFuzzer's -merge=1 on edges alone (no hit counts): what sources add to into."""
    env = environment(scratch, False)
    subprocess.run([target, *options, "-merge=1", "-use_counters=0", "-timeout=30", "-rss_limit_mb=2048",
                    str(into), *map(str, sources)], cwd=scratch, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def merge(target, folders, work, jobs):
    """Adds to the corpus the inputs of folders that reach code it does not: each
    share of them is merged into a copy of the corpus on a process of its own,
    then what the shares added is merged once more, so that nothing is kept twice."""
    inputs = sorted(p for f in folders for p in f.iterdir())
    shares = [inputs[i::jobs] for i in range(jobs)]
    found = work / "merge-found"
    found.mkdir(exist_ok=True)

    def share(i):
        into, part = work / ("merge-%d" % i), work / ("merge-%d-inputs" % i)
        into.mkdir(exist_ok=True)
        part.mkdir(exist_ok=True)
        for p in corpus.iterdir():
            shutil.copy(p, into / p.name)
        before = set(os.listdir(into))
        for p in shares[i]:
            os.link(p, part / p.name)
        merge_into(target, into, [part], work / ("scratch-merge-%d" % i))
        for name in set(os.listdir(into)) - before:
            shutil.copy(into / name, found / name)

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(share, range(len(shares))))
    merged = work / "merged"
    merged.mkdir(exist_ok=True)
    for p in corpus.iterdir():
        shutil.copy(p, merged / p.name)
    before = set(os.listdir(merged))
    merge_into(target, merged, [found], work / "scratch-merge")
    # libFuzzer names what it adds by the content's hash: back to the input's own name.
    byhash = {hashlib.sha1(p.read_bytes()).hexdigest(): p.name for p in inputs}
    added = 0
    for name in sorted(set(os.listdir(merged)) - before):
        if name in byhash:
            shutil.copy(merged / name, corpus / byhash[name])
            added += 1
    print("%d of them added to %s" % (added, corpus.relative_to(root)), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("target")
    parser.add_argument("--lives", action="store_true")
    parser.add_argument("--merge", action="store_true")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("K3_JOBS", os.cpu_count() or 1)))
    parser.add_argument("--only", default="", help="seeds whose name matches")
    parser.add_argument("--most", type=int, default=None, help="failing allocations per record at the most")
    parser.add_argument("--keep", help="a folder for the inputs and logs, kept")
    parser.add_argument("--life", action="append", default=[], choices=sorted(LIVES),
                        help="with --lives: only this one (again for more), not the module as left")
    args = parser.parse_args()
    target = str(pathlib.Path(args.target).resolve())
    only = re.compile(args.only)
    seeds = sorted(p for p in corpus.iterdir()
                   if not p.name.startswith(("life-", "fail-")) and only.search(p.name))
    work = pathlib.Path(args.keep or tempfile.mkdtemp(prefix="k3-sweep-"))
    work.mkdir(parents=True, exist_ok=True)
    try:
        lives = {"": None}
        if args.lives:
            lives.update(LIVES)
        if args.life:
            lives = {name: LIVES[name] for name in args.life}
        # Each seed in each life with nothing failing, to count its record's allocations.
        plain, inLives = work / "plain", work / "lives"
        plain.mkdir(exist_ok=True)
        inLives.mkdir(exist_ok=True)
        origin = {}
        for seed in seeds:
            data = seed.read_bytes()
            if len(data) < 3:
                continue
            for life, bits in lives.items():
                head = bytes([data[0] if bits is None else 1 | bits])
                path = inLives / ("fail-0-%s-%s" % (life, seed.name)) if life else plain / seed.name
                steps = (SERVICE_STEP if life in WITH_SERVICE else b"") + data[3:]
                path.write_bytes(head + b"\0\0" + steps)
                origin[str(path)] = (life, seed.name)
        counts, reports = in_batches(target, sorted(map(pathlib.Path, origin)), {"K3_FUZZ_ALLOCATIONS": "1"},
                                     args.jobs, work / "counting", False)
        failing = work / "failing"
        failing.mkdir(exist_ok=True)
        plainCount = {origin[path][1]: n for path, n in counts.items() if not origin[path][0]}
        # In a life, per message name the one record that allocates the most there.
        chosen = {}
        for path, n in counts.items():
            life, name = origin[path]
            if life and plainCount.get(name) != n:
                key = (life, name.rsplit("-", 1)[0])
                if n > chosen.get(key, ("", -1))[1]:
                    chosen[key] = (path, n)
        swept = {path for path, _ in chosen.values()}
        for path, n in counts.items():
            if origin[path][0] and path not in swept:
                continue
            life, name = origin[path]
            data = pathlib.Path(path).read_bytes()
            count = min(n, 0xFFFF)
            most = count if args.most is None else min(count, args.most)
            for k in sorted({1 + i * count // most for i in range(most)}):
                out = failing / ("fail-%d-%s%s" % (k, life + "-" if life else "", name))
                out.write_bytes(data[:1] + bytes([k & 0xFF, k >> 8]) + data[3:])
        variants = sorted(failing.iterdir())
        print("%d seeds in %d lives: %d inputs with one allocation failing" % (len(seeds), len(lives),
                                                                              len(variants)), flush=True)
        _, more = in_batches(target, variants, {}, args.jobs, work / "failing-runs", True)
        reports.extend(more)
        # One entry for each place, with how often and one input that reached it.
        places = {}
        for where, kind, frames in reports:
            key = (re.sub(r"==\d+==|0x[0-9a-f]+", "", kind), tuple(frames))
            places.setdefault(key, []).append(where)
        for (kind, frames), wheres in sorted(places.items(), key=lambda kv: -len(kv[1])):
            print("%d x %s\n    %s\n    e.g. %s" % (len(wheres), kind, "\n    ".join(frames) or "?", wheres[0]))
        if reports:
            print("%d sanitizer reports or failures" % len(reports))
            return 1
        if args.merge:
            merge(target, [failing, inLives], work, args.jobs)
        return 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
