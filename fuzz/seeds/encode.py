"""Writes boundary-fuzzer inputs (fuzz/FuzzRecord.h) from scenarios in Python.

A scenario file of this folder calls seed(NAME, steps, life=..., fail=0) with
steps made by rec(), answer(), cmd() and service(); fuzz/seeds/make.py runs
them all and writes each input as fuzz/corpus/ProcessMessageFuzz/hand-NAME.
Every input written here is a fresh life, so that it does not depend on the
inputs run before it. A record gives its message name as a field (index byte
0xF0), so the inputs outlive changes to the list of handled names.
"""
import os

SOURCES = ["K3Container_BL", "K3Container_UICore", "K3Container_UINative", "ODCS", "Core", "WebUI",
           "K3Prefs_CoreExt", "SelfUpdater"]
# The prepared lives (header byte 0 of a fresh life).
STARTED, HEADLESS, PENDING, AVATAR, UPDATE, SIGNED_IN, NO_LOG = 2, 4, 8, 16, 32, 64, 128
STEP, OPTION, OPTION_BASE, OVERSIZED, NAMED = 0x1E, 0x1F, 0x40, 0x58, 0xF0

OUT = None  # set by make.py: the folder the inputs go to
written = []


def _field(text):
    data = text.encode() if isinstance(text, str) else bytes(text)
    return bytes(c for c in data if c != STEP)


def _optioned(text, options):
    data = _field(text)
    if options == 0 and (not data or data[0] != OPTION):
        return data
    return bytes([OPTION, OPTION_BASE | options]) + data


class reply:
    """A host's reply to one of the module's sends while a record is handled."""

    def __init__(self, text="", late=False, finalize=False, oversized=False):
        self.text, self.late, self.finalize, self.oversized = text, late, finalize, oversized

    def bytes(self):
        if self.oversized:
            return _optioned(self.text, OVERSIZED)
        return _optioned(self.text, (1 if self.late else 0) | (2 if self.finalize else 0))


def rec(name, payload="", replies=(), source="K3Container_BL", version=2, is_async=False, main=False,
        reqid=False, external=False, second=False):
    flags = (1 if version == 2 else 0) | (SOURCES.index(source) << 1) | (16 if is_async else 0) \
        | (32 if main else 0) | (64 if reqid else 0) | (128 if external else 0)
    out = bytes([STEP, NAMED, flags]) + _field(name) + b"\0" + _optioned(payload, 1 if second else 0)
    for r in replies:
        out += b"\0" + (r if isinstance(r, reply) else reply(r)).bytes()
    return out


def answer(receiver, message, text):
    return bytes([STEP, 0xFF, 0]) + _field(receiver) + b"\0" + _field(message) + b"\0" + _field(text)


def cmd(name, value):
    return bytes([STEP, 0xFE, 0]) + _field(name) + b"\0" + _field(value)


def service():
    return bytes([STEP, 0xFD, 0])


# The user-context features the business-logic applet reports ("UserContextData"),
# under the build's default feature prefix (K3_FEATURE_ID_PREFIX).
FEATURE_PREFIX = "com.orbel.tessaro.features.v1."


def feature(name, state, data=""):
    """One feature entry; data is text of the entry's <data> element."""
    attributes = 'id="%s%s" state="%s"' % (FEATURE_PREFIX, name, state)
    if not data:
        return "<feature-entry %s/>" % attributes
    text = data.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return "<feature-entry %s><data>%s</data></feature-entry>" % (attributes, text)


def features(*entries):
    return "<feature-response>%s</feature-response>" % "".join(entries)


def seed(name, steps, life=0, fail=0):
    """Writes hand-NAME: a fresh life brought to life, then the steps; the
    fail-th allocation of the last record fails (0: none)."""
    name = os.path.basename(name)
    name = name[len("hand-"):] if name.startswith("hand-") else name
    data = bytes([1 | (life & 0xFE), fail & 0xFF, (fail >> 8) & 0xFF]) + b"".join(steps)
    path = os.path.join(OUT, "hand-" + name)
    with open(path, "wb") as f:
        f.write(data)
    written.append(path)
    return path
