#!/usr/bin/env python3
"""Writes the game's gameplay content into an assets folder:

    Game/Levels/Level_01..12.json             level definitions (Pel.LevelConfig)
    Game/Riders/Rider_01..04.json             rider templates
    Game/Roads/Segments/Theme_N/Segment_01..05.json, End.json   road segments of three themes
    Prefabs/PickUps/{Heal,Accelerator,Decelerator,Crowbar}.json pick-up templates

    make_gameplay_content.py ASSETS_DIR

Everything is built from primitives and generated textures ("Generated/..."), so the output is the
same on every run. A road segment carries its theme's sky (Environment) and a Pel.Scenery that builds
the ground and roadside props when the segment loads.

Campaign order: the profile's level n plays the definition at position n modulo 12 of the
id-sorted list, so level 1 plays Level_02 ... level 11 plays Level_12 and level 12 plays
Level_01. Each definition's `index` holds the campaign step it is played at.
"""

import json
import math
import os
import sys
import zlib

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


def renderer(color, shader=None, texture=None):
    r = comp("MeshRenderer", color=color)
    if shader is not None:
        r["shader"] = shader
    if texture is not None:
        r["texture"] = texture
    return r


def shape(name, mesh, color, position=(0, 0, 0), scale=(1, 1, 1), rotation=None, children=(), extra=(), texture=None):
    return obj(name, [comp("MeshFilter", mesh=mesh), renderer(color, texture=texture)] + list(extra),
               children, position=position, rotation=rotation, scale=scale)


def part(name, mesh, color, position, scale, rotation=None, shader=None, texture=None):
    """A body or bike part; its transform lists the scale before the rotation."""
    t = {"position": list(position), "scale": list(scale)}
    if rotation is not None:
        t["rotation"] = list(rotation)
    return {"name": name, "transform": t,
            "components": [comp("MeshFilter", mesh=mesh), renderer(color, shader, texture)]}


# A colour just under full alpha puts a textured quad in the blended pass, so its soft edge shows.
TEXTURED = [1, 1, 1, 0.99]


def ground_blob(name, height, scale, color=TEXTURED, texture="Generated/Blob"):
    """A soft disc lying on the ground under a rider or pick-up (a plane is 10 units across)."""
    return part(name, "Plane", color, (0, height, 0), (scale[0], 1, scale[1]), shader="Unlit/Texture",
                texture=texture)


def particles(name, main, emission, shape_fields, position, active=True, texture=None, extra=None):
    system = comp("ParticleSystem", main=main, emission=emission, shape=shape_fields)
    if extra:
        system.update(extra)
    render = comp("ParticleSystemRenderer")
    if texture is not None:
        render["texture"] = texture
    return obj(name, [system, render], position=position, active=active)


def burst_particles(name, color, count, speed, size, lifetime, gravity=0.0, play_on_awake=False, loop=False,
                    rate=0.0, shape_type=0, radius=0.3, position=(0, 0.8, 0), active=True, color2=None,
                    texture=None):
    main = {"duration": max(lifetime, 0.5), "loop": loop, "playOnAwake": play_on_awake,
            "startLifetime": {"min": lifetime * 0.6, "max": lifetime},
            "startSpeed": {"min": speed * 0.5, "max": speed},
            "startSize": {"min": size * 0.6, "max": size},
            "startColor": color, "startColor2": color if color2 is None else color2, "gravityModifier": gravity,
            "simulationSpace": 1, "maxParticles": max(count * 2, 16)}
    emission = {"enabled": True, "rateOverTime": rate,
                "bursts": [] if count == 0 else [{"time": 0, "minCount": count, "maxCount": count, "cycleCount": 1}]}
    return particles(name, main, emission, {"enabled": True, "shapeType": shape_type, "radius": radius, "angle": 25},
                     position, active, texture)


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

# Colours every rider shares: the bike's metal and rubber, the riding suit and the helmet's trim.
METAL = [0.72, 0.74, 0.78, 1]
BLACK = [0.1, 0.1, 0.11, 1]
TYRE = [0.07, 0.07, 0.08, 1]
SUIT = [0.16, 0.17, 0.22, 1]
TRIM = [0.95, 0.95, 0.95, 1]
VISOR = [0.06, 0.08, 0.12, 1]
HEADLIGHT = [1, 0.95, 0.7, 1]
WHEEL_RADIUS = 0.33


def wheel(name, z):
    # Pel.RiderLook spins the wheel about its x axis; the two spokes show it turning.
    return obj(name, [], [
        part("Tyre", "Cylinder", TYRE, (0, 0, 0), (2 * WHEEL_RADIUS, 0.1, 2 * WHEEL_RADIUS), rotation=(0, 0, 90)),
        part("SpokeA", "Cube", METAL, (0, 0, 0), (0.22, 0.5, 0.07)),
        part("SpokeB", "Cube", METAL, (0, 0, 0), (0.22, 0.07, 0.5)),
    ], position=(0, WHEEL_RADIUS, z))


def motorbike(color, accent):
    """A motorbike pointing along +z: frame in the accent colour, tank and tail in the rider's colour."""
    return obj("Bike", [], [
        part("Frame", "Cube", accent, (0, 0.52, 0), (0.26, 0.24, 1.0)),
        part("Tank", "Cube", color, (0, 0.72, 0.22), (0.36, 0.24, 0.5)),
        part("Seat", "Cube", BLACK, (0, 0.72, -0.28), (0.3, 0.1, 0.5)),
        part("Tail", "Cube", color, (0, 0.66, -0.62), (0.26, 0.16, 0.3)),
        part("Fork", "Cube", METAL, (0, 0.58, 0.56), (0.08, 0.62, 0.08), rotation=(-22, 0, 0)),
        part("Handlebar", "Cube", BLACK, (0, 0.9, 0.5), (0.78, 0.06, 0.06)),
        part("Headlight", "Cube", HEADLIGHT, (0, 0.78, 0.64), (0.2, 0.16, 0.06), shader="Unlit/Color"),
        part("Exhaust", "Cylinder", METAL, (0.17, 0.4, -0.4), (0.09, 0.3, 0.09), rotation=(90, 0, 0)),
        wheel("FrontWheel", 0.64),
        wheel("RearWheel", -0.56),
    ], position=(0, 0, 0))


def arm(name, x, color):
    # A club held down the forearm; shown only while the rider holds a weapon.
    weapon = shape("Weapon", "Cube", [0.45, 0.45, 0.5, 1], position=(0, -0.5, 0.35), scale=(0.12, 0.12, 0.9),
                   rotation=(-30, 0, 0))
    return obj(name, [], [
        part("Sleeve", "Cube", color, (0, -0.15, 0.18), (0.16, 0.16, 0.45), rotation=(30, 0, 0)),
        {**weapon, "active": False},
    ], position=(x, 0.45, 0))


def torso(color):
    """The rider's upper body leaning over the tank, under a helmet in the rider's colour."""
    return obj("Torso", [], [
        part("Chest", "Cube", color, (0, 0.25, 0.02), (0.5, 0.55, 0.3), rotation=(18, 0, 0)),
        part("Stripe", "Cube", TRIM, (0, 0.3, -0.12), (0.12, 0.5, 0.08), rotation=(18, 0, 0)),
        part("Helmet", "Sphere", color, (0, 0.72, 0.1), (0.44, 0.44, 0.48)),
        part("Visor", "Cube", VISOR, (0, 0.72, 0.3), (0.34, 0.15, 0.1)),
        part("Crest", "Cube", TRIM, (0, 0.92, 0.08), (0.08, 0.06, 0.4)),
        arm("RightArm", 0.3, color),
        arm("LeftArm", -0.3, color),
    ], position=(0, 0.85, -0.1))


def legs():
    # Right leg first; the feet rest on the pegs ahead of the seat.
    out = []
    for side, label in ((1, "R"), (-1, "L")):
        out += [
            part(f"Thigh{label}", "Cube", SUIT, (side * 0.2, 0.8, -0.05), (0.16, 0.16, 0.5)),
            part(f"Shin{label}", "Cube", SUIT, (side * 0.23, 0.55, 0.18), (0.15, 0.46, 0.15), rotation=(-15, 0, 0)),
            part(f"Boot{label}", "Cube", BLACK, (side * 0.23, 0.34, 0.25), (0.17, 0.12, 0.26)),
        ]
    return out


def dust():
    """Soft puffs thrown up behind the rear wheel while riding; they fade as they rise."""
    main = {"duration": 1, "loop": True, "playOnAwake": True,
            "startLifetime": {"min": 0.45, "max": 0.7}, "startSpeed": {"min": 0.4, "max": 1.0},
            "startSize": {"min": 0.35, "max": 0.6},
            "startColor": [0.82, 0.78, 0.7, 0.9], "startColor2": [0.66, 0.62, 0.56, 0.7],
            "gravityModifier": -0.05, "simulationSpace": 1, "maxParticles": 12}
    fade = {"colorOverLifetime": {"enabled": True, "color": {"colorKeys": [[1, 1, 1, 0], [1, 1, 1, 1]],
                                                             "alphaKeys": [[1, 0], [0, 1]]}}}
    return particles("Dust", main, {"enabled": True, "rateOverTime": 14.0},
                     {"enabled": True, "shapeType": 0, "radius": 0.15, "angle": 35}, (0, 0.1, -0.75),
                     texture="Generated/Glow", extra=fade)


def rider(rid, name, color, accent, health):
    bars = [shape(f"Bar{i + 1}", "Cube", [0.2, 0.85, 0.25, 1], position=(-0.45 * (health - 1) / 2 + 0.45 * i, 2.1, 0),
                  scale=(0.36, 0.12, 0.08)) for i in range(health)]
    visual = obj("Visual", [comp("Animator", bodyName="Torso", rightArmName="RightArm", leftArmName="LeftArm")],
                 [motorbike(color, accent), torso(color)] + legs())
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
                        shape_type=2, radius=0.15, position=(0, 0.4, -0.9), active=False, texture="Generated/Glow"),
        {**shape("ReadyToAttack", "Sphere", [1, 0.15, 0.1, 1], position=(0, 2.35, 0), scale=(0.25, 0.25, 0.25)),
         "active": False},
        dust(),
        # Sparks: yellow-white cooling to orange.
        burst_particles("DamageParticle", [1, 0.9, 0.35, 1], 14, 3.5, 0.22, 0.45, gravity=0.6,
                        color2=[1, 0.45, 0.1, 1], texture="Generated/Glow"),
        burst_particles("DeathParticle", [0.35, 0.35, 0.35, 1], 40, 5, 0.5, 1.2, gravity=0.3, radius=0.6,
                        texture="Generated/Glow"),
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
    look = comp("Pel.RiderLook", frontWheel="Body/Visual/Bike/FrontWheel", rearWheel="Body/Visual/Bike/RearWheel",
                wheelRadius=WHEEL_RADIUS, shadow="Shadow")
    # The shadow sits beside the body, not under it: Pel.RiderLook keeps it on the road below the body.
    return {"template": obj(f"Rider_{rid:02d} {name}", [player, look],
                            [body, ground_blob("Shadow", 0.05, (0.17, 0.26))])}

# --- road segments ------------------------------------------------------------------------------

SUN_DIRECTION = [0.35, -0.8, 0.5]


def environment(sky_top, sky_horizon, ground_color, sun_color, sun_intensity, sun_in_sky, ambient_sky,
                ambient_ground, fog, skyline, skyline_color):
    """The sky, sun, ambient light and fog a segment brings with it (skyline: 1 towers, 2 mesas, 3 hills)."""
    return comp("Environment", skyTop=sky_top, skyHorizon=sky_horizon, ground=ground_color, sunColor=sun_color,
                sunIntensity=sun_intensity, sunDirection=SUN_DIRECTION, sunInSky=sun_in_sky,
                ambientSky=ambient_sky, ambientGround=ambient_ground, fogStart=fog[0], fogEnd=fog[1],
                skyline=skyline, skylineColor=skyline_color)


THEMES = [
    # (number, name, ground texture of the scenery, environment); the scenery style is the theme's number.
    (0, "City", "Generated/Concrete",
     environment([0.3, 0.52, 0.86, 1], [0.8, 0.85, 0.9, 1], [0.55, 0.56, 0.56, 1], [1, 0.95, 0.84, 1], 0.75,
                 [-0.45, 0.2, 0.87], [0.56, 0.6, 0.68, 1], [0.36, 0.36, 0.37, 1], (70, 280), 1,
                 [0.48, 0.53, 0.63, 1])),
    (1, "Desert", "Generated/Sand",
     environment([0.18, 0.44, 0.86, 1], [0.97, 0.86, 0.68, 1], [0.86, 0.7, 0.5, 1], [1, 0.92, 0.74, 1], 0.85,
                 [-0.5, 0.16, 0.85], [0.62, 0.6, 0.58, 1], [0.55, 0.42, 0.3, 1], (70, 300), 2,
                 [0.78, 0.5, 0.36, 1])),
    (2, "Forest", "Generated/Grass",
     environment([0.22, 0.48, 0.82, 1], [0.74, 0.86, 0.84, 1], [0.3, 0.46, 0.26, 1], [1, 0.96, 0.86, 1], 0.75,
                 [-0.45, 0.24, 0.86], [0.5, 0.6, 0.64, 1], [0.28, 0.36, 0.22, 1], (60, 260), 3,
                 [0.3, 0.46, 0.38, 1])),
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


def scenery_seed(theme, key):
    # Fixed per file, so a segment's ground and props look the same on every load.
    return zlib.crc32(f"Theme_{theme[0]}/{key}.json".encode()) % 100000


def segment(theme, key, name, points, spots, extra=()):
    """A road piece: the textured road along its spline, the theme's sky, and scenery (ground and roadside
    props) that Pel.Scenery builds when the segment loads."""
    number, theme_name, ground_texture, sky = theme
    children = [control_point(i, p, yaw, pitch) for i, (p, yaw, pitch) in enumerate(points)]
    children += spots
    children += list(extra)
    return {"template": obj(f"{theme_name} {name}", [
        comp("Tavrik.Spline.Spline", auto=True),
        renderer([1, 1, 1, 1], texture="Generated/Road"),
        comp("Road", width=WIDTH, buildSurface=True),
        sky,
        comp("Pel.Scenery", style=number, groundTexture=ground_texture, seed=scenery_seed(theme, key)),
    ], children)}


def theme_segments(theme):
    segs = {}
    # 01 straight, 100 long: every level starts on it (riders take their first distance from z).
    segs["Segment_01"] = segment(theme, "Segment_01", "Straight",
                                 [((0, 0, 0), 0, 0), ((0, 0, 50), 0, 0), ((0, 0, 100), 0, 0)], [
        spot(0, HEAL, -3, 30), spot(1, ACCELERATOR, 3, 55), spot(2, CROWBAR, 0, 80),
    ])
    # 02 left curve, 03 right curve: quarter circles of radius 40.
    for key, turn, label in (("Segment_02", -1, "Left Curve"), ("Segment_03", 1, "Right Curve")):
        arc = arc_points(40, 90, turn)
        pts = [(p, yaw, 0) for p, yaw in arc]
        mid = arc[len(arc) // 2]
        segs[key] = segment(theme, key, label, pts, [
            spot(0, DECELERATOR, mid[0][0] + 2 * turn, mid[0][2], 0),
            spot(1, HEAL, arc[1][0][0] - 2 * turn, arc[1][0][2]),
            spot(2, ACCELERATOR, arc[-2][0][0], arc[-2][0][2]),
        ])
    # 04 a hill: climbs 6 units and comes back down over 90 (the scenery slopes the ground beside it).
    segs["Segment_04"] = segment(theme, "Segment_04", "Hill",
                                 [((0, 0, 0), 0, 0), ((0, 3, 25), 0, -12), ((0, 6, 45), 0, 0),
                                  ((0, 3, 65), 0, 12), ((0, 0, 90), 0, 0)], [
        spot(0, CROWBAR, 2, 20, 1.8), spot(1, DECELERATOR, -2, 45, 6), spot(2, HEAL, 3, 70, 2.2),
    ])
    # 05 straight with a ramp in the middle lane.
    ramp = obj("Ramp", [comp("BoxCollider", isTrigger=True, center=[0, 0.5, 0], size=[4, 1, 1.2]),
                        comp("Pel.JumpForce")], [
        shape("Wedge", "Cube", [1, 1, 1, 1], position=(0, 0.25, 0), rotation=(-14, 0, 0), scale=(4, 0.25, 2.4),
              texture="Generated/Chevron"),
    ], position=(0, 0, 40), layer="Ramp")
    segs["Segment_05"] = segment(theme, "Segment_05", "Ramp",
                                 [((0, 0, 0), 0, 0), ((0, 0, 40), 0, 0), ((0, 0, 80), 0, 0)], [
        spot(0, ACCELERATOR, 0, 25), spot(1, CROWBAR, -3, 60), spot(2, DECELERATOR, 3, 15), spot(3, HEAL, 3, 68),
    ], [ramp])
    # The theme's end piece: a short straight under a finish arch.
    arch = obj("FinishArch", [], [
        shape("PostL", "Cube", [0.9, 0.9, 0.9, 1], position=(-WIDTH / 2 - 0.5, 2.5, 0), scale=(0.6, 5, 0.6)),
        shape("PostR", "Cube", [0.9, 0.9, 0.9, 1], position=(WIDTH / 2 + 0.5, 2.5, 0), scale=(0.6, 5, 0.6)),
        shape("Banner", "Cube", [0.9, 0.15, 0.15, 1], position=(0, 5, 0), scale=(WIDTH + 1.6, 1, 0.3)),
    ], position=(0, 0, 20))
    segs["End"] = segment(theme, "End", "End", [((0, 0, 0), 0, 0), ((0, 0, 30), 0, 0)], [], [arch])
    return segs

# --- pick-ups ------------------------------------------------------------------------------------

PICKUP_LOOKS = {
    # kind: (icon texture, halo colour, burst colour)
    HEAL: ("Generated/Heart", [1, 0.3, 0.35, 0.7], [0.2, 1, 0.3, 1]),
    ACCELERATOR: ("Generated/Lightning", [1, 0.85, 0.2, 0.7], [1, 0.7, 0.1, 1]),
    DECELERATOR: ("Generated/Barrel", [1, 0.4, 0.2, 0.7], [0.6, 0.3, 1, 1]),
    CROWBAR: ("Generated/Crowbar", [0.7, 0.8, 1, 0.7], [0.8, 0.8, 0.85, 1]),
}


def quad(name, color, texture, position=None, rotation=None, scale=None):
    return obj(name, [comp("MeshFilter", mesh="Quad"), renderer(color, "Unlit/Texture", texture)],
               position=position, rotation=rotation, scale=scale)


def pickup_icon(kind):
    """The icon turning above the spot: a picture on both faces of a quad, in front of a soft halo."""
    icon, halo, _ = PICKUP_LOOKS[kind]
    back = (0, 180, 0)
    return obj("Visual", [comp("Tavrik.AutoRotate", rotation=[0, 120, 0])], [
        quad("Front", TEXTURED, icon, scale=(1.3, 1.3, 1)),
        quad("Back", TEXTURED, icon, rotation=back, scale=(1.3, 1.3, 1)),
        quad("Halo", halo, "Generated/Glow", position=(0, 0, 0.02), scale=(2.2, 2.2, 1)),
        quad("HaloBack", halo, "Generated/Glow", position=(0, 0, -0.02), rotation=back, scale=(2.2, 2.2, 1)),
    ], position=(0, 1.0, 0))


def pickup(kind, name, extra_children=(), weapon=False):
    fields = {"type": kind, "pickUpParticle": "Particle", "isOneTime": True, "isAvailableForBots": True}
    if weapon:
        fields["weapon"] = "Weapon"
    _, halo, burst = PICKUP_LOOKS[kind]
    children = [pickup_icon(kind),
                ground_blob("Shadow", 0.03, (0.12, 0.12)),
                ground_blob("Glow", 0.04, (0.22, 0.22), color=halo, texture="Generated/Glow"),
                burst_particles("Particle", burst, 20, 4, 0.25, 0.6, position=(0, 0.9, 0))]
    children += list(extra_children)
    return {"template": obj(name, [comp("BoxCollider", isTrigger=True, center=[0, 0.75, 0], size=[1.6, 1.5, 1.6]),
                                   comp("Pel.PickUp", **fields)], children,
                            layer="PickUp")}


def pickups():
    crowbar_weapon = obj("Weapon", [comp("Pel.Weapon", type=0, damagePower=3, durability=2)])
    return {"Heal": pickup(HEAL, "Heal"), "Accelerator": pickup(ACCELERATOR, "Accelerator"),
            "Decelerator": pickup(DECELERATOR, "Decelerator"),
            "Crowbar": pickup(CROWBAR, "Crowbar", extra_children=[crowbar_weapon], weapon=True)}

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
    (2, [3, 3, 3, 3, 2, 3, 3, 1, 3, 2], 5, 2),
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
