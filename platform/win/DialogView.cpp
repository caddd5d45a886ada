// Dear ImGui drawing of the dialog layer. One ImGui context per dialog window (the SDL2 backend's key map and
// events, the OpenGL3 backend's renderer) and one GL context for all of them. Mouse position and buttons are
// kept here per window from its own events, so nothing global of SDL (cursor, capture) is touched that the
// render window relies on.
#include "platform/win/DialogView.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/res/Resource.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::win {

struct DialogView::View {
    HWND dialog = nullptr;
    SDL_Window* window = nullptr;
    ImGuiContext* imgui = nullptr;
    bool shown = false;
    int pendingFrames = 0;          // frames still to draw at once, so a click's press and release both land
    Uint64 lastDraw = 0;            // performance counter at the last drawing
    float mouseX = -FLT_MAX, mouseY = -FLT_MAX;
    bool mouseHeld = false;
    bool mousePressed = false;      // a press since the last frame, kept even if released before it
    std::map<int, std::size_t> seenCounts;   // list boxes: line count and top index last scrolled to
    std::map<int, int> seenTops;
    std::map<int, int> scrollFrames;   // frames still to scroll: ImGui clamps with the last frame's size
    Picture picture;
};

namespace {

constexpr int kBaseX = 6, kBaseY = 13;         // dialog base units of the templates' font, in pixels
constexpr float kFontPixels = 11.0f;
constexpr double kIdleInterval = 1.0 / 30.0;   // seconds between drawings without input
constexpr int kFramesAfterInput = 3;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const ImVec4 kFace{0.94f, 0.94f, 0.94f, 1.0f};   // the dialog background

// Saves the current GL context and ImGui context and puts them back when it goes.
class CurrentGuard {
public:
    CurrentGuard() : m_window(SDL_GL_GetCurrentWindow()), m_context(SDL_GL_GetCurrentContext()), m_imgui(ImGui::GetCurrentContext()) {}
    ~CurrentGuard() {
        if (SDL_GL_GetCurrentContext() != m_context || SDL_GL_GetCurrentWindow() != m_window)
            SDL_GL_MakeCurrent(m_window, m_context);
        ImGui::SetCurrentContext(m_imgui);
    }
    CurrentGuard(const CurrentGuard&) = delete;
    CurrentGuard& operator=(const CurrentGuard&) = delete;

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
    ImGuiContext* m_imgui;
};

Uint32 WindowIdOf(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        case SDL_TEXTEDITING: return e.edit.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        default: return 0;
    }
}

const ControlTemplate* DefaultButton(const DialogTemplate& t) {
    for (const ControlTemplate& c : t.controls)
        if (c.kind == ControlKind::DefaultButton) return &c;
    return nullptr;
}

void Command(HWND dialog, int id, UINT code) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A stand-in banner while the program carries no bitmap of that number: a dark gradient with light bands.
Picture StandInBanner() {
    Picture p;
    p.width = 350;
    p.height = 112;
    p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            unsigned char* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            const bool band = ((x + 2 * y) / 14) % 5 == 0;
            px[0] = static_cast<unsigned char>(20 + x * 60 / p.width + (band ? 40 : 0));
            px[1] = static_cast<unsigned char>(24 + y * 40 / p.height + (band ? 50 : 0));
            px[2] = static_cast<unsigned char>(70 + x * 120 / p.width);
            px[3] = 255;
        }
    return p;
}

}  // namespace

int DialogUnitsToPixelsX(int units) { return (units * kBaseX * 2 + 4) / 8; }
int DialogUnitsToPixelsY(int units) { return (units * kBaseY * 2 + 8) / 16; }

Picture DecodeBitmap(const unsigned char* data, std::size_t size) {
    Picture p;
    if (!data || size < 16) return p;
    std::vector<unsigned char> file;
    if (data[0] != 'B' || data[1] != 'M') {
        // A bare DIB: put the file header in front, with the pixel offset after the header and the palette.
        const std::uint32_t header = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        if (header < 12 || header > size) return p;
        std::uint32_t paletteBytes = 0;
        if (header >= 40) {
            const unsigned bits = data[14] | data[15] << 8;
            std::uint32_t used = data[32] | data[33] << 8 | data[34] << 16 | static_cast<std::uint32_t>(data[35]) << 24;
            if (used == 0 && bits <= 8) used = 1u << bits;
            const std::uint32_t compression = data[16] | data[17] << 8;
            paletteBytes = used * 4 + (compression == 3 && header == 40 ? 12 : 0);
        } else {
            const unsigned bits = data[10] | data[11] << 8;
            paletteBytes = bits <= 8 ? (1u << bits) * 3 : 0;
        }
        const std::uint32_t total = static_cast<std::uint32_t>(size) + 14, offset = 14 + header + paletteBytes;
        file = {'B', 'M',
                static_cast<unsigned char>(total), static_cast<unsigned char>(total >> 8),
                static_cast<unsigned char>(total >> 16), static_cast<unsigned char>(total >> 24),
                0, 0, 0, 0,
                static_cast<unsigned char>(offset), static_cast<unsigned char>(offset >> 8),
                static_cast<unsigned char>(offset >> 16), static_cast<unsigned char>(offset >> 24)};
        file.insert(file.end(), data, data + size);
        data = file.data();
        size = file.size();
    }
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!pixels) return p;
    p.width = w;
    p.height = h;
    p.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return p;
}

std::unique_ptr<DialogView> DialogView::Create() {
    if (!EnsureVideo()) return nullptr;
    std::unique_ptr<DialogView> view(new DialogView);
    SetEventHook([p = view.get()](const SDL_Event& e) { return p->TakeEvent(e); });
    return view;
}

DialogView::~DialogView() {
    SetEventHook(nullptr);
    CurrentGuard guard;
    while (!m_views.empty()) Close(*m_views.back());
    if (m_gl) {
        SDL_GL_DeleteContext(m_gl);   // its textures go with it
        m_gl = nullptr;
    }
}

DialogView::View* DialogView::Find(HWND dialog) const {
    for (const auto& v : m_views)
        if (v->dialog == dialog) return v.get();
    return nullptr;
}

SDL_Window* DialogView::WindowOf(HWND dialog) const {
    const View* v = Find(dialog);
    return v ? v->window : nullptr;
}

const Picture* DialogView::LastPicture(HWND dialog) const {
    const View* v = Find(dialog);
    return v && !v->picture.rgba.empty() ? &v->picture : nullptr;
}

DialogView::View* DialogView::Open(HWND dialog) {
    const DialogState* state = DialogOf(dialog);
    if (!state || !state->tpl) return nullptr;
    const DialogTemplate& t = *state->tpl;
    const int w = DialogUnitsToPixelsX(t.width), h = DialogUnitsToPixelsY(t.height);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (!(t.style & DS_CENTER)) {
        // Kept on the screen, as the dialog manager keeps top-level dialogs.
        SDL_Rect screen{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &screen) != 0 || screen.w <= 0) screen = {0, 0, 1 << 16, 1 << 16};
        x = std::clamp(screen.x + DialogUnitsToPixelsX(t.x), screen.x, std::max(screen.x, screen.x + screen.w - w));
        y = std::clamp(screen.y + DialogUnitsToPixelsY(t.y), screen.y, std::max(screen.y, screen.y + screen.h - h));
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (t.exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
    SDL_Window* window = SDL_CreateWindow(t.caption, x, y, w, h, flags);
    if (!window) return nullptr;

    if (!m_gl) {
        // The device asks for its own version when it makes its context; put the requests back afterwards.
        int major = 0, minor = 0, profile = 0;
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        m_gl = SDL_GL_CreateContext(window);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
        if (!m_gl) {
            SDL_DestroyWindow(window);
            return nullptr;
        }
    }
    if (SDL_GL_MakeCurrent(window, m_gl) != 0) {
        SDL_DestroyWindow(window);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(0);   // never hold up the frame loop waiting for a retrace

    auto view = std::make_unique<View>();
    view->dialog = dialog;
    view->window = window;
    view->imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(view->imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;   // no files written
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // A proportional font near the templates' 8-point one; ImGui's own where it is not installed.
    if (!std::filesystem::exists(kFontFile) || !io.Fonts->AddFontFromFileTTF(kFontFile, kFontPixels))
        io.Fonts->AddFontDefault();
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = style.FrameRounding = style.ScrollbarRounding = style.GrabRounding = 0;
    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0;
    style.FrameBorderSize = 1;
    style.FramePadding = ImVec2(4, 1);
    style.ItemInnerSpacing = ImVec2(4, 2);
    style.Colors[ImGuiCol_WindowBg] = kFace;
    style.Colors[ImGuiCol_Button] = ImVec4(0.88f, 0.88f, 0.88f, 1.0f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.90f, 0.95f, 1.0f, 1.0f);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.80f, 0.89f, 0.98f, 1.0f);
    style.Colors[ImGuiCol_Border] = ImVec4(0.68f, 0.68f, 0.68f, 1.0f);
    style.Colors[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
    if (!ImGui_ImplSDL2_InitForOpenGL(window, m_gl) || !ImGui_ImplOpenGL3_Init("#version 150")) {
        ImGui::DestroyContext(view->imgui);
        SDL_DestroyWindow(window);
        return nullptr;
    }
    m_views.push_back(std::move(view));
    return m_views.back().get();
}

void DialogView::Close(View& view) {
    SDL_GL_MakeCurrent(view.window, m_gl);
    ImGui::SetCurrentContext(view.imgui);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(view.imgui);
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_DestroyWindow(view.window);
    std::erase_if(m_views, [&view](const std::unique_ptr<View>& v) { return v.get() == &view; });
}

void DialogView::DialogGone(HWND dialog) {
    if (View* v = Find(dialog)) {
        CurrentGuard guard;
        Close(*v);
    }
}

bool DialogView::TakeEvent(const SDL_Event& e) {
    const Uint32 id = WindowIdOf(e);
    if (!id) return false;
    View* view = nullptr;
    for (const auto& v : m_views)
        if (SDL_GetWindowID(v->window) == id) view = v.get();
    if (!view) return false;
    view->pendingFrames = kFramesAfterInput;
    const DialogState* state = DialogOf(view->dialog);
    switch (e.type) {
        case SDL_MOUSEMOTION:
            view->mouseX = static_cast<float>(e.motion.x);
            view->mouseY = static_cast<float>(e.motion.y);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return true;
            view->mouseX = static_cast<float>(e.button.x);
            view->mouseY = static_cast<float>(e.button.y);
            view->mouseHeld = e.type == SDL_MOUSEBUTTONDOWN;
            if (view->mouseHeld) view->mousePressed = true;
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) PostMessageA(view->dialog, WM_CLOSE, 0, 0);
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) view->mouseX = view->mouseY = -FLT_MAX;
            break;
        case SDL_KEYDOWN:
            // The dialog manager's keys: Escape cancels, Enter presses the default button.
            if (e.key.keysym.sym == SDLK_ESCAPE) {
                PostMessageA(view->dialog, WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
                if (const ControlTemplate* def = state ? DefaultButton(*state->tpl) : nullptr) {
                    Command(view->dialog, def->id, BN_CLICKED);
                    return true;
                }
            }
            break;
        default:
            break;
    }
    CurrentGuard guard;
    ImGui::SetCurrentContext(view->imgui);
    ImGui_ImplSDL2_ProcessEvent(&e);
    return true;
}

void DialogView::Frame() {
    for (HWND dialog : AllDialogs()) {
        View* v = Find(dialog);
        if (dialog->visible && !v) {
            CurrentGuard guard;
            v = Open(dialog);
            if (!v) {
                // Nothing can show it: a modal dialog must not wait for a click that cannot come.
                if (const DialogState* s = DialogOf(dialog); s && s->modal) EndDialog(dialog, IDCANCEL);
                continue;
            }
        }
        if (!v || v->shown == dialog->visible) continue;
        v->shown = dialog->visible;
        if (v->shown) {
            SDL_ShowWindow(v->window);
            SDL_RaiseWindow(v->window);
            v->pendingFrames = kFramesAfterInput;
        } else {
            SDL_HideWindow(v->window);
        }
    }
    const Uint64 now = SDL_GetPerformanceCounter();
    const Uint64 idle = static_cast<Uint64>(kIdleInterval * static_cast<double>(SDL_GetPerformanceFrequency()));
    bool any = false;
    for (const auto& v : m_views) any |= v->shown && (v->pendingFrames > 0 || now - v->lastDraw >= idle);
    if (!any) return;
    CurrentGuard guard;
    for (const auto& v : m_views) {
        if (!v->shown || (v->pendingFrames == 0 && now - v->lastDraw < idle)) continue;
        if (v->pendingFrames > 0) --v->pendingFrames;   // before drawing, which may ask for one more
        Draw(*v);
        v->lastDraw = now;
    }
}

void DialogView::Draw(View& view) {
    if (SDL_GL_MakeCurrent(view.window, m_gl) != 0) return;
    ImGui::SetCurrentContext(view.imgui);
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(view.window, &w, &h);
    SDL_GL_GetDrawableSize(view.window, &dw, &dh);
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    if (w > 0 && h > 0) io.DisplayFramebufferScale = ImVec2(static_cast<float>(dw) / w, static_cast<float>(dh) / h);
    const Uint64 now = SDL_GetPerformanceCounter();
    io.DeltaTime = view.lastDraw ? std::max(1e-4f, static_cast<float>(now - view.lastDraw) /
                                                       static_cast<float>(SDL_GetPerformanceFrequency()))
                                 : 1.0f / 60.0f;
    io.MousePos = ImVec2(view.mouseX, view.mouseY);
    io.MouseDown[0] = view.mouseHeld || view.mousePressed;
    view.mousePressed = false;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    DrawControls(view);
    ImGui::Render();

    glViewport(0, 0, dw, dh);
    glClearColor(kFace.x, kFace.y, kFace.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (m_bKeepPictures) {
        Picture& p = view.picture;
        p.width = dw;
        p.height = dh;
        p.rgba.resize(static_cast<std::size_t>(dw) * dh * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        // GL's rows start at the bottom.
        const std::size_t row = static_cast<std::size_t>(dw) * 4;
        for (int y = 0; y < dh / 2; ++y)
            std::swap_ranges(p.rgba.begin() + y * row, p.rgba.begin() + (y + 1) * row, p.rgba.begin() + (dh - 1 - y) * row);
    }
    SDL_GL_SwapWindow(view.window);
}

unsigned DialogView::BannerTexture(int number, int& width, int& height) {
    if (!m_banner || m_iBannerNumber != number) {
        Picture p;
        if (auto bytes = platform::res::Find("BITMAP", number)) p = DecodeBitmap(bytes->data(), bytes->size());
        if (p.rgba.empty()) p = StandInBanner();
        if (!m_banner) glGenTextures(1, &m_banner);
        glBindTexture(GL_TEXTURE_2D, m_banner);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        m_iBannerNumber = number;
        m_iBannerWidth = p.width;
        m_iBannerHeight = p.height;
    }
    width = m_iBannerWidth;
    height = m_iBannerHeight;
    return m_banner;
}

void DialogView::DrawControls(View& view) {
    DialogState* state = DialogOf(view.dialog);
    if (!state) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    const float font = ImGui::GetFontSize();
    for (const ControlTemplate& c : state->tpl->controls) {
        const float x = static_cast<float>(DialogUnitsToPixelsX(c.x)), y = static_cast<float>(DialogUnitsToPixelsY(c.y));
        const float w = static_cast<float>(DialogUnitsToPixelsX(c.width)), h = static_cast<float>(DialogUnitsToPixelsY(c.height));
        ControlState* cs = c.id >= 0 && state->controls.count(c.id) ? &state->controls[c.id] : nullptr;
        ImGui::PushID(&c);
        ImGui::SetCursorPos(ImVec2(x, y));
        switch (c.kind) {
            case ControlKind::Button:
            case ControlKind::DefaultButton: {
                const bool def = c.kind == ControlKind::DefaultButton;
                if (def) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.0f, 0.47f, 0.84f, 1.0f));
                if (ImGui::Button(c.text, ImVec2(w, h))) Command(view.dialog, c.id, BN_CLICKED);
                if (def) ImGui::PopStyleColor();
                break;
            }
            case ControlKind::CheckBox: {
                if (!cs) break;
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1, std::max(0.0f, (h - font) / 2)));
                bool checked = cs->check == static_cast<int>(BST_CHECKED);
                if (ImGui::Checkbox(c.text, &checked)) {
                    cs->check = checked ? static_cast<int>(BST_CHECKED) : static_cast<int>(BST_UNCHECKED);
                    Command(view.dialog, c.id, BN_CLICKED);
                }
                ImGui::PopStyleVar();
                break;
            }
            case ControlKind::ComboBox: {
                if (!cs) break;
                // The template's height is that of the dropped list; the closed box is one line high.
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, (DialogUnitsToPixelsY(12) - font) / 2));
                ImGui::SetNextItemWidth(w);
                const bool valid = cs->selection >= 0 && cs->selection < static_cast<int>(cs->items.size());
                const char* preview = valid ? cs->items[cs->selection].c_str() : cs->text.c_str();
                if (ImGui::BeginCombo("##combo", preview, ImGuiComboFlags_HeightLarge)) {
                    for (int i = 0; i < static_cast<int>(cs->items.size()); ++i) {
                        ImGui::PushID(i);
                        if (ImGui::Selectable(cs->items[i].c_str(), i == cs->selection) && i != cs->selection) {
                            cs->selection = i;
                            cs->text = cs->items[i];
                            Command(view.dialog, c.id, CBN_SELCHANGE);
                        }
                        if (i == cs->selection && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
                        ImGui::PopID();
                    }
                    ImGui::EndCombo();
                }
                ImGui::PopStyleVar();
                break;
            }
            case ControlKind::Edit: {
                if (!cs) break;
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, std::max(0.0f, (h - font) / 2)));
                ImGui::SetNextItemWidth(w);
                if (ImGui::InputText("##edit", &cs->text)) Command(view.dialog, c.id, EN_CHANGE);
                ImGui::PopStyleVar();
                break;
            }
            case ControlKind::Static:
                ImGui::TextUnformatted(c.text);
                break;
            case ControlKind::ListBox: {
                if (!cs) break;
                ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(1, 1, 1, 1));
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 1));
                ImGui::BeginChild("##list", ImVec2(w, h), true);
                // LB_SETTOPINDEX scrolls its line to the top as far as the list allows, so the newest line of
                // the log ends at the bottom.
                ImGuiListClipper clipper;
                clipper.Begin(static_cast<int>(cs->items.size()));
                while (clipper.Step())
                    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) ImGui::TextUnformatted(cs->items[i].c_str());
                if (view.seenCounts[c.id] != cs->items.size() || view.seenTops[c.id] != cs->topIndex) {
                    view.seenCounts[c.id] = cs->items.size();
                    view.seenTops[c.id] = cs->topIndex;
                    view.scrollFrames[c.id] = 2;
                }
                if (view.scrollFrames[c.id] > 0) {
                    ImGui::SetScrollY(cs->topIndex * ImGui::GetTextLineHeightWithSpacing());
                    --view.scrollFrames[c.id];
                    view.pendingFrames = std::max(view.pendingFrames, 1);
                }
                ImGui::EndChild();
                ImGui::PopStyleVar();
                ImGui::PopStyleColor();
                break;
            }
            case ControlKind::Bitmap: {
                // A bitmap static takes its picture's size.
                int bw = 0, bh = 0;
                const unsigned tex = BannerTexture(c.text ? std::atoi(c.text) : 0, bw, bh);
                ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex)),
                             ImVec2(static_cast<float>(bw), static_cast<float>(bh)));
                break;
            }
        }
        ImGui::PopID();
    }
    ImGui::End();
}

}  // namespace platform::win
