/*
 * Reads an XML script of named floats, vectors and animators into maps and serves them by id.
 * LoadXmlFile takes the text from a file or the built-in resource, parses it and passes the
 * elements it knows through a reader and an Add method. Reload does this in a scratch store,
 * checks the result, and only then moves the maps over and tells the registered controllables. The
 * store owns an animator until a Get method hands it out, which m_Fetched records. Slots point
 * into the value maps and must be resolved again whenever those are cleared or replaced.
 */
#include "script/XmlParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "core/ComRef.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "platform/dom/MsXml.h"
#include "platform/res/Resource.h"
#include "platform/win/Crt.h"
#include "script/XmlControlable.h"

namespace {

constexpr int kScriptResource = 1;   // the built-in script, resource type "SCRIPT"

// Owns one BSTR and frees it at the end of its scope; SysFreeString accepts null, so an unfilled
// one is fine. Out() does not free what is held, so it is for an object that is still empty.
// Copying is disabled because two owners would free the same string.
class CBstr {
public:
    CBstr() = default;
    explicit CBstr(BSTR b) : m_b(b) {}
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    ~CBstr() { SysFreeString(m_b); }
    BSTR Get() const { return m_b; }
    BSTR* Out() { return &m_b; }

private:
    BSTR m_b = nullptr;
};

// Numbers are read as the C library reads them in the "C" locale, whatever the user's locale says.
_locale_t NumberLocale() {
    // Made on the first call and kept for the whole run, so the readers can ask for it at every
    // number.
    static const _locale_t s_locale = _create_locale(LC_ALL, "C");
    return s_locale;
}

// Converts to the ANSI code page in two calls, the first only measuring. The length is passed
// explicitly, so no terminator is counted and the result has exactly the converted bytes. Null and
// empty strings return early, since the conversion treats a length of 0 as an error.
std::string ToAnsi(BSTR b) {
    const int n = b ? static_cast<int>(SysStringLen(b)) : 0;
    if (n == 0) return {};
    std::string s(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, b, n, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_ACP, 0, b, n, s.data(), static_cast<int>(s.size()), nullptr, nullptr);
    return s;
}

// The reverse of ToAnsi, with the same measuring call. The caller owns the result and must free
// it, which LoadXmlFile does by wrapping it in a CBstr. SysAllocStringLen adds the terminator
// itself, so n counts characters only.
BSTR ToBstr(std::string_view text) {
    const int n = text.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (b && n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), b, n);
    return b;
}

// Names are compared without regard to case, so "float" and "FLOAT" are the same element to the
// readers. A null name matches nothing.
bool Is(BSTR b, LPCWSTR szName) { return b && StrCmpIW(b, szName) == 0; }

// A node together with its name. The loops declare a new one on each pass, because both members
// are filled through Out() and must start empty.
struct CNamedNode {
    CComRef<IXMLDOMNode> node;
    CBstr name;
};

// Attribute iIndex of the map with its name, or false when the element has fewer attributes.
bool TakeAttribute(IXMLDOMNamedNodeMap* pMap, LONG iIndex, CNamedNode& out, CBstr& text) {
    // The result is compared with S_OK, not tested with FAILED: an index past the end gives
    // S_FALSE, which counts as success.
    if (!pMap || pMap->get_item(iIndex, out.node.Out()) != S_OK || !out.node.Get()) return false;
    out.node->get_nodeName(out.name.Out());
    out.node->get_text(text.Out());
    return true;
}

// Ties an attribute name to the variable that receives its number. The variable must outlive the
// ReadValues call, which writes through the pointer.
struct CValueSlot {
    LPCWSTR szName;
    float* pValue;
};

// Reads `id` and the named numbers from the element's first 1 + slots attributes, in any order.
template <std::size_t N>
std::string ReadValues(IXMLDOMNode* pNode, const CValueSlot (&slots)[N], const char* szMissing, const char* szInvalid) {
    // Serves the Float and vector elements, and the control points inside animators too. A control
    // point therefore needs an id attribute like the others, although its id is dropped
    // afterwards.
    CComRef<IXMLDOMNamedNodeMap> attributes;
    pNode->get_attributes(attributes.Out());
    std::string strId;
    // A D3DXVECTOR3 has three slots, so indices 0 to 3 are read: id, x, y and z in whatever order
    // they stand. With only three attributes, index 3 fails and the error names it; a fifth
    // attribute is not looked at.
    for (LONG i = 0; i < static_cast<LONG>(N + 1); ++i) {
        CNamedNode attribute;
        CBstr text;
        if (!TakeAttribute(attributes.Get(), i, attribute, text))
            throw new CErrorException(FormatString(szMissing, static_cast<int>(i)));
        if (Is(attribute.name.Get(), u"id")) {
            strId = ToAnsi(text.Get());
            continue;
        }
        float* pValue = nullptr;
        for (const CValueSlot& slot : slots)
            if (Is(attribute.name.Get(), slot.szName)) pValue = slot.pValue;
        // A name that is neither id nor one of the slots is an error, so a misspelt attribute
        // stops the load instead of leaving a number unset.
        if (!pValue) throw new CErrorException(FormatString(szInvalid, ToAnsi(attribute.name.Get()).c_str()));
        *pValue = static_cast<float>(_atof_l(ToAnsi(text.Get()).c_str(), NumberLocale()));
    }
    return strId;
}

// The animator readers differ only in the control-point element and in whether other children are errors.
template <class T, class ReadPoint>
std::pair<std::string, CAnimator<T>*> ReadAnimator(CXmlParser& store, IXMLDOMNode* pNode, LPCWSTR szPoint,
                                                   bool bOnlyPoints, ReadPoint readPoint) {
    // The animator is held by a unique_ptr while it is filled, because the attribute and point
    // reads below can throw; it is then deleted on the way out.
    auto pAnimator = std::make_unique<CAnimator<T>>();
    std::string strId;
    CComRef<IXMLDOMNamedNodeMap> attributes;
    pNode->get_attributes(attributes.Out());
    // Exactly five attributes are read, in any order, and the names known below are five: id,
    // type, starttime, duration and restrictToDuration. An element with fewer is refused, so none
    // of them can simply be left out.
    for (LONG i = 0; i < 5; ++i) {
        CNamedNode attribute;
        CBstr text;
        if (!TakeAttribute(attributes.Get(), i, attribute, text))
            throw new CErrorException(FormatString("Could not get the Animator attribute with index %d", static_cast<int>(i)));
        const BSTR name = attribute.name.Get();
        const std::string strText = ToAnsi(text.Get());
        if (Is(name, u"id")) {
            strId = strText;
        } else if (Is(name, u"type")) {
            if (Is(text.Get(), u"COS")) pAnimator->m_eType = CBaseAnimator::COS;
            else if (Is(text.Get(), u"LINEAR")) pAnimator->m_eType = CBaseAnimator::LINEAR;
            else if (Is(text.Get(), u"CATMULLROM")) pAnimator->m_eType = CBaseAnimator::CATMULLROM;
            else throw new CErrorException(FormatString("Invalid Animator type: %s", strText.c_str()));
        } else if (Is(name, u"starttime")) {
            // The attribute holds the id of a Float, not a number: starttime="intro" looks up the
            // Float "intro". That Float must stand earlier in the script, or GetFloat throws.
            // Clearing the flag keeps the first update from taking its own time as the start.
            pAnimator->m_fStartTime = store.GetFloat(strText);
            pAnimator->m_bStartTimeUnset = false;
        } else if (Is(name, u"duration")) {
            // Also the id of a Float, looked up in the same way; SetDuration stores a negative
            // value as 0.
            pAnimator->SetDuration(store.GetFloat(strText));
        } else if (Is(name, u"restrictToDuration")) {
            pAnimator->m_bRestrictToDuration = _atoi_l(strText.c_str(), NumberLocale()) != 0;
        } else {
            throw new CErrorException(
                FormatString("Found an attribute in Animator with an invalid name: %s", ToAnsi(name).c_str()));
        }
    }
    CComRef<IXMLDOMNodeList> children;
    pNode->get_childNodes(children.Out());
    LONG nChildren = 0;
    if (children.Get()) children->get_length(&nChildren);
    // Points are appended in document order, which is the order the animator runs through them.
    // Their number is not checked here; CheckScript does that once the script is loaded.
    for (LONG i = 0; i < nChildren; ++i) {
        CNamedNode child;
        if (children->get_item(i, child.node.Out()) != S_OK || !child.node.Get()) continue;
        child.node->get_nodeName(child.name.Out());
        // With bOnlyPoints set, any other child is an error, and an XML comment counts as a child
        // too. Without it, other children are passed over.
        if (Is(child.name.Get(), szPoint))
            pAnimator->m_ControlPoints.push_back(readPoint(child.node.Get()));
        else if (bOnlyPoints)
            throw new CErrorException(
                FormatString("Invalid child node name in Float Animator: %s", ToAnsi(child.name.Get()).c_str()));
    }
    // From here the caller holds a raw pointer and must see that it gets an owner; Insert takes it
    // up at once.
    return {strId, pAnimator.release()};
}

// The store keeps a new animator only once it is inserted; a refused one is deleted here.
template <class T>
void Insert(CXmlParser& store, void (CXmlParser::*add)(const std::string&, CAnimator<T>*),
            std::pair<std::string, CAnimator<T>*> read) {
    std::unique_ptr<CAnimator<T>> pAnimator(read.second);
    (store.*add)(read.first, pAnimator.get());
    // Reached only when the add method did not throw, which it does for an id already in the map.
    // The map's pointer now stands for the ownership.
    pAnimator.release();
}

// The file's bytes, or false with the reason. Only a regular file is read, and no more than kMaxScriptBytes
// of it: a device never ends, and a FIFO would block the program before anything is drawn (it is opened
// without waiting for a writer, then refused).
bool ReadScriptFile(const std::string& strPath, std::string& strText, std::string& strReason) {
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        strReason = std::strerror(errno);
        return false;
    }
    // Closes the file on each failure after the open. The reason is passed as a finished string,
    // so strerror has read errno before close can change it.
    const auto fail = [&](std::string reason) {
        strReason = std::move(reason);
        ::close(fd);
        return false;
    };
    // Shifting right by 20 turns bytes into whole megabytes for the message.
    const std::string strTooLarge = FormatString("The file is larger than %lld MB", kMaxScriptBytes >> 20);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return fail("Not a regular file");
    // Refuses a large file before anything is read. The size can still change afterwards, so the
    // loop below tests the limit again on what it has really read.
    if (status.st_size > kMaxScriptBytes) return fail(strTooLarge);
    strText.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read broken off by a signal has transferred nothing and is simply repeated; a result
        // of 0 is the end of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        strText.append(buffer, static_cast<std::size_t>(n));
        // Tested after each block, so the text never exceeds the limit by more than one buffer,
        // 16384 bytes.
        if (static_cast<long long>(strText.size()) > kMaxScriptBytes) return fail(strTooLarge);   // it grew
    }
    ::close(fd);
    // Editors may put a byte-order mark in front; it is not part of the text.
    if (strText.starts_with("\xEF\xBB\xBF")) strText.erase(0, 3);
    return true;
}

// "REASON at line L, column C" of the document's last refused text.
std::string ParseFailure(IXMLDOMDocument* pDocument) {
    // Must be asked before the document is given another text, since the parse error belongs to
    // the last load. If no error object is to be had, a general sentence takes its place.
    CComRef<IXMLDOMParseError> pError;
    if (pDocument->get_parseError(pError.Out()) != S_OK || !pError.Get()) return "The text is not well-formed XML";
    CBstr reason;
    LONG iLine = 0, iColumn = 0;
    pError->get_reason(reason.Out());
    pError->get_line(&iLine);
    pError->get_linepos(&iColumn);
    return FormatString("%s at line %ld, column %ld", ToAnsi(reason.Get()).c_str(), static_cast<long>(iLine),
                        static_cast<long>(iColumn));
}

// Shared by the throws in LoadXmlFile and by LoadReason, which cuts this line off again. Both put
// a line break after it, so a change on one side needs the same on the other.
constexpr char kLoadFailure[] = "Could not load the xmlscript-file: %s";

bool ReadBuiltInScript(std::string& strText) {
    // The resource is raw bytes with a length, so the size is passed on and no terminator is
    // expected.
    const auto bytes = platform::res::Find("SCRIPT", kScriptResource);
    if (!bytes) return false;
    strText.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return true;
}

}  // namespace

namespace {

// Numbers start at 1 because CScriptValue uses 0 for "bound to no store yet". Each store gets its
// own, so a new store at the address of an old one is still told apart. A reload keeps the number,
// and handles stay bound through it.
std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> s_next{1};
    return s_next++;
}

}  // namespace

CXmlParser::CXmlParser() : m_uSerial(NextSerial()) {}

// Deletes only the animators nobody fetched; the others belong to the objects that fetched them
// and may outlive the store.
CXmlParser::~CXmlParser() { ReclaimUnfetched(); }

namespace {

// The value under `strId`, or the store's error naming the kind that was asked for.
template <class Map>
typename Map::mapped_type FindOrThrow(const Map& values, const std::string& strId, const char* szKind) {
    // The result is a copy: of the number or vector for values, of the pointer for animators, so
    // an animator is shared with the map and not duplicated.
    const auto it = values.find(strId);
    if (it == values.end())
        throw new CErrorException(FormatString("Could not find the %s with id: %s", szKind, strId.c_str()));
    return it->second;
}

}  // namespace

void CXmlParser::Record(EScriptKind eKind, const std::string& strId) {
    // Called ahead of the lookup, so an id that turns out to be missing is recorded as well.
    // Without a set to write to, nothing is kept.
    if (m_pLookups) m_pLookups->insert({eKind, strId});
}

float CXmlParser::GetFloat(std::string strId) {
    Record(KIND_FLOAT, strId);
    return FindOrThrow(m_Floats, strId, "Float");
}

D3DXVECTOR3 CXmlParser::GetD3DXVECTOR3(std::string strId) {
    Record(KIND_D3DXVECTOR3, strId);
    return FindOrThrow(m_D3DXVECTOR3s, strId, "D3DXVECTOR3");
}

CAnimator<float>* CXmlParser::GetFloatAnimator(std::string strId) {
    Record(KIND_FLOAT_ANIMATOR, strId);
    CAnimator<float>* pAnimator = FindOrThrow(m_FloatAnimators, strId, "Animator");
    // Marks the animator as handed over: the store will no longer delete it, and the fetcher must.
    // Fetching the same id again returns the same object, so only one owner may destroy it. A
    // failed lookup throws before this line and marks nothing.
    m_Fetched.insert(pAnimator);
    return pAnimator;
}

CAnimator<D3DXVECTOR3>* CXmlParser::GetD3DXVECTOR3Animator(std::string strId) {
    Record(KIND_D3DXVECTOR3_ANIMATOR, strId);
    CAnimator<D3DXVECTOR3>* pAnimator = FindOrThrow(m_D3DXVECTOR3Animators, strId, "Animator");
    m_Fetched.insert(pAnimator);
    return pAnimator;
}

CAnimator<D3DXVECTOR4>* CXmlParser::GetD3DXVECTOR4Animator(std::string strId) {
    Record(KIND_D3DXVECTOR4_ANIMATOR, strId);
    CAnimator<D3DXVECTOR4>* pAnimator = FindOrThrow(m_D3DXVECTOR4Animators, strId, "Animator");
    m_Fetched.insert(pAnimator);
    return pAnimator;
}

template <class T>
void CScriptSlot<T>::ThrowNotFound() const {
    // Uses the wording of FindOrThrow, built from the id and kind the slot keeps, so a read
    // through a slot reports a missing id just as a Get method does.
    throw new CErrorException(FormatString("Could not find the %s with id: %s", m_szKind, m_strId.c_str()));
}

template <class T>
const CScriptSlot<T>& CXmlParser::BindIn(std::map<std::string, CScriptSlot<T>>& slots,
                                         const std::map<std::string, T>& values, EScriptKind eKind, const char* szKind,
                                         const std::string& strId) {
    Record(eKind, strId);
    // An id bound before keeps its slot, so several handles can share one. The returned reference
    // stays good as more slots are added, because a std::map does not move its elements.
    auto [it, bMade] = slots.try_emplace(strId, CScriptSlot<T>(strId, szKind));
    // A new slot is pointed at the value if the script has one. A missing id is no error here; the
    // slot is filled when a value of that id is added or the slots are resolved.
    if (bMade) {
        const auto value = values.find(strId);
        if (value != values.end()) it->second.m_pValue = &value->second;
    }
    return it->second;
}

template <>
const CScriptSlot<float>& CXmlParser::Bind<float>(const std::string& strId) {
    return BindIn(m_FloatSlots, m_Floats, KIND_FLOAT, "Float", strId);
}

template <>
const CScriptSlot<D3DXVECTOR3>& CXmlParser::Bind<D3DXVECTOR3>(const std::string& strId) {
    return BindIn(m_D3DXVECTOR3Slots, m_D3DXVECTOR3s, KIND_D3DXVECTOR3, "D3DXVECTOR3", strId);
}

template <class T>
void CXmlParser::PointSlot(std::map<std::string, CScriptSlot<T>>& slots, const std::string& strId, const T& value) {
    // The address is kept, so `value` must be the element inside the map and not a caller's
    // temporary. The Add methods pass it->second for this reason.
    if (const auto slot = slots.find(strId); slot != slots.end()) slot->second.m_pValue = &value;
}

template <class T>
void CXmlParser::Resolve(std::map<std::string, CScriptSlot<T>>& slots, const std::map<std::string, T>& values) {
    // Every slot is looked up again, and one whose id is gone gets null. Leaving the old pointer
    // would let a later read reach a destroyed map element.
    for (auto& [strId, slot] : slots) {
        const auto value = values.find(strId);
        slot.m_pValue = value == values.end() ? nullptr : &value->second;
    }
}

void CXmlParser::ResolveSlots() {
    Resolve(m_FloatSlots, m_Floats);
    Resolve(m_D3DXVECTOR3Slots, m_D3DXVECTOR3s);
}

void CXmlParser::AddFloat(const std::string& strId, float fValue) {
    // emplace changes nothing when the id exists, so the first definition stands and the second
    // one throws. Ids are separate for each kind: a Float and a D3DXVECTOR3 may share a name.
    const auto [it, bAdded] = m_Floats.emplace(strId, fValue);
    if (!bAdded) throw new CErrorException(FormatString("Redefinition of Float with id: %s", strId.c_str()));
    PointSlot(m_FloatSlots, strId, it->second);
}

void CXmlParser::AddD3DXVECTOR3(const std::string& strId, const D3DXVECTOR3& vValue) {
    const auto [it, bAdded] = m_D3DXVECTOR3s.emplace(strId, vValue);
    if (!bAdded) throw new CErrorException(FormatString("Redefinition of D3DXVECTOR3 with id: %s", strId.c_str()));
    PointSlot(m_D3DXVECTOR3Slots, strId, it->second);
}

void CXmlParser::AddFloatAnimator(const std::string& strId, CAnimator<float>* pAnimator) {
    // On a duplicate the pointer is not stored and still belongs to the caller, which is what lets
    // Insert delete it. The two vector versions below keep the same rule.
    if (!m_FloatAnimators.emplace(strId, pAnimator).second)
        throw new CErrorException(FormatString("Redefinition of Float Animator with id: %s", strId.c_str()));
}

void CXmlParser::AddD3DXVECTOR3Animator(const std::string& strId, CAnimator<D3DXVECTOR3>* pAnimator) {
    if (!m_D3DXVECTOR3Animators.emplace(strId, pAnimator).second)
        throw new CErrorException(FormatString("Redefinition of Animator with id: %s", strId.c_str()));
}

void CXmlParser::AddD3DXVECTOR4Animator(const std::string& strId, CAnimator<D3DXVECTOR4>* pAnimator) {
    if (!m_D3DXVECTOR4Animators.emplace(strId, pAnimator).second)
        throw new CErrorException(FormatString("Redefinition of Animator with id: %s", strId.c_str()));
}

void CXmlParser::ClearMaps() {
    g_Log.Append("- Clearing maps").EndLine(g_cEndLine);
    // Only the pointers go: adopted animators belong to their objects' lists.
    m_Floats.clear();
    m_D3DXVECTOR3s.clear();
    m_D3DXVECTOR3Animators.clear();
    m_D3DXVECTOR4Animators.clear();
    m_FloatAnimators.clear();
    // The slots still point at the elements just destroyed; with the maps empty, this sets them
    // all to null.
    ResolveSlots();
}

namespace {

// Destroys and drops the animators of `animators` that `fetched` does not hold.
template <class Map>
void DeleteUnfetched(Map& animators, const std::set<const CBaseAnimator*>& fetched) {
    // The object is deleted inside the predicate, just before its entry is erased, so no deleted
    // pointer stays in the map. Fetched entries remain there, untouched.
    std::erase_if(animators, [&](const auto& entry) {
        if (fetched.count(entry.second)) return false;
        delete entry.second;
        return true;
    });
}

}  // namespace

// Once m_Fetched is cleared, the fetched animators left in the maps can no longer be told from
// unfetched ones, and a second call would delete them under their owners. The maps must therefore
// be cleared or replaced straight afterwards, as LoadXmlFile and TakeContent do.
void CXmlParser::ReclaimUnfetched() {
    DeleteUnfetched(m_FloatAnimators, m_Fetched);
    DeleteUnfetched(m_D3DXVECTOR3Animators, m_Fetched);
    DeleteUnfetched(m_D3DXVECTOR4Animators, m_Fetched);
    m_Fetched.clear();
}

// Deletes the fetched animators too, unlike ReclaimUnfetched. It may be called only when no
// fetcher will use or destroy its animators any more.
void CXmlParser::DeleteAnimators() {
    for (auto& [strId, pAnimator] : m_FloatAnimators) delete pAnimator;
    for (auto& [strId, pAnimator] : m_D3DXVECTOR3Animators) delete pAnimator;
    for (auto& [strId, pAnimator] : m_D3DXVECTOR4Animators) delete pAnimator;
    m_FloatAnimators.clear();
    m_D3DXVECTOR3Animators.clear();
    m_D3DXVECTOR4Animators.clear();
    m_Fetched.clear();
}

// Replaces the whole content and throws on the first error. The old maps are emptied before the
// file is read, so a failed load leaves the store empty or partly filled; Reload works on a
// scratch store to avoid this.
void CXmlParser::LoadXmlFile(const char* szFileName) {
    g_Log.StartScope("CXmlParser::LoadXmlFile");
    m_strFileName = szFileName ? szFileName : "";
    const std::string strName = m_strFileName;
    // A null or empty name, or kBuiltInScript, selects the script in the resources; any other name
    // is a path.
    const bool bFromFile = !strName.empty() && strName != kBuiltInScript;
    // What the last load made and nobody fetched has no other owner; fetched animators stay with their fetchers.
    ReclaimUnfetched();
    ClearMaps();

    g_Log.Append("- CoCreateInstance the IXMLDOMDocument").EndLine(g_cEndLine);
    CComRef<IXMLDOMDocument> pDocument;
    // The document is released at the end of the function, as the readers have copied out the
    // values by then.
    const HRESULT hr = CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                        reinterpret_cast<void**>(pDocument.Out()));
    if (FAILED(hr) || !pDocument.Get())
        throw new CErrorException(FormatString("Could not create the IXMLDOMDocument! hr=0x%x", static_cast<unsigned>(hr)));

    g_Log.Append("- Loading file: ").Append(strName).EndLine(g_cEndLine);
    std::string strText, strReason;
    const bool bRead = bFromFile ? ReadScriptFile(strName, strText, strReason) : ReadBuiltInScript(strText);
    if (!bRead)
        throw new CErrorException(FormatString(kLoadFailure, strName.c_str()) + "\n" +
                                  (strReason.empty() ? "The script could not be read" : strReason));
    const CBstr xml(ToBstr(strText));
    strText = std::string();   // a large script is not held twice while it is parsed
    VARIANT_BOOL bLoaded = VARIANT_FALSE;
    // Both results are tested, because a text that is not well formed is reported by S_FALSE and a
    // false flag rather than by a failure code.
    if (pDocument->loadXML(xml.Get(), &bLoaded) != S_OK || bLoaded != VARIANT_TRUE)
        throw new CErrorException(FormatString(kLoadFailure, strName.c_str()) + "\n" + ParseFailure(pDocument.Get()));

    g_Log.Append("- Parsing... ").EndLine(g_cEndLine);
    CComRef<IXMLDOMElement> pRoot;
    pDocument->get_documentElement(pRoot.Out());
    if (!pRoot.Get()) throw new CErrorException("Xmlscript-file root element == NULL");

    CComRef<IXMLDOMNodeList> children;
    pRoot->get_childNodes(children.Out());
    LONG nChildren = 0;
    if (children.Get()) children->get_length(&nChildren);
    // Elements are handled in document order, so the Floats an animator names must come before it.
    // Top-level elements of other names are passed over without an error.
    for (LONG i = 0; i < nChildren; ++i) {
        CNamedNode child;
        if (children->get_item(i, child.node.Out()) != S_OK || !child.node.Get()) continue;
        child.node->get_nodeName(child.name.Out());
        const BSTR name = child.name.Get();
        IXMLDOMNode* pNode = child.node.Get();
        if (Is(name, u"FLOAT")) {
            const auto entry = ReadFloat(pNode);
            AddFloat(entry.first, entry.second);
        } else if (Is(name, u"D3DXVECTOR3")) {
            const auto entry = ReadD3DXVECTOR3(pNode);
            AddD3DXVECTOR3(entry.first, entry.second);
        } else if (Is(name, u"ANIMATOR_FLOAT")) {
            // Insert takes the new animator over at once, so an id defined twice does not leak the
            // second one.
            Insert(*this, &CXmlParser::AddFloatAnimator, ReadFloatAnimator(pNode));
        } else if (Is(name, u"ANIMATOR_D3DXVECTOR3")) {
            Insert(*this, &CXmlParser::AddD3DXVECTOR3Animator, ReadD3DXVECTOR3Animator(pNode));
        } else if (Is(name, u"ANIMATOR_D3DXVECTOR4")) {
            Insert(*this, &CXmlParser::AddD3DXVECTOR4Animator, ReadD3DXVECTOR4Animator(pNode));
        }
    }
    g_Log.EndScope();
}

// Takes over everything a checked scratch store has read. The old animators must be reclaimed
// first, while the maps still list them.
void CXmlParser::TakeContent(CXmlParser& scratch) {
    ReclaimUnfetched();   // fetched animators stay with their fetchers
    m_Floats = std::move(scratch.m_Floats);
    m_D3DXVECTOR3s = std::move(scratch.m_D3DXVECTOR3s);
    m_D3DXVECTOR3Animators = std::move(scratch.m_D3DXVECTOR3Animators);
    m_D3DXVECTOR4Animators = std::move(scratch.m_D3DXVECTOR4Animators);
    m_FloatAnimators = std::move(scratch.m_FloatAnimators);
    // A moved-from map may still hold entries. Were any left, the scratch store's destructor would
    // delete animators that now belong to this store.
    scratch.m_Floats.clear();
    scratch.m_D3DXVECTOR3s.clear();
    scratch.m_D3DXVECTOR3Animators.clear();
    scratch.m_D3DXVECTOR4Animators.clear();
    scratch.m_FloatAnimators.clear();
    ResolveSlots();   // before the controllables are told: what they read is the new script
}

namespace {

// The reason a load failure gives: its second line where it has one (the file is named already).
std::string LoadReason(const std::string& strText, const std::string& strName) {
    // For the file "a.xml", the text "Could not load the xmlscript-file: a.xml", a line break and
    // "Not a regular file" becomes "Not a regular file". A text that does not begin this way, such
    // as a redefinition error, is returned whole.
    const std::string strHead = FormatString(kLoadFailure, strName.c_str()) + "\n";
    return strText.starts_with(strHead) ? strText.substr(strHead.size()) : strText;
}

}  // namespace

// Reads the same script again and returns whether the new version was taken. A script that fails
// to load or to pass the check is logged, and the store keeps its old values, animators and slots.
bool CXmlParser::Reload() {
    const std::string strName = m_strFileName;
    CXmlParser scratch;   // its destructor reclaims whatever it read and did not hand over
    std::optional<CScriptFault> fault;
    try {
        scratch.LoadXmlFile(strName.c_str());
        // The needs are this store's own: the scratch store has the new content but knows nothing
        // of what the users ask for.
        fault = CheckScript(scratch, m_Needs);
    } catch (CErrorException* e) {
        fault = CScriptFault{"", LoadReason(e->GetText(), strName)};
        // The errors are thrown as pointers made with new, so the handler has to delete them,
        // after its text has been copied into the fault.
        delete e;
    }
    if (fault) {
        g_Log.Append("Script not reloaded: ").Append(strName).Append(": ");
        if (!fault->strId.empty()) g_Log.Append(fault->strId).Append(": ");
        g_Log.Append(fault->strReason).EndLine(g_cEndLine);
        return false;
    }
    TakeContent(scratch);
    // By index: a controllable may register another while it is told.
    for (std::size_t i = 0; i < m_Controlables.size(); ++i) m_Controlables[i]->UpdateFromXml();
    return true;
}

// The same check for a store that is already loaded. The exception carries only the reason, so the
// file name and the id at fault go to the log first.
void CXmlParser::CheckOrThrow() const {
    const std::optional<CScriptFault> fault = CheckScript(*this, m_Needs);
    if (!fault) return;
    g_Log.Append("Script refused: ").Append(m_strFileName).Append(": ").Append(fault->strId).Append(": ")
        .Append(fault->strReason).EndLine(g_cEndLine);
    throw new CErrorException(fault->strReason);
}

// The pointer is not owned, and an object added twice is told twice. It must be removed before it
// is destroyed, or the next reload calls a dead object.
void CXmlParser::AddControlable(CXmlControlable* pControlable) { m_Controlables.push_back(pControlable); }

// Removes every occurrence, so one call is enough even after a double registration; an unknown
// pointer is ignored.
void CXmlParser::RemoveControlable(CXmlControlable* pControlable) { std::erase(m_Controlables, pControlable); }

void CXmlParser::DumpContentToLog() {
    g_Log.StartScope("CXmlParser::DumpContentToLog");
    for (const auto& [strId, v] : m_D3DXVECTOR3s)
        g_Log.Append("Id: ").Append(strId).Append(" D3DXVECTOR3(").AppendFloat(v.x).Append(", ").AppendFloat(v.y)
            .Append(", ").AppendFloat(v.z).Append(")").EndLine(g_cEndLine);
    for (const auto& [strId, fValue] : m_Floats)
        g_Log.Append("Id: ").Append(strId).Append(" value: ").AppendFloat(fValue).EndLine(g_cEndLine);

    // Prints the lines common to all animators and leaves the points to dumpPoint, the one part
    // that depends on the type.
    auto dumpAnimator = [](const char* szKind, const std::string& strId, const auto& animator, auto dumpPoint) {
        g_Log.Append("Start ").Append(szKind).Append(" Animator Id: ").Append(strId).EndLine(g_cEndLine);
        g_Log.Append("- Starttime: ").AppendFloat(animator.m_fStartTime).EndLine(g_cEndLine);
        g_Log.Append("- Duration: ").AppendFloat(animator.m_fDuration).EndLine(g_cEndLine);
        for (const auto& point : animator.m_ControlPoints) dumpPoint(point);
        g_Log.Append("End Animator").EndLine(g_cEndLine);
        g_Log.EndLine(g_cEndLine);
    };
    for (const auto& [strId, pAnimator] : m_D3DXVECTOR3Animators)
        dumpAnimator("D3DXVECTOR3", strId, *pAnimator, [](const D3DXVECTOR3& v) {
            g_Log.Append("- x: ").AppendFloat(v.x).Append(" y: ").AppendFloat(v.y).Append(" z: ").AppendFloat(v.z)
                .EndLine(g_cEndLine);
        });
    for (const auto& [strId, pAnimator] : m_D3DXVECTOR4Animators)
        dumpAnimator("D3DXVECTOR4", strId, *pAnimator, [](const D3DXVECTOR4& v) {
            g_Log.Append("- x: ").AppendFloat(v.x).Append(" y: ").AppendFloat(v.y).Append(" z: ").AppendFloat(v.z)
                .Append(" w: ").AppendFloat(v.w).EndLine(g_cEndLine);
        });
    for (const auto& [strId, pAnimator] : m_FloatAnimators)
        dumpAnimator("Float", strId, *pAnimator,
                     [](float f) { g_Log.Append("- value: ").AppendFloat(f).EndLine(g_cEndLine); });
    g_Log.EndScope();
}

std::pair<std::string, float> CXmlParser::ReadFloat(IXMLDOMNode* pNode) {
    float fValue = 0.0f;
    // The slot points at the local, which ReadValues fills before the pair is built from it. The
    // vector readers below work the same way, with one slot for each component.
    const CValueSlot slots[] = {{u"value", &fValue}};
    std::string strId = ReadValues(pNode, slots, "Could not get the Float attribute with index: %d",
                                   "Found an attribute in Float with an invalid name: %s");
    return {std::move(strId), fValue};
}

std::pair<std::string, D3DXVECTOR3> CXmlParser::ReadD3DXVECTOR3(IXMLDOMNode* pNode) {
    D3DXVECTOR3 v;
    const CValueSlot slots[] = {{u"x", &v.x}, {u"y", &v.y}, {u"z", &v.z}};
    std::string strId = ReadValues(pNode, slots, "Could not get the D3DXVECTOR3 attribute with index %d",
                                   "Found an attribute in D3DXVECTOR3 with an invalid name: %s");
    return {std::move(strId), v};
}

std::pair<std::string, D3DXVECTOR4> CXmlParser::ReadD3DXVECTOR4(IXMLDOMNode* pNode) {
    D3DXVECTOR4 v;
    const CValueSlot slots[] = {{u"x", &v.x}, {u"y", &v.y}, {u"z", &v.z}, {u"w", &v.w}};
    std::string strId = ReadValues(pNode, slots, "Could not get the D3DXVECTOR4 attribute with index %d",
                                   "Found an attribute in D3DXVECTOR4 with an invalid name: %s");
    return {std::move(strId), v};
}

std::pair<std::string, CAnimator<float>*> CXmlParser::ReadFloatAnimator(IXMLDOMNode* pNode) {
    // Passes true, so children other than FLOAT are errors here. The vector readers pass false and
    // ignore them. The lambda keeps only the number of each point and drops its id.
    return ReadAnimator<float>(*this, pNode, u"FLOAT", true, [this](IXMLDOMNode* p) { return ReadFloat(p).second; });
}

std::pair<std::string, CAnimator<D3DXVECTOR3>*> CXmlParser::ReadD3DXVECTOR3Animator(IXMLDOMNode* pNode) {
    return ReadAnimator<D3DXVECTOR3>(*this, pNode, u"D3DXVECTOR3", false,
                                     [this](IXMLDOMNode* p) { return ReadD3DXVECTOR3(p).second; });
}

std::pair<std::string, CAnimator<D3DXVECTOR4>*> CXmlParser::ReadD3DXVECTOR4Animator(IXMLDOMNode* pNode) {
    return ReadAnimator<D3DXVECTOR4>(*this, pNode, u"D3DXVECTOR4", false,
                                     [this](IXMLDOMNode* p) { return ReadD3DXVECTOR4(p).second; });
}

// Goes to the store registered at the moment of the call, so SetScriptStore must come first. An
// object has to be unregistered while the same store is still in place, or the list it stands in
// keeps its pointer.
void RegisterControllable(CXmlControlable* pObject) { GetScriptStore()->AddControlable(pObject); }
void UnregisterControllable(CXmlControlable* pObject) { GetScriptStore()->RemoveControlable(pObject); }

// ThrowNotFound is defined in this source file, so the two slot types are instantiated here for
// the other files that use them.
template class CScriptSlot<float>;
template class CScriptSlot<D3DXVECTOR3>;

namespace {
// Not owned: whoever registers a store keeps it alive while it is registered and destroys it. It
// is null until the first SetScriptStore.
CXmlParser* g_pScriptStore = nullptr;
}

void SetScriptStore(CXmlParser* pStore) { g_pScriptStore = pStore; }
CXmlParser* GetScriptStore() { return g_pScriptStore; }
