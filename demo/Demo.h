// The production at the top level: builds the demo camera, the light and the three scenes, sets the device
// baseline every object's state stack returns to, and starts the music. Each Render draws the one scene
// whose span holds the demo time, and past the last scene ends the process.
// The destructor leaves camera, light and scenes alive: at shutdown nothing may release media objects after
// COM is gone. A demo replaced while the program runs hands them back first with ReleaseScenes.
#pragma once
#include "render/PositionHolder.h"
#include "render/Trigger.h"

class CCamera;
class CLight;
class CLumarisScene1;
class CLumarisScene2;
class CLumarisScene4;

class CDemo : public CPositionHolder {
public:
    enum EScene { SCENE_1, SCENE_2, SCENE_4, SCENE_END };

    CDemo();
    ~CDemo() override;

    void Render();

    // Unregisters and destroys the scenes, then the camera and the light. For a demo about to be replaced:
    // its scenes would otherwise stay registered and share the store's animators with the new ones.
    void ReleaseScenes();

    // The scene for demo time t, by the script's end times (strict: at an end time the next scene is
    // chosen); each end time is looked up only when it is needed.
    static EScene ChooseScene(float t);

    CCamera* m_pCamera;
    CLight* m_pLight;
    CTrigger m_StartTrigger;   // the first Render of this demo object
    CLumarisScene1* m_pScene1;
    CLumarisScene2* m_pScene2;
    CLumarisScene4* m_pScene4;
};
