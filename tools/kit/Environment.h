// The production's two surroundings as functions of a view direction (left-handed, y up): they are
// rendered into the sky-box faces and into the environment cube maps alike, so reflections match the
// sky they reflect. Faces follow the cube-map convention: +X, -X, +Y, -Y, +Z, -Z, texel rows top down.
#pragma once
#include "tools/kit/Image.h"
#include "tools/kit/Noise.h"

namespace kit {

// The direction through point (s, t) of cube face `face`, s rightwards and t downwards in [0, 1], as seen
// from the centre. Its largest component is ±1: it is also the point on the ±1 cube.
Vec3 CubeDirection(int face, float s, float t);

// Deep space: a nebula band, stars, a bright blue-white sun and a ringed planet.
Rgb SpaceSky(Vec3 dir);
// Calm dusk over a lake: mountains against an orange horizon, a low sun and soft clouds.
Rgb DuskSky(Vec3 dir);

using SkyFunction = Rgb (*)(Vec3);
// One face, `samples` × `samples` rays per texel.
Image RenderFace(SkyFunction sky, int face, int size, int samples);

}  // namespace kit
