/*
 * Checks how an animator turns a time into a value written through its target pointer: nothing
 * before the start, an interpolated value inside the span, and the last point past the end unless
 * it is restricted. MakeAnimator builds an animator with a fixed start, and Updates drives it
 * through a list of times and records what the target holds after each one, so a skipped write
 * shows up as a repeated value. Two tests take their animator from the built-in script and so run
 * on the ScriptTest fixture; the others need no script.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ScriptTestUtil.h"
#include "script/Animator.h"
#include "script/XmlParser.h"

namespace {

constexpr float kUntouched = -999.0f;   // a target value no animator here writes

// The result has no target yet, so m_pTarget must be set before an Update that is expected to
// write; Updates does that for its own run.
template <class T>
std::unique_ptr<CAnimator<T>> MakeAnimator(std::vector<T> points, int type, float start, float duration,
                                           bool restrict = false) {
    auto a = std::make_unique<CAnimator<T>>();
    a->m_ControlPoints = std::move(points);
    a->m_eType = type;
    a->m_fStartTime = start;
    // With the flag still set, the first Update would take its own time as the start and `start`
    // would be lost.
    a->m_bStartTimeUnset = false;
    // Goes through the setter and not the field, because the setter is what turns a negative
    // duration into zero.
    a->SetDuration(duration);
    a->m_bRestrictToDuration = restrict;
    return a;
}

// Updates `a` at each time in turn and returns what the target holds after each update.
template <class T>
std::vector<T> Updates(CAnimator<T>& a, const std::vector<float>& times, T initial) {
    T target = initial;
    a.m_pTarget = &target;
    std::vector<T> seen;
    for (float t : times) {
        a.Update(t);
        // When Update writes nothing this stores the previous value again, or `initial` if nothing
        // has been written so far.
        seen.push_back(target);
    }
    // The target is a local of this function, so the animator must not keep pointing at it after
    // the return.
    a.m_pTarget = nullptr;
    return seen;
}

}  // namespace

TEST(Animator, StartsWithTheDefaults) {
    const CAnimator<float> a;
    EXPECT_TRUE(a.m_ControlPoints.empty());
    EXPECT_EQ(a.m_fDuration, 1.0f);
    EXPECT_TRUE(a.m_bStartTimeUnset);
    EXPECT_FALSE(a.m_bRestrictToDuration);
    EXPECT_EQ(a.m_pController, nullptr);
    EXPECT_EQ(a.m_eType, CBaseAnimator::LINEAR);
    EXPECT_EQ(a.m_pTarget, nullptr);
}

TEST(Animator, WritesNothingBeforeItsStartAndTheFirstPointAtIt) {
    auto a = MakeAnimator<float>({2.0f, 4.0f}, CBaseAnimator::LINEAR, 10.0f, 4.0f);
    // The start itself counts as inside the span. At 12 s, 2 of the 4 seconds have passed, so the
    // value is halfway from 2 to 4.
    EXPECT_EQ(Updates(*a, {0.0f, 9.99f, 10.0f, 12.0f}, kUntouched),
              (std::vector<float>{kUntouched, kUntouched, 2.0f, 3.0f}));
}

TEST(Animator, WithoutAStartTimeStartsAtItsFirstUpdate) {
    auto a = MakeAnimator<float>({2.0f, 4.0f}, CBaseAnimator::LINEAR, 0.0f, 4.0f);
    a->m_bStartTimeUnset = true;
    // The first update at 50 fixes the start and writes the first point; 52 is halfway through the
    // 4 seconds. 49 now lies before the start, so nothing is written and the 3 stays.
    EXPECT_EQ(Updates(*a, {50.0f, 52.0f, 49.0f}, kUntouched), (std::vector<float>{2.0f, 3.0f, 3.0f}));
    EXPECT_FALSE(a->m_bStartTimeUnset);
    EXPECT_EQ(a->m_fStartTime, 50.0f);
}

TEST(Animator, PastTheEndWritesTheLastPointUnlessRestricted) {
    auto free = MakeAnimator<float>({2.0f, 4.0f}, CBaseAnimator::LINEAR, 0.0f, 10.0f);
    EXPECT_EQ(Updates(*free, {9.98f, 10.02f, 500.0f}, kUntouched).back(), 4.0f);

    // Restricted: the 9.98 s value stays, which is not the last point.
    auto held = MakeAnimator<float>({2.0f, 4.0f}, CBaseAnimator::LINEAR, 0.0f, 10.0f, true);
    const std::vector<float> seen = Updates(*held, {9.98f, 10.02f, 500.0f}, kUntouched);
    // 9.98 of 10 seconds is a share of 0.998, and 2 + 2 * 0.998 = 3.996.
    EXPECT_FLOAT_EQ(seen[0], 3.996f);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);

    // The end still belongs to the span of a restricted animator: at exactly 10 s it writes the
    // last point, and only later times write nothing.
    auto atEnd = MakeAnimator<float>({2.0f, 4.0f}, CBaseAnimator::LINEAR, 0.0f, 10.0f, true);
    EXPECT_EQ(Updates(*atEnd, {10.0f}, kUntouched), std::vector<float>{4.0f});
}

TEST_F(ScriptTest, BuiltInBlurAmountEasesFrom15To0AndStopsAt142Seconds) {
    CXmlParser store;
    store.LoadXmlFile("./script/demo.xml");
    CAnimator<float>* a = store.GetFloatAnimator("Scene4_BlurAmount");
    // The points 15, 1 and 0 split the 10 seconds from 132 into two segments of 5. 134.5 is the
    // middle of the first, where the ease gives (15 + 1) / 2 = 8; 137 is the middle point and 142
    // the last one.
    const std::vector<float> seen = Updates(*a, {131.9f, 132.0f, 134.5f, 137.0f, 142.0f, 142.01f, 150.0f}, kUntouched);
    EXPECT_EQ(seen[0], kUntouched);
    EXPECT_EQ(seen[1], 15.0f);
    EXPECT_FLOAT_EQ(seen[2], 8.0f);
    EXPECT_EQ(seen[3], 1.0f);
    EXPECT_EQ(seen[4], 0.0f);
    EXPECT_EQ(seen[5], 0.0f);   // nothing written: still the 142 s value
    EXPECT_EQ(seen[6], 0.0f);

    // After 142 s a restricted animator leaves a value written by another one alone.
    float target = 42.0f;
    a->m_pTarget = &target;
    a->Update(142.5f);
    EXPECT_EQ(target, 42.0f);
}

TEST(Animator, CosineEaseMeetsTheMiddleHalfwayAndMovesSlowlyNearTheEnds) {
    auto a = MakeAnimator<float>({0.0f, 10.0f}, CBaseAnimator::COS, 0.0f, 10.0f);
    // With a half-cosine weight of (1 - cos(pi * s)) / 2, the share s = 0.05 gives about 0.006, so
    // the value is near 0.06. At s = 0.95 it mirrors this with about 9.94.
    const std::vector<float> seen = Updates(*a, {0.5f, 5.0f, 9.5f}, kUntouched);
    EXPECT_EQ(seen[1], 5.0f);
    EXPECT_LT(seen[0], 0.1f);    // a linear step would be at 0.5
    EXPECT_GT(seen[0], 0.0f);
    EXPECT_GT(seen[2], 9.9f);
    EXPECT_LT(seen[2], 10.0f);
}

TEST(Animator, EverySegmentGetsAnEqualShareOfTheDuration) {
    // Uneven point spacing; a linear animator still spends 1 s per segment.
    auto a = MakeAnimator<float>({0.0f, 1.0f, 101.0f, 102.0f}, CBaseAnimator::LINEAR, 0.0f, 3.0f);
    // Three segments share 3 seconds. 1.5 s is the middle of the second one, from 1 to 101, which
    // gives 51 although that step is a hundred times larger than its neighbours.
    EXPECT_EQ(Updates(*a, {0.5f, 1.5f, 2.5f}, kUntouched), (std::vector<float>{0.5f, 51.0f, 101.5f}));
}

TEST_F(ScriptTest, BuiltInScene2BlurReachesEachOfItsTenPointsEvery48_8By9Seconds) {
    CXmlParser store;
    store.LoadXmlFile("./script/demo.xml");
    CAnimator<float>* a = store.GetFloatAnimator("Scene2_Blur");
    ASSERT_EQ(a->m_ControlPoints.size(), 10u);
    for (int k = 0; k <= 9; ++k) {
        // A fresh target for each point keeps the value of the previous point from passing for
        // this one if nothing is written.
        float target = kUntouched;
        a->m_pTarget = &target;
        // Ten points make nine segments, so point k is due at 85 + k * 48.8 / 9, about 5.42 s
        // apart. These times are rounded to float and may miss the exact point slightly, hence the
        // tolerance below.
        a->Update(85.0f + static_cast<float>(k) * 48.8f / 9.0f);
        EXPECT_NEAR(target, a->m_ControlPoints[static_cast<std::size_t>(k)], 1e-4f) << "point " << k;
    }
}

TEST(Animator, NegativeDurationIsStoredAsZeroAndJumpsToTheLastPoint) {
    auto a = MakeAnimator<float>({2.0f, 4.0f}, CBaseAnimator::LINEAR, 10.0f, -3.0f);
    EXPECT_EQ(a->m_fDuration, 0.0f);
    // With a zero duration, 10 is both start and end. 9 is still before the start, and 10.001 is
    // already past the end, where the last point is due.
    const std::vector<float> seen = Updates(*a, {9.0f, 10.0f, 10.001f, 20.0f}, kUntouched);
    EXPECT_EQ(seen[0], kUntouched);
    EXPECT_TRUE(seen[1] == 2.0f || seen[1] == 4.0f) << seen[1];   // any point of the span will do at its start
    EXPECT_EQ(seen[2], 4.0f);
    EXPECT_EQ(seen[3], 4.0f);
}

TEST(Animator, CatmullRomUsesScaledEndPointsAsMissingNeighbours) {
    const std::vector<D3DXVECTOR3> P = {{100, 200, 300}, {400, 800, -200}, {1000, 0, 500}, {700, -300, 100}};
    auto a = MakeAnimator<D3DXVECTOR3>(P, CBaseAnimator::CATMULLROM, 0.0f, 3.0f);
    // The spline needs a point on either side of a segment, and the outer segments lack one. The
    // end point times 0.999 stands in for it, here (99.9, 199.8, 299.7) before the first point.
    const D3DXVECTOR3 first = P[0] * 0.999f, last = P[3] * 0.999f;
    struct Case {
        float t, s;   // times whose position along the three segments is exact
        const D3DXVECTOR3 *v0, *v1, *v2, *v3;
    } cases[] = {
        {0.75f, 0.75f, &first, &P[0], &P[1], &P[2]},
        {1.5f, 0.5f, &P[0], &P[1], &P[2], &P[3]},
        {2.25f, 0.25f, &P[1], &P[2], &P[3], &last},
    };
    // Over 3 seconds the times are the shares 0.25, 0.5 and 0.75, which float holds exactly. This
    // allows an exact comparison with the library's spline function.
    for (const Case& c : cases) {
        D3DXVECTOR3 expected;
        D3DXVec3CatmullRom(&expected, c.v0, c.v1, c.v2, c.v3, c.s);
        EXPECT_EQ(Updates(*a, {c.t}, D3DXVECTOR3()).back(), expected) << "t = " << c.t;
    }
    // The curve passes through every point.
    EXPECT_EQ(Updates(*a, {0.0f, 1.0f, 2.0f, 3.0f}, D3DXVECTOR3()), P);
}

TEST(Animator, FourComponentCatmullRomFollowsTheSameSpline) {
    const std::vector<D3DXVECTOR4> P = {{0, 0, 0, 0}, {255, 128, 64, 32}};
    auto a = MakeAnimator<D3DXVECTOR4>(P, CBaseAnimator::CATMULLROM, 0.0f, 1.0f);
    // Two points make a single segment, so both outer neighbours are scaled end points at once.
    const D3DXVECTOR4 before = P[0] * 0.999f, after = P[1] * 0.999f;
    D3DXVECTOR4 expected;
    D3DXVec4CatmullRom(&expected, &before, &P[0], &P[1], &after, 0.5f);
    EXPECT_EQ(Updates(*a, {0.5f}, D3DXVECTOR4()).back(), expected);
}

TEST(Animator, ComponentsInterpolateIndependently) {
    auto lin = MakeAnimator<D3DXVECTOR4>({{0, 0, 0, 0}, {255, 255, 255, 255}}, CBaseAnimator::LINEAR, 154.0f, 15.0f);
    // 157 is 3 s into the 15 that start at 154, a share of 0.2, and 0.2 * 255 = 51.
    EXPECT_EQ(Updates(*lin, {157.0f}, D3DXVECTOR4()).back(), D3DXVECTOR4(51, 51, 51, 51));
    auto cos = MakeAnimator<D3DXVECTOR3>({{0, 0, 1.0f}, {10, -10, 0.3f}}, CBaseAnimator::COS, 0.0f, 2.0f);
    // 1 of 2 seconds is the middle, where the cosine ease weighs both points equally: z becomes
    // (1.0 + 0.3) / 2 = 0.65.
    const D3DXVECTOR3 mid = Updates(*cos, {1.0f}, D3DXVECTOR3()).back();
    EXPECT_EQ(mid.x, 5.0f);
    EXPECT_EQ(mid.y, -5.0f);
    EXPECT_FLOAT_EQ(mid.z, 0.65f);
}

TEST(Animator, ErrorsWhenItCannotInterpolate) {
    struct Case {
        const char* name;
        std::vector<float> points;
        int type;
        float t;
        const char* error;   // "" = writes without error
    } cases[] = {
        {"one point at its start", {1.0f}, CBaseAnimator::LINEAR, 5.0f,
         "ERROR: CAnimator::CalcPosition - To few control points to animate"},
        {"no point after its start", {}, CBaseAnimator::COS, 7.0f,
         "ERROR: CAnimator::CalcPosition - To few control points to animate"},
        {"one point before its start", {1.0f}, CBaseAnimator::LINEAR, 4.0f, ""},
        {"float spline inside the span", {1.0f, 2.0f}, CBaseAnimator::CATMULLROM, 5.5f,
         "ERROR: CAnimator::CatmullRomInterpolate: Only types of D3DXVECTOR3 can be CatmullRom interpolated"},
        {"float spline at the end", {1.0f, 2.0f}, CBaseAnimator::CATMULLROM, 6.0f, ""},
    };
    // Each animator runs from 5 to 6. The number of points is not checked before the start, so a
    // single point passes at 4. A float spline fails only where it has to interpolate, at 5.5; at
    // the end the last point is written directly.
    for (const Case& c : cases) {
        auto a = MakeAnimator<float>(c.points, c.type, 5.0f, 1.0f);
        float target = kUntouched;
        a->m_pTarget = &target;
        EXPECT_EQ(ErrorOf([&] { a->Update(c.t); }), c.error) << c.name;
        // A failing Update must leave the target as it was, with no partial result in it.
        if (*c.error) {
            EXPECT_EQ(target, kUntouched) << c.name;
        }
    }
}

TEST(Animator, UpdatesThroughItsBase) {
    // release() hands the animator over to the base pointer, which later destroys it through
    // CBaseAnimator.
    std::unique_ptr<CBaseAnimator> base(MakeAnimator<D3DXVECTOR3>({{1, 2, 3}, {4, 5, 6}}, CBaseAnimator::LINEAR, 0, 1).release());
    D3DXVECTOR3 target;
    // The target pointer has the point's type and so belongs to the derived class, hence the cast;
    // the Update below needs none.
    static_cast<CAnimator<D3DXVECTOR3>*>(base.get())->m_pTarget = &target;
    base->Update(0.5f);
    EXPECT_EQ(target, D3DXVECTOR3(2.5f, 3.5f, 4.5f));
}
