# The beetle, one of the meadow's critters: a glossy domed back, a small head, six short legs.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

BACK = (0.12, 0.32, 0.22)
DARK = (0.06, 0.06, 0.05)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.06, 0.0))
rig.add("head", "body", (0.0, 0.05, 0.09))

b = kit.Body()
legs = []
feet = (0.1, 0.0, -0.09)
for i, z in enumerate((0.04, 0.0, -0.04)):
    for side, tag in ((-1.0, "l"), (1.0, "r")):
        leg = kit.Leg("leg_%d%s" % (i + 1, tag), side, 0.0 if (i % 2 == 0) == (side < 0) else 0.5, "sweep")
        knee = (0.1 * side, 0.06, z + (feet[i] - z) * 0.5)
        leg.build(rig, b, "body", (0.05 * side, 0.04, z), knee, (0.13 * side, 0.006, feet[i]), 0.015, DARK, 0.012)
        legs.append(leg)
b.sphere((0.0, 0.065, -0.01), (0.2, 0.1, 0.22), "body", BACK, detail=2)
b.sphere((0.0, 0.05, 0.1), (0.09, 0.06, 0.06), "head", DARK)
for side in (-1.0, 1.0):
    b.limb((0.02 * side, 0.06, 0.12), (0.06 * side, 0.08, 0.17), 0.008, "head", DARK)

walker = kit.Walker(legs, swing=22.0, lunge=0.03, die="flip")
clips = [walker.idle(2.0), walker.walk("walk", 0.4, 1), walker.die(1.5)]

if __name__ == "__main__":
    kit.export("beetle", b, rig, clips, budget=1500)
