# The king of the clan: the rabbit with a gold crown (the fur colour is his material's).
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402
import rabbit  # noqa: E402

GOLD = (0.95, 0.75, 0.2)
JEWEL = (0.8, 0.1, 0.15)


def crown(size, points, jewel):
    def add(b, rig):
        y = 0.76
        b.lathe([(0.0, 0.5), (0.5, 0.5), (0.5, -0.5), (0.0, -0.5)], 10, (0.0, y, 0.31), (size, 0.06, size), "head", GOLD)
        for i in range(points):
            a = 2.0 * kit.math.pi * i / points
            at = (0.5 * size * kit.math.cos(a), y + 0.06, 0.31 + 0.5 * size * kit.math.sin(a))
            b.cone(at, (0.035, 0.07, 0.035), "head", GOLD, segments=5)
        if jewel:
            b.sphere((0.0, y, 0.31 + 0.5 * size), (0.04, 0.04, 0.02), "head", JEWEL, detail=0)
    return add


if __name__ == "__main__":
    body, rig = rabbit.build_rabbit(crown(0.2, 5, True))
    kit.export("king_rabbit", body, rig, rabbit.clips(), budget=2800)
