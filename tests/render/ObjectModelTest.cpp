// The object model: transform composition order, one draw per Update with everything put back afterwards,
// and the animator lists' order and ownership.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "render/AnimatorHolder.h"
#include "render/BaseObject.h"
#include "render/PositionHolder.h"
#include "script/Animator.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
// A float sine or cosine of a quarter turn leaves a residue near 4e-8 where zero is expected, and
// the offsets of 10 and 30 magnify it, so composed results are compared within this tolerance.
constexpr float kEps = 1e-4f;

// Transforms with w = 1, so the matrix's translation row counts; the result is divided by w.
D3DXVECTOR3 Point(const D3DXMATRIX& m, const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

// Transforms with w = 0, so translation drops out and only rotation and scale show.
D3DXVECTOR3 Direction(const D3DXMATRIX& m, const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kEps) << what;
    EXPECT_NEAR(actual.y, expected.y, kEps) << what;
    EXPECT_NEAR(actual.z, expected.z, kEps) << what;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

TEST(PositionHolder, StartsAsIdentity) { EXPECT_EQ(CPositionHolder().m_matWorld, Identity()); }

// Each case checks where the origin lands, which shows the translation, and the image of the x
// axis, which shows rotation and scale. Both are needed: the first two cases give the same axis
// and differ only in the origin.
TEST(PositionHolder, TheOperationCalledFirstActsOnTheVerticesFirst) {
    struct Case {
        const char* name;
        std::function<void(CPositionHolder&)> compose;
        D3DXVECTOR3 origin;   // where the local origin lands
        D3DXVECTOR3 xAxis;    // where the local x axis points
    };
    // A positive quarter turn about y takes +x to -z in these left-handed matrices, hence the
    // negative z values expected below.
    const Case cases[] = {
        {"rotate then translate",
         [](CPositionHolder& p) {
             // The origin lies on the rotation axis, so turning first leaves it in place and the
             // offset arrives unturned at (10, 0, 0).
             p.Rotate(0, 1, 0, kHalfPi);
             p.Translate(10, 0, 0);
         },
         {10, 0, 0}, {0, 0, -1}},
        {"translate then rotate",
         [](CPositionHolder& p) {
             // The offset is already in the matrix when the rotation comes, so (10, 0, 0) is swung
             // round to (0, 0, -10).
             p.Translate(10, 0, 0);
             p.Rotate(0, 1, 0, kHalfPi);
         },
         {0, 0, -10}, {0, 0, -1}},
        {"scale, rotate, translate: scaled in its own space",
         [](CPositionHolder& p) {
             // The x axis becomes (2, 0, 0) and then (0, 0, -2). The offset comes last and stays
             // 10.
             p.Scale(2, 2, 2);
             p.Rotate(0, 1, 0, kHalfPi);
             p.Translate(10, 0, 0);
         },
         {10, 0, 0}, {0, 0, -2}},
        {"translate then scale: the offset is scaled too",
         [](CPositionHolder& p) {
             // The later scale multiplies the offset as well: 10 * 3 = 30.
             p.Translate(10, 0, 0);
             p.Scale(3, 1, 1);
         },
         {30, 0, 0}, {3, 0, 0}},
    };
    for (const Case& c : cases) {
        CPositionHolder holder;
        c.compose(holder);
        // The case name goes into each message because all the cases fail on the same source
        // lines.
        ExpectNear(Point(holder.m_matWorld, {0, 0, 0}), c.origin, std::string(c.name) + ": origin");
        ExpectNear(Direction(holder.m_matWorld, {1, 0, 0}), c.xAxis, std::string(c.name) + ": x axis");
    }
}

// An animator that records, when it runs, the device's world transform and one render state, and writes
// a value into its target.
class CRecordingAnimator : public CBaseAnimator {
public:
    // Both pointers may be null: without a target nothing is written, and without a counter the
    // destruction goes uncounted.
    CRecordingAnimator(float* pTarget, float fValue, int* pDestroyed = nullptr)
        : m_pTarget(pTarget), m_fValue(fValue), m_pDestroyed(pDestroyed) {}
    ~CRecordingAnimator() override {
        if (m_pDestroyed) ++*m_pDestroyed;
    }
    void Update(float fTime) override {
        m_fTimes.push_back(fTime);
        if (m_pTarget) *m_pTarget = m_fValue;
        // The AnimatorHolder tests register no device, so the device is read only if there is one.
        if (IDirect3DDevice9* dev = GetDevice()) {
            dev->GetTransform(D3DTS_WORLD, &m_matWorldSeen);
            dev->GetRenderState(D3DRS_CULLMODE, &m_dwCullSeen);
        }
    }

    float* m_pTarget;
    float m_fValue;
    int* m_pDestroyed;
    std::vector<float> m_fTimes;
    D3DXMATRIX m_matWorldSeen;
    // Zero is not a D3DCULL value, so it cannot be mistaken for a state that was really read.
    DWORD m_dwCullSeen = 0;
};

// An object whose drawing records what it was drawn with.
class CProbeObject : public Demo::CBaseObject {
public:
    // Reads the transform and cull mode back from the device rather than from the object's
    // members, so a record shows what was in force at the draw. The record is stored before the
    // throw, so a failing draw leaves one too.
    void Draw(float fTime) override {
        DrawCall call;
        call.fTime = fTime;
        call.fParameter = m_fParameter;
        GetDevice()->GetTransform(D3DTS_WORLD, &call.matWorld);
        GetDevice()->GetRenderState(D3DRS_CULLMODE, &call.dwCull);
        m_Draws.push_back(call);
        // Thrown as a heap pointer; whoever catches it must delete it.
        if (m_bThrow) throw new CErrorException("draw failed");
    }
    // The number of state levels pushed and not yet popped; 0 once an Update has finished
    // normally.
    size_t RenderLevels() const { return m_iStackDepth; }

    struct DrawCall {
        float fTime = 0;
        float fParameter = 0;
        D3DXMATRIX matWorld;
        DWORD dwCull = 0;
    };
    float m_fParameter = 0;   // a parameter animators may drive
    bool m_bThrow = false;
    std::vector<DrawCall> m_Draws;
};

class BaseObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_reg.Ok());
        dev = GetDevice();
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        // Deliberately not the identity: otherwise restoring the old transform would look the same
        // as resetting it.
        dev->SetTransform(D3DTS_WORLD, &m_matBefore);
    }
    D3DXMATRIX DeviceWorld() {
        D3DXMATRIX m;
        dev->GetTransform(D3DTS_WORLD, &m);
        return m;
    }
    DWORD Cull() {
        DWORD v = 0;
        dev->GetRenderState(D3DRS_CULLMODE, &v);
        return v;
    }

    rendertest::RegisteredDevice m_reg;
    IDirect3DDevice9* dev = nullptr;
    const D3DXMATRIX m_matBefore = Translation(1, 2, 3);   // the world transform in force before the object
};

TEST_F(BaseObjectTest, DrawsWithTheComposedTransformAndItsStatesThenPutsBothBack) {
    CProbeObject object;
    object.AddRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    object.Rotate(0, 1, 0, kHalfPi);
    object.Translate(10, 0, 0);
    // Copied before the Update, which sets m_matWorld back to the identity.
    const D3DXMATRIX composed = object.m_matWorld;

    object.Update(4.5f);

    ASSERT_EQ(object.m_Draws.size(), 1u);
    EXPECT_EQ(object.m_Draws[0].fTime, 4.5f);
    EXPECT_EQ(object.m_Draws[0].matWorld, composed);
    EXPECT_EQ(object.m_Draws[0].dwCull, static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(DeviceWorld(), m_matBefore);
    EXPECT_EQ(Cull(), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(object.m_matWorld, Identity());
    EXPECT_EQ(object.RenderLevels(), 0u);
}

TEST_F(BaseObjectTest, ATransformHoldsForOneUpdateOnly) {
    CProbeObject object;
    object.Translate(5, 0, 0);
    object.Update(1.0f);
    object.Update(1.0f);   // nothing composed in between
    ASSERT_EQ(object.m_Draws.size(), 2u);
    EXPECT_EQ(object.m_Draws[0].matWorld, Translation(5, 0, 0));
    // The identity, not the (1, 2, 3) translation set beforehand: the object's matrix replaces the
    // device's world transform and is not multiplied onto it.
    EXPECT_EQ(object.m_Draws[1].matWorld, Identity());
    EXPECT_EQ(DeviceWorld(), m_matBefore);
}

TEST_F(BaseObjectTest, AnimatorsRunWithTheStatesOnBeforeTheTransformAndBeforeTheDraw) {
    CProbeObject object;
    object.AddRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // The animator writes into the field that Draw records, so a 7 in the draw record proves it
    // ran first.
    auto* pAnimator = new CRecordingAnimator(&object.m_fParameter, 7.0f);
    object.AddAnimator(pAnimator);
    object.Translate(0, 0, 9);

    object.Update(2.25f);

    ASSERT_EQ(pAnimator->m_fTimes, std::vector<float>{2.25f});
    EXPECT_EQ(pAnimator->m_dwCullSeen, static_cast<DWORD>(D3DCULL_CW));   // states already on
    EXPECT_EQ(pAnimator->m_matWorldSeen, m_matBefore);                    // transform not yet
    ASSERT_EQ(object.m_Draws.size(), 1u);
    EXPECT_EQ(object.m_Draws[0].fParameter, 7.0f);                        // the draw sees the value
    // The animators must be destroyed explicitly, as the holder's destructor leaves them alone.
    // pAnimator dangles from here on, so its records are read above.
    object.ClearAnimators();
}

// The exception leaves Update before the pop and before the old transform is put back. Code that
// catches such an error and goes on drawing therefore finds the object's states and matrix still
// on the device.
TEST_F(BaseObjectTest, AnErrorInTheDrawLeavesTheLevelOpenAndTheTransformInForce) {
    CProbeObject object;
    object.m_bThrow = true;
    object.AddRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    object.Translate(5, 0, 0);
    CErrorException* pError = nullptr;
    try {
        object.Update(0.0f);
    } catch (CErrorException* e) {
        pError = e;
    }
    ASSERT_NE(pError, nullptr);
    EXPECT_EQ(pError->GetText(), "draw failed");
    delete pError;
    EXPECT_EQ(object.RenderLevels(), 1u);
    // Had the matrix been combined with the earlier (1, 2, 3), this would be a translation by (6,
    // 2, 3).
    EXPECT_EQ(DeviceWorld(), Translation(5, 0, 0));
    EXPECT_EQ(Cull(), static_cast<DWORD>(D3DCULL_NONE));
}

// The two animators write 1 and then 2 to the same float. The order of the AddAnimator calls
// decides which value remains.
TEST(AnimatorHolder, RunsInListOrderSoTheLaterOfTwoOnOneTargetWins) {
    float fTarget = 0;
    CAnimatorHolder holder;
    holder.UpdateAnimators(1.0f);   // empty: nothing happens
    holder.AddAnimator(new CRecordingAnimator(&fTarget, 1.0f));
    holder.AddAnimator(new CRecordingAnimator(&fTarget, 2.0f));
    holder.UpdateAnimators(3.0f);
    EXPECT_EQ(fTarget, 2.0f);
    holder.ClearAnimators();
}

TEST(AnimatorHolder, DrivesRealAnimatorsWithTheGivenTime) {
    float fTarget = -1;
    auto* pAnimator = new CAnimator<float>;
    pAnimator->m_ControlPoints = {0.0f, 10.0f};
    pAnimator->m_eType = CBaseAnimator::LINEAR;
    pAnimator->SetDuration(10.0f);
    // With the start fixed at 0, time 2.5 is a quarter of the duration of 10, and a quarter of the
    // way from 0 to 10 is 2.5. The target's initial -1 would remain if the animator never wrote.
    pAnimator->m_fStartTime = 0.0f;
    pAnimator->m_bStartTimeUnset = false;
    pAnimator->m_pTarget = &fTarget;
    CAnimatorHolder holder;
    holder.AddAnimator(pAnimator);
    holder.UpdateAnimators(2.5f);
    EXPECT_FLOAT_EQ(fTarget, 2.5f);
    holder.ClearAnimators();
}

TEST(AnimatorHolder, ClearDestroysTheAnimatorsAndSkipsEmptyEntries) {
    int iDestroyed = 0;
    CAnimatorHolder holder;
    holder.AddAnimator(new CRecordingAnimator(nullptr, 0, &iDestroyed));
    // A null entry is accepted into the list and must survive the clearing; only the two real
    // animators are counted as destroyed.
    holder.AddAnimator(nullptr);
    holder.AddAnimator(new CRecordingAnimator(nullptr, 0, &iDestroyed));
    holder.ClearAnimators();
    EXPECT_EQ(iDestroyed, 2);
    // The entries have to go along with the objects, or the next UpdateAnimators would call
    // deleted animators.
    EXPECT_TRUE(holder.m_Animators.empty());
    holder.UpdateAnimators(1.0f);   // nothing left to run
}

// Holders keep plain pointers and delete them only in ClearAnimators, so an animator can outlive
// one list and join another. Of the lists that hold it, just one may be cleared, or it would be
// deleted twice.
TEST(AnimatorHolder, DestroyingTheHolderLeavesItsAnimatorsForAnotherList) {
    int iDestroyed = 0;
    float fTarget = 0;
    auto* pAnimator = new CRecordingAnimator(&fTarget, 5.0f, &iDestroyed);
    {
        CAnimatorHolder first;
        first.AddAnimator(pAnimator);
    }
    // The first holder is gone, yet the animator was not destroyed.
    EXPECT_EQ(iDestroyed, 0);
    CAnimatorHolder second;
    second.AddAnimator(pAnimator);
    second.UpdateAnimators(1.0f);
    EXPECT_EQ(fTarget, 5.0f);
    second.ClearAnimators();
    EXPECT_EQ(iDestroyed, 1);
}

}  // namespace
