# The player's rabbit (and every rabbit of the clans): white fur that the skin's material tints,
# pink ears and nose, dark eyes. Sizes follow the rabbit built from parts in code, so the capsule
# and the mouth rays of the scenes still fit. Clips are the rig's poses, named as it names them.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import creature_kit as kit  # noqa: E402

FUR = (1.0, 1.0, 1.0)
PINK = (0.95, 0.62, 0.66)
EYE = (0.06, 0.05, 0.05)
TEETH = (0.98, 0.98, 0.94)


def build_rabbit(extra=None):
    """The rig and body of a rabbit; `extra(body, rig)` adds a variant's parts (a crown, a bow)."""
    rig = kit.Rig()
    rig.add("body", "root", (0.0, 0.30, -0.05))
    rig.add("chest", "body", (0.0, 0.34, 0.12))
    rig.add("head", "body", (0.0, 0.50, 0.22))
    for side, tag in ((-1.0, "l"), (1.0, "r")):
        rig.add("ear_" + tag, "head", (0.07 * side, 0.70, 0.25))
        rig.add("fore_" + tag, "body", (0.10 * side, 0.22, 0.18))
        rig.add("hind_" + tag, "body", (0.17 * side, 0.24, -0.20))
        rig.add("foot_" + tag, "hind_" + tag, (0.17 * side, 0.07, -0.26))
    rig.add("tail", "body", (0.0, 0.40, -0.44))

    b = kit.Body()
    b.sphere((0.0, 0.33, -0.04), (0.50, 0.48, 0.70), "body", FUR)
    b.sphere((0.0, 0.28, -0.22), (0.58, 0.46, 0.50), "body", FUR)
    b.sphere((0.0, 0.36, 0.16), (0.40, 0.40, 0.38), "chest", FUR)
    b.sphere((0.0, 0.40, -0.46), (0.20, 0.20, 0.20), "tail", FUR, detail=0)
    b.sphere((0.0, 0.60, 0.32), (0.36, 0.34, 0.40), "head", FUR)
    b.sphere((0.0, 0.53, 0.47), (0.22, 0.16, 0.16), "head", FUR, detail=0)
    b.sphere((0.0, 0.56, 0.55), (0.07, 0.05, 0.05), "head", PINK, detail=0)
    b.sphere((0.0, 0.47, 0.53), (0.05, 0.05, 0.015), "head", TEETH, detail=0)
    for side, tag in ((-1.0, "l"), (1.0, "r")):
        b.capsule((0.08 * side, 0.88, 0.26), (0.10, 0.38, 0.05), "ear_" + tag, FUR, (-14.0, 0.0, -12.0 * side))
        b.capsule((0.08 * side, 0.88, 0.285), (0.06, 0.30, 0.02), "ear_" + tag, PINK, (-14.0, 0.0, -12.0 * side), detail=0)
        b.sphere((0.12 * side, 0.65, 0.46), (0.08, 0.08, 0.08), "head", EYE, detail=0)
        b.capsule((0.10 * side, 0.14, 0.18), (0.09, 0.22, 0.09), "fore_" + tag, FUR)
        b.sphere((0.10 * side, 0.04, 0.22), (0.10, 0.07, 0.16), "fore_" + tag, FUR, detail=0)
        b.sphere((0.17 * side, 0.18, -0.20), (0.15, 0.22, 0.28), "hind_" + tag, FUR)
        b.sphere((0.17 * side, 0.05, -0.14), (0.12, 0.07, 0.30), "foot_" + tag, FUR)
    if extra:
        extra(b, rig)
    return b, rig


def hop(t, seconds, hops, stride, height):
    """A bounding gait: hind legs push off, forelegs reach and land first, ears trail."""
    p = kit.Pose()
    phi = kit.cycle(t, seconds / hops)
    s, c = kit.math.sin(phi), kit.math.cos(phi)
    p.turn("body", (-9.0 * stride * c, 0.0, 0.0))
    p.turn("head", (5.0 * stride * c, 0.0, 0.0))
    fore = -30.0 * stride * kit.math.sin(phi + 0.6)
    hind = 34.0 * stride * c
    for tag in ("l", "r"):
        p.turn("fore_" + tag, (fore, 0.0, 0.0))
        p.turn("hind_" + tag, (hind, 0.0, 0.0))
        p.turn("foot_" + tag, (-0.7 * hind, 0.0, 0.0))
        p.turn("ear_" + tag, (-12.0 * stride * kit.math.sin(phi - 1.0), 0.0, 0.0))
    p.turn("tail", (10.0 * s, 0.0, 0.0))
    return p, height * max(0.0, s)


def idle(t):
    p = kit.Pose()
    phi = kit.cycle(t, 2.0)
    breath = 1.0 + 0.035 * kit.math.sin(2.0 * phi)
    p.grow("chest", (breath, breath, breath))
    p.turn("head", (-3.0 * kit.math.sin(2.0 * phi), 14.0 * kit.math.sin(phi), 0.0))
    twitch = kit.pulse(t, 1.2, 1.3, 1.45)
    p.turn("ear_l", (-10.0 * twitch, 0.0, 0.0))
    p.turn("ear_r", (-4.0 * twitch, 0.0, 0.0))
    return p


def crouch(t):
    p = kit.Pose()
    phi = kit.cycle(t, 1.0)
    p.turn("body", (6.0, 0.0, 0.0))
    p.turn("head", (8.0 + 2.0 * kit.math.sin(phi), 0.0, 0.0))
    for tag in ("l", "r"):
        p.turn("fore_" + tag, (-42.0, 0.0, 0.0))
        p.turn("hind_" + tag, (-38.0, 0.0, 0.0))
        p.turn("foot_" + tag, (34.0, 0.0, 0.0))
        p.turn("ear_" + tag, (-38.0, 0.0, 0.0))
    s = 1.0 + 0.02 * kit.math.sin(phi)
    p.grow("chest", (s, s, s))
    return p


def eat(t):
    p = kit.Pose()
    chew = kit.math.sin(kit.cycle(t, 0.3))
    p.turn("body", (5.0, 0.0, 0.0))
    p.turn("head", (28.0 + 9.0 * chew, 0.0, 0.0))
    for tag in ("l", "r"):
        p.turn("fore_" + tag, (-8.0, 0.0, 0.0))
        p.turn("ear_" + tag, (4.0 * chew, 0.0, 0.0))
    return p


def bite(t):
    p = kit.Pose()
    snap = kit.pulse(t, 0.08, 0.28, 0.62)
    p.move("body", (0.0, 0.0, 0.08 * snap))
    p.turn("body", (8.0 * snap, 0.0, 0.0))
    p.move("head", (0.0, 0.0, 0.14 * snap))
    p.turn("head", (-14.0 + 22.0 * snap, 0.0, 0.0))
    for tag in ("l", "r"):
        p.turn("fore_" + tag, (-18.0 * snap, 0.0, 0.0))
        p.turn("hind_" + tag, (12.0 * snap, 0.0, 0.0))
        p.turn("foot_" + tag, (-8.0 * snap, 0.0, 0.0))
        p.turn("ear_" + tag, (-25.0 * snap, 0.0, 0.0))
    return p


def jump(t):
    # The body flies by physics; the clip stretches out, tucks and reaches for the landing.
    p = kit.Pose()
    k = t / 0.6
    p.turn("body", (-20.0 + 40.0 * kit.ease(k), 0.0, 0.0))
    fore = -45.0 + 15.0 * kit.math.sin(kit.math.pi * k)
    hind = 55.0 - 70.0 * kit.ease(k)
    for tag in ("l", "r"):
        p.turn("fore_" + tag, (fore, 0.0, 0.0))
        p.turn("hind_" + tag, (hind, 0.0, 0.0))
        p.turn("foot_" + tag, (-0.5 * hind, 0.0, 0.0))
        p.turn("ear_" + tag, (-30.0 + 20.0 * k, 0.0, 0.0))
    p.turn("head", (-10.0 + 10.0 * k, 0.0, 0.0))
    return p


def jump_lift(t):
    return 0.06 * kit.math.sin(kit.math.pi * t / 0.6)


def die(t):
    p = kit.Pose()
    fall = kit.ease((t - 0.1) / 0.7)
    p.turn("body", (0.0, 0.0, 88.0 * fall))
    p.turn("head", (-20.0 * fall, 0.0, 10.0 * fall))
    limp = kit.ease((t - 0.6) / 0.8)
    for tag, side in (("l", -1.0), ("r", 1.0)):
        p.turn("fore_" + tag, (-35.0 * fall + 10.0 * limp, 0.0, 0.0))
        p.turn("hind_" + tag, (40.0 * fall - 10.0 * limp, 0.0, 0.0))
        p.turn("ear_" + tag, (-50.0 * fall, 0.0, 0.0))
    return p


def clips():
    return [
        kit.Clip("idle", 2.0, idle),
        kit.Clip("walk", 0.8, lambda t: hop(t, 0.8, 2, 1.0, 0.07)[0], lambda t: hop(t, 0.8, 2, 1.0, 0.07)[1]),
        kit.Clip("run", 0.6, lambda t: hop(t, 0.6, 2, 1.6, 0.14)[0], lambda t: hop(t, 0.6, 2, 1.6, 0.14)[1]),
        kit.Clip("jump", 0.6, jump, jump_lift),
        kit.Clip("crouch", 1.0, crouch),
        kit.Clip("eat", 1.2, eat),
        kit.Clip("bite", 0.7, bite),
        kit.Clip("attack", 0.7, bite),
        kit.Clip("die", 1.5, die),
        kit.Clip("down", 1.5, die),  # an escort knocked down lies as the dying do, and gets up by cross-fade
    ]


if __name__ == "__main__":
    body, rig = build_rabbit()
    kit.export("rabbit", body, rig, clips(), budget=2500)
