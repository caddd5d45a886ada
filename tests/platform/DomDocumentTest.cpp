/*
 * Checks an XML document object model through its COM interfaces: the nodes and attributes a text
 * turns into, the texts that are refused and the errors they give, and how long the objects live.
 * The fixture makes a document before each test; Load parses a text into it and replaces m_root by
 * the new root element, or by null after a refusal. Helpers then turn child lists and attribute
 * maps into pairs of UTF-8 strings for comparison. Text travels as UTF-16 in BSTRs, made by Wide
 * on the way in and converted and freed by Take on the way out.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dom/MsXml.h"

namespace {

// UTF-8 to UTF-16 in two calls: the first, with no buffer, returns the number of units and the
// second fills them in. The length is passed explicitly, so no terminator is counted; the three
// bytes of a euro sign, for example, become one unit.
std::u16string Wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string w(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Takes a BSTR that the DOM handed out, frees it and returns its text as UTF-8.
std::string Take(BSTR b) {
    std::string s;
    // A null BSTR has length 0, so null and empty both give "" and skip the conversion, which
    // treats a length of 0 as an error.
    if (const int n = static_cast<int>(SysStringLen(b)); n > 0) {
        s.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, b, n, nullptr, 0, nullptr, nullptr)));
        WideCharToMultiByte(CP_UTF8, 0, b, n, s.data(), static_cast<int>(s.size()), nullptr, nullptr);
    }
    SysFreeString(b);
    return s;
}

// The BSTR handed out belongs to the caller, so it goes straight to Take, which frees it.
std::string Name(IXMLDOMNode* node) {
    BSTR b = nullptr;
    EXPECT_EQ(node->get_nodeName(&b), S_OK);
    return Take(b);
}

// For an element this is the text of everything below it joined together, without the comments.
std::string Text(IXMLDOMNode* node) {
    BSTR b = nullptr;
    EXPECT_EQ(node->get_text(&b), S_OK);
    return Take(b);
}

class DomDocument : public ::testing::Test {
protected:
    void SetUp() override {
        // If creation fails, the ASSERT keeps the test body from running with a null m_doc.
        ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                   reinterpret_cast<void**>(&m_doc)),
                  S_OK);
    }
    // Both are checked for null, since a test may release them itself or take them over.
    void TearDown() override {
        if (m_root) m_root->Release();
        if (m_doc) m_doc->Release();
    }

    // Parses `text` and returns whether it was accepted. The old root is released in either case,
    // so a test that still needs it must take the reference out of m_root first.
    bool Load(const std::string& text) {
        const std::u16string wide = Wide(text);
        BSTR xml = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        // Starts as true, so a refusal is seen only if loadXML really writes the flag. The result
        // code must agree with it.
        VARIANT_BOOL ok = VARIANT_TRUE;
        const HRESULT hr = m_doc->loadXML(xml, &ok);
        // Freed before any node is read, so the document cannot rely on the caller's string.
        SysFreeString(xml);
        EXPECT_EQ(hr == S_OK, ok == VARIANT_TRUE);
        if (m_root) m_root->Release();
        m_root = nullptr;
        m_doc->get_documentElement(&m_root);
        return ok == VARIANT_TRUE;
    }

    // Name and text of each child of `parent`, in order.
    static std::vector<std::pair<std::string, std::string>> Children(IXMLDOMNode* parent) {
        std::vector<std::pair<std::string, std::string>> out;
        IXMLDOMNodeList* list = nullptr;
        EXPECT_EQ(parent->get_childNodes(&list), S_OK);
        LONG n = -1;
        list->get_length(&n);
        for (LONG i = 0; i < n; ++i) {
            IXMLDOMNode* child = nullptr;
            EXPECT_EQ(list->get_item(i, &child), S_OK);
            out.emplace_back(Name(child), Text(child));
            child->Release();
        }
        // One index past the end must give S_FALSE and also overwrite the pointer with null; the
        // made-up address 1 shows whether it was written.
        IXMLDOMNode* past = reinterpret_cast<IXMLDOMNode*>(1);
        EXPECT_EQ(list->get_item(n, &past), S_FALSE);
        EXPECT_EQ(past, nullptr);
        list->Release();
        return out;
    }

    // Name and value of each attribute. Unlike Children it walks until get_item stops returning
    // S_OK, and only then asks for the length, so the two ways of finding the end are checked
    // against each other.
    static std::vector<std::pair<std::string, std::string>> Attributes(IXMLDOMNode* element) {
        std::vector<std::pair<std::string, std::string>> out;
        IXMLDOMNamedNodeMap* map = nullptr;
        EXPECT_EQ(element->get_attributes(&map), S_OK);
        for (LONG i = 0;; ++i) {
            IXMLDOMNode* attribute = nullptr;
            if (map->get_item(i, &attribute) != S_OK) {
                EXPECT_EQ(attribute, nullptr);
                LONG n = -1;
                map->get_length(&n);
                EXPECT_EQ(n, i);
                break;
            }
            out.emplace_back(Name(attribute), Text(attribute));
            attribute->Release();
        }
        map->Release();
        return out;
    }

    // The fixture owns one reference to each. A test that takes one over has to set the member to
    // null, or it is released twice.
    IXMLDOMDocument* m_doc = nullptr;
    IXMLDOMElement* m_root = nullptr;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

// Runs of nothing but white space give no node, yet a run with other characters keeps all its
// spaces, as "\n  one " does. The element's own text joins that run, the CDATA section and the
// text inside x, and leaves the comment out.
TEST_F(DomDocument, ChildNodesCarryTheirDomNamesAndWhiteSpaceIsNoNode) {
    ASSERT_TRUE(Load("<r>\n  one <!-- note --> <![CDATA[a<b]]>\n\t<Item/>  \n  <x>in</x>\n</r>"));
    ASSERT_NE(m_root, nullptr);
    EXPECT_EQ(Name(m_root), "r");
    EXPECT_EQ(Children(m_root), (Pairs{{"#text", "\n  one "}, {"#comment", " note "}, {"#cdata-section", "a<b"},
                                       {"Item", ""}, {"x", "in"}}));
    EXPECT_EQ(Text(m_root), "\n  one a<bin");
}

// The names are in neither alphabetical nor uniform case, so sorting or folding them would show.
// Spaces and empty values are kept, and the entity is decoded.
TEST_F(DomDocument, AttributesComeByIndexInDocumentOrder) {
    ASSERT_TRUE(Load(R"(<e zeta="1" Alpha=" two " id="" amp="a&amp;b"/>)"));
    EXPECT_EQ(Attributes(m_root), (Pairs{{"zeta", "1"}, {"Alpha", " two "}, {"id", ""}, {"amp", "a&b"}}));
}

TEST_F(DomDocument, NodesWithoutAttributesHaveNoAttributeMap) {
    ASSERT_TRUE(Load("<r>t</r>"));
    IXMLDOMNodeList* list = nullptr;
    m_root->get_childNodes(&list);
    IXMLDOMNode* text = nullptr;
    list->get_item(0, &text);
    // A non-null start value shows that the call itself writes null. S_FALSE here means that there
    // is nothing to return, not an error.
    IXMLDOMNamedNodeMap* map = reinterpret_cast<IXMLDOMNamedNodeMap*>(1);
    EXPECT_EQ(text->get_attributes(&map), S_FALSE);
    EXPECT_EQ(map, nullptr);
    DOMNodeType type = NODE_INVALID;
    text->get_nodeType(&type);
    EXPECT_EQ(type, NODE_TEXT);
    IXMLDOMElement* element = reinterpret_cast<IXMLDOMElement*>(1);
    EXPECT_EQ(text->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)), E_NOINTERFACE);
    EXPECT_EQ(element, nullptr);
    text->Release();
    list->Release();
}

TEST_F(DomDocument, TextThatIsNotWellFormedIsRefusedAndLeavesTheDocumentEmpty) {
    const char* cases[] = {
        "",
        "   ",
        "<!-- only a comment -->",
        "<a><b></a>",
        "<a",
        "<a/><b/>",
        "text<a/>",
        "<a/>text",
        "<a/><![CDATA[x]]>",
        R"(<a x="1" x="2"/>)",
        R"(<a><b y="1" z="2" y="3"/></a>)",
    };
    for (const char* text : cases) {
        // A good text comes first each time, so that there is a root for the refused one to
        // remove; otherwise the null could be left over from the case before.
        ASSERT_TRUE(Load("<ok/>"));
        EXPECT_FALSE(Load(text)) << text;
        EXPECT_EQ(m_root, nullptr) << text;
    }
}

// Fields start at -1, a value that no expected outcome has, so one that a getter does not write
// makes the comparison fail.
struct ParseOutcome {
    LONG code = -1, line = -1, column = -1, position = -1;
    std::string reason;
    bool operator==(const ParseOutcome&) const = default;
};

ParseOutcome OutcomeOf(IXMLDOMParseError* error) {
    ParseOutcome o;
    BSTR reason = nullptr;
    EXPECT_EQ(error->get_errorCode(&o.code), S_OK);
    EXPECT_EQ(error->get_reason(&reason), S_OK);
    EXPECT_EQ(error->get_line(&o.line), S_OK);
    EXPECT_EQ(error->get_linepos(&o.column), S_OK);
    EXPECT_EQ(error->get_filepos(&o.position), S_OK);
    o.reason = Take(reason);
    return o;
}

// A refused text says why and where, counting characters (a character outside the BMP is one, though it
// takes two UTF-16 units and four UTF-8 bytes); a text that loads clears it.
TEST_F(DomDocument, ARefusedTextGivesItsReasonLineAndColumn) {
    const struct {
        std::string text;
        ParseOutcome outcome;
    } cases[] = {
        {"<a>\n <b>\n</a>", {E_FAIL, 3, 3, 11, "Start-end tags mismatch"}},
        {"<a>\xF0\x9F\x98\x80\xC3\xA4</b>", {E_FAIL, 1, 8, 7, "Start-end tags mismatch"}},
        {"<a/>\r\n<b/>", {E_FAIL, 2, 2, 7, "More than one root element"}},
        {"  x<a/>", {E_FAIL, 1, 1, 0, "Text outside the root element"}},
        {"<!-- c -->", {E_FAIL, 1, 11, 10, "No root element"}},
        {"<a>\n  <b x=\"1\" x=\"2\"/></a>", {E_FAIL, 2, 4, 7, "An attribute name repeated in one element"}},
        {"<a/>", {S_OK, 0, 0, 0, ""}},
    };
    for (const auto& c : cases) {
        // The result is ignored because the last case loads. It follows a refused text, so its
        // zeros and empty reason show that the earlier error was cleared.
        Load(c.text);
        IXMLDOMParseError* error = nullptr;
        ASSERT_EQ(m_doc->get_parseError(&error), S_OK);
        EXPECT_EQ(OutcomeOf(error), c.outcome) << c.text;
        Load("<a><b></a>");   // a later load leaves the object handed out as it was
        EXPECT_EQ(OutcomeOf(error), c.outcome) << c.text;
        error->Release();
    }
}

TEST_F(DomDocument, CommentsAndTheDeclarationAroundTheRootAreAccepted) {
    ASSERT_TRUE(Load("<?xml version=\"1.0\"?>\n<!-- before --><r/><!-- after -->\n"));
    EXPECT_EQ(Name(m_root), "r");
}

// The value mixes characters of two, three and four UTF-8 bytes. The last needs a surrogate pair
// in UTF-16, so the round trip through Wide and Take must keep both halves.
TEST_F(DomDocument, KeepsTextOutsideAscii) {
    ASSERT_TRUE(Load("<r name=\"Åsa\xE2\x82\xAC \xF0\x9F\x8E\xB5\"/>"));
    EXPECT_EQ(Attributes(m_root), (Pairs{{"name", "Åsa\xE2\x82\xAC \xF0\x9F\x8E\xB5"}}));
}

TEST_F(DomDocument, NodesOutliveTheDocumentAndItsNextLoad) {
    ASSERT_TRUE(Load("<first><kept/></first>"));
    // The reference moves from the fixture to `old`; with m_root null, the next Load has nothing
    // to release.
    IXMLDOMElement* old = m_root;
    m_root = nullptr;
    ASSERT_TRUE(Load("<second/>"));
    // The document goes first and the old nodes are read afterwards, so they must keep alive
    // whatever they need. Setting m_doc to null stops TearDown from releasing it again.
    m_doc->Release();
    m_doc = nullptr;
    EXPECT_EQ(Name(old), "first");
    EXPECT_EQ(Children(old), (Pairs{{"kept", ""}}));
    old->Release();
}

// Nothing has been loaded here. The document is itself a node, which is why Name can take it.
TEST_F(DomDocument, AnEmptyDocumentHasNoRoot) {
    IXMLDOMElement* root = reinterpret_cast<IXMLDOMElement*>(1);
    EXPECT_EQ(m_doc->get_documentElement(&root), S_FALSE);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(Name(m_doc), "#document");
}

TEST(DomClass, IsMadeOnlyForItsClassAndInterfaces) {
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMNode,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);
    object->Release();
    // Set to a non-null value, so the null below must have been written by the failing call.
    object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMNodeList,
                               reinterpret_cast<void**>(&object)),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // An interface's identifier stands where the class belongs, so no such class is found, a
    // different error from a known class without the interface.
    EXPECT_EQ(CoCreateInstance(IID_IXMLDOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

// The length is stored with the string and not found by searching for a null, so the null in the
// middle counts. The allocation adds a terminator after the three characters, at b[3].
TEST(Bstr, KeepsItsLengthIncludingEmbeddedNulls) {
    const OLECHAR text[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(text, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[2], u'b');
    EXPECT_EQ(b[3], 0);
    SysFreeString(b);
    // Without a given length the text is measured up to its terminator, which is not counted.
    BSTR c = SysAllocString(u"four");
    EXPECT_EQ(SysStringLen(c), 4u);
    SysFreeString(c);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}
