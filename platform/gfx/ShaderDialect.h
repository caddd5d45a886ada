// The GLSL the device's generators write, per path: GLSL 4.50 on GL 4.5, GLSL 3.30 on GL 3.3 and
// GLSL ES 3.00 on OpenGL ES, from the same effect texts and fixed-function keys. Without layout(binding)
// samplers are declared in the order of their units and given them after link; without clip control the
// vertex stage folds D3D's depth range and row order into its position.
#pragma once
#include <epoxy/gl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/gfx/GlCaps.h"

namespace platform::gfx {

// The first lines of every shader: the version, and on ES the precisions.
std::string GlslHeader(const GlCaps& caps);
// A sampler uniform on texture unit `unit`.
std::string SamplerDeclaration(const GlCaps& caps, std::size_t unit, bool cube, const std::string& name);
// A vertex colour input at `location` named `name`; where GL_BGRA vertex sizes are not relied on and the
// colour is a D3DCOLOR (`bgra`), it is read as stored and its red and blue swapped.
std::string ColorInput(const GlCaps& caps, int location, const char* type, const std::string& name, bool bgra);
// The statement that ends every vertex main: empty with clip control, else a y flip and a depth remap
// from D3D's 0..1 to GL's -1..1, which give the same rows and depths glClipControl gives.
std::string PositionFold(const GlCaps& caps);

// The samplers a generated source declares, in the order of their units.
std::vector<std::string> SamplersInUnitOrder(const std::string& source);
// Gives each named sampler of a linked program its unit (its index), where sources do not bind them.
void BindSamplerUnits(GLuint program, const std::vector<std::string>& samplers);

}  // namespace platform::gfx
