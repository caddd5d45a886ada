// Live editing of a --script file: a good edit reloads the store and tells its objects, a broken one changes
// nothing and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/ScriptWatcher.h"
#include "core/Log.h"
#include "core/Registry.h"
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
        // The global log is pointed at a file in the test's folder, so that the reason for a
        // refused reload can be read back.
        g_Log = CLog(nullptr, m_strLog.c_str());
        Write(R"(<DEMO><FLOAT id="A" value="1"/></DEMO>)");
        m_pStore = new CXmlParser();
        m_pStore->LoadXmlFile(m_strScript.c_str());
        SetScriptStore(m_pStore);
        RegisterControllable(&m_object);
    }
    void TearDown() override {
        // The object and the store are taken out of the registry before the store is deleted, so
        // no global is left pointing at it.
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
    // The watcher is created before the edit and takes the file as it stands for already known,
    // hence the first Poll reports nothing.
    CScriptWatcher watcher(m_strScript);
    EXPECT_FALSE(watcher.Poll());   // nothing changed yet
    Write(R"(<DEMO><FLOAT id="A" value="2.5"/></DEMO>)");
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FLOAT_EQ(m_pStore->GetFloat("A"), 2.5f);
    EXPECT_EQ(m_object.m_iUpdates, 1);
    EXPECT_FALSE(watcher.Poll());   // once per change
    EXPECT_EQ(m_object.m_iUpdates, 1);
}

TEST_F(ScriptWatcherTest, ABrokenEditChangesNothingAndIsLogged) {
    CScriptWatcher watcher(m_strScript);
    // The closing DEMO tag is missing, so the document cannot be parsed at all.
    Write(R"(<DEMO><FLOAT id="A" value="3"/>)");
    EXPECT_FALSE(watcher.Poll());
    EXPECT_FLOAT_EQ(m_pStore->GetFloat("A"), 1.0f);
    EXPECT_EQ(m_object.m_iUpdates, 0);
    const auto lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Script not reloaded: Could not load the xmlscript-file: " + m_strScript);

    // An error after a value was read (a redefinition): the store keeps its values too.
    Write(R"(<DEMO><FLOAT id="A" value="4"/><FLOAT id="A" value="5"/></DEMO>)");
    EXPECT_FALSE(watcher.Poll());
    // The first A had already been read as 4 when the second one failed. The store still says 1,
    // so a reload takes effect as a whole or not at all.
    EXPECT_FLOAT_EQ(m_pStore->GetFloat("A"), 1.0f);
    EXPECT_EQ(LogLines().back().rfind("Script not reloaded: ", 0), 0u);
}

TEST_F(ScriptWatcherTest, AFileThatIsGoneForAMomentIsLookedAtAgainLater) {
    CScriptWatcher watcher(m_strScript);
    std::filesystem::remove(m_strScript);
    // A missing file counts as no reload, but it must not stop the watching: the next Poll finds
    // the new file and loads it.
    EXPECT_FALSE(watcher.Poll());
    Write(R"(<DEMO><FLOAT id="A" value="7.0"/></DEMO>)");
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FLOAT_EQ(m_pStore->GetFloat("A"), 7.0f);
}

}  // namespace
