#!/usr/bin/python3
"""Checks a metrics page against the Prometheus text format 0.0.4, strictly.

usage: check_exposition.py FILE

Reads FILE (the body of a GET /metrics) and checks, line by line, the grammar
of the format (metric and label names, label values with only the \\\\, \\" and
\\n escapes, sample values, # HELP and # TYPE lines) and the rules a scraper
relies on: UTF-8 throughout, no control characters in any line, each family's
HELP and TYPE once and before its samples, its samples together, no series
twice, counters finite and never negative, histograms with cumulative buckets
ending in le="+Inf" equal to _count. Then it parses the text again with the
Prometheus Python client (python3-prometheus-client) and compares the two.

Prints the samples as JSON on standard output:
  {"families": [{"name", "type", "help", "samples": [{"name", "labels", "value"}]}]}
with NaN and infinities as the strings "NaN", "+Inf" and "-Inf". Exit status:
0 valid, 1 invalid (each problem on standard error), 2 usage, 3 the Python
client is missing.
"""

import json
import math
import re
import sys

METRIC_NAME = re.compile(r"[a-zA-Z_:][a-zA-Z0-9_:]*")
LABEL_NAME = re.compile(r"[a-zA-Z_][a-zA-Z0-9_]*")
VALUE = re.compile(r"[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?|NaN|[+-]Inf")
TIMESTAMP = re.compile(r"-?\d+")
TYPES = {"counter", "gauge", "histogram", "summary", "untyped"}
SUFFIXES = {"histogram": ("_bucket", "_sum", "_count"), "summary": ("", "_sum", "_count")}
ESCAPES = {"\\": "\\", '"': '"', "n": "\n"}
LINE_BREAKERS = {"\u2028", "\u2029"}


class Invalid(Exception):
    pass


def parse_label_value(text, at):
    """The value of the quoted label value at text[at] and the index after it."""
    if at >= len(text) or text[at] != '"':
        raise Invalid("a label value must start with a double quote")
    value = []
    at += 1
    while at < len(text):
        char = text[at]
        if char == '"':
            return "".join(value), at + 1
        if char == "\\":
            if at + 1 >= len(text) or text[at + 1] not in ESCAPES:
                raise Invalid("a backslash in a label value must escape \\, \" or n")
            value.append(ESCAPES[text[at + 1]])
            at += 2
            continue
        value.append(char)
        at += 1
    raise Invalid("a label value is not closed")


def parse_labels(text, at):
    """The labels of the {...} at text[at] and the index after the closing brace."""
    labels = {}
    at += 1
    while True:
        if at < len(text) and text[at] == "}":
            return labels, at + 1
        name = LABEL_NAME.match(text, at)
        if not name:
            raise Invalid("bad label name at column %d" % (at + 1))
        if name.group(0) in labels:
            raise Invalid("label %s given twice" % name.group(0))
        if name.group(0).startswith("__"):
            raise Invalid("label names starting with __ are reserved")
        at = name.end()
        if at >= len(text) or text[at] != "=":
            raise Invalid("a label name must be followed by =")
        value, at = parse_label_value(text, at + 1)
        labels[name.group(0)] = value
        if at < len(text) and text[at] == ",":
            at += 1
        elif at >= len(text) or text[at] != "}":
            raise Invalid("labels must be separated by commas and closed by }")


def parse_value(text):
    if not VALUE.fullmatch(text):
        raise Invalid("bad sample value %r" % text)
    return float(text)


def parse_sample(line):
    name = METRIC_NAME.match(line)
    if not name:
        raise Invalid("a sample must start with a metric name")
    at = name.end()
    labels = {}
    if at < len(line) and line[at] == "{":
        labels, at = parse_labels(line, at)
    rest = line[at:]
    if not rest.startswith(" "):
        raise Invalid("the value must follow one space after the name or labels")
    fields = rest[1:].split(" ")
    if len(fields) > 2 or (len(fields) == 2 and not TIMESTAMP.fullmatch(fields[1])):
        raise Invalid("only a value and an optional timestamp may follow the labels")
    return name.group(0), labels, parse_value(fields[0])


class Family:
    def __init__(self, name):
        self.name = name
        self.type = None
        self.help = None
        self.samples = []
        self.closed = False

    def allows(self, sample_name):
        suffixes = SUFFIXES.get(self.type, ("",))
        return any(sample_name == self.name + suffix for suffix in suffixes)


def check_counter(family):
    if not family.name.endswith("_total"):
        raise Invalid("counter %s should end in _total" % family.name)
    for name, labels, value in family.samples:
        if not math.isfinite(value) or value < 0:
            raise Invalid("counter %s%s has value %r" % (name, labels, value))


def check_histogram(family):
    series = {}
    for name, labels, value in family.samples:
        key = tuple(sorted((k, v) for k, v in labels.items() if k != "le"))
        entry = series.setdefault(key, {"buckets": [], "sum": None, "count": None})
        if name.endswith("_bucket"):
            if "le" not in labels:
                raise Invalid("bucket of %s without le" % family.name)
            entry["buckets"].append((parse_value(labels["le"]), value))
        elif name.endswith("_sum"):
            entry["sum"] = value
        else:
            entry["count"] = value
    for key, entry in series.items():
        buckets = entry["buckets"]
        bounds = [bound for bound, _ in buckets]
        if not buckets or bounds[-1] != math.inf:
            raise Invalid("%s%s has no le=\"+Inf\" bucket last" % (family.name, dict(key)))
        if bounds != sorted(bounds) or len(set(bounds)) != len(bounds):
            raise Invalid("%s%s buckets are not in increasing le order" % (family.name, dict(key)))
        counts = [count for _, count in buckets]
        if any(later < earlier for earlier, later in zip(counts, counts[1:])):
            raise Invalid("%s%s buckets are not cumulative" % (family.name, dict(key)))
        if entry["sum"] is None or entry["count"] is None:
            raise Invalid("%s%s lacks _sum or _count" % (family.name, dict(key)))
        if entry["count"] != counts[-1]:
            raise Invalid("%s%s _count differs from the +Inf bucket" % (family.name, dict(key)))


def check_line_characters(line):
    for char in line:
        if ord(char) < 0x20 or 0x7F <= ord(char) <= 0x9F or char in LINE_BREAKERS:
            raise Invalid("control character U+%04X" % ord(char))


def parse_strictly(text):
    if not text.endswith("\n"):
        raise Invalid("the text must end with a line feed")
    families = {}
    order = []
    current = None
    seen_series = set()
    for number, line in enumerate(text[:-1].split("\n"), start=1):
        try:
            check_line_characters(line)
            if line.startswith("#"):
                parts = line.split(" ", 3)
                if len(parts) < 3 or parts[0] != "#" or parts[1] not in ("HELP", "TYPE"):
                    raise Invalid("only # HELP and # TYPE comments are expected")
                name = parts[2]
                if not METRIC_NAME.fullmatch(name):
                    raise Invalid("bad metric name %r" % name)
                family = families.get(name)
                if family is None:
                    family = families[name] = Family(name)
                    order.append(family)
                elif family.closed or family.samples:
                    raise Invalid("# %s for %s after its samples" % (parts[1], name))
                if current is not None and current is not family:
                    current.closed = True
                current = family
                if parts[1] == "HELP":
                    if family.help is not None:
                        raise Invalid("HELP for %s given twice" % name)
                    family.help = parts[3] if len(parts) == 4 else ""
                else:
                    if family.type is not None:
                        raise Invalid("TYPE for %s given twice" % name)
                    if len(parts) != 4 or parts[3] not in TYPES:
                        raise Invalid("bad TYPE line for %s" % name)
                    family.type = parts[3]
                continue
            name, labels, value = parse_sample(line)
            if current is None or not current.allows(name):
                raise Invalid("sample %s outside its family's # HELP and # TYPE" % name)
            key = (name, tuple(sorted(labels.items())))
            if key in seen_series:
                raise Invalid("series %s%s given twice" % (name, labels))
            seen_series.add(key)
            current.samples.append((name, labels, value))
        except Invalid as problem:
            raise Invalid("line %d: %s: %r" % (number, problem, line)) from None
    for family in order:
        if family.help is None or family.type is None:
            raise Invalid("%s lacks # HELP or # TYPE" % family.name)
        if family.type == "counter":
            check_counter(family)
        elif family.type == "histogram":
            check_histogram(family)
    return order


def same_value(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def compare_with_client(text, families):
    try:
        from prometheus_client.parser import text_string_to_metric_families
    except ImportError:
        print("check_exposition.py: the Prometheus Python client is missing: "
              "run scripts/install-deps.sh python3-prometheus-client", file=sys.stderr)
        sys.exit(3)
    ours = [(name, labels, value) for family in families for name, labels, value in family.samples]
    theirs = [(s.name, s.labels, s.value)
              for metric in text_string_to_metric_families(text) for s in metric.samples]
    if len(ours) != len(theirs):
        raise Invalid("the client parser read %d samples, this check %d" % (len(theirs), len(ours)))
    for (name, labels, value), (their_name, their_labels, their_value) in zip(ours, theirs):
        if name != their_name or labels != their_labels or not same_value(value, their_value):
            raise Invalid("the client parser read %s%s %r where this check read %s%s %r" %
                          (their_name, their_labels, their_value, name, labels, value))


def json_value(value):
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "+Inf" if value > 0 else "-Inf"
    return value


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    try:
        with open(argv[1], "rb") as page:
            text = page.read().decode("utf-8", errors="strict")
        families = parse_strictly(text)
        compare_with_client(text, families)
    except UnicodeDecodeError as problem:
        print("check_exposition.py: not UTF-8: %s" % problem, file=sys.stderr)
        return 1
    except Invalid as problem:
        print("check_exposition.py: %s" % problem, file=sys.stderr)
        return 1
    except ValueError as problem:  # from the client parser
        print("check_exposition.py: the client parser failed: %s" % problem, file=sys.stderr)
        return 1
    summary = {"families": [{
        "name": family.name,
        "type": family.type,
        "help": family.help,
        "samples": [{"name": name, "labels": labels, "value": json_value(value)}
                    for name, labels, value in family.samples],
    } for family in families]}
    json.dump(summary, sys.stdout, ensure_ascii=False)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
