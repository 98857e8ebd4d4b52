"""What the report scripts share: a refused input named with its place, status 2, and JSON read
from a file under that rule."""

import json
import os
import sys


def shown(text):
    """Text from outside (a file's name, an argument) as every message of the project shows it, in
    the one escaper's form (calls/printable.h): printable ASCII and characters above U+009F stand
    for themselves, a backslash is written \\\\, and every other byte, a control byte or one that
    is no UTF-8, is written \\xHH, so that no name can work the terminal."""
    out = []
    for ch in text:
        point = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif 0xDC80 <= point <= 0xDCFF:  # a byte that is no UTF-8, as Python keeps it
            out.append(f"\\x{point - 0xDC00:02X}")
        elif 0x20 <= point < 0x7F or point >= 0xA0:
            out.append(ch)
        else:
            out.append("".join(f"\\x{byte:02X}" for byte in ch.encode("utf-8")))
    return "".join(out)


def fail_input(where, what):
    print(f"{os.path.basename(sys.argv[0])}: {shown(str(where))}: {shown(str(what))}",
          file=sys.stderr)
    sys.exit(2)


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except FileNotFoundError:
        fail_input(path, "no such file")
    except OSError as e:
        fail_input(path, e.strerror)
    except (json.JSONDecodeError, UnicodeDecodeError) as e:
        fail_input(path, f"not JSON: {e}")
