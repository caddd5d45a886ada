/*
 * Builds one constant table of kind and id pairs and lends it out by reference, so that every
 * caller reads the same entries and none can alter them.
 */
#include "demo/ScriptNeeds.h"

// An entry is the pair, not the id alone: Scene4_BlurAmount stands here twice, as KIND_FLOAT and
// as KIND_FLOAT_ANIMATOR, and dropping either row would leave that lookup unchecked. A scene that
// starts asking for another id, or for a listed id with another kind, needs a row of its own here.
const std::vector<CScriptNeed>& SceneScriptNeeds() {
    // Built on the first call and kept for later ones; being local to the function, it is ready
    // even for a caller that runs during static initialization, whatever the order of the source
    // files.
    static const std::vector<CScriptNeed> s_needs = {
        // Scene one, built.
        {KIND_D3DXVECTOR3_ANIMATOR, "Scene1_Clip1_LookAt"},
        {KIND_D3DXVECTOR3_ANIMATOR, "Scene1_Clip1_Up"},
        {KIND_D3DXVECTOR3_ANIMATOR, "Scene1_Clip1_Position"},
        {KIND_D3DXVECTOR3_ANIMATOR, "Scene1_Clip2_LookAt"},
        {KIND_D3DXVECTOR3_ANIMATOR, "Scene1_Clip2_Up"},
        {KIND_FLOAT, "Scene1_Clip1_StartTime"},
        {KIND_FLOAT, "Scene1_LumarisImage_StartTime"},
        {KIND_FLOAT, "Scene1_Clip3_StartTime"},
        // Scene two, built and after every reload.
        {KIND_FLOAT_ANIMATOR, "Scene2_Blur"},
        {KIND_D3DXVECTOR4_ANIMATOR, "Scene2_Lumaris"},
        {KIND_D3DXVECTOR4_ANIMATOR, "Scene2_Fade"},
        // Scene four, built and after every reload.
        {KIND_FLOAT, "Scene4_ReflectLerp"},
        {KIND_FLOAT, "Scene4_BlurAmount"},
        {KIND_FLOAT_ANIMATOR, "Scene4_BlurAmount"},
        {KIND_FLOAT_ANIMATOR, "Scene4_EndBlurAmount"},
        {KIND_FLOAT_ANIMATOR, "Scene4_BlurFade"},
        {KIND_FLOAT_ANIMATOR, "Scene4_EndBlurFade"},
        {KIND_D3DXVECTOR4_ANIMATOR, "Scene4_Lumaris"},
        {KIND_D3DXVECTOR3_ANIMATOR, "Scene4_LumarisPosition"},
        {KIND_D3DXVECTOR4_ANIMATOR, "Scene4_Fade"},
        // The timeline, every frame.
        {KIND_FLOAT, "Scene1_EndTime"},
        {KIND_FLOAT, "Scene2_EndTime"},
        {KIND_FLOAT, "Scene5_Start"},
        // Scene one's frames.
        {KIND_FLOAT, "Scene1_Clip1_Duration"},
        // Scene two's frames.
        {KIND_D3DXVECTOR3, "Scene2_Camera_Position"},
        {KIND_D3DXVECTOR3, "Scene2_Camera_LookAt"},
        {KIND_D3DXVECTOR3, "Scene2_Camera_Up"},
        {KIND_D3DXVECTOR3, "Scene2_TvPosition"},
        {KIND_FLOAT, "Scene2_TvFrameLerpPercent"},
        {KIND_FLOAT, "Scene2_TvDiffusePercent"},
        {KIND_FLOAT, "Scene2_TvLerpPercent"},
        {KIND_FLOAT, "Scene2_TvBrightnessGlowPass"},
        {KIND_FLOAT, "Scene2_TvBrightnessRenderPass"},
        {KIND_FLOAT, "Scene2_StartTime"},
        {KIND_FLOAT, "Scene2_LumarisDuration"},
        {KIND_FLOAT, "Scene2_FadeStart"},
        // Scene four's frames.
        {KIND_FLOAT, "Scene4_LumarisStart"},
        {KIND_FLOAT, "Scene4_FadeStart"},
    };
    // The reference stays valid until the statics are destroyed at exit.
    return s_needs;
}
