// Scene two of the production. Its content is not built yet: it only marks its frames by
// clearing the render target to a colour of its own, so the timeline's choice can be seen.
#pragma once
#include "platform/gfx/D3D9.h"
#include "script/XmlControlable.h"

class CLumarisScene2 : public CXmlControlable {
public:
    static constexpr D3DCOLOR kPlaceholderColor = 0xFF104020;   // dark green

    CLumarisScene2();
    ~CLumarisScene2() override;

    // One frame at demo time fTime, into the frame the demo has begun.
    void Render(float fTime);
    void UpdateFromXml() override;
};
