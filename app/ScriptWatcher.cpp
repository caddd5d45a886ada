/*
 * Watches one script by its write time and size, and has the registered store reload only after a
 * scratch parse of the new contents succeeds.
 */
#include "app/ScriptWatcher.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "script/XmlParser.h"

// Records the file's stamp at once, so the first Poll does not take the existing file for an edit.
CScriptWatcher::CScriptWatcher(std::string strFile) : m_strFile(std::move(strFile)) { Changed(); }

bool CScriptWatcher::Changed() {
    std::error_code ec;
    const auto lastWrite = std::filesystem::last_write_time(m_strFile, ec);
    if (ec) return false;   // gone for the moment (an editor saving): look again next pass
    const auto size = std::filesystem::file_size(m_strFile, ec);
    if (ec || (lastWrite == m_LastWrite && size == m_uLastSize)) return false;
    // Stored before Poll parses anything, so a broken edit is tried and logged once rather than on
    // each pass.
    m_LastWrite = lastWrite;
    m_uLastSize = size;
    return true;
}

bool CScriptWatcher::Poll() {
    if (!Changed()) return false;
    CXmlParser scratch;
    try {
        scratch.LoadXmlFile(m_strFile.c_str());
    } catch (CErrorException* e) {
        scratch.DeleteAnimators();   // nobody adopted them
        g_Log.Append("Script not reloaded: ").Append(e->GetText()).EndLine(g_cEndLine);
        delete e;
        return false;
    }
    scratch.DeleteAnimators();
    GetScriptStore()->Reload();
    return true;
}
