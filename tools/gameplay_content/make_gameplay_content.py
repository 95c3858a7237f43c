#!/usr/bin/env python3
"""Writes the game's gameplay content into an assets folder:

    Game/Levels/Level_01..12.json             level definitions (Pel.LevelConfig)
    Game/Riders/Rider_01..04.json             rider templates
    Game/Roads/Segments/Theme_N/Segment_01..05.json, End.json   road segments of three themes
    Prefabs/PickUps/{Heal,Accelerator,Decelerator,Crowbar}.json pick-up templates

    make_gameplay_content.py ASSETS_DIR

Everything is built from primitives, so the output is the same on every run.

Campaign order: the profile's level n plays the definition at position n modulo 12 of the
id-sorted list, so level 1 plays Level_02 ... level 11 plays Level_12 and level 12 plays
Level_01. Each definition's `index` holds the campaign step it is played at.
"""

import json
import math
import os
import sys

# --- small builders --------------------------------------------------------------------------

def obj(name, components=(), children=(), position=None, rotation=None, scale=None, layer=None, active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    if layer is not None:
        o["layer"] = layer
    t = {}
    if position is not None:
        t["position"] = [round(v, 4) for v in position]
    if rotation is not None:
        t["rotation"] = [round(v, 4) for v in rotation]
    if scale is not None:
        t["scale"] = [round(v, 4) for v in scale]
    if t:
        o["transform"] = t
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def comp(kind, **fields):
    c = {"component": kind}
    c.update(fields)
    return c


def shape(name, mesh, color, position=(0, 0, 0), scale=(1, 1, 1), rotation=None, children=(), extra=()):
    return obj(name, [comp("MeshFilter", mesh=mesh), comp("MeshRenderer", color=color)] + list(extra),
               children, position=position, rotation=rotation, scale=scale)


def burst_particles(name, color, count, speed, size, lifetime, gravity=0.0, play_on_awake=False, loop=False,
                    rate=0.0, shape_type=0, radius=0.3, position=(0, 0.8, 0), active=True):
    system = comp("ParticleSystem",
                  main={"duration": max(lifetime, 0.5), "loop": loop, "playOnAwake": play_on_awake,
                        "startLifetime": {"min": lifetime * 0.6, "max": lifetime},
                        "startSpeed": {"min": speed * 0.5, "max": speed},
                        "startSize": {"min": size * 0.6, "max": size},
                        "startColor": color, "startColor2": color, "gravityModifier": gravity,
                        "simulationSpace": 1, "maxParticles": max(count * 2, 16)},
                  emission={"enabled": True, "rateOverTime": rate,
                            "bursts": [] if count == 0 else
                            [{"time": 0, "minCount": count, "maxCount": count, "cycleCount": 1}]},
                  shape={"enabled": True, "shapeType": shape_type, "radius": radius, "angle": 25})
    return obj(name, [system, comp("ParticleSystemRenderer")], position=position, active=active)


def write(root, rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")

# --- riders ------------------------------------------------------------------------------------

RIDERS = [
    # (id, name, body colour, accent colour, health)
    (1, "Hero", [0.15, 0.45, 0.95, 1], [0.9, 0.9, 0.95, 1], 3),
    (2, "Brawler", [0.85, 0.2, 0.15, 1], [0.2, 0.2, 0.2, 1], 3),
    (3, "Scrapper", [0.95, 0.6, 0.1, 1], [0.3, 0.25, 0.2, 1], 3),
    (4, "Bruiser", [0.55, 0.25, 0.75, 1], [0.15, 0.15, 0.15, 1], 4),
]


def weapon_in_hand(side):
    # A club held down the forearm; shown only while the rider holds a weapon.
    return shape("Weapon", "Cube", [0.45, 0.45, 0.5, 1], position=(0, -0.75, 0.25), scale=(0.12, 0.12, 0.9),
                 rotation=(-30, 0, 0))


def rider(rid, name, color, accent, health):
    bars = [shape(f"Bar{i + 1}", "Cube", [0.2, 0.85, 0.25, 1], position=(-0.45 * (health - 1) / 2 + 0.45 * i, 2.1, 0),
                  scale=(0.36, 0.12, 0.08)) for i in range(health)]
    right_arm = obj("RightArm", [], [shape("Sleeve", "Capsule", color, position=(0, -0.3, 0), scale=(0.18, 0.3, 0.18)),
                                     {**weapon_in_hand("right"), "active": False}],
                    position=(0.32, 0.45, 0))
    left_arm = obj("LeftArm", [], [shape("Sleeve", "Capsule", color, position=(0, -0.3, 0), scale=(0.18, 0.3, 0.18)),
                                   {**weapon_in_hand("left"), "active": False}],
                   position=(-0.32, 0.45, 0))
    # Parts carry their own meshes where nothing hangs below them, to keep the tree small.
    torso = obj("Torso", [], [
        shape("Chest", "Cube", color, position=(0, 0.25, 0), scale=(0.5, 0.6, 0.3),
              children=[shape("Head", "Sphere", accent, position=(0, 0.85, 0), scale=(0.68, 0.57, 1.13))]),
        right_arm, left_arm,
    ], position=(0, 0.85, -0.1))
    bike = shape("Bike", "Cube", accent, position=(0, 0.45, 0), scale=(0.3, 0.25, 1.3), children=[
        shape("FrontWheel", "Cylinder", [0.1, 0.1, 0.1, 1], position=(0, -0.6, 0.46), rotation=(0, 0, 90),
              scale=(2.4, 0.2, 0.46)),
        shape("RearWheel", "Cylinder", [0.1, 0.1, 0.1, 1], position=(0, -0.6, -0.46), rotation=(0, 0, 90),
              scale=(2.4, 0.2, 0.46)),
    ])
    visual = obj("Visual", [comp("Animator", bodyName="Torso", rightArmName="RightArm", leftArmName="LeftArm")],
                 [bike, torso])
    body = obj("Body", [
        comp("Rigidbody", mass=1, drag=0, useGravity=True, isKinematic=False,
             constraints=(1 << 4) | (1 << 5) | (1 << 6)),
        comp("SphereCollider", center=[0, 0.5, 0], radius=0.5),
        comp("Pel.CollisionController", player=""),
    ], [
        visual,
        # Where another rider's body is struck while this rider is ready to attack.
        obj("TouchArea", [comp("BoxCollider", isTrigger=True, center=[0, 0.7, 0], size=[2.4, 1.4, 1.6])],
            layer="EnemyTouchArea"),
        # Where another rider is close enough for this rider to raise its weapon.
        obj("ReachArea", [comp("BoxCollider", isTrigger=True, center=[0, 0.7, 0], size=[5.5, 1.6, 3.0])],
            layer="EnemyInreachArea"),
        burst_particles("Accelerator", [1, 0.55, 0.1, 1], 0, 3, 0.35, 0.4, rate=40, play_on_awake=True, loop=True,
                        shape_type=2, radius=0.15, position=(0, 0.4, -0.9), active=False),
        {**shape("ReadyToAttack", "Sphere", [1, 0.15, 0.1, 1], position=(0, 2.35, 0), scale=(0.25, 0.25, 0.25)),
         "active": False},
        burst_particles("DamageParticle", [1, 0.2, 0.15, 1], 14, 3.5, 0.22, 0.45, gravity=0.6),
        burst_particles("DeathParticle", [0.35, 0.35, 0.35, 1], 40, 5, 0.5, 1.2, gravity=0.3, radius=0.6),
    ] + bars, layer="Rider")
    player = comp("Pel.Player",
                  characterAnimator="Body/Visual",
                  healthBars=[f"Body/Bar{i + 1}" for i in range(health)],
                  visual="Body/Visual",
                  childObject="Body",
                  rightHandWeapon="Body/Visual/Torso/RightArm/Weapon",
                  leftHandWeapon="Body/Visual/Torso/LeftArm/Weapon",
                  acceleratorEffectObject="Body/Accelerator",
                  damageParticle="Body/DamageParticle",
                  deathParticle="Body/DeathParticle",
                  readyToAttackEffect="Body/ReadyToAttack",
                  health=health)
    return {"template": obj(f"Rider_{rid:02d} {name}", [player], [body])}

# --- road segments ------------------------------------------------------------------------------

THEMES = [
    # (number, name, road colour, ground colour, prop colours, prop mesh)
    (0, "City", [0.32, 0.32, 0.35, 1], [0.5, 0.5, 0.52, 1], [[0.7, 0.7, 0.75, 1], [0.55, 0.6, 0.7, 1]], "Cube"),
    (1, "Desert", [0.62, 0.5, 0.34, 1], [0.86, 0.74, 0.5, 1], [[0.35, 0.6, 0.3, 1], [0.7, 0.45, 0.3, 1]], "Cylinder"),
    (2, "Forest", [0.28, 0.26, 0.24, 1], [0.25, 0.5, 0.22, 1], [[0.15, 0.45, 0.15, 1], [0.45, 0.3, 0.18, 1]], "Sphere"),
]

WIDTH = 10.0
HEAL, ACCELERATOR, DECELERATOR, CROWBAR = 0, 1, 2, 3


def control_point(i, position, yaw=0.0, pitch=0.0):
    return obj(f"P{i}", [comp("Tavrik.Spline.SplinePoint")], position=position, rotation=(pitch, yaw, 0))


def arc_points(radius, degrees, turn):
    """Control points of a flat arc starting at the origin facing +z; turn -1 left, +1 right."""
    pts = []
    steps = max(2, int(round(degrees / 30)))
    for i in range(steps + 1):
        a = math.radians(degrees * i / steps)
        x = turn * radius * (1 - math.cos(a))
        z = radius * math.sin(a)
        pts.append(((x, 0, z), turn * degrees * i / steps))
    return pts


def spot(i, kind, x, z, y=0.0):
    return obj(f"Spot{i}", [comp("Pel.PickUpSpawner", type=kind)], position=(x, y, z))


def props(theme, path_points, side_offset=WIDTH / 2 + 3):
    """Roadside decoration beside sampled centre-line points (position, yaw)."""
    number, _, _, _, colors, mesh = theme
    out = []
    for i, ((x, y, z), yaw) in enumerate(path_points):
        for side in (-1, 1):
            a = math.radians(yaw)
            rx, rz = math.cos(a), -math.sin(a)  # the local right of a heading of `yaw` degrees
            px, pz = x + side * side_offset * rx, z + side * side_offset * rz
            h = 2.5 + ((i * 7 + (side + 1) * 3 + number) % 5)
            color = colors[(i + (side > 0)) % len(colors)]
            if mesh == "Cube":
                out.append(shape(f"Prop{i}{'L' if side < 0 else 'R'}", "Cube", color, position=(px, h / 2, pz),
                                 rotation=(0, yaw, 0), scale=(3, h, 3)))
            elif mesh == "Cylinder":
                out.append(shape(f"Prop{i}{'L' if side < 0 else 'R'}", "Cylinder", color, position=(px, h / 4, pz),
                                 scale=(0.7, h / 4, 0.7)))
            else:
                out.append(obj(f"Prop{i}{'L' if side < 0 else 'R'}", [], [
                    shape("Trunk", "Cylinder", colors[1], position=(0, 1, 0), scale=(0.4, 1, 0.4)),
                    shape("Crown", "Sphere", colors[0], position=(0, 2.6, 0), scale=(2.4, h * 0.6, 2.4)),
                ], position=(px, 0, pz)))
    return out


def ground(theme, center, size, yaw=0.0):
    return shape("Ground", "Cube", theme[3], position=(center[0], -0.26, center[1]), rotation=(0, yaw, 0),
                 scale=(size[0], 0.5, size[1]))


def segment(theme, name, points, spots, extra=(), decoration_points=()):
    number, theme_name, road_color = theme[0], theme[1], theme[2]
    children = [control_point(i, p, yaw, pitch) for i, (p, yaw, pitch) in enumerate(points)]
    children += spots
    children += list(extra)
    children += props(theme, decoration_points)
    return {"template": obj(f"{theme_name} {name}", [
        comp("Tavrik.Spline.Spline", auto=True),
        comp("MeshRenderer", color=road_color),
        comp("Road", width=WIDTH, buildSurface=True),
    ], children)}


def theme_segments(theme):
    n = theme[0]
    segs = {}
    # 01 straight, 100 long: every level starts on it (riders take their first distance from z).
    segs["Segment_01"] = segment(theme, "Straight", [((0, 0, 0), 0, 0), ((0, 0, 50), 0, 0), ((0, 0, 100), 0, 0)], [
        spot(0, HEAL, -3, 30), spot(1, ACCELERATOR, 3, 55), spot(2, CROWBAR, 0, 80),
    ], [ground(theme, (0, 50), (40, 104))], [((0, 0, z), 0) for z in (10, 35, 60, 85)])
    # 02 left curve, 03 right curve: quarter circles of radius 40.
    for key, turn, label in (("Segment_02", -1, "Left Curve"), ("Segment_03", 1, "Right Curve")):
        arc = arc_points(40, 90, turn)
        pts = [(p, yaw, 0) for p, yaw in arc]
        mid = arc[len(arc) // 2]
        segs[key] = segment(theme, label, pts, [
            spot(0, DECELERATOR, mid[0][0] + 2 * turn, mid[0][2], 0),
            spot(1, HEAL, arc[1][0][0] - 2 * turn, arc[1][0][2]),
            spot(2, ACCELERATOR, arc[-2][0][0], arc[-2][0][2]),
        ], [ground(theme, (turn * 20, 20), (70, 70))], [(p, yaw) for p, yaw in arc[1:-1]])
    # 04 a hill: climbs 6 units and comes back down over 90.
    segs["Segment_04"] = segment(theme, "Hill", [((0, 0, 0), 0, 0), ((0, 3, 25), 0, -12), ((0, 6, 45), 0, 0),
                                                 ((0, 3, 65), 0, 12), ((0, 0, 90), 0, 0)], [
        spot(0, CROWBAR, 2, 20, 1.8), spot(1, DECELERATOR, -2, 45, 6), spot(2, HEAL, 3, 70, 2.2),
    ], [ground(theme, (0, 45), (40, 94)), shape("HillBody", "Cube", theme[3], position=(0, 1.5, 45),
                                                scale=(16, 3.2, 50))],
        [((0, 0, 5), 0), ((0, 0, 85), 0)])
    # 05 straight with a ramp in the middle lane.
    ramp = obj("Ramp", [comp("BoxCollider", isTrigger=True, center=[0, 0.5, 0], size=[4, 1, 1.2]),
                        comp("Pel.JumpForce")], [
        shape("Wedge", "Cube", [0.95, 0.8, 0.1, 1], position=(0, 0.25, 0), rotation=(-14, 0, 0), scale=(4, 0.25, 2.4)),
        shape("StripeL", "Cube", [0.1, 0.1, 0.1, 1], position=(-1.2, 0.4, 0), rotation=(-14, 0, 0),
              scale=(0.3, 0.27, 2.3)),
        shape("StripeR", "Cube", [0.1, 0.1, 0.1, 1], position=(1.2, 0.4, 0), rotation=(-14, 0, 0),
              scale=(0.3, 0.27, 2.3)),
    ], position=(0, 0, 40), layer="Ramp")
    segs["Segment_05"] = segment(theme, "Ramp", [((0, 0, 0), 0, 0), ((0, 0, 40), 0, 0), ((0, 0, 80), 0, 0)], [
        spot(0, ACCELERATOR, 0, 25), spot(1, CROWBAR, -3, 60), spot(2, DECELERATOR, 3, 15), spot(3, HEAL, 3, 68),
    ], [ground(theme, (0, 40), (40, 84)), ramp], [((0, 0, z), 0) for z in (20, 60)])
    # The theme's end piece: a short straight under a finish arch.
    arch = obj("FinishArch", [], [
        shape("PostL", "Cube", [0.9, 0.9, 0.9, 1], position=(-WIDTH / 2 - 0.5, 2.5, 0), scale=(0.6, 5, 0.6)),
        shape("PostR", "Cube", [0.9, 0.9, 0.9, 1], position=(WIDTH / 2 + 0.5, 2.5, 0), scale=(0.6, 5, 0.6)),
        shape("Banner", "Cube", [0.9, 0.15, 0.15, 1], position=(0, 5, 0), scale=(WIDTH + 1.6, 1, 0.3)),
    ], position=(0, 0, 20))
    segs["End"] = segment(theme, "End", [((0, 0, 0), 0, 0), ((0, 0, 30), 0, 0)], [],
                          [ground(theme, (0, 15), (40, 34)), arch])
    return segs

# --- pick-ups ------------------------------------------------------------------------------------

def pickup(kind, name, visual_children, extra_components=(), extra_children=(), weapon=False):
    fields = {"type": kind, "pickUpParticle": "Particle", "isOneTime": True, "isAvailableForBots": True}
    if weapon:
        fields["weapon"] = "Weapon"
    color = {HEAL: [0.2, 1, 0.3, 1], ACCELERATOR: [1, 0.7, 0.1, 1], DECELERATOR: [0.6, 0.3, 1, 1],
             CROWBAR: [0.8, 0.8, 0.85, 1]}[kind]
    children = [obj("Visual", [], visual_children, position=(0, 0.9, 0)),
                burst_particles("Particle", color, 20, 4, 0.25, 0.6, position=(0, 0.9, 0))]
    children += list(extra_children)
    return {"template": obj(name, [comp("BoxCollider", isTrigger=True, center=[0, 0.75, 0], size=[1.6, 1.5, 1.6]),
                                   comp("Pel.PickUp", **fields)] + list(extra_components), children,
                            layer="PickUp")}


def pickups():
    heal = pickup(HEAL, "Heal", [
        shape("Bar", "Cube", [0.2, 0.9, 0.3, 1], scale=(0.9, 0.3, 0.3)),
        shape("Post", "Cube", [0.2, 0.9, 0.3, 1], scale=(0.3, 0.9, 0.3)),
    ])
    accelerator = pickup(ACCELERATOR, "Accelerator", [
        shape("ArrowA", "Cube", [1, 0.7, 0.1, 1], position=(0.25, 0, 0), rotation=(0, 0, 45), scale=(0.2, 0.7, 0.2)),
        shape("ArrowB", "Cube", [1, 0.7, 0.1, 1], position=(-0.25, 0, 0), rotation=(0, 0, -45), scale=(0.2, 0.7, 0.2)),
        shape("Disc", "Cylinder", [0.3, 0.2, 0.05, 1], position=(0, -0.8, 0), scale=(1.5, 0.03, 1.5)),
    ])
    decelerator = pickup(DECELERATOR, "Decelerator", [
        shape("Barrel", "Cylinder", [0.6, 0.3, 1, 1], scale=(0.8, 0.5, 0.8)),
        shape("Band", "Cylinder", [0.15, 0.15, 0.15, 1], scale=(0.85, 0.08, 0.85)),
    ])
    crowbar = pickup(CROWBAR, "Crowbar", [
        shape("Shaft", "Cube", [0.75, 0.75, 0.8, 1], rotation=(0, 0, 30), scale=(0.12, 1.1, 0.12)),
        shape("Hook", "Cube", [0.75, 0.75, 0.8, 1], position=(0.35, 0.5, 0), rotation=(0, 0, -40),
              scale=(0.12, 0.35, 0.12)),
    ], extra_children=[obj("Weapon", [comp("Pel.Weapon", type=0, damagePower=3, durability=2)])], weapon=True)
    return {"Heal": heal, "Accelerator": accelerator, "Decelerator": decelerator, "Crowbar": crowbar}

# --- levels --------------------------------------------------------------------------------------

# Campaign step k (1..12): theme, bots (rider template indices), kill target, and where the road
# starts in the segment pattern below (which curves, hills, ramps and barrels come first). Difficulty rises
# with the pack's size and toughness (template 3 has 4 health), the knock-outs needed, and a
# level clock that lets bots focus and double up sooner.
CAMPAIGN = [
    (0, [1, 3], 2, 4),
    (0, [1, 3, 1], 2, 2),
    (0, [3, 3, 1], 2, 4),
    (0, [1, 2, 1, 2], 3, 4),
    (1, [1, 2, 3, 1], 3, 8),
    (1, [1, 3, 2, 3], 3, 6),
    (1, [3, 1, 3, 2, 3], 3, 5),
    (1, [1, 3, 2, 3, 1, 3], 4, 8),
    (2, [3, 1, 3, 3, 2, 3], 4, 0),
    (2, [3, 3, 1, 3, 3, 1, 3], 4, 6),
    (2, [3, 3, 2, 3, 1, 3, 3, 3], 5, 5),
    (2, [3, 3, 1, 3, 2, 3, 3, 1, 3, 2], 5, 6),
]
# The road: the first segment is always the straight (riders take their first distance from
# it); the rest cycles through curves, hills and ramps, long enough that nobody reaches the end
# of the road within a level (a rider there wraps back to its start).
ROAD_PATTERN = [4, 2, 1, 3, 0, 4, 3, 2, 1, 0]


def road(step, offset):
    length = 9 + step
    return [0] + [ROAD_PATTERN[(offset + i) % len(ROAD_PATTERN)] for i in range(length - 1)]


def levels():
    out = {}
    for step, (theme, bots, kills, offset) in enumerate(CAMPAIGN, start=1):
        position = step % len(CAMPAIGN)  # the definition's place in the id-sorted list
        out[f"Level_{position + 1:02d}"] = {
            "asset": "Pel.LevelConfig",
            "index": step,
            "theme": theme,
            "killCountToWin": kills,
            "killScore": 40 + 10 * step,
            "winScore": 200 + 100 * step,
            "bots": bots,
            "segments": road(step, offset),
            "maxDuration": 60 - 2 * (step - 1),
            "forceToFinishTime": 44 - 2 * (step - 1),
        }
    return out

# --- main ----------------------------------------------------------------------------------------

def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    for rid, name, color, accent, health in RIDERS:
        write(root, f"Game/Riders/Rider_{rid:02d}.json", rider(rid, name, color, accent, health))
    for theme in THEMES:
        for key, data in theme_segments(theme).items():
            write(root, f"Game/Roads/Segments/Theme_{theme[0]}/{key}.json", data)
    for name, data in pickups().items():
        write(root, f"Prefabs/PickUps/{name}.json", data)
    for name, data in levels().items():
        write(root, f"Game/Levels/{name}.json", data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
