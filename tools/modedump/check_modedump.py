"""Runs modedump end to end: valid JSON out, one table per input line, sound
tables, the strict reader's refusals, and the --tables dump."""
import json
import math
import subprocess
import sys

tool = sys.argv[1]


def run(args, text):
    return subprocess.run([tool] + args, input=text, capture_output=True, text=True, timeout=300)


inputs = [
    {"shape": s, "geo": g, "pos": 0.3, "tune": s % 2 == 0, "imperf": 0.15, "rho": 0.228, "bright": 0.2, "grain": 4}
    for s in range(8) for g in (0.0, 1.0)
]
inputs.append({"shape": 2, "geo": 0.5, "pos": 0.5, "tune": 1, "imperf": 0, "rho": 0.25})  # bright, grain default 0
text = "\n".join(json.dumps(i) for i in inputs) + "\n\n"
r = run([], text)
assert r.returncode == 0, r.stderr
lines = r.stdout.splitlines()
assert len(lines) == len(inputs), (len(lines), len(inputs))
for i, line in enumerate(lines):
    t = json.loads(line)
    for key in ("ratio", "strikeGain", "leftGain", "rightGain"):
        assert len(t[key]) == 256 and all(math.isfinite(v) for v in t[key]), (i, key)
    energy = sum(v * v for v in t["strikeGain"])
    assert abs(energy - 1) < 1e-5, (i, energy)
    pickup = sum(0.5 * s * s * (l * l + r * r) for s, l, r in zip(t["strikeGain"], t["leftGain"], t["rightGain"]))
    assert abs(pickup - 0.0256) < 1e-6, (i, pickup)
    assert 0 <= t["strange"] <= 1 and math.isfinite(t["pitch"]), i
    # %.9g round-trips a float: every printed value is exactly a float.
    for v in t["ratio"]:
        assert float(f"{v:.9g}") == v

# The same input twice gives the same text.
twice = run([], json.dumps(inputs[3]) + "\n" + json.dumps(inputs[3]) + "\n").stdout.splitlines()
assert twice[0] == twice[1]

for bad in ('{"shape": 1, "geo": 0.4}', '{"shape": 1.5, "geo": 0, "pos": 0, "tune": true, "imperf": 0, "rho": 0}',
            '{"shape": 1, "geo": NaN, "pos": 0, "tune": true, "imperf": 0, "rho": 0}',
            '{"shape": 1, "geo": 1e999, "pos": 0, "tune": true, "imperf": 0, "rho": 0}',
            '{"shape": 1, "geo": 0, "pos": 0, "tune": true, "imperf": 0, "rho": 0, "extra": 1}',
            '[1, 2]'):
    r = run([], json.dumps(inputs[0]) + "\n" + bad + "\n")
    assert r.returncode == 1 and "line 2" in r.stderr, (bad, r.returncode, r.stderr)
    assert len(r.stdout.splitlines()) == 1, bad

r = run(["--tables"], "")
assert r.returncode == 0, r.stderr
d = json.loads(r.stdout)
assert len(d["ra"]) == 256 and d["ra"][0] == 0.6593059112317861
assert d["TPAIRS"][:3] == [[0, 1], [1, 0], [1, 1]] and d["MPAIRS"][63] == [32, 1]
assert len(d["koch"]) == 4 and len(d["cantor"]) == 11
assert len(d["bolza"]["s"]) == 9 * len(d["bolza"]["lam"])
assert run(["--bogus"], "").returncode == 2
print("modedump ok")
