/*
 * Sends the device's matrices, material, lights and related render states to the fixed-function
 * uniforms of a program, skipping what it already has. Upload compares two version numbers in
 * FixedInputs with those stored for the program, one for the matrices and one for everything else.
 * GL keeps uniform values in the program object, so the record is kept per program, while the
 * derived matrices are computed once per matrix version and shared. Whoever changes an input must
 * therefore change its version, or programs keep the old values.
 */
#include "platform/gfx/FixedUniforms.h"

#include <cmath>
#include <cstring>

#include "platform/gfx/D3DToGl.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/GlCompat.h"

namespace platform::gfx {

namespace {

// `out` must not overlap `a` or `b`, because it is written while both are still being read.
void Multiply(const float* a, const float* b, float* out) {   // row-major a × b
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
}

}  // namespace

// Uniform locations of the fixed-function names in one program, and what was last sent to it.
struct FixedUniforms::ProgramInfo {
    // A location is -1 when the program does not use that uniform; Upload tests for this before
    // sending.
    GLint world, view, projection, worldView, worldViewProj, normal;
    GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower;
    GLint ambient, lightCount, lightDirection, lightDiffuse, lightSpecular, lightAmbient;
    GLint textureFactor, alphaRef;
    // Records start at version 0, so inputs must use other numbers or the first upload is skipped.
    std::uint64_t matrixVersion = 0, paramVersion = 0;
    bool hasParams = false;
};

// Constructor and destructor are defined here because destroying the owned ProgramInfo objects
// needs the complete type.
FixedUniforms::FixedUniforms() = default;
FixedUniforms::~FixedUniforms() = default;

// Looks the names up once per program, which must already be linked. The record is allocated on
// its own, so the returned reference survives later growth of the map.
FixedUniforms::ProgramInfo& FixedUniforms::InfoFor(GLuint program) {
    auto it = m_programs.find(program);
    if (it != m_programs.end()) return *it->second;
    auto info = std::make_unique<ProgramInfo>();
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    info->world = at("uWorld");
    info->view = at("uView");
    info->projection = at("uProjection");
    info->worldView = at("uWorldView");
    info->worldViewProj = at("uWorldViewProj");
    info->normal = at("uNormalMatrix");
    info->matDiffuse = at("uMaterialDiffuse");
    info->matAmbient = at("uMaterialAmbient");
    info->matSpecular = at("uMaterialSpecular");
    info->matEmissive = at("uMaterialEmissive");
    info->matPower = at("uMaterialPower");
    info->ambient = at("uAmbient");
    info->lightCount = at("uLightCount");
    info->lightDirection = at("uLightDirection");
    info->lightDiffuse = at("uLightDiffuse");
    info->lightSpecular = at("uLightSpecular");
    info->lightAmbient = at("uLightAmbient");
    info->textureFactor = at("uTextureFactor");
    info->alphaRef = at("uAlphaRef");
    for (GLint l : {info->matDiffuse, info->matAmbient, info->matSpecular, info->matEmissive, info->matPower,
                    info->ambient, info->lightCount, info->lightDirection, info->lightDiffuse, info->lightSpecular,
                    info->lightAmbient, info->textureFactor, info->alphaRef})
        info->hasParams |= l >= 0;
    return *m_programs.emplace(program, std::move(info)).first->second;
}

void FixedUniforms::DeriveMatrices(const FixedInputs& in) {
    if (m_derivedVersion == in.matrixVersion) return;
    m_derivedVersion = in.matrixVersion;
    // D3D multiplies row vectors from the left, so the order is world, view, projection.
    Multiply(&in.world._11, &in.view._11, m_worldView);
    Multiply(m_worldView, &in.projection._11, m_worldViewProj);
    // Normals go through the inverse transpose of the world-view 3 × 3: its cofactors over its determinant.
    const float* m = m_worldView;
    // The cofactor matrix over the determinant is the inverse transpose, with no separate
    // transposing step. For a scale of 2 along x only, the diagonal cofactors are 1, 2, 2 and the
    // determinant is 2, giving 0.5, 1, 1.
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float co[9] = {e * i - f * h, f * g - d * i, d * h - e * g, c * h - b * i, a * i - c * g,
                         b * g - a * h, b * f - c * e, c * d - a * f, a * e - b * d};
    const float det = a * co[0] + b * co[1] + c * co[2];
    // A world-view matrix that cannot be inverted yields a zero normal matrix instead of a
    // division by zero.
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    for (int k = 0; k < 9; ++k) m_normal[k] = co[k] * inv;
}

void FixedUniforms::Upload(GLuint p, const FixedInputs& in) {
    ProgramInfo& info = InfoFor(p);
    if (info.matrixVersion != in.matrixVersion) {
        info.matrixVersion = in.matrixVersion;
        // Must run before the uploads below, which read the members it fills. It returns at once
        // if another program already caused the work for this version.
        DeriveMatrices(in);
        if (info.world >= 0) ProgramUniformMatrix4fv(p, info.world, 1, GL_FALSE, &in.world._11);
        if (info.view >= 0) ProgramUniformMatrix4fv(p, info.view, 1, GL_FALSE, &in.view._11);
        if (info.projection >= 0) ProgramUniformMatrix4fv(p, info.projection, 1, GL_FALSE, &in.projection._11);
        if (info.worldView >= 0) ProgramUniformMatrix4fv(p, info.worldView, 1, GL_FALSE, m_worldView);
        if (info.worldViewProj >= 0) ProgramUniformMatrix4fv(p, info.worldViewProj, 1, GL_FALSE, m_worldViewProj);
        if (info.normal >= 0) ProgramUniformMatrix3fv(p, info.normal, 1, GL_FALSE, m_normal);
    }
    if (!info.hasParams || info.paramVersion == in.paramVersion) return;
    info.paramVersion = in.paramVersion;
    auto color = [p](GLint l, const D3DCOLORVALUE& c) {
        if (l >= 0) ProgramUniform4f(p, l, c.r, c.g, c.b, c.a);
    };
    const DWORD* rs = in.renderStates;
    color(info.matDiffuse, in.material.Diffuse);
    color(info.matAmbient, in.material.Ambient);
    color(info.matSpecular, in.material.Specular);
    color(info.matEmissive, in.material.Emissive);
    if (info.matPower >= 0) ProgramUniform1f(p, info.matPower, in.material.Power);
    color(info.ambient, ColorValue(rs[D3DRS_AMBIENT]));
    color(info.textureFactor, ColorValue(rs[D3DRS_TEXTUREFACTOR]));
    // Only the low 8 bits count, so 0x1FF is sent as 255. The value stays on the 0 to 255 scale
    // the alpha test uses.
    if (info.alphaRef >= 0) ProgramUniform1f(p, info.alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
    if (info.lightCount < 0) return;
    GLfloat dir[kMaxLights * 3], diffuse[kMaxLights * 4], specular[kMaxLights * 4], ambient[kMaxLights * 4];
    int n = 0;
    for (const auto& [index, slot] : in.lights) {
        // Takes the first kMaxLights enabled directional lights and packs them without gaps; other
        // light types are passed over. The limit also keeps n within the local arrays.
        if (!slot.enabled || slot.light.Type != D3DLIGHT_DIRECTIONAL || n == kMaxLights) continue;
        const D3DVECTOR& d = slot.light.Direction;
        const float* v = &in.view._11;
        // Turns the direction into view space with the upper 3 × 3 of the view matrix; directions
        // ignore translation. The result depends on the view, so a view change must also change
        // paramVersion, not just matrixVersion.
        float x = d.x * v[0] + d.y * v[4] + d.z * v[8];
        float y = d.x * v[1] + d.y * v[5] + d.z * v[9];
        float z = d.x * v[2] + d.y * v[6] + d.z * v[10];
        const float len = std::sqrt(x * x + y * y + z * z);
        // Normalises and reverses in one factor. A view-space direction of (0, 0, 2) has length 2,
        // so s is -0.5 and the result is (0, 0, -1). A zero direction stays zero, which leaves the
        // light with its ambient part only.
        const float s = len > 0.0f ? -1.0f / len : 0.0f;   // toward the light
        dir[n * 3] = x * s, dir[n * 3 + 1] = y * s, dir[n * 3 + 2] = z * s;
        const D3DLIGHT9& l = slot.light;
        // A D3DCOLORVALUE is four floats, 16 bytes, and fills one vec4 of the array.
        std::memcpy(diffuse + n * 4, &l.Diffuse, 16);
        std::memcpy(specular + n * 4, &l.Specular, 16);
        std::memcpy(ambient + n * 4, &l.Ambient, 16);
        ++n;
    }
    // Sent even when it is 0, so that lights switched off since the last upload stop counting.
    // Array entries from n on keep old values, but the shader's loop ends before them.
    ProgramUniform1i(p, info.lightCount, n);
    if (n) {
        if (info.lightDirection >= 0) ProgramUniform3fv(p, info.lightDirection, n, dir);
        if (info.lightDiffuse >= 0) ProgramUniform4fv(p, info.lightDiffuse, n, diffuse);
        if (info.lightSpecular >= 0) ProgramUniform4fv(p, info.lightSpecular, n, specular);
        if (info.lightAmbient >= 0) ProgramUniform4fv(p, info.lightAmbient, n, ambient);
    }
}

}  // namespace platform::gfx
