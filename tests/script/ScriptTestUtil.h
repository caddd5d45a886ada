// Shared pieces of the script tests: a scratch folder, the log captured through its file, script texts fed
// through --script, and the text of a thrown CErrorException.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Options.h"
#include "core/Log.h"
#include "support/ErrorOf.h"

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedOptions = g_Options;
        std::string pattern = (std::filesystem::temp_directory_path() / "lumaris-script-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_logPath = (m_dir / "log.txt").string();
        g_Log = CLog(nullptr, m_logPath.c_str());
    }

    void TearDown() override {
        g_Log = CLog();
        g_Options = m_savedOptions;
        std::filesystem::remove_all(m_dir);
    }

    // Every line written to the log since the test began (or since ClearLog).
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::ifstream file(m_logPath);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    void ClearLog() const { std::ofstream(m_logPath, std::ios::trunc); }

    // Writes `text` as a script file, to be read by name as --script FILE is.
    std::string UseScript(const std::string& text, const std::string& name = "test.xml") {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    std::filesystem::path m_dir;
    std::string m_logPath;

private:
    COptions m_savedOptions;
};
