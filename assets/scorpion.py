# The scorpion: a flat body, two claws held forward, six legs, a tail curled over the back to sting.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

SHELL = (0.55, 0.38, 0.18)
DARK = (0.2, 0.12, 0.06)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.2, 0.0))
rig.add("head", "body", (0.0, 0.2, 0.3))
rig.add("tail_1", "body", (0.0, 0.24, -0.34))
rig.add("tail_2", "tail_1", (0.0, 0.42, -0.5))
rig.add("tail_3", "tail_2", (0.0, 0.62, -0.44))

b = kit.Body()
legs = []
feet = (0.32, 0.02, -0.3)
for i, z in enumerate((0.15, 0.0, -0.15)):
    for side, tag in ((-1.0, "l"), (1.0, "r")):
        leg = kit.Leg("leg_%d%s" % (i + 1, tag), side, 0.0 if (i % 2 == 0) == (side < 0) else 0.5, "sweep")
        knee = (0.34 * side, 0.24, z + (feet[i] - z) * 0.5)
        leg.build(rig, b, "body", (0.16 * side, 0.16, z), knee, (0.46 * side, 0.02, feet[i]), 0.045, SHELL, 0.035, DARK)
        legs.append(leg)
b.sphere((0.0, 0.2, 0.0), (0.5, 0.2, 0.72), "body", SHELL, detail=2)
b.sphere((0.0, 0.22, 0.3), (0.3, 0.14, 0.22), "head", SHELL)
b.sphere((0.0, 0.3, -0.42), (0.2, 0.2, 0.24), "tail_1", SHELL, detail=0)
b.sphere((0.0, 0.5, -0.48), (0.16, 0.22, 0.16), "tail_2", SHELL, detail=0)
b.sphere((0.0, 0.64, -0.36), (0.14, 0.14, 0.18), "tail_3", SHELL, detail=0)
b.cone((0.0, 0.6, -0.22), (0.06, 0.14, 0.06), "tail_3", DARK, (120.0, 0.0, 0.0), segments=6)
for side in (-1.0, 1.0):
    b.sphere((0.06 * side, 0.29, 0.36), (0.04, 0.04, 0.04), "head", DARK, detail=0)
    b.limb((0.12 * side, 0.2, 0.36), (0.26 * side, 0.2, 0.5), 0.06, "head", SHELL)
    b.sphere((0.3 * side, 0.2, 0.6), (0.2, 0.12, 0.3), "head", SHELL, detail=0)

walker = kit.Walker(legs, tail=("tail_1", "tail_2", "tail_3"), swing=20.0, lunge=0.2,
                    attack="sting", die="flip")
clips = [walker.idle(2.0), walker.walk("walk", 0.6, 1), walker.attack(0.8), walker.die(1.5)]

if __name__ == "__main__":
    kit.export("scorpion", b, rig, clips, budget=3000)
