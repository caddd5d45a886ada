// A one-shot flag: Check(true) answers true the first time only, until Reset().
#pragma once

class CTrigger {
public:
    CTrigger() : m_bFired(false) {}

    void Reset() { m_bFired = false; }
    bool Check(bool bCondition) {
        if (!bCondition || m_bFired) return false;
        m_bFired = true;
        return true;
    }

private:
    bool m_bFired;
};
