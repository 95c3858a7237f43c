#pragma once
// The gameplay's public surface: the road, the play state, the level session, the rider and
// the calls the screens make.

#include "gameplay/Bot.h"
#include "gameplay/CollisionController.h"
#include "gameplay/EngineLinks.h"
#include "gameplay/Factory.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/LevelConfig.h"
#include "gameplay/PhysicsLayers.h"
#include "gameplay/PickUp.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerCamera.h"
#include "gameplay/PlayerController.h"
#include "gameplay/Playground.h"
#include "gameplay/Playing.h"
#include "gameplay/Road.h"
#include "gameplay/Weapon.h"
