/*
 * Runs a CXmlParser store through loading, lookup, insertion, reload, notification, dumping and
 * bound values, judging it by three traces: the values it returns, the lines it logs and the error
 * texts it raises. Most tests put a script in place, load it, then put another text in place and
 * call Reload, which takes no path because the store goes back to the file it loaded. Recorders
 * added to the store write their names into one shared journal, so the journal shows who was told
 * and in which order. Animators go in and out as raw pointers, and fetching one makes the caller
 * responsible for deleting it once a reload has replaced it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ScriptTestUtil.h"
#include "core/Registry.h"
#include "script/ScriptValue.h"
#include "script/XmlControlable.h"
#include "script/XmlParser.h"

namespace {

// Notes each notification in a shared journal; optionally fails.
class CRecorder : public CXmlControlable {
public:
    // The journal is kept by reference and has to outlive the recorder. Without a callback the
    // recorder only notes that it was told.
    CRecorder(std::vector<std::string>& journal, std::string name, std::function<void()> onUpdate = {})
        : m_journal(journal), m_name(std::move(name)), m_onUpdate(std::move(onUpdate)) {}
    void UpdateFromXml() override {
        // The name goes in before the callback runs, so a recorder whose callback throws still
        // shows up in the journal as told.
        m_journal.push_back(m_name);
        // A default std::function is empty, and calling it would throw std::bad_function_call,
        // hence the test.
        if (m_onUpdate) m_onUpdate();
    }

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
    std::function<void()> m_onUpdate;
};

// The value is text rather than a number so that tests can also write "nan", "-inf" or "1e39". An
// empty id is used for the control points inside an animator. Nothing is escaped, so neither
// argument may hold a quote or markup.
std::string Float(const std::string& id, const std::string& value) {
    return "<FLOAT id=\"" + id + "\" value=\"" + value + "\"/>";
}

}  // namespace

// googletest builds a new fixture for each test, so each one starts with an empty store and an
// empty journal.
class ScriptStore : public ScriptTest {
protected:
    // The tests that use this script expect its exact values, and the dump test also expects its
    // exact number of entries, so editing the script means updating them too.
    void LoadBuiltIn() { m_store.LoadXmlFile("./script/demo.xml"); }
    CXmlParser m_store;
    std::vector<std::string> m_journal;
};

// One id may name a plain value and an animator at once, since the kinds are kept apart: the
// lookup called decides which of the two is returned.
TEST_F(ScriptStore, BuiltInBlurAmountIsBothAFloatAndAFloatAnimator) {
    LoadBuiltIn();
    EXPECT_EQ(m_store.GetFloat("Scene4_BlurAmount"), 5.0f);
    const CAnimator<float>* a = m_store.GetFloatAnimator("Scene4_BlurAmount");
    EXPECT_EQ(a->m_eType, CBaseAnimator::COS);
    EXPECT_EQ(a->m_ControlPoints, (std::vector<float>{15.0f, 1.0f, 0.0f}));
}

// Each lookup misses for a single reason: a different letter case, an id that exists only as
// another kind, or a trailing space. The message repeats the id exactly as asked, including that
// space. For animators it does not name the kind, so asking for the wrong kind reads the same as
// asking for an unknown id.
TEST_F(ScriptStore, LookupsFindOnlyTheExactIdOfTheirOwnKind) {
    LoadBuiltIn();
    struct Case {
        std::function<void()> lookup;
        const char* error;
    } cases[] = {
        {[&] { m_store.GetFloat("scene1_EndTime"); }, "Could not find the Float with id: scene1_EndTime"},
        {[&] { m_store.GetFloat("Scene2_Camera_Up"); }, "Could not find the Float with id: Scene2_Camera_Up"},
        {[&] { m_store.GetD3DXVECTOR3("Scene1_EndTime"); }, "Could not find the D3DXVECTOR3 with id: Scene1_EndTime"},
        {[&] { m_store.GetD3DXVECTOR3Animator("Scene4_Lumaris"); }, "Could not find the Animator with id: Scene4_Lumaris"},
        {[&] { m_store.GetD3DXVECTOR4Animator("Scene4_LumarisPosition"); },
         "Could not find the Animator with id: Scene4_LumarisPosition"},
        {[&] { m_store.GetFloatAnimator("Scene1_EndTime"); }, "Could not find the Animator with id: Scene1_EndTime"},
        {[&] { m_store.GetFloatAnimator("Scene2_Blur "); }, "Could not find the Animator with id: Scene2_Blur "},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.lookup), c.error);
}

TEST_F(ScriptStore, AnAnimatorLookupGivesTheStoredObjectUntilTheNextReload) {
    LoadBuiltIn();
    CAnimator<D3DXVECTOR4>* first = m_store.GetD3DXVECTOR4Animator("Scene2_Fade");
    EXPECT_EQ(m_store.GetD3DXVECTOR4Animator("Scene2_Fade"), first);
    m_store.Reload();
    CAnimator<D3DXVECTOR4>* second = m_store.GetD3DXVECTOR4Animator("Scene2_Fade");
    // The first animator is still alive here, so the new one cannot have been given its address
    // and the comparison is reliable.
    EXPECT_NE(second, first);
    // The old animator is not destroyed by the reload: whoever adopted it still uses it.
    D3DXVECTOR4 colour;
    // The animator writes its result through m_pTarget, so the target has to be set before Update.
    first->m_pTarget = &colour;
    first->Update(131.2f);
    EXPECT_EQ(colour, D3DXVECTOR4(255, 255, 255, 255));
    delete first;
}

// The same id goes in once for each of the five kinds without a clash; only a second insertion of
// the same kind is refused.
TEST_F(ScriptStore, InsertionsRefuseARedefinitionAndKeepTheFirst) {
    CAnimator<float> f1, f2;
    CAnimator<D3DXVECTOR3> v1, v2;
    CAnimator<D3DXVECTOR4> w1, w2;
    m_store.AddFloat("a", 1.0f);
    m_store.AddD3DXVECTOR3("a", {1, 2, 3});
    m_store.AddFloatAnimator("a", &f1);
    m_store.AddD3DXVECTOR3Animator("a", &v1);
    m_store.AddD3DXVECTOR4Animator("a", &w1);
    EXPECT_EQ(ErrorOf([&] { m_store.AddFloat("a", 2.0f); }), "Redefinition of Float with id: a");
    EXPECT_EQ(ErrorOf([&] { m_store.AddD3DXVECTOR3("a", {4, 5, 6}); }), "Redefinition of D3DXVECTOR3 with id: a");
    EXPECT_EQ(ErrorOf([&] { m_store.AddFloatAnimator("a", &f2); }), "Redefinition of Float Animator with id: a");
    // The two vector animator kinds share one message, while the float animator's message names
    // its kind.
    EXPECT_EQ(ErrorOf([&] { m_store.AddD3DXVECTOR3Animator("a", &v2); }), "Redefinition of Animator with id: a");
    EXPECT_EQ(ErrorOf([&] { m_store.AddD3DXVECTOR4Animator("a", &w2); }), "Redefinition of Animator with id: a");
    EXPECT_EQ(m_store.GetFloat("a"), 1.0f);
    EXPECT_EQ(m_store.GetD3DXVECTOR3("a"), D3DXVECTOR3(1, 2, 3));
    // Comparing addresses shows that the store keeps the pointer it was given, and that the
    // refused second animator did not replace it.
    EXPECT_EQ(m_store.GetFloatAnimator("a"), &f1);
    EXPECT_EQ(m_store.GetD3DXVECTOR3Animator("a"), &v1);
    EXPECT_EQ(m_store.GetD3DXVECTOR4Animator("a"), &w1);
    m_store.ClearMaps();   // the store forgets, the stack animators above stay its test's own
}

TEST_F(ScriptStore, ReloadReadsTheScriptFileAgainAndThenTellsEachControllableInOrder) {
    const std::string path = UseScript("<DEMO>" + Float("x", "1") + "</DEMO>");
    m_store.LoadXmlFile(path.c_str());
    std::vector<float> seen;
    // This callback reads the store during the notification itself, so it would record 1 if
    // controllables were told before the new values were in place.
    CRecorder a(m_journal, "a", [&] { seen.push_back(m_store.GetFloat("x")); });
    CRecorder b(m_journal, "b"), c(m_journal, "c");
    m_store.AddControlable(&a);
    m_store.AddControlable(&b);
    m_store.AddControlable(&c);

    // This replaces the text behind the path already loaded, which is why the reload sees 2
    // without being given a path.
    UseScript("<DEMO>" + Float("x", "2") + "</DEMO>");
    ClearLog();
    m_store.Reload();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(seen, std::vector<float>{2.0f});   // told after the new text was read
    // The index counts from the start of the log, so it holds only because the log was cleared
    // just before the reload.
    EXPECT_EQ(LogLines()[3], "- Loading file: " + path);
}

TEST_F(ScriptStore, RemovingAControllableKeepsTheOthersInOrder) {
    LoadBuiltIn();
    CRecorder a(m_journal, "a"), b(m_journal, "b"), c(m_journal, "c"), stranger(m_journal, "x");
    struct Case {
        const char* name;
        std::vector<CXmlControlable*> removed;
        std::vector<std::string> told;
    } cases[] = {
        {"the last", {&c}, {"a", "b"}},
        {"the middle", {&b}, {"a", "c"}},
        {"one never added", {&stranger}, {"a", "b", "c"}},
        {"all", {&a, &b, &c}, {}},
    };
    // The recorders and the journal are shared by all cases, so each case takes a new store with
    // all three added again, and empties the journal before its reload.
    for (const Case& k : cases) {
        CXmlParser store;
        store.LoadXmlFile("./script/demo.xml");
        for (CXmlControlable* p : {&a, &b, &c}) store.AddControlable(p);
        // Removing a controllable that was never added has no effect and raises no error, as the
        // "one never added" case shows.
        for (CXmlControlable* p : k.removed) store.RemoveControlable(p);
        m_journal.clear();
        store.Reload();
        EXPECT_EQ(m_journal, k.told) << k.name;
    }
}

// With the log cleared first, the load's own scope lines must be both the first and the last line,
// so the reload logs nothing before or after reading the script.
TEST_F(ScriptStore, ReloadWithoutControllablesOnlyReadsTheScriptAgain) {
    LoadBuiltIn();
    ClearLog();
    m_store.Reload();
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(lines.front(), "Start: CXmlParser::LoadXmlFile");
    EXPECT_EQ(lines.back(), "End: CXmlParser::LoadXmlFile");
    EXPECT_EQ(m_store.GetFloat("Scene5_Start"), 185.0f);
}

// A reload that would fail when its values are used is refused whole: the store keeps the last good script
// (values and the animators its users fetched), nobody is told, and one log line names the file, the id and
// the reason. The next good edit is taken.
TEST_F(ScriptStore, AReloadThatFailsTheCheckChangesNothingAndSaysWhyInOneLine) {
    const std::string kTimes = Float("S", "10") + Float("D", "4");
    // The start time and duration are given as ids of floats, not as numbers, so scripts with an
    // animator put kTimes, which defines S and D, ahead of it.
    const auto Animator = [](const std::string& kind, const std::string& id, const std::string& type,
                             const std::string& points) {
        return "<" + kind + " id=\"" + id + "\" type=\"" + type + "\" starttime=\"S\" duration=\"D\" restrictToDuration=\"0\">" +
               points + "</" + kind + ">";
    };
    const std::string kPoint = "<FLOAT id=\"\" value=\"1\"/>";
    // The smallest script that passes the check: it defines both needed ids, and f has two control
    // points, as one is too few to animate.
    const auto Good = [&](const std::string& x) {
        return "<DEMO>" + kTimes + Float("x", x) + Animator("ANIMATOR_FLOAT", "f", "LINEAR", kPoint + kPoint) + "</DEMO>";
    };
    const std::string path = UseScript(Good("1"));
    // A need is a kind together with an id, so an animator named f of another kind does not
    // satisfy the second one.
    m_store.SetNeeds({{KIND_FLOAT, "x"}, {KIND_FLOAT_ANIMATOR, "f"}});
    m_store.LoadXmlFile(path.c_str());
    CAnimator<float>* pFetched = m_store.GetFloatAnimator("f");
    CRecorder a(m_journal, "a");
    m_store.AddControlable(&a);

    // The calls to replace overwrite nothing, as their length is 0: position size - 7 is just
    // before the 7 characters of the closing DEMO tag, and position 6 is just after the opening
    // one. In the first case the text is 6 + 25 + 6 = 37 characters long, so column 37 is its last
    // character. The values 1e39 and 1e300 are valid numbers but lie above the largest float,
    // about 3.4e38.
    struct Case {
        const char* name;
        std::string text, line;   // the line after "Script not reloaded: FILE: "
    } cases[] = {
        {"not well-formed", "<DEMO>" + Float("x", "2") + "<DEMO>", "Start-end tags mismatch at line 1, column 37"},
        {"a read error after values were read", "<DEMO>" + Float("x", "2") + "<FLOAT id=\"z\"/></DEMO>",
         "Could not get the Float attribute with index: 1"},
        {"a needed float missing", "<DEMO>" + kTimes + Animator("ANIMATOR_FLOAT", "f", "LINEAR", kPoint + kPoint) + "</DEMO>",
         "x: Could not find the Float with id: x"},
        {"a needed animator missing", "<DEMO>" + kTimes + Float("x", "2") + "</DEMO>", "f: Could not find the Animator with id: f"},
        {"a needed animator of another kind",
         "<DEMO>" + kTimes + Float("x", "2") + Animator("ANIMATOR_D3DXVECTOR3", "f", "LINEAR", "") + "</DEMO>",
         "f: Could not find the Animator with id: f"},
        {"an animator with one point", "<DEMO>" + kTimes + Float("x", "2") + Animator("ANIMATOR_FLOAT", "f", "COS", kPoint) + "</DEMO>",
         "f: ERROR: CAnimator::CalcPosition - To few control points to animate"},
        {"an animator nobody asks for with no point", Good("2").replace(Good("2").size() - 7, 0, Animator("ANIMATOR_D3DXVECTOR4", "g", "LINEAR", "")),
         "g: ERROR: CAnimator::CalcPosition - To few control points to animate"},
        {"a Catmull-Rom float animator",
         "<DEMO>" + kTimes + Float("x", "2") + Animator("ANIMATOR_FLOAT", "f", "CATMULLROM", kPoint + kPoint) + "</DEMO>",
         "f: ERROR: CAnimator::CatmullRomInterpolate: Only types of D3DXVECTOR3 can be CatmullRom interpolated"},
        {"nan", Good("nan"), "x: Not a finite number in the Float with id: x"},
        {"infinity", Good("-inf"), "x: Not a finite number in the Float with id: x"},
        {"beyond the float range", Good("1e39"), "x: Not a finite number in the Float with id: x"},
        {"a vector component", Good("2").replace(6, 0, "<D3DXVECTOR3 id=\"v\" x=\"0\" y=\"1e300\" z=\"0\"/>"),
         "v: Not a finite number in the D3DXVECTOR3 with id: v"},
        {"a control point", "<DEMO>" + kTimes + Float("x", "2") +
                                Animator("ANIMATOR_FLOAT", "f", "LINEAR", kPoint + "<FLOAT id=\"\" value=\"nan\"/>") + "</DEMO>",
         "f: Not a finite number in the Animator with id: f"},
    };
    // All cases run against the same store, so each refusal must leave it fit for the next. The
    // journal is not cleared in between: one notification would fail every later case as well.
    for (const Case& c : cases) {
        UseScript(c.text);
        ClearLog();
        EXPECT_FALSE(m_store.Reload()) << c.name;
        EXPECT_EQ(LogLines().back(), "Script not reloaded: " + path + ": " + c.line) << c.name;
        EXPECT_TRUE(m_journal.empty()) << c.name;
        EXPECT_EQ(m_store.GetFloat("x"), 1.0f) << c.name;
        EXPECT_EQ(m_store.GetFloatAnimator("f"), pFetched) << c.name;
        // The id z occurs in the script whose reading breaks off halfway, so this shows that
        // nothing half read stays behind.
        EXPECT_EQ(ErrorOf([&] { m_store.GetFloat("z"); }), "Could not find the Float with id: z") << c.name;
    }
    UseScript(Good("3"));
    EXPECT_TRUE(m_store.Reload());
    EXPECT_EQ(m_store.GetFloat("x"), 3.0f);
    EXPECT_NE(m_store.GetFloatAnimator("f"), pFetched);
    // A single entry after the whole run: the accepted reload told the recorder once, and the
    // refused ones did not.
    EXPECT_EQ(m_journal, std::vector<std::string>{"a"});
    delete pFetched;   // its fetcher's, as a scene's list would hold it
}

// No needs are set here, so the reload accepts the script and the failure comes only from b's own
// lookup. Unlike a refused script, which makes Reload return false, an error raised by a
// controllable leaves Reload as an exception: a has already been told and c is never reached.
TEST_F(ScriptStore, AFailingControllableStopsTheNotification) {
    LoadBuiltIn();
    CRecorder a(m_journal, "a"), c(m_journal, "c");
    CRecorder b(m_journal, "b", [&] { m_store.GetFloat("Missing"); });
    for (CXmlControlable* p : {static_cast<CXmlControlable*>(&a), static_cast<CXmlControlable*>(&b),
                               static_cast<CXmlControlable*>(&c)})
        m_store.AddControlable(p);
    EXPECT_EQ(ErrorOf([&] { m_store.Reload(); }), "Could not find the Float with id: Missing");
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a", "b"}));
}

// Registration goes through free functions that reach whichever store was last published. The
// single journal entry comes from the first reload, as the recorder is unregistered before the
// second.
TEST_F(ScriptStore, RegistryForwardsRegistrationToThePublishedStore) {
    LoadBuiltIn();
    SetScriptStore(&m_store);
    CRecorder a(m_journal, "a");
    RegisterControllable(&a);
    m_store.Reload();
    UnregisterControllable(&a);
    m_store.Reload();
    // The published pointer is global while m_store dies with the fixture, so it has to be reset
    // before the test ends.
    SetScriptStore(nullptr);
    EXPECT_EQ(m_journal, std::vector<std::string>{"a"});
}

TEST_F(ScriptStore, DumpOfAnEmptyStoreIsItsTwoScopeLines) {
    m_store.DumpContentToLog();
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Start: CXmlParser::DumpContentToLog",
                                                    "End: CXmlParser::DumpContentToLog"}));
}

TEST_F(ScriptStore, DumpOfTheBuiltInScriptListsVectorsFloatsThenAnimatorsByKind) {
    LoadBuiltIn();
    ClearLog();
    m_store.DumpContentToLog();
    const std::vector<std::string> lines = LogLines();
    // The 5 lines of each animator besides its points are the start line, the start time, the
    // duration, the end line and an empty line.
    ASSERT_EQ(lines.size(), 165u);   // 2 scope + 7 vectors + 37 floats + 15 animators × 5 + 44 points
    EXPECT_EQ(lines.front(), "Start: CXmlParser::DumpContentToLog");
    EXPECT_EQ(lines.back(), "End: CXmlParser::DumpContentToLog");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 8),
              (std::vector<std::string>{
                  "Id: Scene2_Camera_LookAt D3DXVECTOR3(368.82, 25.02, 52.67)",
                  "Id: Scene2_Camera_Position D3DXVECTOR3(865.94, -21.27, 15.57)",
                  "Id: Scene2_Camera_Up D3DXVECTOR3(0.09, 1.00, -0.00)",
                  "Id: Scene2_TvPosition D3DXVECTOR3(600.00, 0.00, -70.00)",
                  "Id: Scene3_Camera_LookAt D3DXVECTOR3(0.00, 0.00, 0.00)",
                  "Id: Scene3_Camera_Position D3DXVECTOR3(0.00, 500.00, 0.00)",
                  "Id: Scene3_Camera_Up D3DXVECTOR3(0.00, 0.00, 1.00)",
              }));

    std::vector<std::string> floatIds;
    // The floats follow the scope line and the 7 vectors, so they fill indices 8 to 44, and 8 + 37
    // = 45 is the end of the range.
    for (auto it = lines.begin() + 8; it != lines.begin() + 45; ++it) {
        const auto at = it->find(" value: ");
        ASSERT_TRUE(it->starts_with("Id: ") && at != std::string::npos) << *it;
        // Cuts the id out from between the 4 characters of "Id: " and the value. For "Id:
        // Scene5_Start value: 185.00", at is 16, so 12 characters are taken from position 4.
        floatIds.push_back(it->substr(4, at - 4));
    }
    EXPECT_TRUE(std::is_sorted(floatIds.begin(), floatIds.end()));
    EXPECT_EQ(lines[8], "Id: Scene1_Clip1_Duration value: 50.27");
    EXPECT_EQ(lines[44], "Id: Scene5_Start value: 185.00");

    // The space after "Start" matters: it leaves out the scope line, which begins with "Start:".
    // What remains shows the order of kinds, D3DXVECTOR3, D3DXVECTOR4, then float, with ids sorted
    // within each kind.
    std::vector<std::string> starts;
    for (const std::string& l : lines)
        if (l.starts_with("Start ")) starts.push_back(l);
    EXPECT_EQ(starts, (std::vector<std::string>{
                          "Start D3DXVECTOR3 Animator Id: Scene1_Clip1_LookAt",
                          "Start D3DXVECTOR3 Animator Id: Scene1_Clip1_Position",
                          "Start D3DXVECTOR3 Animator Id: Scene1_Clip1_Up",
                          "Start D3DXVECTOR3 Animator Id: Scene1_Clip2_LookAt",
                          "Start D3DXVECTOR3 Animator Id: Scene1_Clip2_Up",
                          "Start D3DXVECTOR3 Animator Id: Scene4_LumarisPosition",
                          "Start D3DXVECTOR4 Animator Id: Scene2_Fade",
                          "Start D3DXVECTOR4 Animator Id: Scene2_Lumaris",
                          "Start D3DXVECTOR4 Animator Id: Scene4_Fade",
                          "Start D3DXVECTOR4 Animator Id: Scene4_Lumaris",
                          "Start Float Animator Id: Scene2_Blur",
                          "Start Float Animator Id: Scene4_BlurAmount",
                          "Start Float Animator Id: Scene4_BlurFade",
                          "Start Float Animator Id: Scene4_EndBlurAmount",
                          "Start Float Animator Id: Scene4_EndBlurFade",
                      }));

    // Copies n lines starting at the named one. For a whole animator n is 5 plus its control
    // points: 7 for two points, 8 for the three of Scene4_BlurAmount.
    const auto block = [&](const std::string& first, std::size_t n) {
        const auto it = std::find(lines.begin(), lines.end(), first);
        return it + static_cast<std::ptrdiff_t>(n) <= lines.end() ? std::vector<std::string>(it, it + static_cast<std::ptrdiff_t>(n))
                                                                   : std::vector<std::string>{};
    };
    EXPECT_EQ(block("Start D3DXVECTOR3 Animator Id: Scene1_Clip1_LookAt", 7),
              (std::vector<std::string>{"Start D3DXVECTOR3 Animator Id: Scene1_Clip1_LookAt", "- Starttime: 0.00",
                                        "- Duration: 50.27", "- x: 0.00 y: 0.00 z: 0.00", "- x: 3.29 y: 21.74 z: 9.03",
                                        "End Animator", ""}));
    EXPECT_EQ(block("Start D3DXVECTOR4 Animator Id: Scene4_Lumaris", 7),
              (std::vector<std::string>{"Start D3DXVECTOR4 Animator Id: Scene4_Lumaris", "- Starttime: 154.00",
                                        "- Duration: 15.00", "- x: 0.00 y: 0.00 z: 0.00 w: 0.00",
                                        "- x: 255.00 y: 255.00 z: 255.00 w: 255.00", "End Animator", ""}));
    EXPECT_EQ(block("Start Float Animator Id: Scene4_BlurAmount", 8),
              (std::vector<std::string>{"Start Float Animator Id: Scene4_BlurAmount", "- Starttime: 132.00",
                                        "- Duration: 10.00", "- value: 15.00", "- value: 1.00", "- value: 0.00",
                                        "End Animator", ""}));
}

// Loading again raises no redefinition error and adds no entries, so a load replaces the earlier
// content instead of adding to it.
TEST_F(ScriptStore, LoadingTwiceGivesTheSameContentAsOnce) {
    LoadBuiltIn();
    ClearLog();
    m_store.DumpContentToLog();
    const std::vector<std::string> once = LogLines();
    LoadBuiltIn();
    ClearLog();
    m_store.DumpContentToLog();
    EXPECT_EQ(LogLines(), once);
}

// What a reload leaves: animators someone fetched stay theirs and keep working through later reloads;
// the store destroys only those nobody fetched (a leak of those shows under LeakSanitizer in CI).
TEST_F(ScriptStore, FetchedAnimatorsOutliveLaterReloadsAndStayTheirFetchersOwn) {
    const std::string path = UseScript("<DEMO>" + Float("S", "0") + Float("D", "10") +
              "<ANIMATOR_FLOAT id=\"Taken\" type=\"LINEAR\" starttime=\"S\" duration=\"D\" restrictToDuration=\"0\">" +
              Float("", "0") + Float("", "10") + "</ANIMATOR_FLOAT>" +
              "<ANIMATOR_FLOAT id=\"Left\" type=\"LINEAR\" starttime=\"S\" duration=\"D\" restrictToDuration=\"0\">" +
              Float("", "5") + Float("", "6") + "</ANIMATOR_FLOAT></DEMO>");
    m_store.LoadXmlFile(path.c_str());
    // The unique_ptr takes over the fetched animator, which is right only because the store leaves
    // fetched animators alone when it reloads.
    std::unique_ptr<CAnimator<float>> pTaken(m_store.GetFloatAnimator("Taken"));
    float fValue = -1.0f;
    pTaken->m_pTarget = &fValue;
    for (int i = 0; i < 3; ++i) m_store.Reload();
    // Taken runs linearly from 0 to 10, starting at time 0 and lasting 10, so at time 4 it gives 0
    // + 10 * 4 / 10 = 4. The starting value of -1 would show if nothing had been written.
    pTaken->Update(4.0f);
    EXPECT_EQ(fValue, 4.0f);
    EXPECT_NE(m_store.GetFloatAnimator("Taken"), pTaken.get());
    EXPECT_EQ(m_store.GetFloatAnimator("Left")->m_ControlPoints, (std::vector<float>{5.0f, 6.0f}));
    // The two lookups above fetched these animators from the last reload, so the store will not
    // destroy them and the test has to.
    delete m_store.GetFloatAnimator("Taken");
    delete m_store.GetFloatAnimator("Left");
}

// A slot follows every load the store takes: the value of each reload, none (and the lookup's error) while
// the script does not define the id, and a reload the check refuses changes nothing. A controllable told of a
// reload already reads the new value through it.
TEST_F(ScriptStore, ABoundValueFollowsEveryLoadTheStoreTakes) {
    const auto Vector = [](const std::string& x) {
        return "<D3DXVECTOR3 id=\"v\" x=\"" + x + "\" y=\"0\" z=\"0\"/>";
    };
    const std::string path = UseScript("<DEMO>" + Float("x", "1") + "</DEMO>");
    m_store.LoadXmlFile(path.c_str());
    const CScriptSlot<float>& x = m_store.Bind<float>("x");
    // The script does not define v yet. Binding to an unknown id is allowed, and the error comes
    // only when the slot is read.
    const CScriptSlot<D3DXVECTOR3>& v = m_store.Bind<D3DXVECTOR3>("v");
    EXPECT_EQ(&m_store.Bind<float>("x"), &x);   // one slot an id
    std::vector<float> told;
    CRecorder recorder(m_journal, "r", [&] { told.push_back(x.Get()); });
    m_store.AddControlable(&recorder);
    // Only x is needed, so a script without x is refused while one without v is taken and leaves
    // v's slot without a value.
    m_store.SetNeeds({{KIND_FLOAT, "x"}});

    // The first row has no script: it checks the slots after the initial load without reloading,
    // so its bTaken is not used. In the refused row both columns keep the values of the row
    // before, although the script gave v a new one.
    struct Case {
        const char* what;
        std::string script;
        bool bTaken;
        std::string x;   // the value read, or the error
        std::string v;
    } cases[] = {
        {"as loaded", "", false, "1", "Could not find the D3DXVECTOR3 with id: v"},
        {"reloaded with new values", Float("x", "2") + Vector("3"), true, "2", "3"},
        {"refused: x gone", Vector("4"), false, "2", "3"},
        {"reloaded again", Float("x", "5") + Vector("6"), true, "5", "6"},
        {"v gone", Float("x", "7"), true, "7", "Could not find the D3DXVECTOR3 with id: v"},
        {"v back", Float("x", "7") + Vector("8"), true, "7", "8"},
    };
    // Puts a value and an error into the same form so that one column can hold either: the value
    // cut to an integer, such as "2", or the text of the error raised by reading it.
    const auto Text = [](auto read) {
        std::string text;
        const std::string error = ErrorOf([&] { text = std::to_string(static_cast<int>(read())); });
        return error.empty() ? text : error;
    };
    for (const Case& c : cases) {
        if (!c.script.empty()) {
            UseScript("<DEMO>" + c.script + "</DEMO>");
            EXPECT_EQ(m_store.Reload(), c.bTaken) << c.what;
        }
        EXPECT_EQ(Text([&] { return x.Get(); }), c.x) << c.what;
        EXPECT_EQ(Text([&] { return v.Get().x; }), c.v) << c.what;
    }
    // One entry for each of the four reloads taken, even when x stays 7, and none for the refused
    // one.
    EXPECT_EQ(told, (std::vector<float>{2.0f, 5.0f, 7.0f, 7.0f}));
    m_store.RemoveControlable(&recorder);
    // Clearing empties the slot but does not detach it: the reference bound at the start reports
    // the missing id, then reads 9 once the float is added directly.
    m_store.ClearMaps();
    EXPECT_EQ(ErrorOf([&] { x.Get(); }), "Could not find the Float with id: x");
    m_store.AddFloat("x", 9.0f);
    EXPECT_EQ(x.Get(), 9.0f);
}

// A handle binds at its first read from the registered store, which counts as that store's lookup; later
// reads look nothing up. A store registered in place of another is bound to afresh.
TEST_F(ScriptStore, AHandleBindsOnceToEachStoreItReadsFrom) {
    m_store.AddFloat("x", 1.0f);
    CXmlParser other;
    other.AddFloat("x", 2.0f);
    std::set<CScriptNeed> asked, askedOther;
    m_store.RecordLookups(&asked);
    other.RecordLookups(&askedOther);
    // The handle is made before a store is registered, which works because it looks nothing up
    // until its first read.
    CScriptValue<float> x("x");
    SetScriptStore(&m_store);
    EXPECT_EQ(x.Get(), 1.0f);
    EXPECT_EQ(asked.size(), 1u);
    // Emptied so that a second lookup would show; the set would otherwise hold the same entry
    // either way.
    asked.clear();
    EXPECT_EQ(x.Get(), 1.0f);
    EXPECT_TRUE(asked.empty()) << "a read after the bind looked the id up";
    SetScriptStore(&other);
    EXPECT_EQ(x.Get(), 2.0f);
    EXPECT_EQ(askedOther, (std::set<CScriptNeed>{{KIND_FLOAT, "x"}}));
    // The sets and the second store are locals. The global pointer must not outlive that store,
    // and both stores live longer than the sets they record into, so recording is switched off as
    // well.
    SetScriptStore(nullptr);
    m_store.RecordLookups(nullptr);
    other.RecordLookups(nullptr);
}
