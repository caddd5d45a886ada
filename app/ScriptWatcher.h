// Live editing of a script given with --script: when the file's time or size changes, the store reloads it
// as the control panel's Reload does: the file is read once, into a scratch store, and taken only if it
// passes the store's check. A broken edit is logged and the production keeps the last good values.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

class CScriptWatcher {
public:
    explicit CScriptWatcher(std::string strFile);
    // Once per frame-loop pass; true when the store was reloaded.
    bool Poll();

private:
    bool Changed();

    std::string m_strFile;
    std::filesystem::file_time_type m_LastWrite{};
    std::uintmax_t m_uLastSize = 0;
};
