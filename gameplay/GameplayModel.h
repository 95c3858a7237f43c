#pragma once
// The gameplay tuning records (Pel::Model::Gameplay and Pel::Model::CameraDetail) belong to
// the game's configuration asset, Pel::Config.

#include "services/Config.h"
