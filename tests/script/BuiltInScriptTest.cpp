// The built-in script: every entry with its value, in document order, as the store reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestUtil.h"
#include "platform/dom/MsXml.h"
#include "platform/res/Resource.h"
#include "script/XmlParser.h"

namespace {

// Says which of the store's getters an entry is read with, and so how its `values` are to be
// understood.
enum class Kind { Float, Vector, FloatAnimator, VectorAnimator, Vector4Animator };

// One expected entry of the script. The last four fields matter for animators only; plain floats
// and vectors leave them at their defaults.
struct Entry {
    // Unique within a kind but not across kinds: Scene4_BlurAmount is listed once as a float and
    // once as a float animator.
    const char* id;
    Kind kind;
    // The kind decides how many numbers make a point: six values are two points for a
    // VectorAnimator, and eight are two points for a Vector4Animator.
    std::vector<double> values;   // the value, the vector, or the control points one component after another
    int type = 0;
    bool restrict = false;
    // `start` and `duration` are not numbers but ids of Float entries, in the way the script's
    // animators refer to them.
    const char* start = "";
    const char* duration = "";
};

constexpr int LIN = CBaseAnimator::LINEAR, COS = CBaseAnimator::COS;

// Rows follow the order of the script, which the text test compares one by one, while the value
// test looks each row up by its id. A change to the script's entries needs the same change here,
// and a new or removed row also changes the count asserted below.
const std::vector<Entry> kBuiltIn = {
    {"Scene1_EndTime", Kind::Float, {85.0}},
    {"Scene1_Clip1_StartTime", Kind::Float, {0.0}},
    {"Scene1_Clip1_Duration", Kind::Float, {50.267}},
    {"Scene1_Clip3_StartTime", Kind::Float, {79.0}},
    {"Scene1_LumarisImage_StartTime", Kind::Float, {79.0}},
    {"Scene1_Clip1_LookAt", Kind::VectorAnimator, {0, 0, 0, 3.29, 21.74, 9.03}, COS, false, "Scene1_Clip1_StartTime",
     "Scene1_Clip1_Duration"},
    {"Scene1_Clip1_Up", Kind::VectorAnimator, {0, 1, 0, -0.51, 0.76, -0.41}, COS, false, "Scene1_Clip1_StartTime",
     "Scene1_Clip1_Duration"},
    {"Scene1_Clip1_Position", Kind::VectorAnimator, {0, 0, -50, 0, 0, -150, 0, 0, -180}, COS, false,
     "Scene1_Clip1_StartTime", "Scene1_Clip1_Duration"},
    {"Scene1_Clip2_StartTime", Kind::Float, {50.267}},
    {"Scene1_Clip2_Duration", Kind::Float, {35.0}},
    {"Scene1_Clip2_LookAt", Kind::VectorAnimator,
     {3.29, 21.74, 9.03, 101.13, -76.17, 48.33, 101.13, -76.17, 48.33, 3.29, 21.74, 9.03}, COS, false,
     "Scene1_Clip2_StartTime", "Scene1_Clip2_Duration"},
    {"Scene1_Clip2_Up", Kind::VectorAnimator,
     {-0.51, 0.76, -0.41, -0.99, 0.13, 0.06, -0.99, 0.13, 0.06, -0.51, 0.76, -0.41}, COS, false,
     "Scene1_Clip2_StartTime", "Scene1_Clip2_Duration"},
    {"Scene2_StartTime", Kind::Float, {85.0}},
    {"Scene2_BlurDuration", Kind::Float, {48.8}},
    {"Scene2_Blur", Kind::FloatAnimator, {6.0, 1.0, 1.0, 0.5, 0.0, 0.0, 0.5, 1.0, 1.0, 6.0}, COS, false,
     "Scene2_StartTime", "Scene2_BlurDuration"},
    {"Scene2_LumarisDuration", Kind::Float, {4.0}},
    {"Scene2_Lumaris", Kind::Vector4Animator, {255, 255, 255, 255, 0, 0, 0, 0}, COS, false, "Scene2_StartTime",
     "Scene2_LumarisDuration"},
    {"Scene2_FadeStart", Kind::Float, {131.2}},
    {"Scene2_FadeDuration", Kind::Float, {1.5}},
    {"Scene2_Fade", Kind::Vector4Animator, {255, 255, 255, 255, 0, 0, 0, 0}, COS, false, "Scene2_FadeStart",
     "Scene2_FadeDuration"},
    {"Scene2_TvPosition", Kind::Vector, {600.0, 0.0, -70.0}},
    {"Scene2_TvFrameLerpPercent", Kind::Float, {0.8}},
    {"Scene2_TvDiffusePercent", Kind::Float, {0.9}},
    {"Scene2_TvLerpPercent", Kind::Float, {0.97}},
    {"Scene2_TvBrightnessGlowPass", Kind::Float, {0.5}},
    {"Scene2_TvBrightnessRenderPass", Kind::Float, {0.5}},
    {"Scene2_Camera_Position", Kind::Vector, {865.94, -21.27, 15.57}},
    {"Scene2_Camera_LookAt", Kind::Vector, {368.82, 25.02, 52.67}},
    {"Scene2_Camera_Up", Kind::Vector, {0.09, 1.00, -0.00}},
    {"Scene2_EndTime", Kind::Float, {132.7}},
    {"Scene3_StartTime", Kind::Float, {132.0}},
    {"Scene3_Camera_Position", Kind::Vector, {0.0, 500.0, 0.0}},
    {"Scene3_Camera_LookAt", Kind::Vector, {0.0, 0.0, 0.0}},
    {"Scene3_Camera_Up", Kind::Vector, {0.0, 0.0, 1.0}},
    {"Scene3_BlurAmount", Kind::Float, {3.0}},
    {"Scene3_Brightness", Kind::Float, {1.0}},
    {"Scene3_ReflectLerp", Kind::Float, {0.1}},
    {"Scene4_ReflectLerp", Kind::Float, {0.97}},
    {"Scene4_BlurAmount", Kind::Float, {5.0}},
    {"Scene4_Brightness", Kind::Float, {1.0}},
    {"Scene4_BlurStart", Kind::Float, {132.0}},
    {"Scene4_BlurDuration", Kind::Float, {10.0}},
    {"Scene4_BlurAmount", Kind::FloatAnimator, {15.0, 1.0, 0.0}, COS, true, "Scene4_BlurStart", "Scene4_BlurDuration"},
    {"Scene4_BlurFadeDuration", Kind::Float, {2.5}},
    {"Scene4_BlurFade", Kind::FloatAnimator, {0.3, 1.0}, COS, true, "Scene4_BlurStart", "Scene4_BlurFadeDuration"},
    {"Scene4_EndBlurStart", Kind::Float, {160.0}},
    {"Scene4_EndBlurDuration", Kind::Float, {25.0}},
    {"Scene4_EndBlurAmount", Kind::FloatAnimator, {0.0, 20.0}, COS, false, "Scene4_EndBlurStart",
     "Scene4_EndBlurDuration"},
    {"Scene4_EndBlurFadeDuration", Kind::Float, {25.0}},
    {"Scene4_EndBlurFade", Kind::FloatAnimator, {1.0, 3.0}, COS, false, "Scene4_EndBlurStart",
     "Scene4_EndBlurFadeDuration"},
    {"Scene4_LumarisStart", Kind::Float, {154.0}},
    {"Scene4_LumarisDuration", Kind::Float, {15.0}},
    {"Scene4_Lumaris", Kind::Vector4Animator, {0, 0, 0, 0, 255, 255, 255, 255}, LIN, false, "Scene4_LumarisStart",
     "Scene4_LumarisDuration"},
    {"Scene4_LumarisMoveDuration", Kind::Float, {25.0}},
    {"Scene4_LumarisPosition", Kind::VectorAnimator, {0, 0, 1.0, 0, 0, 0.3}, LIN, false, "Scene4_LumarisStart",
     "Scene4_LumarisMoveDuration"},
    {"Scene4_FadeStart", Kind::Float, {172.5}},
    {"Scene4_FadeDuration", Kind::Float, {10.0}},
    {"Scene4_Fade", Kind::Vector4Animator, {255, 255, 255, 255, 0, 0, 0, 0}, LIN, false, "Scene4_FadeStart",
     "Scene4_FadeDuration"},
    {"Scene5_Start", Kind::Float, {185}},
};

// What the reader makes of a written number: atof, then single precision.
std::vector<float> AsFloats(const std::vector<double>& values) {
    std::vector<float> out;
    // The table holds doubles such as 50.267 that have no exact float. Narrowing them the way the
    // reader does lets the tests compare with EXPECT_EQ and no tolerance.
    for (double v : values) out.push_back(static_cast<float>(v));
    return out;
}

// These overloads flatten a point of each animator type into plain numbers, so that ExpectAnimator
// can be written once for all three types.
void Append(std::vector<float>& out, float v) { out.push_back(v); }
void Append(std::vector<float>& out, const D3DXVECTOR3& v) { out.insert(out.end(), {v.x, v.y, v.z}); }
void Append(std::vector<float>& out, const D3DXVECTOR4& v) { out.insert(out.end(), {v.x, v.y, v.z, v.w}); }

// Compares a stored animator with its row. `points` is the row's flat list, already narrowed to
// float.
template <class T>
void ExpectAnimator(CXmlParser& store, const Entry& e, const CAnimator<T>& a, const std::vector<float>& points) {
    EXPECT_EQ(a.m_eType, e.type);
    EXPECT_EQ(a.m_bRestrictToDuration, e.restrict);
    EXPECT_FALSE(a.m_bStartTimeUnset);
    // The row names a Float entry, and the animator must hold that entry's value: for
    // Scene1_Clip2_LookAt the start is Scene1_Clip2_StartTime, 50.267. The lookup goes to the same
    // store that the animator came from.
    EXPECT_EQ(a.m_fStartTime, store.GetFloat(e.start));
    EXPECT_EQ(a.m_fDuration, store.GetFloat(e.duration));
    std::vector<float> flat;
    for (const T& p : a.m_ControlPoints) Append(flat, p);
    // Comparing the whole flat list also catches a missing or surplus point, not just a wrong
    // number.
    EXPECT_EQ(flat, points);
}

// Takes over the string: it is freed here, and the caller must not use it again. A null BSTR has
// length 0 and gives an empty result.
std::string Narrow(BSTR b) {
    std::string s;
    // Cuts each UTF-16 unit down to one char, which keeps the text intact for ASCII only.
    for (UINT i = 0; i < SysStringLen(b); ++i) s.push_back(static_cast<char>(b[i]));
    SysFreeString(b);
    return s;
}

std::string NameOf(IXMLDOMNode* node) {
    BSTR b = nullptr;
    // The DOM allocates the name for its caller; Narrow frees it.
    node->get_nodeName(&b);
    return Narrow(b);
}

// Reads the attribute at index 0 without looking at its name, so the element must have attributes
// and `id` must be written first.
std::string IdOf(IXMLDOMNode* element) {
    IXMLDOMNamedNodeMap* attributes = nullptr;
    element->get_attributes(&attributes);
    IXMLDOMNode* first = nullptr;
    attributes->get_item(0, &first);
    BSTR text = nullptr;
    first->get_text(&text);
    // The map and the node were each handed out with a reference of their own, and both are given
    // back before the text is converted.
    first->Release();
    attributes->Release();
    return Narrow(text);
}

// The names of `parent`'s children, and each child through `visit`.
template <class F>
std::vector<std::string> ChildNames(IXMLDOMNode* parent, F visit) {
    std::vector<std::string> names;
    IXMLDOMNodeList* children = nullptr;
    parent->get_childNodes(&children);
    LONG n = 0;
    children->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
        IXMLDOMNode* child = nullptr;
        children->get_item(i, &child);
        names.push_back(NameOf(child));
        // `visit` only borrows the child, which is released right after the call; a visitor that
        // wants to keep it must add its own reference. The name is a reference into `names` and
        // may move when the next one is added.
        visit(names.back(), child);
        child->Release();
    }
    children->Release();
    return names;
}

}  // namespace

TEST_F(ScriptTest, BuiltInScriptHoldsEveryEntryWithItsValue) {
    CXmlParser store;
    store.LoadXmlFile("./script/demo.xml");
    // The loop below checks just the rows it finds, so a row dropped from the table would go
    // unnoticed without this count: 37 floats, 7 vectors and 15 animators.
    ASSERT_EQ(kBuiltIn.size(), 59u);
    for (const Entry& e : kBuiltIn) {
        // Adds the id to the message of a failure, including those raised inside ExpectAnimator,
        // where the row would otherwise not be visible.
        SCOPED_TRACE(e.id);
        const std::vector<float> v = AsFloats(e.values);
        // Using the getter that belongs to the kind keeps the two Scene4_BlurAmount rows apart:
        // one must give 5, the other an animator with the points 15, 1 and 0.
        switch (e.kind) {
            case Kind::Float: EXPECT_EQ(store.GetFloat(e.id), v[0]); break;
            case Kind::Vector: EXPECT_EQ(store.GetD3DXVECTOR3(e.id), D3DXVECTOR3(v[0], v[1], v[2])); break;
            case Kind::FloatAnimator: ExpectAnimator(store, e, *store.GetFloatAnimator(e.id), v); break;
            case Kind::VectorAnimator: ExpectAnimator(store, e, *store.GetD3DXVECTOR3Animator(e.id), v); break;
            case Kind::Vector4Animator: ExpectAnimator(store, e, *store.GetD3DXVECTOR4Animator(e.id), v); break;
        }
    }
}

// Reads the text through the DOM and not through CXmlParser, because the store answers by id and
// shows neither the order of the entries nor the comments.
TEST(BuiltInScriptText, ListsTheEntriesInOrderWithACommentHeadingEachScene) {
    const auto bytes = platform::res::Find("SCRIPT", 1);
    ASSERT_TRUE(bytes);
    const std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::u16string wide(text.begin(), text.end());   // the built-in text is ASCII
    IXMLDOMDocument* document = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&document)),
              S_OK);
    // loadXML only reads its argument, so the string stays with the caller and is freed as soon as
    // the call is over.
    BSTR xml = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    // Starts out false so that a call that sets nothing is not taken for a successful load.
    VARIANT_BOOL loaded = VARIANT_FALSE;
    document->loadXML(xml, &loaded);
    SysFreeString(xml);
    ASSERT_EQ(loaded, VARIANT_TRUE);
    IXMLDOMElement* root = nullptr;
    document->get_documentElement(&root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(NameOf(root), "DEMO");

    std::vector<std::string> ids, lookAtChildren;
    int comments = 0;
    ChildNames(root, [&](const std::string& name, IXMLDOMNode* child) {
        // Nodes that are not elements have names starting with '#', such as #comment and #text.
        // They carry no attributes, so they have to be left out before IdOf is called, but the
        // comments are counted first.
        if (name == "#comment") ++comments;
        if (name[0] == '#') return;
        ids.push_back(IdOf(child));
        // The visitor may walk a child's own children, as each ChildNames call has its own list.
        // This entry is picked because it has a comment between its two points.
        if (ids.back() == "Scene1_Clip1_LookAt") lookAtChildren = ChildNames(child, [](auto&, auto*) {});
    });
    std::vector<std::string> expected;
    for (const Entry& e : kBuiltIn) expected.push_back(e.id);
    // Comparing the full lists finds missing, surplus and swapped entries, and an id used for two
    // kinds has to appear twice, each time in its place.
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(comments, 5);   // one heading each of the five scenes
    // The comment sits among the points, yet the table lists only two points for this animator:
    // the reader has to skip it and not count it as a point.
    EXPECT_EQ(lookAtChildren, (std::vector<std::string>{"D3DXVECTOR3", "#comment", "D3DXVECTOR3"}));
    root->Release();
    document->Release();
}
