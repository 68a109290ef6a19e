# The turtle: a domed shell over a pale belly, four stumpy legs, a head that lunges from the shell.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

SHELL = (0.42, 0.50, 0.26)
RIM = (0.33, 0.40, 0.2)
SKIN = (0.62, 0.66, 0.40)
EYE = (0.06, 0.05, 0.05)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.35, 0.0))
rig.add("head", "body", (0.0, 0.32, 0.5))
rig.add("tail", "body", (0.0, 0.25, -0.55))

b = kit.Body()
legs = []
for name, x, z, phase in (("fore_l", -0.3, 0.32, 0.0), ("fore_r", 0.3, 0.32, 0.5), ("hind_l", -0.3, -0.32, 0.5), ("hind_r", 0.3, -0.32, 0.0)):
    s = 1.0 if x > 0 else -1.0
    leg = kit.Leg(name, s, phase, bend=1.0 if z > 0 else -1.0)
    leg.build(rig, b, "body", (x, 0.27, z), (x + 0.05 * s, 0.17, z + 0.015), (x + 0.08 * s, 0.07, z + 0.03), 0.15, SKIN, 0.14)
    legs.append(leg)
b.sphere((0.0, 0.4, 0.0), (0.86, 0.55, 1.12), "body", SHELL, detail=2)
b.sphere((0.0, 0.3, 0.0), (0.9, 0.14, 1.16), "body", RIM)
b.sphere((0.0, 0.25, 0.0), (0.74, 0.14, 0.98), "body", SKIN)
b.limb((0.0, 0.3, 0.45), (0.0, 0.36, 0.64), 0.14, "head", SKIN)
b.sphere((0.0, 0.38, 0.72), (0.22, 0.2, 0.28), "head", SKIN)
b.cone((0.0, 0.24, -0.62), (0.08, 0.16, 0.06), "tail", SKIN, (-90.0, 0.0, 0.0), segments=6)
for side in (-1.0, 1.0):
    b.sphere((0.08 * side, 0.42, 0.8), (0.045, 0.045, 0.04), "head", EYE, detail=0)

walker = kit.Walker(legs, tail=("tail",), swing=20.0, lunge=0.3, die="flip")
clips = [walker.idle(2.0), walker.walk("walk", 1.4, 1), walker.attack(1.2), walker.die(1.5)]

if __name__ == "__main__":
    kit.export("turtle", b, rig, clips, budget=2500)
