/*
 * Builds each log line in a string through chained appenders until EndLine delivers it to the
 * dialog's list box and, when a path is set, to the end of a file, then empties the string. Scopes
 * and system errors go through the same appenders, so text still pending when they start becomes
 * the front of their first line. The first file failure is kept for LogFileError, and logging
 * carries on after it.
 */
#include "core/Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/win/Crt.h"
#include "platform/win/Dialog.h"

CLog g_Log;

namespace {

constexpr int kLogList = 1002;

std::string g_strFileError;

// Called right after the failed open or write, while errno still says why.
void NoteFileError(const char* szPath) {
    // A non-empty string marks that a failure is already recorded, so later ones neither replace
    // it nor print again.
    if (!g_strFileError.empty()) return;
    g_strFileError = std::string(szPath) + ": " + std::strerror(errno);
    std::fprintf(stderr, "lumaris: cannot write the log %s\n", g_strFileError.c_str());
}

// Gives each CLog its own path to delete; null stays null and means no file.
char* CopyPath(const char* szPath) {
    if (!szPath) return nullptr;
    char* copy = new char[std::strlen(szPath) + 1];
    std::strcpy(copy, szPath);
    return copy;
}

INT_PTR LogDialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_DESTROY:
        case WM_CLOSE:
            EndDialog(hwnd, 0);
            PostQuitMessage(0);
            return TRUE;
        case WM_INITDIALOG:
        case WM_COMMAND:
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

const std::string& LogFileError() { return g_strFileError; }

CLog::CLog() : CLog(nullptr, nullptr) {}

CLog::CLog(HINSTANCE hInstance, const char* szLogFile)
    : m_hWnd(nullptr), m_hInstance(hInstance), m_nBufferSize(8192), m_szLogFile(CopyPath(szLogFile)) {}

CLog::CLog(const CLog& other)
    : m_hWnd(other.m_hWnd),
      m_hInstance(other.m_hInstance),
      m_nBufferSize(other.m_nBufferSize),
      m_strScope(other.m_strScope),
      m_szLogFile(CopyPath(other.m_szLogFile)),
      m_strLine(other.m_strLine) {}

CLog& CLog::operator=(const CLog& other) {
    // Without this check the delete below would free the very path that is then copied.
    if (this == &other) return *this;
    delete[] m_szLogFile;
    m_hWnd = other.m_hWnd;
    m_hInstance = other.m_hInstance;
    m_nBufferSize = other.m_nBufferSize;
    m_strScope = other.m_strScope;
    m_szLogFile = CopyPath(other.m_szLogFile);
    m_strLine = other.m_strLine;
    return *this;
}

CLog::~CLog() { delete[] m_szLogFile; }

bool CLog::CreateLogWindow(bool bShow) {
    m_hWnd = CreateDialogParamA(m_hInstance, MAKEINTRESOURCE(101), nullptr, LogDialogProc, 0);
    if (!m_hWnd) return false;
    if (bShow) ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

CLog& CLog::Append(const char* szText) {
    m_strLine += szText;
    return *this;
}

CLog& CLog::Append(const std::string& strText) {
    m_strLine += strText;
    return *this;
}

CLog& CLog::AppendInt(int iValue) {
    auto buffer = std::make_unique<char[]>(m_nBufferSize);
    sprintf_s(buffer.get(), m_nBufferSize, "%d", iValue);
    m_strLine += buffer.get();
    return *this;
}

CLog& CLog::AppendFloat(float fValue) {
    auto buffer = std::make_unique<char[]>(m_nBufferSize);
    sprintf_s(buffer.get(), m_nBufferSize, "%0.2f", static_cast<double>(fValue));
    m_strLine += buffer.get();
    return *this;
}

CLog& CLog::AppendHex(unsigned int uValue) {
    char buffer[128] = {};
    sprintf_s(buffer, sizeof buffer, "%x", uValue);
    m_strLine += buffer;
    return *this;
}

CLog& CLog::EndLine(char c) {
    // Any other character leaves the line pending, open for more text.
    if (c != g_cEndLine) return *this;
    // Lines longer than the copy buffer are cut to it.
    auto buffer = std::make_unique<char[]>(m_nBufferSize);
    // Keeps one byte for the terminator: with the size of 8192, a 9000-character line is cut to
    // 8191.
    const std::size_t n = std::min<std::size_t>(m_strLine.size(), m_nBufferSize - 1);
    std::memcpy(buffer.get(), m_strLine.data(), n);
    buffer[n] = '\0';
    SendDlgItemMessageA(m_hWnd, kLogList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(buffer.get()));
    if (m_szLogFile) {
        std::ofstream file(m_szLogFile, std::ios::out | std::ios::app);
        if (file) {
            file << buffer.get() << '\n';
            // Flushing makes a failed write show in the stream state before the check below, which
            // also catches a failed open.
            file.flush();
        }
        if (!file) NoteFileError(m_szLogFile);
    }
    const LRESULT count = SendDlgItemMessageA(m_hWnd, kLogList, LB_GETCOUNT, 0, 0);
    // Indexes start at 0, so with 5 entries this scrolls to entry 4, the last.
    SendDlgItemMessageA(m_hWnd, kLogList, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
    m_strLine.clear();
    return *this;
}

void CLog::StartScope(const std::string& strName) {
    // Only one name is held: another StartScope replaces it, and EndScope leaves it in place.
    m_strScope = strName;
    Append("Start: ").Append(strName).EndLine(g_cEndLine);
}

CLog& CLog::EndScope() { return Append("End: ").Append(m_strScope).EndLine(g_cEndLine); }

void CLog::LogLastError(const std::string& strCall) {
    // Read first, before another call can overwrite the thread's last error.
    const DWORD error = GetLastError();
    char* text = nullptr;
    // The system allocates the text, hence the pointer's address as argument and LocalFree at the
    // end. On failure the pointer stays null and an empty text is logged.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // Long system texts are cut to the 80-character buffer.
    char buffer[80] = {};
    std::snprintf(buffer, sizeof buffer, "Last Error %d: %s", static_cast<int>(error), text ? text : "");
    Append("- ").Append(strCall).Append(" FAILED!").EndLine(g_cEndLine);
    Append(buffer).EndLine(g_cEndLine);
    LocalFree(text);
}

std::string FormatString(const char* szFormat, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, szFormat);
    // The CRT call may leave a full buffer unterminated, so the writes below end it; the result
    // has at most 1022 characters.
    const int n = _vsnprintf(buffer, 1022, szFormat, args);
    va_end(args);
    if (n < 0 || n >= 1022) buffer[1022] = '\0';
    buffer[1023] = '\0';
    return buffer;
}
