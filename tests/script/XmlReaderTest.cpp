/*
 * Checks how CXmlParser turns a script text into floats, vectors and animators that are looked up
 * by id, and which message it throws when the text or the file is bad. A test writes its text into
 * the scratch folder, loads it by path, and then compares the stored values, the caught error text
 * or the log lines. The small builders at the top put together the XML for the case tables, whose
 * loops give each case its own store. The last test switches the process-wide locale and depends
 * on a guard to put it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ScriptTestUtil.h"
#include "script/XmlParser.h"

namespace {

// An animator element with its five attributes and the given children.
std::string Animator(const std::string& kind, const std::string& id, const std::string& children,
                     const std::string& type = "LINEAR", const std::string& restrict = "0") {
    // The start and duration attributes hold the ids S and D, not numbers, so the element loads
    // only when floats with these ids stand before it, as kTimes supplies. The arguments are
    // pasted in without escaping, so a quote or an angle bracket in them changes the markup.
    return "<" + kind + " id=\"" + id + "\" type=\"" + type + "\" starttime=\"S\" duration=\"D\" restrictToDuration=\"" +
           restrict + "\">" + children + "</" + kind + ">";
}

// Put in front of an animator, because its references are looked up while it is being read: the
// case that defines D after the animator fails. With these values an animator starts at 10 and
// lasts 4, so it ends at 14.
const std::string kTimes = R"(<FLOAT id="S" value="10"/><FLOAT id="D" value="4"/>)";
const std::string kVec3Point = R"(<D3DXVECTOR3 id="" x="1" y="2" z="3"/>)";
const std::string kVec4Point = R"(<D3DXVECTOR4 id="" x="1" y="2" z="3" w="4"/>)";

std::string Demo(const std::string& body) { return "<DEMO>" + body + "</DEMO>"; }

}  // namespace

// Fixture for loading one script text at a time. GoogleTest builds a new fixture object for each
// test, so entries in the store do not carry over from one test to the next, though several loads
// within one test share it.
class ScriptReader : public ScriptTest {
protected:
    // Loads `text` as the script; returns the error message, or "" when it loads.
    std::string Load(const std::string& text) {
        // Kept in the member because the log and the load errors quote the full path. The default
        // file name is reused, so a second call replaces the text of the first.
        m_path = UseScript(text);
        return ErrorOf([&] { m_store.LoadXmlFile(m_path.c_str()); });
    }

    // Still readable after a failed load, which lets a test look at what was stored before the
    // error.
    CXmlParser m_store;
    // Set by Load, so it is empty in tests that call UseScript themselves.
    std::string m_path;
};

TEST_F(ScriptReader, MalformedScriptsEndInTheirMessage) {
    // Positions are counted from 1. In the case with text outside ASCII the root tag fills columns
    // 1 to 6, the two letters 7 and 8, and the closing tag's bracket and slash 9 and 10, so the
    // wrong name is reported at column 11; counting bytes would give 13. A script holding just a
    // comment of 16 characters is reported at column 17, one past its end.
    struct Case {
        const char* name;
        std::string text;
        std::string error;   // "@" stands for the script's file name
    } cases[] = {
        // A text that does not parse: the system's line, then the parser's reason and where it stopped.
        {"empty text", "", "Could not load the xmlscript-file: @\nNo root element at line 1, column 1"},
        {"unclosed element", "<DEMO>\n  <FLOAT id=\"a\" value=\"1\">\n</DEMO>",
         "Could not load the xmlscript-file: @\nStart-end tags mismatch at line 3, column 3"},
        {"no root, only a comment", "<!-- nothing -->",
         "Could not load the xmlscript-file: @\nNo root element at line 1, column 17"},
        {"two roots", "<DEMO/>\r\n<DEMO/>", "Could not load the xmlscript-file: @\nMore than one root element at line 2, column 2"},
        {"text outside the root", "junk<DEMO/>",
         "Could not load the xmlscript-file: @\nText outside the root element at line 1, column 1"},
        {"repeated attribute", Demo("\n\n" R"(<FLOAT id="a" id="b" value="1"/>)"),
         "Could not load the xmlscript-file: @\nAn attribute name repeated in one element at line 3, column 2"},
        {"a tag cut off", "<DEMO>\n<FLOAT id=\"a\"", "Could not load the xmlscript-file: @\nError parsing start element tag at line 2, column 13"},
        // Columns count characters, not the bytes of their UTF-8 form.
        {"a mismatch after text outside ASCII", "<DEMO>\xC3\xA4\xC3\xA4</DEMA>",
         "Could not load the xmlscript-file: @\nStart-end tags mismatch at line 1, column 11"},
        {"float without attributes", Demo("<FLOAT/>"), "Could not get the Float attribute with index: 0"},
        {"float without value", Demo(R"(<FLOAT id="a"/>)"), "Could not get the Float attribute with index: 1"},
        {"float with a foreign first attribute", Demo(R"(<FLOAT name="x" id="a" value="1"/>)"),
         "Found an attribute in Float with an invalid name: name"},
        {"vector missing z", Demo(R"(<D3DXVECTOR3 id="v" x="1" y="2"/>)"),
         "Could not get the D3DXVECTOR3 attribute with index 3"},
        {"vector with w", Demo(R"(<D3DXVECTOR3 id="v" x="1" w="2" z="3"/>)"),
         "Found an attribute in D3DXVECTOR3 with an invalid name: w"},
        {"four-vector point missing w",
         Demo(kTimes + Animator("ANIMATOR_D3DXVECTOR4", "a", R"(<D3DXVECTOR4 id="" x="1" y="1" z="1"/>)")),
         "Could not get the D3DXVECTOR4 attribute with index 4"},
        {"four-vector point with q", Demo(kTimes + Animator("ANIMATOR_D3DXVECTOR4", "a",
                                                            R"(<D3DXVECTOR4 id="" x="1" y="1" q="1" w="1"/>)")),
         "Found an attribute in D3DXVECTOR4 with an invalid name: q"},
        {"animator with four attributes",
         Demo(kTimes + R"(<ANIMATOR_FLOAT id="a" type="COS" starttime="S" duration="D"/>)"),
         "Could not get the Animator attribute with index 4"},
        {"animator with a foreign attribute",
         Demo(kTimes + R"(<ANIMATOR_FLOAT id="a" type="COS" start="S" duration="D" restrictToDuration="0"/>)"),
         "Found an attribute in Animator with an invalid name: start"},
        {"unknown animator type", Demo(kTimes + Animator("ANIMATOR_D3DXVECTOR3", "a", "", "SPLINE")),
         "Invalid Animator type: SPLINE"},
        {"start time given as a number",
         Demo(kTimes + R"(<ANIMATOR_FLOAT id="a" type="COS" starttime="10" duration="D" restrictToDuration="0"/>)"),
         "Could not find the Float with id: 10"},
        {"duration defined after the animator",
         Demo(R"(<FLOAT id="S" value="10"/>)" + Animator("ANIMATOR_FLOAT", "a", "") + R"(<FLOAT id="D" value="4"/>)"),
         "Could not find the Float with id: D"},
        {"comment inside a float animator", Demo(kTimes + Animator("ANIMATOR_FLOAT", "a", "<!-- 2 -->")),
         "Invalid child node name in Float Animator: #comment"},
        {"text inside a float animator", Demo(kTimes + Animator("ANIMATOR_FLOAT", "a", "7")),
         "Invalid child node name in Float Animator: #text"},
        {"CDATA inside a float animator", Demo(kTimes + Animator("ANIMATOR_FLOAT", "a", "<![CDATA[7]]>")),
         "Invalid child node name in Float Animator: #cdata-section"},
        {"vector inside a float animator", Demo(kTimes + Animator("ANIMATOR_FLOAT", "a", kVec3Point)),
         "Invalid child node name in Float Animator: D3DXVECTOR3"},
        {"bad point inside a float animator",
         Demo(kTimes + Animator("ANIMATOR_FLOAT", "a", R"(<FLOAT id="" val="1"/>)")),
         "Found an attribute in Float with an invalid name: val"},
        {"float defined twice", Demo(R"(<FLOAT id="a" value="1"/><FLOAT id="a" value="2"/>)"),
         "Redefinition of Float with id: a"},
        {"vector defined twice", Demo(R"(<D3DXVECTOR3 id="v" x="1" y="2" z="3"/><d3dxvector3 id="v" x="1" y="2" z="3"/>)"),
         "Redefinition of D3DXVECTOR3 with id: v"},
        {"float animator defined twice",
         Demo(kTimes + Animator("ANIMATOR_FLOAT", "f", "") + Animator("ANIMATOR_FLOAT", "f", "")),
         "Redefinition of Float Animator with id: f"},
        {"vector animator defined twice",
         Demo(kTimes + Animator("ANIMATOR_D3DXVECTOR3", "v", "") + Animator("ANIMATOR_D3DXVECTOR3", "v", "")),
         "Redefinition of Animator with id: v"},
        {"four-vector animator defined twice",
         Demo(kTimes + Animator("ANIMATOR_D3DXVECTOR4", "v", "") + Animator("ANIMATOR_D3DXVECTOR4", "v", "")),
         "Redefinition of Animator with id: v"},
    };
    // The whole message is compared, so a change of wording, index or line break in the parser
    // shows up here. The case name is added to the failure output to tell the rows apart.
    for (const Case& c : cases) {
        CXmlParser store;
        const std::string path = UseScript(c.text);
        std::string expected = c.error;
        // The path differs from run to run because the scratch folder gets a random name, so it is
        // filled in here. Only the first @ is replaced, and messages without one are compared as
        // they stand.
        if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
        EXPECT_EQ(ErrorOf([&] { store.LoadXmlFile(path.c_str()); }), expected) << c.name;
    }
}

TEST_F(ScriptReader, AFailureKeepsTheEntriesReadBeforeIt) {
    EXPECT_EQ(Load(Demo(R"(<FLOAT id="a" value="1"/><FLOAT id="b"/><FLOAT id="c" value="3"/>)")),
              "Could not get the Float attribute with index: 1");
    // Entries go into the store as they are read, with no rollback on an error, so a caller that
    // catches the exception holds a partly filled store.
    EXPECT_EQ(m_store.GetFloat("a"), 1.0f);
    // The entry behind the faulty one is missing, since reading ends at the first error.
    EXPECT_EQ(ErrorOf([&] { m_store.GetFloat("c"); }), "Could not find the Float with id: c");
    // The scope stays open: no closing line after a failure.
    EXPECT_EQ(LogLines().back(), "- Parsing... ");
}

// Only a regular file of at most 64 MB is read: a device never ends, a FIFO would block before the first frame,
// and a huge file would be held twice while it is parsed.
TEST_F(ScriptReader, AScriptFileThatCannotBeReadFailsLikeABadTextAndSaysWhy) {
    const std::string fifo = (m_dir / "fifo.xml").string(), huge = (m_dir / "huge.xml").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One byte over the limit, the smallest size that must be refused. Growing the file by
    // resizing leaves a hole instead of written data, so the test does not have to write 64 MB.
    std::filesystem::resize_file(UseScript("", "huge.xml"), kMaxScriptBytes + 1);   // sparse
    // The device and the FIFO report a size of 0, so a size check alone would let them through;
    // the expected reason shows that the kind of file is what stops them.
    struct Case {
        std::string name, reason;
    } cases[] = {
        {(m_dir / "missing.xml").string(), "No such file or directory"},
        {m_dir.string(), "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {fifo, "Not a regular file"},
        {huge, "The file is larger than 64 MB"},
    };
    // The first line of the message is the same as for a text that does not parse, and the second
    // gives the reason in place of a parser position.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { m_store.LoadXmlFile(c.name.c_str()); }),
                  "Could not load the xmlscript-file: " + c.name + "\n" + c.reason);
}

TEST_F(ScriptReader, ReadsValuesByTheRulesOfTheFormat) {
    // Each row carries its own check, which runs on a store that has already loaded the body
    // without an error.
    struct Case {
        const char* name;
        std::string body;
        std::function<void(CXmlParser&)> check;
    } cases[] = {
        {"names in any case; the id keeps its own",
         R"(<float ID="LowCase" VALUE="2.5"/>)",
         [](CXmlParser& s) {
             EXPECT_EQ(s.GetFloat("LowCase"), 2.5f);
             // Element and attribute names match in any case, but the id's value is compared
             // exactly, so a lookup in the wrong case finds nothing.
             EXPECT_EQ(ErrorOf([&] { s.GetFloat("lowcase"); }), "Could not find the Float with id: lowcase");
         }},
        {"attributes in any order, extra ones behind", R"(<FLOAT value="3" id="a" note="x"/>)",
         [](CXmlParser& s) { EXPECT_EQ(s.GetFloat("a"), 3.0f); }},
        {"numbers by atof", R"(<FLOAT id="a" value="12abc"/><FLOAT id="b" value="abc"/><FLOAT id="c" value="  -2.5e1"/>)",
         [](CXmlParser& s) {
             // atof takes the longest numeric start and ignores the rest, so 12abc gives 12 and
             // abc gives 0 without an error. Leading blanks are skipped and exponents count:
             // -2.5e1 is -25.
             EXPECT_EQ(s.GetFloat("a"), 12.0f);
             EXPECT_EQ(s.GetFloat("b"), 0.0f);
             EXPECT_EQ(s.GetFloat("c"), -25.0f);
         }},
        {"vector components in any order", R"(<D3DXVECTOR3 z="3" Y="2" id="v" x="1"/>)",
         [](CXmlParser& s) { EXPECT_EQ(s.GetD3DXVECTOR3("v"), D3DXVECTOR3(1, 2, 3)); }},
        {"top-level four-vector, comment and text add nothing",
         R"(<D3DXVECTOR4 id="q" x="1" y="1" z="1" w="1"/><!-- c -->text<FLOAT id="a" value="1"/>)",
         [](CXmlParser& s) {
             // The float stands last in the body, so finding it shows that the loader passed over
             // the vector, the comment and the text and went on reading.
             EXPECT_EQ(s.GetFloat("a"), 1.0f);
             EXPECT_NE(ErrorOf([&] { s.GetD3DXVECTOR3("q"); }), "");
         }},
        {"elements below top level are not entries", R"(<GROUP><FLOAT id="a" value="1"/></GROUP>)",
         [](CXmlParser& s) { EXPECT_EQ(ErrorOf([&] { s.GetFloat("a"); }), "Could not find the Float with id: a"); }},
        {"one id for a float and a float animator",
         kTimes + R"(<FLOAT id="x" value="5"/>)" + Animator("ANIMATOR_FLOAT", "x", R"(<FLOAT id="" value="1"/>)"),
         [](CXmlParser& s) {
             // Floats and float animators are kept apart, so a shared id is no redefinition; that
             // error needs two entries of the same kind.
             EXPECT_EQ(s.GetFloat("x"), 5.0f);
             EXPECT_EQ(s.GetFloatAnimator("x")->m_ControlPoints, std::vector<float>{1.0f});
         }},
        {"animator fields",
         kTimes + Animator("ANIMATOR_D3DXVECTOR3", "v", kVec3Point + kVec3Point, "cos", "1"),
         [](CXmlParser& s) {
             const CAnimator<D3DXVECTOR3>* a = s.GetD3DXVECTOR3Animator("v");
             EXPECT_EQ(a->m_eType, CBaseAnimator::COS);
             // Start and duration are the values of the floats S and D, resolved during the load.
             EXPECT_EQ(a->m_fStartTime, 10.0f);
             EXPECT_FALSE(a->m_bStartTimeUnset);
             EXPECT_EQ(a->m_fDuration, 4.0f);
             EXPECT_TRUE(a->m_bRestrictToDuration);
             EXPECT_EQ(a->m_ControlPoints.size(), 2u);
             // Loading leaves the target unset; it has to be assigned before the animator is
             // updated, as the case without points does below.
             EXPECT_EQ(a->m_pTarget, nullptr);
         }},
        {"type words in any case",
         kTimes + Animator("ANIMATOR_FLOAT", "a", "", "Linear") + Animator("ANIMATOR_FLOAT", "b", "", "catmullRom") +
             Animator("ANIMATOR_FLOAT", "c", "", "cOs"),
         [](CXmlParser& s) {
             EXPECT_EQ(s.GetFloatAnimator("a")->m_eType, CBaseAnimator::LINEAR);
             EXPECT_EQ(s.GetFloatAnimator("b")->m_eType, CBaseAnimator::CATMULLROM);
             EXPECT_EQ(s.GetFloatAnimator("c")->m_eType, CBaseAnimator::COS);
         }},
        {"restrictToDuration by atoi",
         kTimes + Animator("ANIMATOR_FLOAT", "yes", "", "COS", "yes") + Animator("ANIMATOR_FLOAT", "two", "", "COS", "2") +
             Animator("ANIMATOR_FLOAT", "zero", "", "COS", "0"),
         [](CXmlParser& s) {
             // atoi gives 0 for a word without digits, so yes means false, while a number other
             // than 0, such as 2, means true.
             EXPECT_FALSE(s.GetFloatAnimator("yes")->m_bRestrictToDuration);
             EXPECT_TRUE(s.GetFloatAnimator("two")->m_bRestrictToDuration);
             EXPECT_FALSE(s.GetFloatAnimator("zero")->m_bRestrictToDuration);
         }},
        {"negative duration stored as 0",
         R"(<FLOAT id="S" value="10"/><FLOAT id="D" value="-4"/>)" + Animator("ANIMATOR_FLOAT", "a", ""),
         [](CXmlParser& s) { EXPECT_EQ(s.GetFloatAnimator("a")->m_fDuration, 0.0f); }},
        {"vector animators skip other children",
         kTimes + Animator("ANIMATOR_D3DXVECTOR3", "v3", kVec3Point + "<!-- c -->" + kVec4Point + "text" + kVec3Point) +
             Animator("ANIMATOR_D3DXVECTOR4", "v4", kVec3Point + kVec4Point + "<!-- c -->"),
         [](CXmlParser& s) {
             // Of the five children the two matching vectors remain, duplicates included. A float
             // animator is stricter and rejects a child that is not a float, as the table of
             // malformed scripts shows.
             EXPECT_EQ(s.GetD3DXVECTOR3Animator("v3")->m_ControlPoints,
                       (std::vector<D3DXVECTOR3>{{1, 2, 3}, {1, 2, 3}}));
             EXPECT_EQ(s.GetD3DXVECTOR4Animator("v4")->m_ControlPoints, (std::vector<D3DXVECTOR4>{{1, 2, 3, 4}}));
         }},
        {"an animator without points loads and fails when evaluated",
         kTimes + Animator("ANIMATOR_FLOAT", "a", ""),
         [](CXmlParser& s) {
             CAnimator<float>* a = s.GetFloatAnimator("a");
             float target = 0;
             // The target is set and the time 11 lies between the start 10 and the end 14, so the
             // missing points are what is left to fail.
             a->m_pTarget = &target;
             EXPECT_EQ(ErrorOf([&] { a->Update(11.0f); }),
                       "ERROR: CAnimator::CalcPosition - To few control points to animate");
         }},
    };
    for (const Case& c : cases) {
        // The checks are separate lambdas, so a failure inside one would otherwise not say which
        // row it belongs to.
        SCOPED_TRACE(c.name);
        CXmlParser store;
        const std::string path = UseScript(Demo(c.body));
        // A load error ends the whole test here, and the rows after it do not run, because the
        // check would have nothing meaningful to look at.
        ASSERT_EQ(ErrorOf([&] { store.LoadXmlFile(path.c_str()); }), "");
        c.check(store);
    }
}

TEST_F(ScriptReader, AcceptsAnyRootName) {
    // The root's name is not compared with anything; its direct children are read as entries.
    EXPECT_EQ(Load(R"(<Production><FLOAT id="a" value="1"/></Production>)"), "");
    EXPECT_EQ(m_store.GetFloat("a"), 1.0f);
}

TEST_F(ScriptReader, LogsItsStepsWithTheFileName) {
    EXPECT_EQ(Load(Demo(R"(<FLOAT id="a" value="1"/>)")), "");
    // Compares the complete log since the test began, so an extra line, a missing line or another
    // order fails. The closing line appears because the load succeeded.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Start: CXmlParser::LoadXmlFile", "- Clearing maps",
                                                    "- CoCreateInstance the IXMLDOMDocument", "- Loading file: " + m_path,
                                                    "- Parsing... ", "End: CXmlParser::LoadXmlFile"}));
}

// The store reads what it is given, whatever the command line says: only the built-in name is not a file.
TEST_F(ScriptReader, ReadsTheBuiltInTextByItsNameAndAnyOtherNameAsAFile) {
    // A decoy that defines the same id with the value 1. If the store followed the option instead
    // of the name it is given, the lookup below would return 1 and not 185.
    g_Options.strScriptFile = UseScript(Demo(R"(<FLOAT id="Scene5_Start" value="1"/>)"));
    CXmlParser builtIn;
    builtIn.LoadXmlFile(kBuiltInScript);
    EXPECT_EQ(builtIn.GetFloat("Scene5_Start"), 185.0f);
    // Index 3 is the loading line, after the start, clearing and document lines.
    EXPECT_EQ(LogLines()[3], "- Loading file: ./script/demo.xml");
    CXmlParser other;
    EXPECT_EQ(ErrorOf([&] { other.LoadXmlFile("no/such/file.xml"); }), "Could not load the xmlscript-file: no/such/file.xml\nNo such file or directory");
}

TEST_F(ScriptReader, EveryLoadStartsFromAnEmptyStore) {
    EXPECT_EQ(Load(Demo(R"(<FLOAT id="a" value="1"/>)")), "");
    // Written through UseScript and loaded directly, so an exception would fail the test instead
    // of coming back as a string.
    const std::string path = UseScript(Demo(R"(<FLOAT id="b" value="2"/>)"));
    m_store.LoadXmlFile(path.c_str());
    EXPECT_EQ(m_store.GetFloat("b"), 2.0f);
    // The first load's entry is gone, so scripts cannot be layered by loading them one after
    // another into one store.
    EXPECT_EQ(ErrorOf([&] { m_store.GetFloat("a"); }), "Could not find the Float with id: a");
}

TEST_F(ScriptReader, NumbersIgnoreADecimalCommaLocale) {
    // A German locale built into the scratch folder; setlocale finds it through LOCPATH.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (m_dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // The exit status is not judged: if no usable locale came out, setlocale fails below and the
    // test is skipped.
    [[maybe_unused]] const int rc = std::system(cmd.c_str());
    // Copied into a string because the returned pointer refers to storage that a later setlocale
    // call may overwrite.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Must be set before the setlocale call below, which searches this folder for the locale.
    setenv("LOCPATH", m_dir.c_str(), 1);
    // Restores in a destructor because the skip and the assertion below leave the function early.
    // The locale applies to the whole process and would otherwise change number parsing in tests
    // that run later.
    struct Restore {
        std::string locale;
        ~Restore() {
            std::setlocale(LC_ALL, locale.c_str());
            unsetenv("LOCPATH");
        }
    } restore{saved};
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale could be built (localedef)";
    // Proves the locale is in force: with a decimal comma, atof stops at the point and reads 48.
    // Without this check the comparisons below could pass under the old locale and show nothing.
    ASSERT_EQ(std::atof("48.8"), 48.0) << "the locale should read a decimal comma";

    CXmlParser store;
    store.LoadXmlFile("./script/demo.xml");
    EXPECT_EQ(store.GetFloat("Scene1_EndTime"), 85.0f);
    // Would be 48 if the store used the locale's decimal sign. The cast matters because 48.8 has
    // no exact binary form, so the stored float differs from the double literal.
    EXPECT_EQ(store.GetFloat("Scene2_BlurDuration"), static_cast<float>(48.8));
    EXPECT_EQ(store.GetD3DXVECTOR3("Scene2_Camera_Position").x, static_cast<float>(865.94));
}
