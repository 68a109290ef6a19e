# The snake: two coils on the ground, a neck that rises from them and strikes forward.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

SCALES = (0.45, 0.55, 0.2)
BELLY = (0.8, 0.78, 0.5)
EYE = (0.9, 0.8, 0.1)
TONGUE = (0.8, 0.1, 0.1)

rig = kit.Rig()
rig.add("body", "root", (0.0, 0.1, 0.0))
rig.add("neck_1", "body", (0.0, 0.22, 0.1))
rig.add("neck_2", "neck_1", (0.0, 0.4, 0.12))
rig.add("head", "neck_2", (0.0, 0.55, 0.16))
rig.add("tail", "body", (0.3, 0.07, -0.05))

b = kit.Body()
# The coils: a ring of beads each, the lower wide, the upper narrower.
for ring, (radius, y, count, d) in enumerate(((0.3, 0.07, 14, 0.15), (0.2, 0.19, 10, 0.13))):
    for i in range(count):
        a = 2.0 * kit.math.pi * i / count
        at = (radius * kit.math.cos(a), y, radius * kit.math.sin(a))
        b.sphere(at, (d, d * 0.95, d), "body", SCALES if i % 3 else BELLY, detail=0)
for i in range(4):
    t = i / 3.0
    b.sphere((0.3 + 0.06 * t, 0.06 - 0.02 * t, -0.05 - 0.2 * t), (0.12 - 0.06 * t,) * 3, "tail", SCALES, detail=0)
b.limb((0.0, 0.2, 0.08), (0.0, 0.4, 0.12), 0.11, "neck_1", SCALES, detail=1)
b.limb((0.0, 0.4, 0.12), (0.0, 0.54, 0.16), 0.1, "neck_2", SCALES, detail=1)
b.sphere((0.0, 0.58, 0.24), (0.2, 0.13, 0.3), "head", SCALES)
b.limb((0.0, 0.55, 0.38), (0.0, 0.54, 0.46), 0.015, "head", TONGUE)
for side in (-1.0, 1.0):
    b.sphere((0.07 * side, 0.63, 0.3), (0.04, 0.04, 0.04), "head", EYE, detail=0)


def idle(t):
    p = kit.Pose()
    phi = kit.cycle(t, 2.0)
    p.turn("neck_1", (0.0, 10.0 * kit.math.sin(phi), 0.0))
    p.turn("neck_2", (4.0 * kit.math.sin(2 * phi), -6.0 * kit.math.sin(phi - 0.8), 0.0))
    p.turn("head", (0.0, 8.0 * kit.math.sin(phi - 1.6), 0.0))
    p.turn("tail", (0.0, 15.0 * kit.math.sin(phi), 0.0))
    return p


def attack(t):
    p = kit.Pose()
    wind = kit.pulse(t, 0.0, 0.25, 0.45)
    k = kit.pulse(t, 0.25, 0.42, 0.9)
    # The neck leans and straightens, so the head shoots forward at striking height.
    p.turn("neck_1", (-15.0 * wind + 35.0 * k, 0.0, 0.0))
    p.turn("neck_2", (-10.0 * wind - 10.0 * k, 0.0, 0.0))
    p.move("head", (0.0, 0.0, 0.16 * k))
    p.turn("head", (10.0 * wind - 25.0 * k, 0.0, 0.0))
    return p


def die(t):
    p = kit.Pose()
    fall = kit.ease((t - 0.1) / 0.8)
    p.turn("neck_1", (60.0 * fall, 0.0, 20.0 * fall))
    p.turn("neck_2", (30.0 * fall, 0.0, 0.0))
    p.turn("head", (-20.0 * fall, 0.0, 40.0 * fall))
    return p


clips = [kit.Clip("idle", 2.0, idle), kit.Clip("attack", 0.9, attack), kit.Clip("die", 1.5, die)]

if __name__ == "__main__":
    kit.export("snake", b, rig, clips, budget=2500)
