// The tools' canvas: a drawing area of a dialog's own, below its template's controls, that the program
// paints every time the dialog is drawn, through a small painter, and reads the mouse over it (both buttons,
// the wheel, Shift). Coordinates are pixels from the area's top-left corner; colours are 0xAARRGGBB. The
// painter draws with ImGui into the dialog's area (platform/win/DialogArea.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/DialogArea.h"
#include "platform/win/Windows.h"

namespace host::ui {

struct CanvasMouse {
    float x = 0, y = 0;                     // over the area, in its pixels
    bool inside = false;                    // over the area (its buttons and lists included)
    bool left = false, right = false;       // held
    bool leftPressed = false, rightPressed = false;   // went down since the last painting
    bool shift = false;
    float wheel = 0;                        // notches since the last painting, up positive
};

class CanvasPainter {
public:
    virtual ~CanvasPainter() = default;
    virtual float Width() const = 0;
    virtual float Height() const = 0;
    virtual const CanvasMouse& Mouse() const = 0;
    virtual void Fill(float x0, float y0, float x1, float y1, std::uint32_t argb) = 0;
    virtual void Frame(float x0, float y0, float x1, float y1, std::uint32_t argb) = 0;
    virtual void Line(float x0, float y0, float x1, float y1, std::uint32_t argb, float thickness = 1.0f) = 0;
    virtual void Dot(float x, float y, float radius, std::uint32_t argb) = 0;
    virtual void Text(float x, float y, std::uint32_t argb, const std::string& text) = 0;
    // Pixels the text takes across, for right-aligned figures; painters with no font guess 7 a character.
    virtual float TextWidth(const std::string& text) const { return 7.0f * static_cast<float>(text.size()); }
    virtual void Tooltip(const std::string& text) = 0;   // beside the mouse, this painting only
    // A push button; true when it was clicked.
    virtual bool Button(float x, float y, float w, float h, const char* label) = 0;
    // A list of lines with one selected (or -1); returns the selection after this painting's clicks.
    virtual int List(float x, float y, float w, float h, const std::vector<std::string>& items, int selected) = 0;
};

// A painter for a band of another painter's area, `y` pixels down and `height` high: coordinates and the
// mouse are the band's own, so pieces drawn one under another each see an area of their own.
class CanvasBand final : public CanvasPainter {
public:
    CanvasBand(CanvasPainter& whole, float y, float height);
    float Width() const override { return m_whole.Width(); }
    float Height() const override { return m_h; }
    const CanvasMouse& Mouse() const override { return m_mouse; }
    void Fill(float x0, float y0, float x1, float y1, std::uint32_t argb) override {
        m_whole.Fill(x0, y0 + m_y, x1, y1 + m_y, argb);
    }
    void Frame(float x0, float y0, float x1, float y1, std::uint32_t argb) override {
        m_whole.Frame(x0, y0 + m_y, x1, y1 + m_y, argb);
    }
    void Line(float x0, float y0, float x1, float y1, std::uint32_t argb, float thickness = 1.0f) override {
        m_whole.Line(x0, y0 + m_y, x1, y1 + m_y, argb, thickness);
    }
    void Dot(float x, float y, float radius, std::uint32_t argb) override { m_whole.Dot(x, y + m_y, radius, argb); }
    void Text(float x, float y, std::uint32_t argb, const std::string& text) override { m_whole.Text(x, y + m_y, argb, text); }
    float TextWidth(const std::string& text) const override { return m_whole.TextWidth(text); }
    void Tooltip(const std::string& text) override { m_whole.Tooltip(text); }
    bool Button(float x, float y, float w, float h, const char* label) override { return m_whole.Button(x, y + m_y, w, h, label); }
    int List(float x, float y, float w, float h, const std::vector<std::string>& items, int selected) override {
        return m_whole.List(x, y + m_y, w, h, items, selected);
    }

private:
    CanvasPainter& m_whole;
    float m_y, m_h;
    CanvasMouse m_mouse;
};

class DialogCanvas : public platform::win::DialogArea {
public:
    virtual void Paint(CanvasPainter& painter) = 0;

private:
    // Paints through an ImGui painter of the area.
    void Draw(float screenX, float screenY, float windowX, float windowY, float width, float height) final;
};

// Gives `dialog` an area of `width` x `height` pixels under its template's controls (null: none). The
// dialog's window grows to hold it. The canvas is not owned.
void SetDialogCanvas(HWND dialog, DialogCanvas* canvas, int width, int height);

}  // namespace host::ui
