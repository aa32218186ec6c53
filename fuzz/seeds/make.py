#!/usr/bin/env python3
"""Writes the hand-made seeds of the boundary fuzzer: each scenario file of this
folder (fuzz/seeds/*.py but encode.py and this one) into
fuzz/corpus/ProcessMessageFuzz/hand-*, after removing the hand-* written before.
They walk handler paths that no test records: what a handler does only after
other messages, in a certain life, or with certain replies and answers."""
import pathlib
import runpy
import sys

sys.dont_write_bytecode = True  # nothing of this folder lands beside the scenarios
here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import encode  # noqa: E402  (the scenarios' "from encode import *" is this one)

corpus = here.parent / "corpus" / "ProcessMessageFuzz"
for old in corpus.glob("hand-*"):
    old.unlink()
encode.OUT = str(corpus)
for script in sorted(here.glob("*.py")):
    if script.name in ("encode.py", "make.py"):
        continue
    runpy.run_path(str(script))
print("%d hand-made seeds in %s" % (len(encode.written), corpus.relative_to(here.parent.parent)))
