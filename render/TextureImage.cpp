/*
 * Draws a textured quad whose corners are given in pixels and kept in a vertex buffer as world
 * positions. Update is one whole draw: BeginDraw saves the view and vertex format, runs the
 * animators, applies the states and rebuilds the quad if needed; the quad is then drawn either
 * whole or through scissor bands that leave out pixels it cannot change; EndDraw puts things back.
 * BeginDraw and EndDraw share the saved view, the saved format and the state stack, so they must
 * be called in pairs. The choice of bands reads the device's states and is only valid between the
 * two.
 */
#include "render/TextureImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Log.h"
#include "core/Registry.h"
#include "platform/res/Names.h"
#include "render/D3DX.h"
#include "render/WhiteArea.h"

namespace {

// What loading each picture carried as a resource logs, by its resource number (platform/res/Names.h
// finds the number from the name the scenes load it with).
struct ImageLogLine {
    int iResource;
    const char* szLogLine;
};
const ImageLogLine kImageLogLines[] = {
    {136, "- Resouce image: stripe"},
    {141, "- Resouce image : border"},
    {138, "- Resouce image : tovik_load.jpg"},
    {139, "- Resouce image : lumaris2.png"},
    {140, "- Resouce image : white.jpg"},
};

// A number missing from the table gets the bare line, so every resource load logs something.
const char* ImageLogLineOf(int iResource) {
    for (const ImageLogLine& l : kImageLogLines)
        if (l.iResource == iResource) return l.szLogLine;
    return "- Resouce image";
}

// A colour component: truncated toward zero, then its low 8 bits (256 gives 0, -1 gives 255).
unsigned ColorByte(float f) {
    // Neither NaN nor an infinity has an integer value, and casting one is undefined.
    if (!std::isfinite(f)) return 0;
    // The remainder keeps the cast in range for any finite float, and it keeps the sign: -1.5
    // truncates to -1, whose low byte is 255, and 300 gives 44.
    const double d = std::fmod(std::trunc(static_cast<double>(f)), 4294967296.0);
    return static_cast<unsigned>(static_cast<std::int64_t>(d)) & 0xFFu;
}

}  // namespace

// The built values start equal to the live ones, so HasChanged alone would not ask for the first
// build; m_bQuadBuilt does.
CTextureImage::CTextureImage()
    : m_pVertexBuffer(nullptr),
      m_pTexture(nullptr),
      m_ImageInfo{},
      m_vPosition(0, 0, 0),
      m_fWidth(0),
      m_fHeight(0),
      m_vBuiltPosition(0, 0, 0),
      m_fBuiltWidth(0),
      m_fBuiltHeight(0),
      m_vColor(255, 255, 255, 255),
      m_vBuiltColor(255, 255, 255, 255),
      m_pCamera(nullptr),
      m_TexCoords{{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}},
      m_oWhiteTexels{},
      m_vEye(0, 0, 0),
      m_vLookAt(0, 0, 1),
      m_vUp(0, 1, 0),
      m_dwSavedFVF(0) {
    g_Log.StartScope("CTextureImage::CTextureImage");
    g_Log.Append("- Createing camera").EndLine(g_cEndLine);
    m_pCamera = new CCamera;
    m_pCamera->CreateCamera(1.0f, 10000.0f);
    // Without lighting the vertex colour is used as it stands, and without culling the winding of
    // the unprojected corners does not matter. Both are only recorded here and reach the device in
    // BeginDraw, so a later AddRenderState can still replace them.
    AddRenderState(D3DRS_LIGHTING, FALSE);
    AddRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_Log.Append("- Creating vertex buffer").EndLine(g_cEndLine);
    g_hr = GetDevice()->CreateVertexBuffer(4 * sizeof(ImageVertex), 0, D3DFVF_IMAGEVERTEX, D3DPOOL_DEFAULT,
                                           &m_pVertexBuffer, nullptr);
    g_Log.EndScope();
}

CTextureImage::~CTextureImage() {
    if (m_pVertexBuffer) m_pVertexBuffer->Release();
    if (m_pTexture) m_pTexture->Release();
    delete m_pCamera;
}

void CTextureImage::LoadTexture(std::string strDirectory, std::string strName) {
    g_Log.StartScope("CTextureImage::LoadTexture");
    // The image owns its texture, so a second load has to let the first one go.
    if (m_pTexture) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    // A picture carried as a resource ignores strDirectory and is stretched over the whole window;
    // one from a file takes its own size in pixels.
    if (const auto oiResource = platform::res::Lookup(platform::res::kScreenPictures, strName)) {
        g_Log.Append(ImageLogLineOf(*oiResource)).EndLine(g_cEndLine);
        // BuildQuad does not touch the built size, so it is set here along with the live one;
        // otherwise the next draw would find a change and build the same quad again.
        m_fWidth = m_fBuiltWidth = static_cast<float>(GetWindowWidth());
        m_fHeight = m_fBuiltHeight = static_cast<float>(GetWindowHeight());
        g_hr = D3DXCreateTextureFromResourceA(GetDevice(), GetWindowInstance(),
                                              MAKEINTRESOURCE(*oiResource), &m_pTexture);
    } else {
        const std::string strPath = strDirectory + "/" + strName;
        g_Log.Append("- Retriving image info").EndLine(g_cEndLine);
        g_hr = D3DXGetImageInfoFromFileA(strPath.c_str(), &m_ImageInfo);
        m_fWidth = m_fBuiltWidth = static_cast<float>(m_ImageInfo.Width);
        m_fHeight = m_fBuiltHeight = static_cast<float>(m_ImageInfo.Height);
        g_Log.Append("- Loading texture: ")
            .Append(strPath)
            .Append(" w: ")
            .AppendInt(static_cast<int>(m_ImageInfo.Width))
            .Append(" h: ")
            .AppendInt(static_cast<int>(m_ImageInfo.Height))
            .EndLine(g_cEndLine);
        g_hr = D3DXCreateTextureFromFileA(GetDevice(), strPath.c_str(), &m_pTexture);
    }
    // A rectangle measured on the previous texture says nothing about the new one.
    m_oWhiteTexels.reset();   // found when first needed: most images never multiply by their texture
    BuildQuad();
    g_Log.EndScope();
}

// Not a plain query: on a change it also copies the live values to the built ones, so a second
// call answers false. Whoever gets true has to build the quad. Only size, position, colour and
// texture coordinates are compared, not the camera vectors.
bool CTextureImage::HasChanged() {
    bool bSame = m_fWidth == m_fBuiltWidth && m_fHeight == m_fBuiltHeight && m_vPosition.x == m_vBuiltPosition.x &&
                 m_vPosition.y == m_vBuiltPosition.y && m_vPosition.z == m_vBuiltPosition.z &&
                 m_vColor.x == m_vBuiltColor.x && m_vColor.y == m_vBuiltColor.y && m_vColor.z == m_vBuiltColor.z &&
                 m_vColor.w == m_vBuiltColor.w;
    for (const ImageTexCoord& t : m_TexCoords) bSame = bSame && t.u == t.builtU && t.v == t.builtV;
    if (bSame) return false;
    m_fBuiltWidth = m_fWidth;
    m_fBuiltHeight = m_fHeight;
    m_vBuiltPosition = m_vPosition;
    m_vBuiltColor = m_vColor;
    for (ImageTexCoord& t : m_TexCoords) t.builtU = t.u, t.builtV = t.v;
    return true;
}

void CTextureImage::BuildQuad() {
    const D3DCOLOR color = QuadColor();
    const float x = m_vPosition.x, y = m_vPosition.y, w = m_fWidth, h = m_fHeight;
    // Clockwise from the top left, in the order of m_TexCoords. The triangle fan splits this into
    // corners 0-1-2 and 0-2-3.
    ImageVertex quad[4] = {
        {x, y, 0, color, m_TexCoords[0].u, m_TexCoords[0].v},
        {x + w, y, 0, color, m_TexCoords[1].u, m_TexCoords[1].v},
        {x + w, y + h, 0, color, m_TexCoords[2].u, m_TexCoords[2].v},
        {x, y + h, 0, color, m_TexCoords[3].u, m_TexCoords[3].v},
    };
    // The view must be set before the transforms are read back, since the corners are unprojected
    // through it.
    g_hr = m_pCamera->SetView(m_vEye, m_vLookAt, m_vUp);
    IDirect3DDevice9* pDevice = GetDevice();
    D3DVIEWPORT9 viewport;
    D3DXMATRIX matView, matProjection, matWorld;
    g_hr = pDevice->GetViewport(&viewport);
    g_hr = pDevice->GetTransform(D3DTS_VIEW, &matView);
    g_hr = pDevice->GetTransform(D3DTS_PROJECTION, &matProjection);
    g_hr = pDevice->GetTransform(D3DTS_WORLD, &matWorld);
    for (ImageVertex& v : quad) {
        const D3DXVECTOR3 vScreen(v.x, v.y, 0.01f);
        D3DXVECTOR3 vWorld;
        D3DXVec3Unproject(&vWorld, &vScreen, &viewport, &matProjection, &matView, &matWorld);
        v.x = vWorld.x;
        v.y = vWorld.y;
        // The push-back is added after the unprojection, so x and y stay those of a quad with z
        // zero. A quad with another z is seen at another depth and no longer covers exactly its
        // pixels, which is why MultipliesByItsTexture insists on zero.
        v.z = vWorld.z + m_vPosition.z;
    }
    void* pData = nullptr;
    if (m_pVertexBuffer && SUCCEEDED(g_hr = m_pVertexBuffer->Lock(0, 0, &pData, 0))) {
        std::memcpy(pData, quad, sizeof quad);
        g_hr = m_pVertexBuffer->Unlock();
    }
    m_bQuadBuilt = true;
}

void CTextureImage::BeginDraw(float fTime) {
    IDirect3DDevice9* pDevice = GetDevice();
    // Saved first, because BuildQuad and the SetView below both replace it.
    g_hr = pDevice->GetTransform(D3DTS_VIEW, &m_matSavedView);
    // The animators run before the states are applied and the quad is checked, so what they change
    // shows in this draw.
    UpdateAnimators(fTime);
    PushStateStack();
    ApplyStates();
    // HasChanged stands first so that it runs even before the first build and records the values
    // that build uses; the other way round, the second draw could build again for nothing.
    if (HasChanged() || !m_bQuadBuilt) BuildQuad();
    g_hr = pDevice->GetFVF(&m_dwSavedFVF);
    g_hr = pDevice->SetFVF(D3DFVF_IMAGEVERTEX);
    g_hr = pDevice->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(ImageVertex));
    if (m_pTexture) g_hr = pDevice->SetTexture(0, m_pTexture);
    g_hr = m_pCamera->SetView(m_vEye, m_vLookAt, m_vUp);
}

void CTextureImage::EndDraw() {
    IDirect3DDevice9* pDevice = GetDevice();
    g_hr = pDevice->SetFVF(m_dwSavedFVF);
    // Clears stage 0 only if BeginDraw bound a texture there; an image without one leaves the
    // stage as it found it.
    if (m_pTexture) g_hr = pDevice->SetTexture(0, nullptr);
    PopStateStack();
    g_hr = pDevice->SetTransform(D3DTS_VIEW, &m_matSavedView);
}

D3DCOLOR CTextureImage::QuadColor() const {
    return D3DCOLOR_ARGB(ColorByte(m_vColor.w), ColorByte(m_vColor.x), ColorByte(m_vColor.y), ColorByte(m_vColor.z));
}

// Answers for the stage states in force at the call. The test is strict: swapped arguments or an
// added modifier flag give false, which merely means the quad is drawn whole.
bool CTextureImage::ModulatesTextureByColor() const {
    IDirect3DDevice9* pDevice = GetDevice();
    auto tss = [pDevice](D3DTEXTURESTAGESTATETYPE s) {
        DWORD v = 0;
        pDevice->GetTextureStageState(0, s, &v);
        return v;
    };
    // At stage 0 the current colour is the diffuse one.
    const DWORD dwSecond = tss(D3DTSS_COLORARG2);
    return tss(D3DTSS_COLOROP) == D3DTOP_MODULATE && tss(D3DTSS_COLORARG1) == D3DTA_TEXTURE &&
           (dwSecond == D3DTA_DIFFUSE || dwSecond == D3DTA_CURRENT);
}

// With these settings the target becomes target × texel, and a white texel multiplies by one. The
// member tests come first and spare the device reads for images that fail them.
bool CTextureImage::MultipliesByItsTexture() const {
    if (!m_pTexture || m_vPosition.z != 0.0f || m_vColor != D3DXVECTOR4(255, 255, 255, 255)) return false;
    // The mapping from texels to pixels in PixelsReadingOnly assumes the texture spans the quad
    // exactly once, upright.
    const ImageTexCoord whole[4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
    for (int i = 0; i < 4; ++i)
        if (m_TexCoords[i].u != whole[i].u || m_TexCoords[i].v != whole[i].v) return false;
    return ModulatesTextureByColor() && BlendsAs(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
}

bool CTextureImage::BlendsAs(DWORD dwSource, DWORD dwDest) const {
    IDirect3DDevice9* pDevice = GetDevice();
    auto rs = [pDevice](D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        pDevice->GetRenderState(s, &v);
        return v;
    };
    // DrawThrough uses the scissor test itself and leaves it off, so a draw that already has one
    // is refused.
    return rs(D3DRS_ALPHABLENDENABLE) && rs(D3DRS_SRCBLEND) == dwSource && rs(D3DRS_DESTBLEND) == dwDest &&
           rs(D3DRS_BLENDOP) == D3DBLENDOP_ADD && !rs(D3DRS_SCISSORTESTENABLE);
}

bool CTextureImage::BandsThatChange(bool bMagnified, std::vector<RECT>* pBands) const {
    // Multiplied by the texture's white middle the target would not change: those pixels are left out.
    D3DSURFACE_DESC desc{};
    // MultipliesByItsTexture has to come before GetLevelDesc, as it rules out a null texture.
    if (!bMagnified || !MultipliesByItsTexture() || FAILED(m_pTexture->GetLevelDesc(0, &desc))) return false;
    // An empty result is kept too, so a picture with no white middle is searched only once per
    // load.
    if (!m_oWhiteTexels) m_oWhiteTexels = WhiteTexels(m_pTexture);
    // For example, texels 64 to 191 white in a texture 256 wide, drawn 1024 wide at x 0: each
    // texel covers 4 pixels, and after the margin for filtering and rounding the pixels 259 to 760
    // are left out.
    const RECT in = PixelsReadingOnly(*m_oWhiteTexels, desc.Width, desc.Height, m_vPosition.x, m_vPosition.y, m_fWidth,
                                      m_fHeight);
    if (in.right <= in.left) return false;
    // The viewport less the middle, cut into four bands that do not overlap, as a pixel in two
    // bands would be multiplied twice. With a 1024 by 768 viewport at 0, 0 and a middle from (259,
    // 200) to (761, 600), the top band is rows 0 to 199 and the bottom one rows 600 to 767, both
    // full width; the side bands cover only rows 200 to 599.
    D3DVIEWPORT9 viewport{};
    g_hr = GetDevice()->GetViewport(&viewport);
    const LONG x0 = static_cast<LONG>(viewport.X), y0 = static_cast<LONG>(viewport.Y);
    const LONG x1 = x0 + static_cast<LONG>(viewport.Width), y1 = y0 + static_cast<LONG>(viewport.Height);
    *pBands = {{x0, y0, x1, y0 + in.top},
               {x0, y0 + in.bottom, x1, y1},
               {x0, y0 + in.top, x0 + in.left, y0 + in.bottom},
               {x0 + in.right, y0 + in.top, x1, y0 + in.bottom}};
    return true;
}

void CTextureImage::DrawThrough(const std::vector<RECT>& bands) {
    IDirect3DDevice9* pDevice = GetDevice();
    D3DVIEWPORT9 viewport{};
    RECT saved{};
    g_hr = pDevice->GetViewport(&viewport);
    g_hr = pDevice->GetScissorRect(&saved);
    const LONG x0 = static_cast<LONG>(viewport.X), y0 = static_cast<LONG>(viewport.Y);
    const LONG x1 = x0 + static_cast<LONG>(viewport.Width), y1 = y0 + static_cast<LONG>(viewport.Height);
    g_hr = pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    for (RECT band : bands) {
        // The middle may reach past the viewport when the image hangs over its edge. A left band
        // ending at x -50 is clamped to zero width and skipped.
        band.left = std::clamp(band.left, x0, x1), band.right = std::clamp(band.right, x0, x1);
        band.top = std::clamp(band.top, y0, y1), band.bottom = std::clamp(band.bottom, y0, y1);
        if (band.right <= band.left || band.bottom <= band.top) continue;
        g_hr = pDevice->SetScissorRect(&band);
        // The same whole quad each time, so the pixels inside a band get the texels a full draw
        // would give them.
        g_hr = pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    }
    g_hr = pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    g_hr = pDevice->SetScissorRect(&saved);
}

bool CTextureImage::IsMagnified() const {
    D3DSURFACE_DESC desc{};
    // The size test also keeps the divisions below away from zero.
    if (!m_pTexture || FAILED(m_pTexture->GetLevelDesc(0, &desc)) || m_fWidth <= 0.0f || m_fHeight <= 0.0f) return false;
    const float fTexelsWide = static_cast<float>(desc.Width), fTexelsHigh = static_cast<float>(desc.Height);
    // Texels crossed per pixel along the top side (corner 0 to 1) and the left side (corner 0 to 3). The quad
    // faces the camera at one depth, so these hold over all of it. A little margin keeps a driver's rounding
    // of the level of detail on the magnified side.
    auto texelsPerPixel = [&](const ImageTexCoord& a, const ImageTexCoord& b, float fPixels) {
        return std::hypot((b.u - a.u) * fTexelsWide, (b.v - a.v) * fTexelsHigh) / fPixels;
    };
    constexpr float kLimit = 0.999f;
    // 256 texels over 1024 pixels give 0.25 and pass; over 256 pixels they give 1, so a picture at
    // its own size does not count as magnified.
    return texelsPerPixel(m_TexCoords[0], m_TexCoords[1], m_fWidth) < kLimit &&
           texelsPerPixel(m_TexCoords[0], m_TexCoords[3], m_fHeight) < kLimit;
}

void CTextureImage::Update(float fTime) {
    BeginDraw(fTime);
    IDirect3DDevice9* pDevice = GetDevice();
    // Magnified all over, the texture is read from level 0 through the magnification filter whatever the
    // other two filters say. Saying so lets the rasterizer skip a level of detail for every pixel.
    // (Not where the levels are clamped to start below level 0: that is read as minified.)
    DWORD dwMinFilter = 0, dwMipFilter = 0, dwMagFilter = 0, dwFirstLevel = 0;
    // Read after BeginDraw, which may have set this state from the image's own sampler overrides.
    g_hr = pDevice->GetSamplerState(0, D3DSAMP_MAXMIPLEVEL, &dwFirstLevel);
    const bool bMagnified = dwFirstLevel == 0 && IsMagnified();
    if (bMagnified) {
        // Saved by hand, because PopStateStack does not put sampler states back.
        g_hr = pDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &dwMinFilter);
        g_hr = pDevice->GetSamplerState(0, D3DSAMP_MIPFILTER, &dwMipFilter);
        g_hr = pDevice->GetSamplerState(0, D3DSAMP_MAGFILTER, &dwMagFilter);
        g_hr = pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, dwMagFilter);
        g_hr = pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    std::vector<RECT> bands;
    // Every refusal in BandsThatChange ends in the full draw, so the bands only ever save work.
    if (BandsThatChange(bMagnified, &bands))
        DrawThrough(bands);
    else
        g_hr = pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    if (bMagnified) {
        g_hr = pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, dwMinFilter);
        g_hr = pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, dwMipFilter);
    }
    EndDraw();
}
