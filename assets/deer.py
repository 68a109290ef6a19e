# The deer of the woods: the stag with antlers; doe.py builds the doe from the same body.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

COAT = (0.62, 0.42, 0.26)
CREAM = (0.93, 0.87, 0.76)
DARK = (0.18, 0.12, 0.09)
ANTLER = (0.85, 0.78, 0.62)


def build_deer(antlers, size=1.0):
    def at(x, y, z):
        return (x * size, y * size, z * size)

    rig = kit.Rig()
    rig.add("body", "root", at(0.0, 1.0, 0.0))
    rig.add("neck", "body", at(0.0, 1.12, 0.45))
    rig.add("head", "neck", at(0.0, 1.52, 0.64))
    rig.add("tail", "body", at(0.0, 1.1, -0.55))

    b = kit.Body()
    legs = []
    # The fore knee sits straight under the shoulder, the hind hock behind the hip, as a deer's do.
    for name, x, z, phase, knee_z, foot_z in (("fore_l", -0.13, 0.38, 0.0, 0.39, 0.38),
                                              ("fore_r", 0.13, 0.38, 0.5, 0.39, 0.38),
                                              ("hind_l", -0.13, -0.38, 0.5, -0.47, -0.4),
                                              ("hind_r", 0.13, -0.38, 0.0, -0.47, -0.4)):
        leg = kit.Leg(name, 1.0 if x > 0 else -1.0, phase, bend=1.0 if z > 0 else -1.0)
        leg.build(rig, b, "body", at(x, 0.92, z), at(x, 0.42, knee_z), at(x, 0.09, foot_z), 0.12 * size, COAT,
                  0.08 * size)
        b.sphere(at(x, 0.04, foot_z + 0.01), at(0.1, 0.08, 0.12), leg.low, DARK, detail=0)
        legs.append(leg)
    b.sphere(at(0.0, 1.0, 0.0), at(0.42, 0.46, 1.15), "body", COAT, detail=2)
    b.sphere(at(0.0, 0.93, 0.05), at(0.34, 0.30, 0.9), "body", CREAM)
    b.sphere(at(0.0, 1.1, -0.58), at(0.12, 0.16, 0.08), "tail", CREAM, detail=0)
    b.limb(at(0.0, 1.1, 0.42), at(0.0, 1.5, 0.62), 0.2 * size, "neck", COAT, detail=1)
    b.sphere(at(0.0, 1.6, 0.72), at(0.21, 0.21, 0.32), "head", COAT)
    b.sphere(at(0.0, 1.54, 0.87), at(0.13, 0.12, 0.15), "head", CREAM, detail=0)
    b.sphere(at(0.0, 1.55, 0.94), at(0.05, 0.04, 0.03), "head", DARK, detail=0)
    for side in (-1.0, 1.0):
        b.cone(at(0.13 * side, 1.7, 0.66), at(0.08, 0.2, 0.05), "head", COAT, (0.0, 0.0, -60.0 * side), segments=6)
        b.sphere(at(0.09 * side, 1.64, 0.82), at(0.04, 0.04, 0.04), "head", DARK, detail=0)
        if antlers:
            b.limb(at(0.05 * side, 1.72, 0.68), at(0.2 * side, 2.0, 0.6), 0.05 * size, "head", ANTLER)
            b.limb(at(0.2 * side, 2.0, 0.6), at(0.3 * side, 2.22, 0.5), 0.04 * size, "head", ANTLER)
            b.limb(at(0.14 * side, 1.9, 0.63), at(0.12 * side, 2.12, 0.76), 0.04 * size, "head", ANTLER)
            b.limb(at(0.22 * side, 2.04, 0.58), at(0.3 * side, 2.14, 0.72), 0.035 * size, "head", ANTLER)
    walker = kit.Walker(legs, tail=("tail",), swing=24.0, lunge=0.3, neck="neck")
    clips = [walker.idle(2.0), walker.walk("walk", 1.0, 1), walker.walk("run", 0.6, 1, 1.6), walker.eat(1.6),
             walker.die(1.5)]
    return b, rig, clips


if __name__ == "__main__":
    b, rig, clips = build_deer(antlers=True)
    kit.export("deer", b, rig, clips, budget=3000)
