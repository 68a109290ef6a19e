# The soldier ant of the colony: a big head with mandibles, six legs on a tripod gait.
# ant.py builds the worker from the same body, smaller and with a lighter head.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

SHELL = (0.36, 0.13, 0.08)
DARK = (0.12, 0.05, 0.04)


def build_ant(size, head_size, jaws):
    def at(x, y, z):
        return (x * size, y * size, z * size)

    rig = kit.Rig()
    rig.add("body", "root", at(0.0, 0.5, 0.2))
    rig.add("head", "body", at(0.0, 0.55, 0.55))
    rig.add("abdomen", "body", at(0.0, 0.55, -0.05))

    b = kit.Body()
    legs = []
    feet = (0.75, 0.2, -0.45)
    for i, z in enumerate((0.38, 0.25, 0.12)):
        for side, tag in ((-1.0, "l"), (1.0, "r")):
            # Tripod: front and back of one side step with the middle of the other.
            phase = 0.0 if (i % 2 == 0) == (side < 0) else 0.5
            leg = kit.Leg("leg_%d%s" % (i + 1, tag), side, phase, "sweep")
            knee = at(0.55 * side, 0.8, z + (feet[i] - z) * 0.4)
            leg.build(rig, b, "body", at(0.12 * side, 0.48, z), knee, at(0.85 * side, 0.03, feet[i]), 0.07 * size, SHELL,
                      0.05 * size, DARK)
            legs.append(leg)
    h = head_size
    b.sphere(at(0.0, 0.58, 0.72), at(0.42 * h, 0.38 * h, 0.42 * h), "head", SHELL, detail=2)
    b.sphere(at(0.0, 0.5, 0.25), at(0.3, 0.28, 0.55), "body", SHELL)
    b.sphere(at(0.0, 0.62, -0.52), at(0.62, 0.56, 0.9), "abdomen", SHELL, detail=2)
    b.limb(at(0.0, 0.52, -0.02), at(0.0, 0.58, -0.14), 0.12 * size, "abdomen", DARK)
    for side in (-1.0, 1.0):
        b.sphere(at(0.15 * side * h, 0.64, 0.84), at(0.1, 0.1, 0.08), "head", DARK, detail=0)
        b.limb(at(0.08 * side, 0.75, 0.85), at(0.25 * side, 1.05, 1.0), 0.035 * size, "head", DARK)
        b.limb(at(0.25 * side, 1.05, 1.0), at(0.3 * side, 0.95, 1.25), 0.03 * size, "head", DARK)
        if jaws:
            b.limb(at(0.12 * side, 0.48, 0.9), at(0.03 * side, 0.45, 1.12), 0.06 * size, "head", DARK)
    walker = kit.Walker(legs, tail=("abdomen",), swing=22.0, lunge=0.35 * size, die="flip")
    return b, rig, walker


if __name__ == "__main__":
    b, rig, walker = build_ant(1.0, 1.25, True)
    clips = [walker.idle(2.0), walker.walk("walk", 0.7, 1), walker.attack(0.8), walker.die(1.5)]
    kit.export("soldier_ant", b, rig, clips, budget=3500)
