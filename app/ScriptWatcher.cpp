/*
 * Compares the script's write time and size with the last pair seen and has the script store
 * reload on a difference.
 */
#include "app/ScriptWatcher.h"

#include "core/Registry.h"
#include "script/XmlParser.h"

// Records the file's present state, so the first Poll does not reload an unchanged script.
CScriptWatcher::CScriptWatcher(std::string strFile) : m_strFile(std::move(strFile)) { Changed(); }

bool CScriptWatcher::Changed() {
    std::error_code ec;
    const auto lastWrite = std::filesystem::last_write_time(m_strFile, ec);
    if (ec) return false;   // gone for the moment (an editor saving): look again next pass
    const auto size = std::filesystem::file_size(m_strFile, ec);
    if (ec || (lastWrite == m_LastWrite && size == m_uLastSize)) return false;
    // Stored before Poll reloads, so a rejected edit is not tried again until the file changes
    // once more.
    m_LastWrite = lastWrite;
    m_uLastSize = size;
    return true;
}

bool CScriptWatcher::Poll() {
    if (!Changed()) return false;
    return GetScriptStore()->Reload();
}
