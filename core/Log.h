// The one global log: lines built from chained appenders, written to the hidden "Demo Log" list box and,
// when a path is given, appended to a file. The one error type, CErrorException, is thrown as a pointer.
#pragma once
#include <exception>
#include <string>

#include "platform/win/Windows.h"

class CLog {
public:
    CLog();
    CLog(HINSTANCE hInstance, const char* szLogFile);
    CLog(const CLog& other);
    CLog& operator=(const CLog& other);
    ~CLog();

    bool CreateLogWindow(bool bShow);
    CLog& Append(const char* szText);
    CLog& Append(const std::string& strText);
    CLog& AppendInt(int iValue);
    CLog& AppendFloat(float fValue);
    CLog& AppendHex(unsigned int uValue);
    CLog& EndLine(char c);
    void StartScope(const std::string& strName);
    CLog& EndScope();
    void LogLastError(const std::string& strCall);

    HWND GetWindow() const { return m_hWnd; }

private:
    HWND m_hWnd;
    HINSTANCE m_hInstance;
    unsigned int m_nBufferSize;
    std::string m_strScope;
    char* m_szLogFile;      // owned copy of the path, or null for no file
    std::string m_strLine;
};

extern CLog g_Log;
constexpr char g_cEndLine = '\n';

// "FILE: reason" of the first line that could not be written to a log file; empty while all got there.
// The first failure is also reported on stderr at once.
const std::string& LogFileError();

std::string FormatString(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));

class CErrorException : public std::exception {
public:
    explicit CErrorException(const std::string& strText) : m_strText(strText) {}
    std::string GetText() const { return m_strText; }

private:
    std::string m_strText;
};
