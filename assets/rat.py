# The rat, the queen's enemy: a heavy grey-brown body, round ears, a long bare tail.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

FUR = (0.50, 0.45, 0.42)
SKIN = (0.86, 0.62, 0.6)
EYE = (0.04, 0.03, 0.03)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.52, 0.0))
rig.add("head", "body", (0.0, 0.58, 0.5))
rig.add("tail_1", "body", (0.0, 0.42, -0.56))
rig.add("tail_2", "tail_1", (0.0, 0.22, -0.9))

b = kit.Body()
legs = []
for name, x, z, phase in (("fore_l", -0.2, 0.36, 0.0), ("fore_r", 0.2, 0.36, 0.5), ("hind_l", -0.24, -0.34, 0.5), ("hind_r", 0.24, -0.34, 0.0)):
    fore = z > 0
    leg = kit.Leg(name, 1.0 if x > 0 else -1.0, phase, bend=1.0 if fore else -1.0)
    leg.build(rig, b, "body", (x, 0.36, z), (x, 0.2, z + (0.03 if fore else -0.04)), (x, 0.06, z + 0.06), 0.15, FUR, 0.11)
    b.sphere((x, 0.035, z + 0.08), (0.12, 0.07, 0.16), leg.low, SKIN, detail=0)
    legs.append(leg)
b.sphere((0.0, 0.52, 0.0), (0.72, 0.62, 1.2), "body", FUR, detail=2)
b.sphere((0.0, 0.6, 0.75), (0.42, 0.4, 0.52), "head", FUR, detail=2)
b.sphere((0.0, 0.56, 1.0), (0.1, 0.08, 0.08), "head", SKIN, detail=0)
for side in (-1.0, 1.0):
    b.sphere((0.17 * side, 0.84, 0.66), (0.2, 0.2, 0.05), "head", SKIN, (0.0, 0.0, -20.0 * side))
    b.sphere((0.12 * side, 0.7, 0.91), (0.06, 0.06, 0.05), "head", EYE, detail=0)
    for k in range(3):
        b.limb((0.04 * side, 0.57, 1.0), (0.2 * side, 0.54 + 0.03 * k, 1.02 - 0.04 * k), 0.008, "head", EYE)
b.limb((0.0, 0.42, -0.56), (0.0, 0.22, -0.9), 0.07, "tail_1", SKIN)
b.limb((0.0, 0.22, -0.9), (0.0, 0.06, -1.35), 0.05, "tail_2", SKIN)

walker = kit.Walker(legs, tail=("tail_1", "tail_2"), swing=24.0, lunge=0.35)
clips = [walker.idle(2.0), walker.walk("walk", 0.8, 1), walker.attack(0.9), walker.die(1.5)]

if __name__ == "__main__":
    kit.export("rat", b, rig, clips, budget=2500)
