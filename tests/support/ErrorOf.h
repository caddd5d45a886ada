// The text of the error a call ends with: the system throws CErrorException by pointer, and a test
// compares its text.
#pragma once
#include <string>

#include "core/Log.h"

// Runs `f`; the text of the CErrorException it throws (deleted here), or "" when it throws none.
template <class F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (CErrorException* e) {
        const std::string text = e->GetText();
        delete e;
        return text;
    }
    return "";
}
