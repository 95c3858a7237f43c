#pragma once
// The OpenGL 3.3 core entry points (loaded by glad when a renderer makes its context).
#include <glad/gl.h>
