// Answering QueryInterface from a table: listed ids give their own interface pointer with a reference,
// IUnknown always gives the first entry's pointer (one identity per object), and anything else, or an entry
// offered as null, is refused with a null result.
#include <gtest/gtest.h>

#include "platform/av/DShow.h"
#include "platform/win/Com.h"

namespace {

// The four ids differ in their first field only, so a comparison that skipped it would confuse
// them.
const IID kIidFirst = {0x10000001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const IID kIidSecond = {0x10000002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const IID kIidOffWhenClosed = {0x10000003, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const IID kIidNeverAnswered = {0x10000004, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

struct IFirst : IUnknown {
    virtual int First() = 0;
};
struct ISecond : IUnknown {
    virtual int Second() = 0;
};

// Two interfaces in two bases, so their pointers differ; the third id is offered only while open.
class TwoFaced final : public IFirst, public ISecond {
public:
    // The table is built anew on each call, so a change of `open` takes effect at the next query.
    // The casts choose the base whose pointer is handed out; both bases contain an IUnknown of
    // their own.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return platform::win::AnswerQueryInterface(this, iid, object,
                                                   {{&kIidFirst, static_cast<IFirst*>(this)},
                                                    {&kIidSecond, static_cast<ISecond*>(this)},
                                                    {&kIidOffWhenClosed, open ? static_cast<ISecond*>(this) : nullptr}});
    }
    // Overrides the method of both bases, so references taken through either interface share one
    // count.
    ULONG AddRef() override { return ++refs; }
    // Does not delete at zero, because the tests keep the object on the stack.
    ULONG Release() override { return --refs; }
    int First() override { return 1; }
    int Second() override { return 2; }

    // The creator's reference.
    ULONG refs = 1;
    bool open = true;
};

TEST(ComQueryTest, EachIdGetsItsOwnInterfaceAndOneReference) {
    struct Case {
        const char* name;
        const IID* iid;
        bool open;
        HRESULT expected;
        int which;   // 1: IFirst, 2: ISecond, 0: none
    };
    const Case cases[] = {
        {"first", &kIidFirst, true, S_OK, 1},
        {"second", &kIidSecond, true, S_OK, 2},
        {"unknown is the first", &IID_IUnknown, true, S_OK, 1},
        {"offered while open", &kIidOffWhenClosed, true, S_OK, 2},
        {"not offered when closed", &kIidOffWhenClosed, false, E_NOINTERFACE, 0},
        {"not listed", &kIidNeverAnswered, true, E_NOINTERFACE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoFaced object;
        object.open = c.open;
        void* out = &object;   // must be cleared on refusal
        EXPECT_EQ(object.QueryInterface(*c.iid, &out), c.expected);
        // Each cast goes to the base first and to void* second. Going straight to void* would give
        // the address of the whole object and hide which base was meant.
        void* const expected = c.which == 1 ? static_cast<void*>(static_cast<IFirst*>(&object))
                               : c.which == 2 ? static_cast<void*>(static_cast<ISecond*>(&object))
                                              : nullptr;
        EXPECT_EQ(out, expected);
        // An answered query adds one reference to the initial one; a refused query must leave the
        // count alone.
        EXPECT_EQ(object.refs, c.which ? 2u : 1u);
    }
    TwoFaced object;
    // Without a place for the result the call fails and takes no reference.
    EXPECT_EQ(object.QueryInterface(kIidFirst, nullptr), E_POINTER);
    EXPECT_EQ(object.refs, 1u);
}

// COM lets two pointers be compared as the same object only through their IUnknown, so each
// interface is asked for it and must return the very pointer the graph was created with.
TEST(ComQueryTest, EveryInterfaceOfTheFilterGraphLeadsToOneIdentity) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IUnknown* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    for (const IID* iid : {&IID_IGraphBuilder, &IID_IMediaControl, &IID_IMediaEvent, &IID_IMediaEventEx,
                           &IID_IMediaSeeking, &IID_IMediaPosition, &IID_IBasicAudio}) {
        IUnknown* face = nullptr;
        ASSERT_EQ(graph->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
        IUnknown* identity = nullptr;
        ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, graph);
        // Both queries added a reference. Each must be returned for the last Release below to
        // reach zero.
        identity->Release();
        face->Release();
    }
    EXPECT_EQ(graph->Release(), 0u);
}

}  // namespace
