# The kitten that hunts rabbits: white fur for its material to tint, green eyes, a long tail.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

FUR = (1.0, 1.0, 1.0)
NOSE = (0.85, 0.45, 0.5)
EYE = (0.35, 0.7, 0.25)
PUPIL = (0.05, 0.05, 0.05)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.30, 0.0))
rig.add("head", "body", (0.0, 0.40, 0.26))
rig.add("tail_1", "body", (0.0, 0.36, -0.26))
rig.add("tail_2", "tail_1", (0.0, 0.52, -0.40))

b = kit.Body()
legs = []
for name, x, z, phase in (("fore_l", -0.08, 0.17, 0.0), ("fore_r", 0.08, 0.17, 0.5), ("hind_l", -0.08, -0.17, 0.5), ("hind_r", 0.08, -0.17, 0.0)):
    fore = z > 0
    leg = kit.Leg(name, 1.0 if x > 0 else -1.0, phase, bend=1.0 if fore else -1.0)
    leg.build(rig, b, "body", (x, 0.26, z), (x, 0.14, z + (0.0 if fore else -0.04)), (x, 0.035, z), 0.075, FUR, 0.065)
    b.sphere((x, 0.025, z + 0.02), (0.075, 0.05, 0.09), leg.low, FUR, detail=0)
    legs.append(leg)
b.sphere((0.0, 0.30, 0.0), (0.28, 0.26, 0.58), "body", FUR, detail=2)
b.sphere((0.0, 0.46, 0.34), (0.28, 0.26, 0.26), "head", FUR)
b.sphere((0.0, 0.42, 0.45), (0.14, 0.10, 0.08), "head", FUR, detail=0)
b.sphere((0.0, 0.45, 0.48), (0.035, 0.03, 0.03), "head", NOSE, detail=0)
b.limb((0.0, 0.36, -0.26), (0.0, 0.52, -0.40), 0.06, "tail_1", FUR)
b.limb((0.0, 0.52, -0.40), (0.0, 0.66, -0.44), 0.055, "tail_2", FUR)
for side in (-1.0, 1.0):
    b.cone((0.08 * side, 0.61, 0.32), (0.1, 0.12, 0.07), "head", FUR, (0.0, 0.0, -15.0 * side), segments=6)
    b.sphere((0.07 * side, 0.49, 0.45), (0.055, 0.055, 0.04), "head", EYE, detail=0)
    b.sphere((0.07 * side, 0.49, 0.47), (0.02, 0.035, 0.01), "head", PUPIL, detail=0)

walker = kit.Walker(legs, tail=("tail_1", "tail_2"), swing=30.0, lunge=0.3)
clips = [walker.idle(2.0), walker.walk("walk", 0.6, 1), walker.attack(0.7), walker.die(1.5)]

if __name__ == "__main__":
    kit.export("kitten", b, rig, clips, budget=2000)
