# The fox of the meadows: orange coat, cream muzzle and chest, dark legs, a bushy white-tipped tail.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

COAT = (0.86, 0.45, 0.16)
CREAM = (0.96, 0.90, 0.80)
LEG = (0.22, 0.14, 0.10)
EYE = (0.05, 0.04, 0.03)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.42, 0.0))
rig.add("head", "body", (0.0, 0.52, 0.30))
rig.add("tail_1", "body", (0.0, 0.46, -0.30))
rig.add("tail_2", "tail_1", (0.0, 0.42, -0.50))

b = kit.Body()
legs = []
for name, x, z, phase in (("fore_l", -0.08, 0.2, 0.0), ("fore_r", 0.08, 0.2, 0.5), ("hind_l", -0.08, -0.2, 0.5), ("hind_r", 0.08, -0.2, 0.0)):
    fore = z > 0
    leg = kit.Leg(name, 1.0 if x > 0 else -1.0, phase, bend=1.0 if fore else -1.0)
    knee = (x, 0.19, z + (0.005 if fore else -0.05))
    leg.build(rig, b, "body", (x, 0.38, z), knee, (x, 0.035, z + 0.01), 0.08, LEG, 0.06)
    legs.append(leg)
b.sphere((0.0, 0.42, 0.0), (0.26, 0.26, 0.64), "body", COAT)
b.sphere((0.0, 0.40, 0.20), (0.22, 0.25, 0.26), "body", CREAM, detail=0)
b.sphere((0.0, 0.56, 0.40), (0.22, 0.20, 0.22), "head", COAT)
b.cone((0.0, 0.53, 0.55), (0.11, 0.18, 0.10), "head", CREAM, (90.0, 0.0, 0.0))
b.sphere((0.0, 0.53, 0.64), (0.04, 0.04, 0.04), "head", EYE, detail=0)
b.sphere((0.0, 0.42, -0.44), (0.14, 0.14, 0.30), "tail_1", COAT, (-20.0, 0.0, 0.0), detail=0)
b.sphere((0.0, 0.37, -0.62), (0.11, 0.11, 0.16), "tail_2", CREAM, detail=0)
for side in (-1.0, 1.0):
    b.cone((0.06 * side, 0.70, 0.38), (0.08, 0.14, 0.05), "head", COAT, (0.0, 0.0, -12.0 * side), segments=6)
    b.sphere((0.06 * side, 0.60, 0.49), (0.035, 0.035, 0.035), "head", EYE, detail=0)

walker = kit.Walker(legs, tail=("tail_1", "tail_2"), swing=28.0, lunge=0.25)
clips = [walker.idle(2.0), walker.walk("walk", 0.8, 1), walker.walk("run", 0.5, 1, 1.5), walker.eat(1.2),
         walker.attack(0.7), walker.die(1.5)]

if __name__ == "__main__":
    kit.export("fox", b, rig, clips, budget=1500)
