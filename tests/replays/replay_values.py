#!/usr/bin/env python3
"""What a replay did, from hostsim's JSON Lines on standard input: each exchange (block, command,
attempt, result, reason, the frames as they went), the values it decoded (deviceCode, signal,
value, state code), the fate of each set-request and request file, and how the run ended. Texts
of the signal map (descriptions, meanings) and the layout of the view are left out: those belong
to the one view test."""
import json
import sys


def show(v):
    return "-" if v is None else json.dumps(v, ensure_ascii=False)


for line in sys.stdin:
    r = json.loads(line)
    kind = r["record"]
    if kind == "exchange":
        print("x", r["block"], r["deviceCode"], r["command"], r["serial"], r["attempt"], r["result"], show(r["reason"]),
              show(r.get("by_design")), show(r["request_frame"]), show(r["reply_frame"]))
        for s in r["changed"]:
            print("  =", s["deviceCode"], s["signal"], show(s["value"]), show(s.get("code")), show(s.get("set")))
    elif kind in ("set_request", "request_file"):
        print("fate", r.get("label", r.get("name")), r["outcome"], show(r["command"]))
    elif kind == "summary":
        print("end", show(r["ended_by"]), r["exchanges"], r["taken"])
