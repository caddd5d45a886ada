// The script store: every float, vector and animator that the demo script defines, by kind and id, and the
// reader that fills it from the script text. An animator handed out by a lookup belongs to whoever fetched
// it (usually an animator list that adopts it); the store never destroys those. Animators that no lookup
// handed out are the store's: the next load (or the store's end) destroys them, so reloads do not pile
// them up. Registered controllables are told after a reload.
#pragma once
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/D3DXMath.h"
#include "script/Animator.h"

struct IXMLDOMNode;
class CXmlControlable;

// The name the program reads its built-in script under: the script's place beside the program, which on
// this build is embedded instead.
inline constexpr char kBuiltInScript[] = "./script/demo.xml";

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
    // else that file (--script FILE). Reload reads the same name again.
    void LoadXmlFile(const char* szFileName);
    void Reload();
    void AddControlable(CXmlControlable* pControlable);
    void RemoveControlable(CXmlControlable* pControlable);
    void DumpContentToLog();

    // Read-only views for the composing tools' timeline: every float and animator by id.
    const std::map<std::string, float>& Floats() const { return m_Floats; }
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

    std::string m_strFileName;                      // as last given to LoadXmlFile; empty: none
    std::vector<CXmlControlable*> m_Controlables;   // in registration order; not owned
    std::map<std::string, float> m_Floats;
    std::map<std::string, D3DXVECTOR3> m_D3DXVECTOR3s;
    std::map<std::string, CAnimator<D3DXVECTOR3>*> m_D3DXVECTOR3Animators;
    std::map<std::string, CAnimator<D3DXVECTOR4>*> m_D3DXVECTOR4Animators;
    std::map<std::string, CAnimator<float>*> m_FloatAnimators;
    std::set<const CBaseAnimator*> m_Fetched;       // handed out by a lookup since the last load
};

// Adds to / removes from the registered store's list of objects told after a reload.
void RegisterControllable(CXmlControlable* pObject);
void UnregisterControllable(CXmlControlable* pObject);
