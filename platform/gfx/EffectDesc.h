// An effect text as read: parameters, samplers, code blocks, vertex and pixel functions, and techniques
// of passes with their states. The parser makes it; the GLSL assembly and the effect object read it.
#pragma once
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

enum class ParamType { Float, Vec2, Vec3, Vec4, Mat4, Texture };

struct ParamDesc {
    std::string name;
    ParamType type;
    int count = 1;                 // array length
    std::vector<float> initial;    // components × count, zero where the text gives no default
};

struct SamplerDesc {
    std::string name;
    bool cube = false;
    int texture = -1;              // parameter index
    std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> states;
};

struct FunctionDesc {
    std::string name, body;
    int line = 1;                  // line of the body's first character in the effect text
};

struct PassDesc {
    std::string name;
    int vertex = -1, pixel = -1;   // function indices
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> renderStates;
    std::vector<std::tuple<DWORD, D3DSAMPLERSTATETYPE, DWORD>> samplerStates;
};

struct TechniqueDesc {
    std::string name;
    std::vector<PassDesc> passes;
};

struct CodeBlock {
    std::string text;
    int line = 1;
};

struct EffectDesc {
    std::vector<ParamDesc> params;
    std::vector<SamplerDesc> samplers;
    std::vector<CodeBlock> common, varyings;
    std::vector<FunctionDesc> vertexFunctions, pixelFunctions;
    std::vector<TechniqueDesc> techniques;
};

// Floats in one element of a parameter of the type.
inline int Components(ParamType t) {
    switch (t) {
        case ParamType::Float: return 1;
        case ParamType::Vec2: return 2;
        case ParamType::Vec3: return 3;
        case ParamType::Vec4: return 4;
        case ParamType::Mat4: return 16;
        default: return 0;
    }
}

}  // namespace platform::gfx
