// The Direct3D 9 types, constants and interfaces the system draws with, declared for Linux.
// Numeric values follow the documented platform values. The device behind them is OpenGL 4.5 core
// (platform/gfx/Device.cpp); interfaces are reference counted and released by their owners.
#pragma once
#include <cfloat>
#include <cmath>

#include "platform/win/Com.h"

using D3DCOLOR = std::uint32_t;   // packed ARGB, alpha in the top byte
using INT = int;
struct RGNDATA;                   // never used by this system: Present's dirty region is always null

// ---- value types -------------------------------------------------------------------------------

struct D3DVECTOR {
    float x, y, z;
};

// Carries r, g, b, a as separate floats with 1.0 as full intensity, unlike the packed D3DCOLOR,
// which has alpha first and 8 bits per channel: opaque red is {1, 0, 0, 1} here and 0xFFFF0000
// there.
struct D3DCOLORVALUE {
    float r, g, b, a;
};

// Clear takes this type, while the lock, scissor, StretchRect and Present calls take RECT, so the
// two pointer types can't be swapped. The x2 and y2 edges are exclusive by Direct3D convention:
// {0, 0, 4, 4} covers 4 × 4 pixels.
struct D3DRECT {
    LONG x1, y1, x2, y2;
};

// Row-major 4 × 4 matrix; a vertex is transformed as the row vector v × M.
struct D3DMATRIX {
    // Both views name the same 16 floats. The member names count from 1 and the array from 0, so
    // _43 is m[3][2]. With row vectors the translation sits in the fourth row, _41 to _43. The
    // same bytes read as a column-major GL matrix are the transpose, which gives the same result
    // when multiplied from the left of a column vector.
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

// Direct3D counts Y downward from the top edge of the target, whereas GL counts window coordinates
// up from the bottom.
struct D3DVIEWPORT9 {
    DWORD X, Y, Width, Height;   // pixels of the current render target
    float MinZ, MaxZ;
};

// ---- enumerations --------------------------------------------------------------------------------

constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
    // The cast to BYTE comes before the widening so that a negative char can't sign-extend over
    // the higher bytes. The first character lands in the lowest byte: 'D', 'X', 'T', '1' gives
    // 0x31545844, which reads "DXT1" in little-endian memory.
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// Names list the channels from the highest bit down, so on a little-endian machine A8R8G8B8 lies
// in memory as B, G, R, A and A8B8G8R8 as R, G, B, A. The DWORD base type leaves room for the
// four-character codes at the end.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_R16F = 111,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_A32B32G32R32F = 116,
    // DXT formats store blocks of 4 × 4 texels, 8 bytes each for DXT1 and 16 for DXT3 and DXT5. A
    // DXT1 row of blocks for a 256 texel wide level is 64 blocks, or 512 bytes.
    D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
};

// GetType returns one of these. It lets code that holds only an IDirect3DBaseTexture9 tell a 2D
// texture from a cube texture before casting down.
enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// The pool governs who may touch the data: D3DPOOL_MANAGED and D3DPOOL_SYSTEMMEM textures may be
// locked from any thread, because the upload is left to the main thread.
enum D3DPOOL : DWORD {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// Usage, lock and create flags are separate bit sets that share values: 0x10 is
// D3DUSAGE_SOFTWAREPROCESSING, D3DLOCK_READONLY and D3DCREATE_PUREDEVICE. They are all plain
// DWORDs, so the compiler won't notice a flag from the wrong set.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200;
constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x00000400;

constexpr DWORD D3DLOCK_READONLY = 0x00000010;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x00000800;
// By Direct3D's rules this is the caller's promise not to touch data that earlier draws still use,
// while D3DLOCK_DISCARD gives up the old contents of the whole buffer. Streaming code appends with
// the first and restarts at offset 0 with the second.
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000;
constexpr DWORD D3DLOCK_DISCARD = 0x00002000;

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_NONMASKABLE = 1 };

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };

enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };

// Callers pass this to Direct3DCreate9, which returns null for a different number.
constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x00000002;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x00000004;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x00000010;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// The three flags combine, and each one selects the matching Clear argument: color, z or stencil.
// D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER (3) leaves the stencil values alone.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

// Values travel as DWORD whatever their meaning. The fog start, end and density, point size and
// both depth-bias states are floats passed as their bit pattern, so 1.0f must be given as
// 0x3F800000; a numeric cast would pass 1, a tiny denormal.
enum D3DRENDERSTATETYPE : DWORD {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    // A bit mask with one bit per clip plane, not a boolean: 0x3 turns on planes 0 and 1.
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    // A mask of channels: 1 red, 2 green, 4 blue, 8 alpha. 0xF writes the whole pixel and 0x7
    // preserves the target's alpha.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // While this is off, the alpha channel blends with the same factors and operation as the
    // color; the three states after it count only while it is on.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
// Sized for an array indexed directly by state number, with D3DRS_BLENDOPALPHA (209) as the last
// slot. Many slots have no named state. A new state above 209 needs a larger count, or its index
// runs off the end.
constexpr DWORD D3D_RENDERSTATE_COUNT = 210;   // one past the highest render-state number

enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// Names the winding that is thrown away, not the one that is kept: D3DCULL_CCW drops
// counterclockwise triangles as seen on screen. A vertical flip of the image reverses the winding,
// so the two have to change together.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

// Starts at 1, so a zeroed state table does not hold a valid factor. Ordinary transparency is
// D3DBLEND_SRCALPHA with D3DBLEND_INVSRCALPHA: at source alpha 0.25 the result is 0.25 × source +
// 0.75 × destination.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};

// SUBTRACT is source minus destination and REVSUBTRACT is destination minus source. MIN and MAX
// compare the colors without applying the blend factors.
enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// The order is that of GL's comparison constants, which start at GL_NEVER = 0x0200. The GL value
// is therefore 0x0200 + value − 1: D3DCMP_LESSEQUAL (4) corresponds to 0x0203, GL_LEQUAL.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// Says where lighting takes a material color from: the D3DMATERIAL9, the vertex's diffuse color
// (COLOR1) or its specular color (COLOR2).
enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

enum D3DSAMPLERSTATETYPE : DWORD {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    // A float passed as its bit pattern, like the float render states.
    D3DSAMP_MIPMAPLODBIAS = 8,
    // The most detailed level that may be used, despite the name: 0 allows the full-size level and
    // 2 skips the two largest.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};
constexpr DWORD D3D_SAMPLERSTATE_COUNT = 14;   // one past the highest sampler-state number
// Larger than D3D_MAX_TEXTURE_STAGES, so an index of 8 to 15 is valid for a sampler but not for a
// texture stage. Range checks must use the limit that belongs to the table.
constexpr DWORD D3D_MAX_SAMPLERS = 16;          // pixel samplers 0..15

enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : DWORD {
    // As a mip filter this means that only one level is sampled. StretchRect treats it like POINT.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // The four matrix entries, and the luminance scale and offset below, are floats passed as bit
    // patterns.
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // The low 16 bits choose the vertex's coordinate set and the high 16 bits may ask for
    // generated coordinates, so the value can't be used unmasked as a set index.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};
constexpr DWORD D3D_TEXTURESTAGESTATE_COUNT = 33;   // one past the highest stage-state number
constexpr DWORD D3D_MAX_TEXTURE_STAGES = 8;

// Combines the two arguments of a stage. ADDSIGNED is a + b − 0.5 and ADDSMOOTH is a + b − a × b,
// so two inputs of 0.5 give 0.5 and 0.75. The 2X and 4X forms scale the result before it is
// clamped. DISABLE as the color operation ends the chain: later stages don't run either.
enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
};

// Texture-stage arguments: a source in the low bits, modifiers above.
constexpr DWORD D3DTA_SELECTMASK = 0x0000000F;
constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
// The result of the previous stage; at stage 0, which has none, Direct3D defines it as the diffuse
// color.
constexpr DWORD D3DTA_CURRENT = 0x00000001;
constexpr DWORD D3DTA_TEXTURE = 0x00000002;
constexpr DWORD D3DTA_TFACTOR = 0x00000003;
constexpr DWORD D3DTA_SPECULAR = 0x00000004;
constexpr DWORD D3DTA_TEMP = 0x00000005;
constexpr DWORD D3DTA_CONSTANT = 0x00000006;
// Modifiers are combined with a source: D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12, and masking with
// D3DTA_SELECTMASK gives back 2. This one uses 1 − x, and ALPHAREPLICATE copies alpha into the
// color channels first.
constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

// The numbers are sparse: view and projection, textures from 16, world matrices from 256. A table
// of matrices needs a mapping for each range or at least 257 slots.
enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_WORLD = 256,   // world matrix 0
};
// Index 0 gives D3DTS_WORLD. Higher ones, such as 257 for index 1, have no enumerator, but the
// cast is valid because the enum has a fixed DWORD base type.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(unsigned index) {
    return static_cast<D3DTRANSFORMSTATETYPE>(index + 256);
}

// Draw calls count primitives, while GL counts vertices. For n primitives the lists need n, 2n or
// 3n vertices, a line strip n + 1, and a triangle strip or fan n + 2: 10 triangles take 30
// vertices as a list and 12 as a strip.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits. Texture coordinate sets are two floats unless D3DFVF_TEXCOORDSIZEn says else.
constexpr DWORD D3DFVF_RESERVED0 = 0x001;
// Compare the masked value for equality rather than testing single bits: D3DFVF_XYZW (0x4002)
// contains the D3DFVF_XYZ bit, so `fvf & D3DFVF_XYZ` is true for both although one position is 16
// bytes and the other 12.
constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
constexpr DWORD D3DFVF_XYZ = 0x002;
// Positions already in screen pixels, with the reciprocal of w as the fourth float. Such vertices
// bypass the transforms and lighting.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_XYZW = 0x4002;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_PSIZE = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// Holds a count of coordinate sets, not flags, so D3DFVF_TEX1 | D3DFVF_TEX2 means three sets.
// Example: XYZ | NORMAL | TEX1 is 0x112; (0x112 & 0xF00) >> 8 is 1, and the vertex takes 12 + 12 +
// 8 = 32 bytes.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEX4 = 0x400;
// Two-bit size codes that don't equal the number of floats. Two floats has code 0, which is why a
// set with no size given is two floats wide.
constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3;
constexpr DWORD D3DFVF_TEXTUREFORMAT2 = 0;
constexpr DWORD D3DFVF_TEXTUREFORMAT3 = 1;
constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;
// Each set owns two bits from bit 16 up: one float in set 1 is 3 << 18 = 0xC0000. Set 7 uses bits
// 30 and 31; from set 8 on the shift reaches 32 and is undefined.
constexpr DWORD D3DFVF_TEXCOORDSIZE1(unsigned set) { return D3DFVF_TEXTUREFORMAT1 << (set * 2 + 16); }
// The set number doesn't matter because code 0 leaves the bits clear wherever they are. OR-ing
// this in can't undo a size already set.
constexpr DWORD D3DFVF_TEXCOORDSIZE2(unsigned) { return D3DFVF_TEXTUREFORMAT2; }
constexpr DWORD D3DFVF_TEXCOORDSIZE3(unsigned set) { return D3DFVF_TEXTUREFORMAT3 << (set * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE4(unsigned set) { return D3DFVF_TEXTUREFORMAT4 << (set * 2 + 16); }

enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
// About 1.8e19, the largest useful range because its square is still a finite float. It is inline
// const rather than constexpr because standard C++ has not traditionally made std::sqrt constexpr;
// inline keeps one definition across the files that include it.
inline const float D3DLIGHT_RANGE_MAX = std::sqrt(FLT_MAX);

// Same order as GL's cube face targets, so GL_TEXTURE_CUBE_MAP_POSITIVE_X + face addresses the
// same face.
enum D3DCUBEMAP_FACES : DWORD {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Vertex declarations: one element per component, ended by D3DDECL_END().
enum D3DDECLTYPE : BYTE {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    // Four bytes holding a packed ARGB value, in memory B, G, R, A, which the vertex stage sees as
    // red, green, blue, alpha from 0 to 1. UBYTE4N has the same size but no such reordering.
    D3DDECLTYPE_D3DCOLOR = 4,
    // Arrives as whole numbers 0 to 255, as blend indices need; UBYTE4N divides by 255 instead.
    // The N suffix makes the same difference for the short types.
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_SHORT2N = 9,
    D3DDECLTYPE_SHORT4N = 10,
    D3DDECLTYPE_USHORT2N = 11,
    D3DDECLTYPE_USHORT4N = 12,
    D3DDECLTYPE_UDEC3 = 13,
    D3DDECLTYPE_DEC3N = 14,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : BYTE { D3DDECLMETHOD_DEFAULT = 0 };

enum D3DDECLUSAGE : BYTE {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    // A position that is already transformed, the counterpart of D3DFVF_XYZRHW.
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};

struct D3DVERTEXELEMENT9 {
    WORD Stream;       // 0xFF ends the declaration
    WORD Offset;       // bytes from the start of the vertex
    BYTE Type;         // D3DDECLTYPE
    BYTE Method;       // D3DDECLMETHOD
    BYTE Usage;        // D3DDECLUSAGE
    // Tells apart elements with the same usage: two texture coordinate sets are TEXCOORD 0 and 1,
    // and the diffuse and specular colors are COLOR 0 and 1.
    BYTE UsageIndex;
};
// CreateVertexDeclaration gets no element count, so an array without this marker would be read
// past its end. The Stream field is a 16-bit WORD but the marker is 0x00FF, not 0xFFFF.
constexpr D3DVERTEXELEMENT9 D3DDECL_END() { return {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}; }
constexpr UINT MAXD3DDECLLENGTH = 64;

// ---- result codes --------------------------------------------------------------------------------

constexpr HRESULT MAKE_D3DHRESULT(unsigned code) { return static_cast<HRESULT>(0x88760000u | code); }
constexpr HRESULT D3D_OK = S_OK;
// Codes are given in decimal: 2072 is 0x818, so the result is 0x88760818. The top bit is set,
// which makes the HRESULT negative and lets FAILED() catch it.
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MAKE_D3DHRESULT(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MAKE_D3DHRESULT(2082);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MAKE_D3DHRESULT(2087);
constexpr HRESULT D3DERR_NOTFOUND = MAKE_D3DHRESULT(2150);
constexpr HRESULT D3DERR_MOREDATA = MAKE_D3DHRESULT(2151);
constexpr HRESULT D3DERR_DEVICELOST = MAKE_D3DHRESULT(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MAKE_D3DHRESULT(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MAKE_D3DHRESULT(2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MAKE_D3DHRESULT(380);
constexpr HRESULT D3DERR_INVALIDCALL = MAKE_D3DHRESULT(2156);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MAKE_D3DHRESULT(540);

// ---- descriptions --------------------------------------------------------------------------------

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;   // Hz; 0 when unknown
    D3DFORMAT Format;
};

// CreateDevice takes this through a non-const pointer, so a caller should not assume its fields
// are unchanged afterwards.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

constexpr UINT MAX_DEVICE_IDENTIFIER_STRING = 512;
// The string fields are fixed arrays, so the text and its terminating zero must fit: at most 511
// characters for the first two and 31 for the device name.
struct D3DADAPTER_IDENTIFIER9 {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];        // here: the GL version string
    char Description[MAX_DEVICE_IDENTIFIER_STRING];   // here: the GL renderer string
    char DeviceName[32];                              // here: the display's name
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

// The major number sits above the minor one, so versions of the same shader kind compare with >=:
// D3DVS_VERSION(2, 0) is 0xFFFE0200, below 0xFFFE0300. The upper half differs between vertex and
// pixel shaders, so don't compare across kinds.
constexpr DWORD D3DVS_VERSION(unsigned major, unsigned minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD D3DPS_VERSION(unsigned major, unsigned minor) { return 0xFFFF0000u | (major << 8) | minor; }

// The capabilities this device reports; only the fields a caller might look at.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxAnisotropy;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD FVFCaps;
    DWORD MaxActiveLights;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    // Because fields are left out, size and offsets differ from the platform's own structure; it
    // can't be exchanged as raw bytes with code built against that one.
    DWORD NumSimultaneousRTs;
};

struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;   // direction the light travels, for directional and spot lights
    float Range;
    float Falloff;
    // Brightness is divided by A0 + A1 × d + A2 × d² at distance d. With 1, 0 and 0.25 a surface 2
    // units away gets 1 / (1 + 0 + 1) = half the light. Directional lights have no distance and
    // ignore these.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // Spot cone angles in radians, measured across the full cone: Theta is the fully lit inner
    // cone and Phi the outer edge, with Falloff shaping the fade between them.
    float Theta;
    float Phi;
};

struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

// Step between rows with Pitch, not with width × texel size, since rows may be padded. For an
// uncompressed format texel (x, y) is at pBits + y × Pitch + x × bytes per texel, counted from the
// corner of the locked rectangle.
struct D3DLOCKED_RECT {
    INT Pitch;      // bytes per row (per row of 4 × 4 blocks for DXT formats)
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;   // D3DFMT_INDEX16 or D3DFMT_INDEX32
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // In bytes: 600 bytes hold 300 indices as INDEX16 but 150 as INDEX32.
    UINT Size;
};

// ---- interfaces ----------------------------------------------------------------------------------

struct IDirect3D9;
// Declared ahead because resources hand out their device while the device creates resources, so
// neither can be defined first without it.
struct IDirect3DDevice9;

struct IDirect3DResource9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;   // adds a reference
    virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

// The common base lets SetTexture accept 2D and cube textures alike. GetTexture returns this type
// too, so callers need GetType to know which one they have.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD GetLevelCount() = 0;
    // For D3DUSAGE_AUTOGENMIPMAP textures: rebuild the lower levels from level 0 (done at upload anyway).
    virtual void GenerateMipSubLevels() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;   // adds a reference
    // Managed and system-memory textures: any thread may lock; the main thread uploads before drawing.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // Size 0 locks from the offset to the end. The data reach GL at Unlock.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    // Must follow each successful Lock before drawing, since the written data are not in GL until
    // then.
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// Derives from IUnknown rather than IDirect3DResource9, so it has no GetType and declares
// GetDevice itself.
struct IDirect3DVertexDeclaration9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // With elements null, the count including the end marker goes to *count.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;
};

struct IDirect3DDevice9 : IUnknown {
    virtual HRESULT GetDirect3D(IDirect3D9** d3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;

    // Frame.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    // Drawing belongs between BeginScene and EndScene, and Present comes after EndScene.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                            const RGNDATA* dirtyRegion) = 0;

    // States: every Get returns the value last Set (or the device default).
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    // With row vectors a vertex goes through world, then view, then projection, so a combined
    // matrix is World × View × Projection in that order.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;   // adds a reference
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;   // drawn through while D3DRS_SCISSORTESTENABLE
    virtual HRESULT GetScissorRect(RECT* rect) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    // Separate from SetLight: describing a light doesn't switch it on.
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;

    // Render targets share the device's depth-stencil buffer. Setting one resets the viewport to its size.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    // To draw into a texture and return, fetch the current target here, set the new one, then set
    // the old one back and release it. Both changes reset the viewport, so a custom viewport has
    // to be saved and set again as well.
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;   // adds a reference
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;                 // adds a reference
    // Copies a rectangle of one render target (or the back buffer) into another, stretched with `filter`
    // (NONE and POINT: nearest texel; LINEAR). Null rectangles mean the whole surface.
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;

    // Geometry. A vertex declaration and an FVF replace each other, as set last.
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
    // Offset and stride are in bytes, while the draw calls count in vertices: vertex n begins at
    // offset + n × stride.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // startIndex counts indices, and baseVertexIndex is added to each index read. Two listed
    // triangles with startIndex 6 read indices 6 to 11, and with a base of 100 an index of 3
    // fetches vertex 103. The minimum index and vertex count describe the range used before the
    // base is added.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;

    // Resources.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    // By Direct3D convention 0 levels asks for the full chain down to 1 × 1: 256 × 128 gives 9
    // levels, with the shorter side staying at 1 once it gets there.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
};

struct IDirect3D9 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    // Modes are numbered from 0 up to GetAdapterModeCount − 1 for the same adapter and format, so
    // the count has to be asked for with the same arguments.
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

// Null for another SDK version, or when no GL 4.5 core context can be made.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
