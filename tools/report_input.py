"""What the report scripts share: a refused input named with its place, status 2, and JSON read
from a file under that rule."""

import json
import os
import sys


def fail_input(where, what):
    print(f"{os.path.basename(sys.argv[0])}: {where}: {what}", file=sys.stderr)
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
