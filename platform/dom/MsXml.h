// The DOM document of the MSXML 3.0 interfaces, reduced to what the script reader calls: parse a whole
// text, walk child nodes by index with their DOM node names, take attributes by index. Strings are BSTRs
// (UTF-16, length-prefixed); whoever receives one frees it with SysFreeString. Every interface handed out
// holds its own reference and is released by the receiver.
#pragma once
#include "platform/win/Com.h"

using OLECHAR = WCHAR;
using BSTR = OLECHAR*;
using VARIANT_BOOL = short;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);   // null text: room for `length` characters
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
};

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

struct IXMLDOMNode : IUnknown {
    // The element's or attribute's name; "#text", "#comment", "#cdata-section" or "#document" otherwise.
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // An attribute's value; the content of a text, CDATA or comment node; the text below an element.
    // White space is kept as written.
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    // S_FALSE and null for nodes that carry no attributes.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
};

struct IXMLDOMElement : IXMLDOMNode {};

// Child nodes in document order. Text that is only white space is not a node.
struct IXMLDOMNodeList : IUnknown {
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;   // S_FALSE and null past the end
};

// An element's attributes in document order.
struct IXMLDOMNamedNodeMap : IUnknown {
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;   // S_FALSE and null past the end
};

// Why the last loadXML refused its text, and where. Line and column count from 1, in characters of the
// text given; the position counts characters from 0. After a text that loaded: code S_OK, an empty reason,
// everything else 0.
struct IXMLDOMParseError : IUnknown {
    virtual HRESULT get_errorCode(LONG* code) = 0;
    virtual HRESULT get_reason(BSTR* reason) = 0;
    virtual HRESULT get_line(LONG* line) = 0;
    virtual HRESULT get_linepos(LONG* column) = 0;
    virtual HRESULT get_filepos(LONG* position) = 0;
};

struct IXMLDOMDocument : IXMLDOMNode {
    // Parses the whole text. On a text that is not well-formed it returns S_FALSE, sets *isSuccessful to
    // VARIANT_FALSE and leaves the document empty.
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) = 0;
    // S_FALSE and null while the document is empty.
    virtual HRESULT get_documentElement(IXMLDOMElement** root) = 0;
    // The outcome of the last loadXML, as an object of its own that later loads leave unchanged.
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
};

extern const CLSID CLSID_DOMDocument30;
extern const IID IID_IXMLDOMNode;
extern const IID IID_IXMLDOMDocument;
extern const IID IID_IXMLDOMNodeList;
extern const IID IID_IXMLDOMNamedNodeMap;
extern const IID IID_IXMLDOMElement;
extern const IID IID_IXMLDOMParseError;
