#!/usr/bin/env python3
"""Renders the signal catalogue (docs/signals.json) as a readable reference (docs/signals.md).

    scripts/render-signal-map.py                  # rewrite docs/signals.md from docs/signals.json
    scripts/render-signal-map.py --check [J M]    # exit 1 when M is not what J renders to

The JSON file is the one source; the Markdown file is generated and never edited by hand.
"""
import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def expr(text):
    """A catalogue expression as a reader writes it."""
    return text.replace(" * ", " × ").replace("*", "×")


def decoding(w):
    d = w["decoding"]
    kind = d["type"]
    if kind == "number":
        text = "{} 16-bit, ÷{}".format("signed" if d["signed"] else "unsigned", d["scale"])
        if "missing" in d:
            text += "; {} gives {}".format(d["missing"]["raw"][2:].upper(), d["missing"]["value"])
        return text
    if kind == "flag":
        def rule(r):
            if isinstance(r, dict):
                return "any byte " + " or ".join(str(v) for v in r["any"])
            if isinstance(r, list):
                return " or ".join(str(v) for v in r)
            return {"nonzero": "not 0", "zero": "0", "other": "otherwise"}[r]
        text = "set (1.0, event {:g}) when {}; clear (0.0, event {:g}) when {}".format(
            d["event"]["set"], rule(d["set"]), d["event"]["clear"], rule(d["clear"]))
        if not (d["clear"] == "other" or (d["set"] == "nonzero" and d["clear"] == "zero")):
            text += "; unchanged otherwise"
        return text
    if kind == "code":
        items = ["{} → {:g}".format(k, v) for k, v in d["values"].items() if k != "other"]
        other = d["values"].get("other")
        items.append("other → {:g}".format(other) if other is not None else "other: unchanged")
        return "code: " + ", ".join(items)
    if kind == "clock":
        return "date and time (7 bytes) → seconds since the epoch; sets the unit's clock"
    raise ValueError("unknown decoding " + kind)


def written_by(entry):
    if not entry["writes"]:
        return "—"
    parts = []
    for w in entry["writes"]:
        text = "{} at {} ({} byte{}): {}".format(w["command"], expr(w["position"]), w["width"],
                                                  "" if w["width"] == 1 else "s", decoding(w))
        if w["when"]:
            text += "; when " + expr(w["when"])
        parts.append(text)
    return "<br>".join(parts)


def set_text(s):
    if s is None:
        return "—"
    command = s["command"]
    if "tag_type" in s:
        command += " (tag type {})".format(s["tag_type"])
    parts = ["{} serial {}".format(command, s["serial"])]
    if "request_file" in s:
        parts.append("with the request file {} ({}=seconds): {}".format(s["request_file"], s["key"], s["conversion"]))
    else:
        conv = "v = setpoint"
        if "multiply" in s:
            conv += " × {:g}".format(s["multiply"])
        conv += ", truncated"
        if s.get("wrap16"):
            conv += ", 16-bit"
        if "accept" in s:
            conv += ", sent only for " + ", ".join(str(v) for v in s["accept"])
        if "map" in s:
            conv += ", " + ", ".join("{} → {}".format(k, v) for k, v in s["map"].items())
        parts.append(conv)
        r = s["range"]
        parts.append("range " + (", ".join(str(v) for v in r["values"]) if "values" in r
                                 else "{:g} to {:g} ({} from INFO byte {})".format(
                                     r["min"], r["max"], s["value"]["encoding"], s["value"]["at"])))
        if "read_back" in s:
            b = s["read_back"]
            parts.append("the read-back shows only {:g} to {:g}: set {:g} to {:g}".format(
                b["min"], b["max"], max(r["min"], b["min"]), min(r["max"], b["max"])))
    parts.append("INFO " + " ; ".join(expr(b) for b in s["info"]))
    if "poll_step" in s:
        parts.append("then poll step {}".format(s["poll_step"]))
    parts.append("acknowledged with Setok" if s["acknowledged"] else "no acknowledgement")
    return "<br>".join(parts)


def presence_text(p):
    if p is None:
        return ""
    return "in use (disabled 0) after {} when {}, else disabled 1".format(p["command"], expr(p["in_use_when"]))


def render(doc):
    out = []
    add = out.append
    add("# Signal map of the driver 0960 plug-in")
    add("")
    add("<!-- Generated from docs/signals.json by scripts/render-signal-map.py; do not edit. -->")
    add("")
    add(doc["description"] + " The same catalogue is installed as `share/lithium-battey/signals.json`.")
    add("")
    add("## Conventions")
    add("")
    for key, text in doc["conventions"].items():
        add("- **{}**: {}".format(key, text))
    add("")
    add("## Replies and their variables")
    add("")
    add("| Command | Request | CID1 | Gate | Variables | Read and derived |")
    add("|---|---|---|---|---|---|")
    for r in doc["replies"]:
        variables = "<br>".join("{}: {}".format(k, v) for k, v in r["variables"].items()) or "—"
        reads = ["{}: byte at {}".format(k, expr(v)) for k, v in r.get("reads", {}).items()]
        reads += ["{} = {}".format(k, expr(v)) for k, v in r.get("derived", {}).items()]
        add("| {} | {} | {} | {} | {} | {} |".format(r["command"], r["request"], r["cid1"], r["gate"] or "—", variables,
                                                    "<br>".join(reads) or "—"))
    add("")
    add("## Signals")
    add("")
    add("| No. | Blocks | Kind | Description | Written by | Presence | Set-request |")
    add("|---|---|---|---|---|---|---|")
    for e in doc["signals"]:
        add("| {} | {} | {} | {} | {} | {} | {} |".format(e["number"], e["blocks"], e["kind"], e["description"],
                                                        written_by(e), presence_text(e["presence"]) or "—",
                                                        set_text(e["set"])))
    add("")
    add("## Texts in resultText")
    add("")
    for t in doc["texts"]:
        add("### {} ({})".format(t["name"], ", ".join(t["commands"])))
        add("")
        add(t["description"])
        add("")
        scope = "Blocks: {}".format(t["blocks"])
        if "own_index" in t:
            scope += ", own index {} only".format(t["own_index"])
        add(scope + ".")
        add("")
        if "pieces" in t:
            add("Begins with `{}`, then in this order:".format(t["label"]))
            add("")
            add("| Key | Value | Position | Bytes |")
            add("|---|---|---|---|")
            for p in t["pieces"]:
                value = p["value"] + (" (password)" if p.get("password") else "")
                add("| {} | {} | {} | {} |".format(p["key"], value, p["position"], p["width"]))
        else:
            add("`{}` with {}".format(t["format"], ", ".join(t["args"])) + (
                "" if "item" not in t else "; then per item `{}` with {} (identifier at {}, {} bytes; {})".format(
                    t["item"]["format"], ", ".join(t["item"]["args"]), expr(t["item"]["id"]["position"]),
                    t["item"]["id"]["width"], t["item"]["rule"])))
        add("")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("json", nargs="?", default=str(ROOT / "docs" / "signals.json"))
    parser.add_argument("markdown", nargs="?", default=str(ROOT / "docs" / "signals.md"))
    args = parser.parse_args()
    with open(args.json, encoding="utf-8") as f:
        text = render(json.load(f))
    target = pathlib.Path(args.markdown)
    if args.check:
        current = target.read_text(encoding="utf-8") if target.exists() else None
        if current != text:
            print("{} is out of date: run scripts/render-signal-map.py".format(target), file=sys.stderr)
            return 1
        return 0
    target.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
