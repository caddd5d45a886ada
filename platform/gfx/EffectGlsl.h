// The GLSL of an effect's passes: the shared declarations (macros, parameters as uniforms, samplers on
// their units, common code), then each function as the main of its stage with the fixed-function
// interface or the effect's own varyings between the stages. #line keeps compiler messages on the
// effect text's lines.
#pragma once
#include <string>
#include <vector>

#include "platform/gfx/Effect.h"
#include "platform/gfx/EffectDesc.h"
#include "platform/gfx/GlCaps.h"

namespace platform::gfx {

// `caps`: the GLSL dialect (ShaderDialect.h), the context's by default.
std::string Declarations(const EffectDesc& d, const std::vector<D3DXMACRO>& macros, const GlCaps& caps = Caps());
std::string VertexSource(const EffectDesc& d, const std::string& decls, const FunctionDesc& f,
                         const GlCaps& caps = Caps());
// `ownVertex`: the pass has a vertex function of the effect; otherwise it runs on the fixed vertex stage.
std::string PixelSource(const EffectDesc& d, const std::string& decls, const FunctionDesc& f, bool ownVertex);

}  // namespace platform::gfx
