# The duck of the pond: white with an orange bill and feet; it waddles and dabbles.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

WHITE = (0.97, 0.97, 0.95)
ORANGE = (0.95, 0.6, 0.15)
EYE = (0.05, 0.05, 0.05)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.26, 0.0))
rig.add("head", "body", (0.0, 0.34, 0.12))
rig.add("tail", "body", (0.0, 0.3, -0.18))

b = kit.Body()
legs = []
# The joint seen on a bird's leg is its ankle, which bends back: the foot folds forward.
for name, x, phase in (("leg_l", -0.06, 0.0), ("leg_r", 0.06, 0.5)):
    leg = kit.Leg(name, 1.0 if x > 0 else -1.0, phase, bend=-1.0)
    leg.build(rig, b, "body", (x, 0.17, 0.0), (x, 0.09, -0.02), (x, 0.03, 0.0), 0.03, ORANGE, 0.025)
    b.sphere((x, 0.015, 0.04), (0.08, 0.03, 0.1), leg.low, ORANGE, detail=0)
    legs.append(leg)
b.sphere((0.0, 0.26, 0.0), (0.26, 0.24, 0.4), "body", WHITE, detail=2)
b.sphere((0.0, 0.44, 0.15), (0.17, 0.17, 0.17), "head", WHITE)
b.limb((0.0, 0.33, 0.1), (0.0, 0.42, 0.14), 0.1, "head", WHITE)
b.cone((0.0, 0.43, 0.27), (0.07, 0.1, 0.04), "head", ORANGE, (90.0, 0.0, 0.0), segments=6)
b.cone((0.0, 0.31, -0.24), (0.1, 0.12, 0.04), "tail", WHITE, (-110.0, 0.0, 0.0), segments=6)
for side in (-1.0, 1.0):
    b.sphere((0.055 * side, 0.47, 0.2), (0.03, 0.03, 0.03), "head", EYE, detail=0)
    b.sphere((0.12 * side, 0.28, -0.03), (0.05, 0.15, 0.28), "body", WHITE, (-10.0, 0.0, 0.0))

walker = kit.Walker(legs, tail=("tail",), swing=30.0, lunge=0.1)
clips = [walker.idle(2.0), walker.walk("walk", 0.6, 1), walker.eat(1.2)]

if __name__ == "__main__":
    kit.export("duck", b, rig, clips, budget=1500)
