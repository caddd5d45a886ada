// The script store: every float, vector and animator that the demo script defines, by kind and id, and the
// reader that fills it from the script text. An animator handed out by a lookup belongs to whoever fetched
// it (usually an animator list that adopts it); the store never destroys those. Animators that no lookup
// handed out are the store's: the next load (or the store's end) destroys them, so reloads do not pile
// them up. Registered controllables are told after a reload. A reload reads the script into a store of its
// own and takes it only once it passes the check of what the store's users need (ScriptCheck.h): a broken
// edit leaves the store as it was.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/D3DXMath.h"
#include "script/Animator.h"
#include "script/ScriptCheck.h"

struct IXMLDOMNode;
class CXmlControlable;

// A float or vector of the store under one id, for a user that reads it every frame: the store keeps the slot
// pointing at the value of every load it takes (a reload included), so a read looks nothing up. Read while
// the store does not define the id, it throws the lookup's error ("Could not find the Float with id: ...").
template <class T>
class CScriptSlot {
public:
    const T& Get() const {
        if (!m_pValue) ThrowNotFound();
        return *m_pValue;
    }
    const std::string& Id() const { return m_strId; }

private:
    friend class CXmlParser;
    CScriptSlot(std::string strId, const char* szKind) : m_strId(std::move(strId)), m_szKind(szKind) {}
    [[noreturn]] void ThrowNotFound() const;

    std::string m_strId;
    const char* m_szKind;          // as the lookup's error names it
    const T* m_pValue = nullptr;   // into the store's map; null while the id is not defined
};

// The name the program reads its built-in script under: the script's place beside the program, which on
// this build is embedded instead.
inline constexpr char kBuiltInScript[] = "./script/demo.xml";
// The largest script file read: far beyond any production's script, and small enough to hold twice.
inline constexpr long long kMaxScriptBytes = 64ll << 20;

class CXmlParser {
public:
    CXmlParser();
    ~CXmlParser();
    CXmlParser(const CXmlParser&) = delete;
    CXmlParser& operator=(const CXmlParser&) = delete;

    // Lookups; each throws when the id is not defined for that kind. Animators come without a target.
    float GetFloat(std::string strId);
    D3DXVECTOR3 GetD3DXVECTOR3(std::string strId);
    CAnimator<float>* GetFloatAnimator(std::string strId);
    CAnimator<D3DXVECTOR3>* GetD3DXVECTOR3Animator(std::string strId);
    CAnimator<D3DXVECTOR4>* GetD3DXVECTOR4Animator(std::string strId);

    // The slot of `strId`, made at its first bind and kept for the store's life. A bind counts as a lookup
    // of its kind for RecordLookups; the reads through the slot do not.
    template <class T>
    const CScriptSlot<T>& Bind(const std::string& strId);
    // Different for every store made in this process: a user's handle knows the store it was bound to.
    std::uint64_t Serial() const { return m_uSerial; }

    // Insertions; each throws on an id already defined for that kind and leaves the map unchanged.
    void AddFloat(const std::string& strId, float fValue);
    void AddD3DXVECTOR3(const std::string& strId, const D3DXVECTOR3& vValue);
    void AddFloatAnimator(const std::string& strId, CAnimator<float>* pAnimator);
    void AddD3DXVECTOR3Animator(const std::string& strId, CAnimator<D3DXVECTOR3>* pAnimator);
    void AddD3DXVECTOR4Animator(const std::string& strId, CAnimator<D3DXVECTOR4>* pAnimator);

    void ClearMaps();
    // Destroys every animator the store refers to, fetched or not: only for a store whose animators nobody
    // kept (a scratch read).
    void DeleteAnimators();
    // Empties the store and reads the script named: the built-in text for kBuiltInScript (or no name),
    // else that file (--script FILE), which must be a regular file of at most kMaxScriptBytes. A file that
    // cannot be read or parsed throws "Could not load the xmlscript-file: NAME" with a second line that
    // says why (and for a parse failure where: line and column).
    void LoadXmlFile(const char* szFileName);
    // Reads the same name again into a scratch store, checks it against the needs, and only if it passes
    // takes its content and tells every controllable; true then. A script that fails changes nothing and
    // is logged in one line naming the file, the id at fault and the reason.
    bool Reload();
    // Throws the first fault of the store's content against its needs as the text its failing use would
    // show, after a log line naming the file and the id.
    void CheckOrThrow() const;
    // What the store's users ask for; every reload is checked against it.
    void SetNeeds(std::vector<CScriptNeed> needs) { m_Needs = std::move(needs); }
    const std::vector<CScriptNeed>& Needs() const { return m_Needs; }
    // While set, every lookup adds its kind and id to *pLookups (found or not).
    void RecordLookups(std::set<CScriptNeed>* pLookups) { m_pLookups = pLookups; }
    const std::string& FileName() const { return m_strFileName; }
    void AddControlable(CXmlControlable* pControlable);
    void RemoveControlable(CXmlControlable* pControlable);
    void DumpContentToLog();

    // Read-only views for the composing tools' timeline: every float and animator by id.
    const std::map<std::string, float>& Floats() const { return m_Floats; }
    const std::map<std::string, D3DXVECTOR3>& D3DXVECTOR3s() const { return m_D3DXVECTOR3s; }
    const std::map<std::string, CAnimator<float>*>& FloatAnimators() const { return m_FloatAnimators; }
    const std::map<std::string, CAnimator<D3DXVECTOR3>*>& D3DXVECTOR3Animators() const { return m_D3DXVECTOR3Animators; }
    const std::map<std::string, CAnimator<D3DXVECTOR4>*>& D3DXVECTOR4Animators() const { return m_D3DXVECTOR4Animators; }

    // Element readers: the id and the value, or a new animator with no target.
    std::pair<std::string, float> ReadFloat(IXMLDOMNode* pNode);
    std::pair<std::string, D3DXVECTOR3> ReadD3DXVECTOR3(IXMLDOMNode* pNode);
    std::pair<std::string, D3DXVECTOR4> ReadD3DXVECTOR4(IXMLDOMNode* pNode);
    std::pair<std::string, CAnimator<float>*> ReadFloatAnimator(IXMLDOMNode* pNode);
    std::pair<std::string, CAnimator<D3DXVECTOR3>*> ReadD3DXVECTOR3Animator(IXMLDOMNode* pNode);
    std::pair<std::string, CAnimator<D3DXVECTOR4>*> ReadD3DXVECTOR4Animator(IXMLDOMNode* pNode);

private:
    void ReclaimUnfetched();
    void Record(EScriptKind eKind, const std::string& strId);
    void TakeContent(CXmlParser& scratch);
    // Points every slot at its value in the maps, or at none.
    void ResolveSlots();

    template <class T>
    const CScriptSlot<T>& BindIn(std::map<std::string, CScriptSlot<T>>& slots, const std::map<std::string, T>& values,
                                 EScriptKind eKind, const char* szKind, const std::string& strId);
    template <class T>
    static void Resolve(std::map<std::string, CScriptSlot<T>>& slots, const std::map<std::string, T>& values);
    // After an insertion: the slot of that id, if bound, points at the new value.
    template <class T>
    static void PointSlot(std::map<std::string, CScriptSlot<T>>& slots, const std::string& strId, const T& value);

    std::string m_strFileName;                      // as last given to LoadXmlFile; empty: none
    std::vector<CXmlControlable*> m_Controlables;   // in registration order; not owned
    std::map<std::string, float> m_Floats;
    std::map<std::string, D3DXVECTOR3> m_D3DXVECTOR3s;
    std::map<std::string, CAnimator<D3DXVECTOR3>*> m_D3DXVECTOR3Animators;
    std::map<std::string, CAnimator<D3DXVECTOR4>*> m_D3DXVECTOR4Animators;
    std::map<std::string, CAnimator<float>*> m_FloatAnimators;
    std::set<const CBaseAnimator*> m_Fetched;       // handed out by a lookup since the last load
    std::vector<CScriptNeed> m_Needs;
    std::set<CScriptNeed>* m_pLookups = nullptr;    // not owned
    std::map<std::string, CScriptSlot<float>> m_FloatSlots;         // by id; nodes stay put, so slots do
    std::map<std::string, CScriptSlot<D3DXVECTOR3>> m_D3DXVECTOR3Slots;
    std::uint64_t m_uSerial;
};

template <>
const CScriptSlot<float>& CXmlParser::Bind<float>(const std::string& strId);
template <>
const CScriptSlot<D3DXVECTOR3>& CXmlParser::Bind<D3DXVECTOR3>(const std::string& strId);

// Adds to / removes from the registered store's list of objects told after a reload.
void RegisterControllable(CXmlControlable* pObject);
void UnregisterControllable(CXmlControlable* pObject);

// The registered script store, which every scene reads its values from; not owned.
void SetScriptStore(CXmlParser* pStore);
CXmlParser* GetScriptStore();
