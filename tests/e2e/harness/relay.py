"""Windows API calls read from a Wine relay trace.

With HKCU\\Software\\Wine\\Debug "RelayInclude" naming the functions and
WINEDEBUG=-all,+relay,+pid,+timestamp, Wine logs each call of them:

    1345.588:021c:0220:Call shell32.Shell_NotifyIconW(00000000,140050040) ret=14000bffb
    1345.594:021c:0220:Ret  shell32.Shell_NotifyIconW() retval=00000001 ret=14000bffb

(time in seconds, process id, thread id). Arguments are hexadecimal; a
string argument shows its pointer and its text: 00c93b20 L"Hello w\\00f6rld".
"""

import re
from dataclasses import dataclass, field

_PREFIX = r'^(?:(?P<time>\d+\.\d+):)?(?:(?P<pid>[0-9a-f]{4,8}):)?(?P<tid>[0-9a-f]{4,8}):'
_CALL = re.compile(_PREFIX + r'Call (?P<dll>[\w-]+)\.(?P<function>\w+)\((?P<args>.*)\) ret=[0-9a-f]+\s*$')
_RET = re.compile(_PREFIX + r'Ret  (?P<dll>[\w-]+)\.(?P<function>\w+)\(\) retval=(?P<retval>[0-9a-f]+)')
_STRING = re.compile(r'^(?:[0-9a-f]+ )?L?"(?P<text>(?:[^"\\]|\\.)*)"')


@dataclass
class RelayCall:
    """One logged call. ``args`` holds an int per numeric argument and the
    text for a string argument; ``raw_args`` the text as logged; ``retval``
    the returned value once its Ret line was seen."""
    tid: int
    pid: "int | None"
    time: "float | None"
    dll: str
    function: str
    args: list = field(default_factory=list)
    raw_args: list = field(default_factory=list)
    retval: "int | None" = None

    @property
    def name(self):
        """"dll.Function" with the dll in lower case, e.g. "kernel32.Beep"."""
        return f"{self.dll}.{self.function}"


def _split_args(text):
    args, depth, quoted, current, i = [], 0, False, "", 0
    while i < len(text):
        c = text[i]
        if quoted and c == "\\" and i + 1 < len(text):
            current += text[i:i + 2]
            i += 2
            continue
        if c == '"':
            quoted = not quoted
        elif not quoted and c in "([{":
            depth += 1
        elif not quoted and c in ")]}":
            depth -= 1
        elif not quoted and depth == 0 and c == ",":
            args.append(current)
            current = ""
            i += 1
            continue
        current += c
        i += 1
    if current or args:
        args.append(current)
    return args


def _unescape(text):
    out, i = [], 0
    simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "0": "\0"}
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 >= len(text):
            out.append(c)
            i += 1
            continue
        rest = text[i + 1:]
        if rest[:1] == "x" and re.match(r"x[0-9a-fA-F]{2}", rest):
            out.append(chr(int(rest[1:3], 16)))
            i += 4
        elif re.match(r"[0-9a-fA-F]{4}", rest):
            out.append(chr(int(rest[:4], 16)))
            i += 5
        else:
            out.append(simple.get(rest[0], rest[0]))
            i += 2
    return "".join(out)


def _value(raw):
    raw = raw.strip()
    string = _STRING.match(raw)
    if string:
        return _unescape(string["text"])
    try:
        return int(raw, 16)
    except ValueError:
        return raw


def parse_relay_log(text, functions=None):
    """The calls in a relay log, in order.

    ``functions`` limits them to names like "Beep" or "kernel32.Beep" (case
    ignored; a bare name matches in any dll).
    """
    wanted = None
    if functions:
        wanted = {f.lower() for f in functions}
    calls, open_calls = [], {}
    for line in text.splitlines():
        match = _CALL.match(line)
        if match:
            call = RelayCall(
                tid=int(match["tid"], 16),
                pid=int(match["pid"], 16) if match["pid"] else None,
                time=float(match["time"]) if match["time"] else None,
                dll=match["dll"].lower(),
                function=match["function"],
                raw_args=_split_args(match["args"]))
            call.args = [_value(a) for a in call.raw_args]
            open_calls.setdefault((call.tid, call.name), []).append(call)
            if wanted is None or call.name.lower() in wanted or call.function.lower() in wanted:
                calls.append(call)
            continue
        match = _RET.match(line)
        if match:
            key = (int(match["tid"], 16), f"{match['dll'].lower()}.{match['function']}")
            if open_calls.get(key):
                open_calls[key].pop().retval = int(match["retval"], 16)
    return calls
