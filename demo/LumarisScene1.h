// Scene one of the production. Its content is not built yet: it only marks its frames by
// clearing the render target to a colour of its own, so the timeline's choice can be seen.
#pragma once
#include "platform/gfx/D3D9.h"
#include "script/XmlControlable.h"

class CLumarisScene1 : public CXmlControlable {
public:
    static constexpr D3DCOLOR kPlaceholderColor = 0xFF102040;   // dark blue

    CLumarisScene1();
    ~CLumarisScene1() override;

    // One frame at demo time fTime, into the frame the demo has begun.
    void Render(float fTime);
    void UpdateFromXml() override;
};
