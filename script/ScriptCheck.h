// The check a script passes before the store takes it: every id its users ask for is there with the kind they
// ask for, every number is finite, and every animator has the control points its type needs. A script that
// passes cannot fail when its values are first used; one that fails is named by its first fault.
#pragma once
#include <compare>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class CXmlParser;

// The kinds of the store's lookups.
enum EScriptKind { KIND_FLOAT, KIND_D3DXVECTOR3, KIND_FLOAT_ANIMATOR, KIND_D3DXVECTOR3_ANIMATOR, KIND_D3DXVECTOR4_ANIMATOR };

// One id a user of the store asks for, with the kind of lookup it asks with.
struct CScriptNeed {
    EScriptKind eKind;
    std::string strId;
    // Ordered by kind, then id (spelt out: not every C++ library the program builds with orders strings by <=>).
    bool operator==(const CScriptNeed&) const = default;
    bool operator<(const CScriptNeed& other) const { return std::tie(eKind, strId) < std::tie(other.eKind, other.strId); }
};

struct CScriptFault {
    std::string strId;       // the entry at fault
    std::string strReason;   // the text its failing use would show, or why it cannot be used
};

std::optional<CScriptFault> CheckScript(const CXmlParser& store, const std::vector<CScriptNeed>& needs);
