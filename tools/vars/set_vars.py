#!/usr/bin/env python3
"""set_vars.py - sets the demo's tuning values in a vars file, keeping its lines and their order.

usage: tools/vars/set_vars.py VALUES VARSFILE
  VALUES    lines "name value..." (the name a shell pattern, later lines win; '#' starts a comment)
  VARSFILE  a vars file as the program writes it at exit (one "name value..." a line); rewritten in place

Every value is written with six decimals, as the program writes it, so a run leaves the file unchanged.
A pattern that matches no line of the file is an error: the values name the program's own variables.
"""
import fnmatch
import sys


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    rules = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                rules.append((line[0], [float(v) for v in line[1:]]))
    with open(sys.argv[2], encoding="utf-8") as f:
        lines = f.read().splitlines()
    used = set()
    out = []
    for line in lines:
        parts = line.split()
        if parts:
            for i, (pattern, values) in enumerate(rules):
                if fnmatch.fnmatchcase(parts[0], pattern):
                    if len(values) != len(parts) - 1:
                        raise SystemExit("set_vars: %s takes %d values, not %d" % (parts[0], len(parts) - 1, len(values)))
                    parts = [parts[0]] + ["%f" % v for v in values]
                    used.add(i)
            line = " ".join(parts)
        out.append(line)
    unused = [rules[i][0] for i in range(len(rules)) if i not in used]
    if unused:
        raise SystemExit("set_vars: no variable matches %s" % ", ".join(unused))
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
