// Live editing of a --script file: a good edit reloads the store and tells its objects; an edit that would
// end the run (not well-formed, an id the scenes ask for gone, an animator without the points it needs, a
// number that is not finite) changes nothing and says why; the file is read once per change.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/ScriptWatcher.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "demo/ScriptNeeds.h"
#include "platform/res/Resource.h"
#include "platform/win/Com.h"
#include "script/XmlControlable.h"
#include "script/XmlParser.h"

namespace {

// A real script file is edited on disk and CScriptWatcher is polled by hand, so each test decides
// when a change is noticed. The fixture writes a first script with A set to 1, loads it into a
// store, and registers that store and a controllable that counts its updates. An accepted edit
// must change the store's value and raise the count by one, while a refused one leaves both alone
// and logs a reason.
struct CountingControlable : CXmlControlable {
    int m_iUpdates = 0;
    void UpdateFromXml() override { ++m_iUpdates; }
};

std::string BuiltInText() {
    const auto bytes = platform::res::Find("SCRIPT", 1);
    return {bytes->begin(), bytes->end()};
}

// The built-in text with one piece replaced.
std::string Edited(const std::string& from, const std::string& to) {
    std::string text = BuiltInText();
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

const std::string kEnd = R"(<FLOAT id="Scene1_EndTime" value="85.0"/>)";
// Scene four's fade, the last animator of the text, ends in this point.
const std::string kFadeLastPoint = "\t\t<D3DXVECTOR4 id=\"\" x=\"0\" y=\"0\" z=\"0\" w=\"0\"/>\n\t</ANIMATOR_D3DXVECTOR4>\n\n\t<!-- Scene 5";

class ScriptWatcherTest : public ::testing::Test {
protected:
    std::filesystem::path m_dir =
        std::filesystem::temp_directory_path() / ("lumaris-watch-" + std::to_string(::getpid()));
    std::string m_strScript = (m_dir / "demo.xml").string();
    std::string m_strLog = (m_dir / "log.txt").string();
    // A copy of the options as they were before the test, put back in TearDown.
    COptions m_saved = g_Options;
    CXmlParser* m_pStore = nullptr;
    CountingControlable m_object;

    void Write(const std::string& text) { std::ofstream(m_strScript, std::ios::trunc) << text; }
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        std::filesystem::create_directories(m_dir);
        g_Log = CLog(nullptr, m_strLog.c_str());
        Write(BuiltInText());
        m_pStore = new CXmlParser();
        m_pStore->SetNeeds(SceneScriptNeeds());
        m_pStore->LoadXmlFile(m_strScript.c_str());
        SetScriptStore(m_pStore);
        RegisterControllable(&m_object);
    }
    void TearDown() override {
        UnregisterControllable(&m_object);
        SetScriptStore(nullptr);
        delete m_pStore;
        g_Options = m_saved;
        g_Log = CLog();
        std::filesystem::remove_all(m_dir);
    }
    std::vector<std::string> LogLines() const {
        std::ifstream in(m_strLog);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST_F(ScriptWatcherTest, AGoodEditReloadsTheStoreAndTellsItsObjects) {
    CScriptWatcher watcher(m_strScript);
    EXPECT_FALSE(watcher.Poll());   // nothing changed yet
    Write(Edited(kEnd, R"(<FLOAT id="Scene1_EndTime" value="80.5"/>)"));
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FLOAT_EQ(m_pStore->GetFloat("Scene1_EndTime"), 80.5f);
    EXPECT_EQ(m_object.m_iUpdates, 1);
    EXPECT_FALSE(watcher.Poll());   // once per change
    EXPECT_EQ(m_object.m_iUpdates, 1);
}

TEST_F(ScriptWatcherTest, AnEditThatWouldEndTheRunChangesNothingAndIsLoggedThenAGoodOneIsTaken) {
    CScriptWatcher watcher(m_strScript);
    CAnimator<D3DXVECTOR4>* pFade = m_pStore->GetD3DXVECTOR4Animator("Scene4_Fade");   // as scene four holds it
    struct Case {
        const char* name;
        std::string text, line;   // the line after "Script not reloaded: FILE: "
    } cases[] = {
        {"not well-formed", Edited("</DEMO>", ""), "Start-end tags mismatch at line 130, column 1"},
        {"an id the timeline asks for gone", Edited(kEnd, ""),
         "Scene1_EndTime: Could not find the Float with id: Scene1_EndTime"},
        {"an animator of scene four left with one point", Edited(kFadeLastPoint, "\t</ANIMATOR_D3DXVECTOR4>\n\n\t<!-- Scene 5"),
         "Scene4_Fade: ERROR: CAnimator::CalcPosition - To few control points to animate"},
        {"an end time beyond the float range", Edited(kEnd, R"(<FLOAT id="Scene1_EndTime" value="1e39"/>)"),
         "Scene1_EndTime: Not a finite number in the Float with id: Scene1_EndTime"},
    };
    for (const Case& c : cases) {
        Write(c.text);
        EXPECT_FALSE(watcher.Poll()) << c.name;
        EXPECT_EQ(LogLines().back(), "Script not reloaded: " + m_strScript + ": " + c.line) << c.name;
        EXPECT_FLOAT_EQ(m_pStore->GetFloat("Scene1_EndTime"), 85.0f) << c.name;
        EXPECT_EQ(m_pStore->GetD3DXVECTOR4Animator("Scene4_Fade"), pFade) << c.name;
        EXPECT_EQ(m_object.m_iUpdates, 0) << c.name;
    }
    Write(Edited(kEnd, R"(<FLOAT id="Scene1_EndTime" value="84"/>)"));
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FLOAT_EQ(m_pStore->GetFloat("Scene1_EndTime"), 84.0f);
    EXPECT_EQ(m_object.m_iUpdates, 1);
    EXPECT_EQ(pFade->m_ControlPoints.size(), 2u);   // the old one stays its fetcher's, whole
    delete pFade;
}

// A change is read in one go: checked and taken are the same bytes, so a save landing while the watcher
// works cannot mix two texts or slip an unchecked one in.
TEST_F(ScriptWatcherTest, EachChangeOpensTheFileOnce) {
    CScriptWatcher watcher(m_strScript);
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, m_strScript.c_str(), IN_OPEN), 0);
    auto opens = [fd] {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                n += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
        return n;
    };
    for (const std::string& text : {Edited(kEnd, R"(<FLOAT id="Scene1_EndTime" value="83"/>)"), Edited(kEnd, "")}) {
        Write(text);
        opens();   // the write's own
        watcher.Poll();
        EXPECT_EQ(opens(), 1);
    }
    ::close(fd);
    EXPECT_FLOAT_EQ(m_pStore->GetFloat("Scene1_EndTime"), 83.0f);
}

TEST_F(ScriptWatcherTest, AFileThatIsGoneForAMomentIsLookedAtAgainLater) {
    CScriptWatcher watcher(m_strScript);
    std::filesystem::remove(m_strScript);
    EXPECT_FALSE(watcher.Poll());
    Write(Edited(kEnd, R"(<FLOAT id="Scene1_EndTime" value="7.0"/>)"));
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FLOAT_EQ(m_pStore->GetFloat("Scene1_EndTime"), 7.0f);
}

}  // namespace
