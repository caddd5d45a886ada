// The fixed-function pipeline as small generated GLSL programs, one per state key, compiled once.
//
// Interface shared with effect passes that have a pixel function only (they link their fragment shader
// with FixedVertexSource(key with kVsAllOutputs)):
//   inputs   layout(location = AttributeLocation) in inPosition, inNormal, inColor0, inColor1,
//            inTexCoord0..7, inTangent, inBinormal
//   outputs  vec4 vColor0 (diffuse), vec4 vColor1 (specular), vec4 vTexCoord0..7 (padded with 0, 0, 0, 1)
//   uniforms the device sets on any program that declares them (matrices uploaded as D3D stores them, so
//            GLSL writes `uWorldViewProj * v` for D3D's v × M):
//            mat4 uWorld, uView, uProjection, uWorldView, uWorldViewProj; mat3 uNormalMatrix;
//            vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialSpecular, uMaterialEmissive; float uMaterialPower;
//            vec4 uAmbient; int uLightCount; vec3 uLightDirection[8] (view space, toward the light);
//            vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8]; vec4 uTextureFactor;
//            float uAlphaRef (0..255, as D3DRS_ALPHAREF)
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <string>

#include "platform/gfx/GlCaps.h"

namespace platform::gfx {

constexpr int kMaxLights = 8;

// Vertex key bits.
constexpr std::uint64_t kVsNormal = 1ull << 0;
constexpr std::uint64_t kVsDiffuse = 1ull << 1;
constexpr std::uint64_t kVsSpecular = 1ull << 2;
constexpr std::uint64_t kVsLighting = 1ull << 3;
constexpr std::uint64_t kVsSpecularLight = 1ull << 4;
constexpr std::uint64_t kVsNormalize = 1ull << 5;
constexpr int kVsDiffuseSourceShift = 6;     // 2 bits each: D3DMATERIALCOLORSOURCE
constexpr int kVsAmbientSourceShift = 8;
constexpr int kVsSpecularSourceShift = 10;
constexpr int kVsEmissiveSourceShift = 12;
constexpr std::uint64_t kVsFlat = 1ull << 14;
constexpr std::uint64_t kVsAllOutputs = 1ull << 15;   // every texture set, no flat colours: for effects
constexpr int kVsTexSetShift = 16;           // 3 bits: the set stage 0 reads (when not all outputs)
constexpr int kVsTexSizeShift = 20;          // 3 bits per set: components, 0 if absent
constexpr std::uint64_t kVsDiffuseBgra = 1ull << 44;    // the colours are D3DCOLORs read as stored (GlCaps::bgra
constexpr std::uint64_t kVsSpecularBgra = 1ull << 45;   // off): red and blue swap in the vertex stage

// Pixel key bits.
constexpr int kPsColorOpShift = 0;           // 4 bits: D3DTEXTUREOP
constexpr int kPsColorArg1Shift = 4;         // 6 bits: D3DTA_*
constexpr int kPsColorArg2Shift = 10;
constexpr int kPsAlphaOpShift = 16;
constexpr int kPsAlphaArg1Shift = 20;
constexpr int kPsAlphaArg2Shift = 26;
constexpr int kPsTextureShift = 32;          // 2 bits: 0 none, 1 2D, 2 cube
constexpr std::uint64_t kPsAlphaTest = 1ull << 34;
constexpr int kPsAlphaFuncShift = 35;        // 4 bits: D3DCMPFUNC
constexpr std::uint64_t kPsSpecularAdd = 1ull << 39;
constexpr std::uint64_t kPsFlat = 1ull << 40;
constexpr int kPsTexSizeShift = 41;          // 3 bits: components of stage 0's coordinates

// `caps`: the GLSL dialect (ShaderDialect.h), the context's by default.
std::string FixedVertexSource(std::uint64_t vsKey, const GlCaps& caps = Caps());
std::string FixedPixelSource(std::uint64_t psKey, const GlCaps& caps = Caps());

// Compiles and links; on failure writes the info log to stderr and returns 0.
GLuint LinkProgram(const std::string& vertexSource, const std::string& fragmentSource);

// The program for a pair of keys, made on first use and kept by the context. 0 if it does not link.
GLuint FixedProgram(std::uint64_t vsKey, std::uint64_t psKey);

}  // namespace platform::gfx
