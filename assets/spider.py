# The spider: a round abdomen, red eyes, eight long legs stepping in alternate fours; it rears to strike.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

BODY = (0.16, 0.13, 0.11)
LEG = (0.24, 0.19, 0.15)
EYE = (0.85, 0.1, 0.1)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.45, 0.15))
rig.add("head", "body", (0.0, 0.45, 0.38))
rig.add("abdomen", "body", (0.0, 0.5, -0.05))

b = kit.Body()
legs = []
feet = (0.8, 0.32, -0.12, -0.58)
for i, z in enumerate((0.32, 0.22, 0.12, 0.02)):
    for side, tag in ((-1.0, "l"), (1.0, "r")):
        leg = kit.Leg("leg_%d%s" % (i + 1, tag), side, 0.0 if (i % 2 == 0) == (side < 0) else 0.5, "sweep")
        knee = (0.6 * side, 0.95, z + (feet[i] - z) * 0.45)
        leg.build(rig, b, "body", (0.15 * side, 0.45, z), knee, (0.95 * side, 0.03, feet[i]), 0.07, LEG, 0.05)
        legs.append(leg)
b.sphere((0.0, 0.45, 0.2), (0.44, 0.34, 0.46), "body", BODY, detail=2)
b.sphere((0.0, 0.46, 0.45), (0.2, 0.18, 0.14), "head", BODY)
b.sphere((0.0, 0.58, -0.35), (0.72, 0.62, 0.82), "abdomen", BODY, detail=2)
for side in (-1.0, 1.0):
    for k, (x, y) in enumerate(((0.05, 0.52), (0.1, 0.5), (0.03, 0.47))):
        b.sphere((x * side, y, 0.51 - 0.01 * k), (0.05, 0.05, 0.04), "head", EYE, detail=0)
    b.limb((0.05 * side, 0.42, 0.5), (0.04 * side, 0.32, 0.58), 0.05, "head", LEG)

walker = kit.Walker(legs, tail=("abdomen",), swing=18.0, lunge=0.2, attack="rear", die="flip")
clips = [walker.idle(2.0), walker.walk("walk", 0.5, 1), walker.attack(0.6), walker.die(1.5)]

if __name__ == "__main__":
    kit.export("spider", b, rig, clips, budget=3500)
