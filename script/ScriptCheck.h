// The check a script passes before the store takes it: every id its users ask for is there with the kind they
// ask for, every number is finite, and every animator has the control points its type needs. A script that
// passes cannot fail when its values are first used; one that fails is named by its first fault.
#pragma once
#include <compare>
#include <optional>
#include <string>
#include <vector>

class CXmlParser;

// The kinds of the store's lookups.
enum EScriptKind { KIND_FLOAT, KIND_D3DXVECTOR3, KIND_FLOAT_ANIMATOR, KIND_D3DXVECTOR3_ANIMATOR, KIND_D3DXVECTOR4_ANIMATOR };

// One id a user of the store asks for, with the kind of lookup it asks with.
struct CScriptNeed {
    EScriptKind eKind;
    std::string strId;
    auto operator<=>(const CScriptNeed&) const = default;
};

struct CScriptFault {
    std::string strId;       // the entry at fault
    std::string strReason;   // the text its failing use would show, or why it cannot be used
};

std::optional<CScriptFault> CheckScript(const CXmlParser& store, const std::vector<CScriptNeed>& needs);
