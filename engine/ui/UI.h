#pragma once
// The UI layer in one include: rectangles, canvases and groups, graphics (images, texts),
// widgets (buttons, toggles, input fields, scroll views, masks), the pointer event system,
// input and the back key (Input::GetKeyDown(KeyCode::Escape)).

#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiTypes.h"
