#!/usr/bin/env python3
"""Writes the hand-made seeds of the boundary fuzzer: each scenario file of this
folder (fuzz/seeds/*.py but encode.py and this one) into
fuzz/corpus/ProcessMessageFuzz/hand-*, after removing the hand-* written before.
They walk handler paths that no test records: what a handler does only after
other messages, in a certain life, or with certain replies and answers."""
import importlib.util
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import encode  # noqa: E402

corpus = here.parent / "corpus" / "ProcessMessageFuzz"
for old in corpus.glob("hand-*"):
    old.unlink()
encode.OUT = str(corpus)
for script in sorted(here.glob("*.py")):
    if script.name in ("encode.py", "make.py"):
        continue
    spec = importlib.util.spec_from_file_location(script.stem, script)
    spec.loader.exec_module(importlib.util.module_from_spec(spec))
print("%d hand-made seeds in %s" % (len(encode.written), corpus.relative_to(here.parent.parent)))
