/*
 * Fills a device's render, sampler and stage state arrays with their starting values, and tells
 * which derived GL state a render state feeds. The defaults are short lists of state and value
 * pairs that Fill lays over zeroed arrays; values that depend on the device or the stage are
 * written afterwards. The uses are listed the same way and turned at compile time into a table
 * indexed by state, so a lookup is one array read.
 */
#include "platform/gfx/StateTables.h"

#include "platform/Compat.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace platform::gfx {

namespace {

// Float states travel as the bits of the float in a DWORD, so 1.0f is stored as 0x3F800000, not as
// 1.
constexpr DWORD kOneFloat = BitCast<DWORD>(1.0f);

// `state` is the index into the array being filled, so it must be below that array's size.
struct StateValue {
    DWORD state;
    DWORD value;
};

// Every render state not listed starts at 0.
constexpr StateValue kRenderDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGEND, kOneFloat},
    {D3DRS_FOGDENSITY, kOneFloat},
    {D3DRS_STENCILFAIL, 1},   // keep
    {D3DRS_STENCILZFAIL, 1},
    {D3DRS_STENCILPASS, 1},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_POINTSIZE, kOneFloat},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Sampler states not listed start at 0 too, through Fill.
constexpr StateValue kSamplerDefaults[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
    {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {D3DSAMP_MAXANISOTROPY, 1},
};

// Stage 0 modulates the texture with the diffuse colour and takes the texture's alpha; later stages
// start disabled. Each stage reads the texture coordinates of its own number.
constexpr StateValue kStageDefaults[] = {
    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_COLORARG0, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG0, D3DTA_CURRENT},
    {D3DTSS_RESULTARG, D3DTA_CURRENT},
};

// `uses` combines RenderStateUse bits; one state may feed several.
struct StateUse {
    D3DRENDERSTATETYPE state;
    std::uint8_t uses;
};

// A state missing here feeds nothing, so changing it marks nothing dirty. The shade mode has two
// uses. The alpha function is part of the program's key, while the alpha reference is only a
// uniform: a new reference value needs no other program.
constexpr StateUse kRenderStateUses[] = {
    {D3DRS_ZENABLE, kFeedsRaster},
    {D3DRS_ZWRITEENABLE, kFeedsRaster},
    {D3DRS_ZFUNC, kFeedsRaster},
    {D3DRS_CULLMODE, kFeedsRaster},
    {D3DRS_ALPHABLENDENABLE, kFeedsRaster},
    {D3DRS_SRCBLEND, kFeedsRaster},
    {D3DRS_DESTBLEND, kFeedsRaster},
    {D3DRS_BLENDOP, kFeedsRaster},
    {D3DRS_COLORWRITEENABLE, kFeedsRaster},
    {D3DRS_FILLMODE, kFeedsRaster},
    {D3DRS_SCISSORTESTENABLE, kFeedsRaster},
    {D3DRS_SHADEMODE, kFeedsRaster | kFeedsFixedFunction},
    {D3DRS_LIGHTING, kFeedsFixedFunction},
    {D3DRS_SPECULARENABLE, kFeedsFixedFunction},
    {D3DRS_NORMALIZENORMALS, kFeedsFixedFunction},
    {D3DRS_COLORVERTEX, kFeedsFixedFunction},
    {D3DRS_DIFFUSEMATERIALSOURCE, kFeedsFixedFunction},
    {D3DRS_AMBIENTMATERIALSOURCE, kFeedsFixedFunction},
    {D3DRS_SPECULARMATERIALSOURCE, kFeedsFixedFunction},
    {D3DRS_EMISSIVEMATERIALSOURCE, kFeedsFixedFunction},
    {D3DRS_ALPHATESTENABLE, kFeedsFixedFunction},
    {D3DRS_ALPHAFUNC, kFeedsFixedFunction},
    {D3DRS_AMBIENT, kFeedsParameters},
    {D3DRS_TEXTUREFACTOR, kFeedsParameters},
    {D3DRS_ALPHAREF, kFeedsParameters},
};

// The bits are or-ed in, so a state listed twice would keep both uses. Since the table is built at
// compile time, a state beyond its end would stop the build.
constexpr auto kUsesByState = [] {
    std::array<std::uint8_t, D3D_RENDERSTATE_COUNT> table{};
    for (const StateUse& u : kRenderStateUses) table[u.state] |= u.uses;
    return table;
}();

// Both sizes are taken from the arrays themselves, so the clearing covers the whole target
// whichever table is filled.
template <std::size_t N, std::size_t M>
void Fill(DWORD (&states)[N], const StateValue (&values)[M]) {
    // Clearing comes first: the lists name only values worth stating, and the array may hold old
    // ones.
    std::fill(std::begin(states), std::end(states), 0u);
    for (const StateValue& v : values) states[v.state] = v.value;
}

}  // namespace

// States past the table's end answer 0, that is, they feed nothing.
std::uint8_t RenderStateUses(D3DRENDERSTATETYPE state) {
    return state < D3D_RENDERSTATE_COUNT ? kUsesByState[state] : 0;
}

void DefaultRenderStates(DWORD (&states)[D3D_RENDERSTATE_COUNT], bool depthBuffer) {
    Fill(states, kRenderDefaults);
    // This depends on the device and so is not in the list; it must follow Fill, which zeroes the
    // array.
    states[D3DRS_ZENABLE] = depthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
}

void DefaultSamplerStates(DWORD (&states)[D3D_SAMPLERSTATE_COUNT]) { Fill(states, kSamplerDefaults); }

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

void DefaultStageStates(DWORD (&states)[D3D_TEXTURESTAGESTATE_COUNT], DWORD stage) {
    Fill(states, kStageDefaults);
    // These three depend on the stage and are written after Fill. Stage 0 gets MODULATE,
    // SELECTARG1 and coordinate set 0; stage 2 gets both operations disabled and coordinate set 2.
    states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    states[D3DTSS_TEXCOORDINDEX] = stage;
}

}  // namespace platform::gfx
