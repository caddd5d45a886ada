// The log captured in a file, and a registered headless device wrapper, for render tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>


#include "core/Log.h"
#include "core/Registry.h"
#include "platform/win/Platform.h"
#include "render/D3DX.h"

namespace rendertest {

class LogCapture {
public:
    // The process id keeps test processes that ctest runs side by side off each other's files.
    LogCapture()
        : m_path(::testing::TempDir() + "render_test_" + std::to_string(getpid()) + "_" + std::to_string(++s_count) +
                 ".log") {
        std::remove(m_path.c_str());
        g_Log = CLog(nullptr, m_path.c_str());
    }
    ~LogCapture() {
        g_Log = CLog();
        std::remove(m_path.c_str());
    }
    std::vector<std::string> Lines() const {
        std::ifstream in(m_path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    static inline int s_count = 0;
    std::string m_path;
};

// A CD3DX on no window (headless), initialised and registered; unregistered and released at the end.
class RegisteredDevice {
public:
    explicit RegisteredDevice(int width = 64, int height = 48) : m_d3dx(nullptr, width, height, 60, false) {
        platform::win::SetHeadless(true);
        m_ok = m_d3dx.Init();
        if (m_ok) SetD3DX(&m_d3dx);
    }
    ~RegisteredDevice() {
        SetD3DX(nullptr);
        m_d3dx.ReleaseDevice();
    }
    bool Ok() const { return m_ok; }
    CD3DX& D3DX() { return m_d3dx; }

private:
    CD3DX m_d3dx;
    bool m_ok = false;
};

}  // namespace rendertest
