// The DOM document over pugixml. A parsed tree is shared by every node object handed out from it, so
// nodes stay valid after the document is released or loads another text. pugixml is lenient where XML is
// not; loadXML adds the well-formedness rules the reader relies on: one root element, no text outside it,
// no repeated attribute name.
#include "platform/dom/DomDocument.h"

#include <pugixml.hpp>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Answers COM-style DOM calls from a parsed tree that is not edited after loading.
// CreateDomDocument gives out an empty document; loadXML parses into a fresh tree, checks it, and
// either adopts it or keeps an empty one and records the refusal for get_parseError. Callers then
// go down from the document through lists and maps to nodes and attributes, each a small new
// object with its own share of the tree. Strings leave through OutString and most new objects
// through Make. A null out pointer gives E_POINTER, and something absent gives S_FALSE with a null
// result.
const CLSID CLSID_DOMDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
const IID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMNodeList = {0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMNamedNodeMap = {0x2933BF83, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMElement = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID IID_IXMLDOMParseError = {0x3EFAA426, 0x272F, 0x11D2, {0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82}};

namespace platform::dom {
namespace {

using platform::win::AnswerQueryInterface;
using Tree = std::shared_ptr<const pugi::xml_document>;
// parse_default leaves out processing instructions, the XML declaration and the doctype and drops
// text that is only white space, so none of these reach the tree; comments are asked for on top.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;

HRESULT OutString(std::string_view utf8, BSTR* out) {
    if (!out) return E_POINTER;
    // MultiByteToWideChar fails on a length of zero, so an empty text skips it and still becomes
    // an empty BSTR, not a null one. Otherwise the first call measures and the second fills: a
    // two-byte é needs one unit. SysAllocStringLen adds the terminator itself, so n does not count
    // it.
    const int n = utf8.empty() ? 0
                               : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    *out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (!*out) return E_OUTOFMEMORY;
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), *out, n);
    return S_OK;
}

// Hands out a new object through `out`, or fails without leaking it.
template <class Object, class Interface, class... Args>
HRESULT Make(Interface** out, Args&&... args) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) Object(std::forward<Args>(args)...);
    // The reference the object starts with passes to the caller; after a failed allocation the
    // caller finds null.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The next node of a depth-first walk below `top`, or an empty node at the end; no recursion, so deep
// documents cannot exhaust the stack.
pugi::xml_node NextInWalk(pugi::xml_node node, pugi::xml_node top) {
    // Called with `top` itself, this starts the walk at its first child. For an element a holding
    // b and c, the calls give b, then c, then the empty node.
    if (node.first_child()) return node.first_child();
    // The climb stops at `top` before looking at its siblings, so a walk below one element does
    // not stray into what follows it.
    while (node && node != top) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return {};
}

// Joins text and CDATA in document order and passes over comments: an element holding x, a comment
// and a child with the text y gives xy.
std::string TextBelow(pugi::xml_node top) {
    std::string text;
    for (pugi::xml_node n = NextInWalk(top, top); n; n = NextInWalk(n, top))
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    return text;
}

// Sorting puts equal names side by side: b, a, b becomes a, b, b. `names` is the caller's scratch
// space, kept from element to element to save allocations; its views point into the tree, so the
// tree must outlive their use.
bool HasRepeatedAttribute(pugi::xml_node element, std::vector<std::string_view>& names) {
    names.clear();
    for (pugi::xml_attribute a : element.attributes()) names.emplace_back(a.name());
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// Why a parsed text breaks the rules above, and where (an offset into the parsed UTF-8 text; -1: its end).
struct Refusal {
    std::string reason;   // empty: none
    std::ptrdiff_t offset = -1;
};

// Checks the top level first and then the attributes of every element. Each pass goes in document
// order and stops at the first offence, so the offset marks the earliest one of that pass.
// Comments beside the root are accepted.
Refusal CheckWellFormed(const pugi::xml_document& doc) {
    int roots = 0;
    for (pugi::xml_node n : doc.children()) {
        if (n.type() == pugi::node_element && ++roots == 2) return {"More than one root element", n.offset_debug()};
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            return {"Text outside the root element", n.offset_debug()};
    }
    // Only a count of 0 arrives here, as a second root has already returned; there is no node to
    // point at, hence the end of the text.
    if (roots != 1) return {"No root element", -1};
    std::vector<std::string_view> names;
    for (pugi::xml_node n = NextInWalk(doc, doc); n; n = NextInWalk(n, doc))
        if (n.type() == pugi::node_element && HasRepeatedAttribute(n, names))
            return {"An attribute name repeated in one element", n.offset_debug()};
    return {};
}

// Where an offset into the parsed UTF-8 text lies in the UTF-16 text given: line and column from 1 and the
// character position from 0, counting a surrogate pair as one character. -1 or an offset past the end: the end.
struct Place {
    LONG line = 1, column = 1, position = 0;
};

Place PlaceOf(std::u16string_view text, std::ptrdiff_t offset) {
    Place place;
    std::ptrdiff_t utf8 = 0;
    for (std::size_t i = 0; i < text.size() && (offset < 0 || utf8 < offset); ++i, ++place.position) {
        const char16_t c = text[i];
        const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < text.size();
        utf8 += c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
        // Steps over the second half here, so the loop's own increment counts the pair once in
        // `position`.
        if (pair) ++i;
        if (c == u'\n') {
            ++place.line;
            place.column = 1;
        } else {
            ++place.column;
        }
    }
    return place;
}

// Holds copies of the reason and the place, so a later loadXML does not change an error already
// handed out. An empty reason stands for success: the code is then S_OK, and line and column are
// given as 0 although Place starts them at 1.
class ParseError final : public IXMLDOMParseError, RefCounted {
public:
    ParseError() = default;
    ParseError(std::string reason, Place place) : m_reason(std::move(reason)), m_place(place) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return AnswerQueryInterface(this, iid, object, {{&IID_IXMLDOMParseError, static_cast<IXMLDOMParseError*>(this)}});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT get_errorCode(LONG* code) override { return Out(code, m_reason.empty() ? S_OK : E_FAIL); }
    HRESULT get_reason(BSTR* reason) override { return OutString(m_reason, reason); }
    HRESULT get_line(LONG* line) override { return Out(line, m_reason.empty() ? 0 : m_place.line); }
    HRESULT get_linepos(LONG* column) override { return Out(column, m_reason.empty() ? 0 : m_place.column); }
    HRESULT get_filepos(LONG* position) override { return Out(position, m_reason.empty() ? 0 : m_place.position); }

private:
    static HRESULT Out(LONG* out, LONG value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }

    std::string m_reason;   // UTF-8; empty after a text that loaded
    Place m_place;
};

// How each kind of parsed node shows in the DOM: its node type and, for the kinds without a name of their
// own, the name the DOM gives them.
struct NodeKind {
    pugi::xml_node_type parsed;
    DOMNodeType type;
    const char* name;   // null: the node's own name
};

constexpr NodeKind kNodeKinds[] = {
    {pugi::node_element, NODE_ELEMENT, nullptr},
    {pugi::node_pcdata, NODE_TEXT, "#text"},
    {pugi::node_cdata, NODE_CDATA_SECTION, "#cdata-section"},
    {pugi::node_comment, NODE_COMMENT, "#comment"},
    {pugi::node_document, NODE_DOCUMENT, "#document"},
    {pugi::node_pi, NODE_PROCESSING_INSTRUCTION, nullptr},
};

// Null for an empty node or a kind missing from the table. Both callers must allow for that:
// NodeName falls back on pugixml's own name and NodeType on NODE_INVALID.
const NodeKind* KindOf(pugi::xml_node node) {
    for (const NodeKind& k : kNodeKinds)
        if (k.parsed == node.type()) return &k;
    return nullptr;
}

std::string_view NodeName(pugi::xml_node node) {
    const NodeKind* kind = KindOf(node);
    return kind && kind->name ? kind->name : node.name();
}

DOMNodeType NodeType(pugi::xml_node node) {
    const NodeKind* kind = KindOf(node);
    return kind ? kind->type : NODE_INVALID;
}

// Collects the children once, on construction, so that length and access by index need no walk
// along the siblings. An empty parent gives an empty list, which Attribute relies on.
class NodeList final : public IXMLDOMNodeList, RefCounted {
public:
    NodeList(Tree tree, pugi::xml_node parent) : m_tree(std::move(tree)) {
        for (pugi::xml_node n : parent.children()) m_nodes.push_back(n);
    }
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT get_length(LONG* length) override;
    HRESULT get_item(LONG index, IXMLDOMNode** item) override;

private:
    // pugixml's node handles are bare pointers into the tree; this share keeps those in m_nodes
    // valid once the document has let go of it.
    Tree m_tree;
    std::vector<pugi::xml_node> m_nodes;
};

// Offers an element's attributes by index, in the order they were written, collected once as
// NodeList does with children.
class AttributeMap final : public IXMLDOMNamedNodeMap, RefCounted {
public:
    AttributeMap(Tree tree, pugi::xml_node element) : m_tree(std::move(tree)) {
        for (pugi::xml_attribute a : element.attributes()) m_attributes.push_back(a);
    }
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT get_length(LONG* length) override;
    HRESULT get_item(LONG index, IXMLDOMNode** item) override;

private:
    Tree m_tree;
    std::vector<pugi::xml_attribute> m_attributes;
};

// An element, text, CDATA or comment node.
class Node final : public IXMLDOMElement, RefCounted {
public:
    Node(Tree tree, pugi::xml_node node) : m_tree(std::move(tree)), m_node(node) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        auto* self = static_cast<IXMLDOMElement*>(this);
        // One class serves every kind of node, so the kind decides at run time whether
        // IXMLDOMElement has a pointer behind it in the table below. IXMLDOMNode always has one.
        const bool element = m_node.type() == pugi::node_element;
        return AnswerQueryInterface(this, iid, object,
                                    {{&IID_IXMLDOMNode, self}, {&IID_IXMLDOMElement, element ? self : nullptr}});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT get_nodeName(BSTR* name) override { return OutString(NodeName(m_node), name); }
    HRESULT get_nodeType(DOMNodeType* type) override {
        if (!type) return E_POINTER;
        *type = NodeType(m_node);
        return S_OK;
    }
    HRESULT get_text(BSTR* text) override {
        // An element's own value is empty in pugixml, so its text is gathered from all levels
        // below it; text, CDATA and comments carry theirs directly.
        return m_node.type() == pugi::node_element ? OutString(TextBelow(m_node), text) : OutString(m_node.value(), text);
    }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override { return Make<NodeList>(children, m_tree, m_node); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
        if (!attributes) return E_POINTER;
        // Kinds that cannot have attributes get no map at all. An element that merely has none
        // gets an empty map and S_OK, so callers must handle both answers.
        if (m_node.type() != pugi::node_element) {
            *attributes = nullptr;
            return S_FALSE;
        }
        return Make<AttributeMap>(attributes, m_tree, m_node);
    }

private:
    Tree m_tree;
    pugi::xml_node m_node;
};

class Attribute final : public IXMLDOMNode, RefCounted {
public:
    Attribute(Tree tree, pugi::xml_attribute attribute) : m_tree(std::move(tree)), m_attribute(attribute) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return AnswerQueryInterface(this, iid, object, {{&IID_IXMLDOMNode, static_cast<IXMLDOMNode*>(this)}});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT get_nodeName(BSTR* name) override { return OutString(m_attribute.name(), name); }
    HRESULT get_nodeType(DOMNodeType* type) override {
        if (!type) return E_POINTER;
        *type = NODE_ATTRIBUTE;
        return S_OK;
    }
    HRESULT get_text(BSTR* text) override { return OutString(m_attribute.value(), text); }
    // A default-made xml_node has no children, so the caller gets a real list of length 0 and not
    // a null pointer.
    HRESULT get_childNodes(IXMLDOMNodeList** children) override { return Make<NodeList>(children, m_tree, pugi::xml_node()); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
        if (!attributes) return E_POINTER;
        *attributes = nullptr;
        return S_FALSE;
    }

private:
    Tree m_tree;
    pugi::xml_attribute m_attribute;
};

// The bodies of NodeList and AttributeMap stand down here because get_item needs the complete Node
// and Attribute classes, while those in turn create lists and maps.
HRESULT NodeList::QueryInterface(REFIID iid, void** object) {
    return AnswerQueryInterface(this, iid, object, {{&IID_IXMLDOMNodeList, static_cast<IXMLDOMNodeList*>(this)}});
}

HRESULT NodeList::get_length(LONG* length) {
    if (!length) return E_POINTER;
    *length = static_cast<LONG>(m_nodes.size());
    return S_OK;
}

HRESULT NodeList::get_item(LONG index, IXMLDOMNode** item) {
    if (!item) return E_POINTER;
    // With three nodes, 0 to 2 are valid, and -1 or 3 gives null and S_FALSE. S_FALSE passes a
    // SUCCEEDED test, so the pointer has to be looked at before use.
    if (index < 0 || static_cast<std::size_t>(index) >= m_nodes.size()) {
        *item = nullptr;
        return S_FALSE;
    }
    // Every call makes a new object, even for the same index, so comparing the pointers does not
    // tell whether two items are the same node.
    return Make<Node>(item, m_tree, m_nodes[static_cast<std::size_t>(index)]);
}

HRESULT AttributeMap::QueryInterface(REFIID iid, void** object) {
    return AnswerQueryInterface(this, iid, object,
                                {{&IID_IXMLDOMNamedNodeMap, static_cast<IXMLDOMNamedNodeMap*>(this)}});
}

HRESULT AttributeMap::get_length(LONG* length) {
    if (!length) return E_POINTER;
    *length = static_cast<LONG>(m_attributes.size());
    return S_OK;
}

HRESULT AttributeMap::get_item(LONG index, IXMLDOMNode** item) {
    if (!item) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= m_attributes.size()) {
        *item = nullptr;
        return S_FALSE;
    }
    // Same bounds as in NodeList, but another class: pugixml keeps attributes apart from nodes, so
    // Node cannot hold one.
    return Make<Attribute>(item, m_tree, m_attributes[static_cast<std::size_t>(index)]);
}

// Owns the current tree and the outcome of the last loadXML. m_tree is never null, because the
// constructor and loadXML both put at least an empty document there; the getters dereference it
// unchecked, and any new path must keep to that.
class Document final : public IXMLDOMDocument, RefCounted {
public:
    Document() : m_tree(std::make_shared<pugi::xml_document>()) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        auto* self = static_cast<IXMLDOMDocument*>(this);
        return AnswerQueryInterface(this, iid, object, {{&IID_IXMLDOMDocument, self}, {&IID_IXMLDOMNode, self}});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT get_nodeName(BSTR* name) override { return OutString("#document", name); }
    HRESULT get_nodeType(DOMNodeType* type) override {
        if (!type) return E_POINTER;
        *type = NODE_DOCUMENT;
        return S_OK;
    }
    HRESULT get_text(BSTR* text) override { return OutString(TextBelow(*m_tree), text); }
    // An xml_document is itself an xml_node, so passing it lists the top level. Comments beside
    // the root are in that list too, so the root element need not be item 0.
    HRESULT get_childNodes(IXMLDOMNodeList** children) override { return Make<NodeList>(children, m_tree, *m_tree); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
        if (!attributes) return E_POINTER;
        *attributes = nullptr;
        return S_FALSE;
    }

    HRESULT loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) override {
        // Each load gets a tree of its own; parsing into the current one would destroy the nodes
        // that objects handed out earlier still point to.
        auto tree = std::make_shared<pugi::xml_document>();
        // A fragment parse keeps stray top-level text visible to the checks instead of dropping it.
        const pugi::xml_parse_result result =
            tree->load_buffer(xml ? xml : u"", SysStringLen(xml) * sizeof(OLECHAR), kParseOptions | pugi::parse_fragment,
                              pugi::encoding_utf16);
        // The text as given is needed for PlaceOf, since the parser's offsets count bytes of its
        // UTF-8 conversion. SysStringLen gives 0 for a null BSTR, so a null text is treated as an
        // empty one and refused for having no root.
        const std::u16string_view text(xml ? xml : u"", SysStringLen(xml));
        // The parser's own complaint comes first; the further checks run only on a tree that
        // parsed completely.
        const Refusal refusal = result ? CheckWellFormed(*tree) : Refusal{result.description(), result.offset};
        const bool ok = refusal.reason.empty();
        m_refusal = ok ? Refusal{} : refusal;
        m_place = ok ? Place{} : PlaceOf(text, refusal.offset);
        // A refused text also discards what was loaded before: the document is then empty, and
        // get_documentElement answers S_FALSE until a later load succeeds.
        m_tree = ok ? std::move(tree) : std::make_shared<pugi::xml_document>();
        if (isSuccessful) *isSuccessful = ok ? VARIANT_TRUE : VARIANT_FALSE;
        // S_FALSE is a success code, so a caller that tests only with FAILED takes a refused text
        // for a loaded one; the flag above or get_parseError tells them apart.
        return ok ? S_OK : S_FALSE;
    }

    HRESULT get_documentElement(IXMLDOMElement** root) override {
        if (!root) return E_POINTER;
        // Finds the first element at the top level, past any comments before it. There is none
        // before the first load or after a refused one.
        const pugi::xml_node element = m_tree->document_element();
        if (!element) {
            *root = nullptr;
            return S_FALSE;
        }
        return Make<Node>(root, m_tree, element);
    }

    HRESULT get_parseError(IXMLDOMParseError** error) override {
        // With nothing loaded yet the reason is empty, so the caller still gets an error object,
        // one that reports S_OK.
        return Make<ParseError>(error, m_refusal.reason, m_place);
    }

private:
    Tree m_tree;
    Refusal m_refusal;   // of the last loadXML
    Place m_place;
};

}  // namespace

// Makes an empty document and returns it under the interface asked for; text comes in afterwards
// through loadXML.
HRESULT CreateDomDocument(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    auto* document = new (std::nothrow) Document();
    if (!document) {
        *object = nullptr;
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = document->QueryInterface(iid, object);
    // Drops the reference from creation, leaving the one QueryInterface took for the caller. If
    // the interface was refused, this is the last reference and the document goes away here.
    document->Release();
    return hr;
}

}  // namespace platform::dom
