/*
 * Checks the XML reader by parsing text with an explicit length. Each faulty document in a table
 * must throw ParsingException with the expected code and line, and each valid one must parse. The
 * resulting trees are then examined for declaration values, node order, attribute lookup,
 * reference nodes and whitespace handling. Further checks bound the nesting depth, map error codes
 * to their texts, and require that writing a tree, its clone and a reparse of the written text all
 * give the same output.
 */
#include <gtest/gtest.h>

#include <string>

#include "evo2/xml/reader.h"

namespace XML {
namespace {

// Faults surface as a thrown ParsingException; on success the document tree is returned to the
// caller.
std::unique_ptr<Document> ParseText(const std::string& text) {
    Parser parser;
    return parser.Parse(text.data(), text.size());
}

// document is a C string, so it ends at its first zero byte; ZeroByteEndsTheText builds its inputs
// with explicit lengths instead. line is the 1-based line the reader reports, counting '\n', '\r'
// and "\r\n" as line ends.
struct ErrorCase {
    const char* document;
    int code;
    int line;
};

// Documents with one fault each: the code and line the reader reports.
const ErrorCase kErrorCases[] = {
    // no root
    {"", ERR_NO_ROOT, 1},
    {"  \n\t ", ERR_NO_ROOT, 2},
    {"<!-- only a comment -->", ERR_NO_ROOT, 1},
    {"\xEF\xBB\xBF<a/>", ERR_NO_ROOT, 1},  // a byte-order mark is not markup
    {"</a>", ERR_NO_ROOT, 1},
    // XML declaration
    {"<?xml version='1.0\"?><a/>", ERR_XML_DECL_VERSION, 1},
    {"<?xml?><a/>", ERR_XML_DECL_VERSION, 1},
    {"<?xml encoding='UTF-8'?><a/>", ERR_XML_DECL_VERSION, 1},
    {"<?xml version=''?><a/>", ERR_XML_DECL_VERSION, 1},
    {"<?xml version 1.0?><a/>", ERR_NO_EQUAL_SIGN, 1},
    {" <?xml version='1.0'?><a/>", ERR_PI_TARGET_XML, 1},
    {"<a/><?XmL data?>", ERR_PI_TARGET_XML, 1},
    {"<?xml version='1.0' ?<a/>", ERR_XML_DECL_END, 1},
    {"<?xml version='1.0'encoding='x'?><a/>", ERR_XML_DECL_END, 1},
    {"<?xml version='1.0' encoding=UTF-8?><a/>", ERR_ENCODING_DECL, 1},
    {"<?xml version='1.0' encoding='8bit'?><a/>", ERR_ENCODING_NAME, 1},
    {"<?xml version='1.0' encoding='utf-8\"?><a/>", ERR_ENCODING_NAME, 1},
    {"<?xml version='1.0' standalone=yes?><a/>", ERR_STANDALONE_DECL, 1},
    {"<?xml version='1.0' standalone='maybe'?><a/>", ERR_STANDALONE_VALUE, 1},
    {"<?xml version='1.0' standalone='no\"?><a/>", ERR_STANDALONE_VALUE, 1},
    // elements
    {"<a><b></a>", ERR_END_TAG_NAME, 1},
    {"<a>x</a>y", ERR_DATA_AFTER_ROOT, 1},
    {"<a/><b/>", ERR_DATA_AFTER_ROOT, 1},
    {"<a>]]></a>", ERR_CDATA_END_IN_CONTENT, 1},
    {"<a><1/></a>", ERR_MARKUP, 1},
    {"<a><!x></a>", ERR_MARKUP, 1},
    {"<a></ ></a>", ERR_TAG_NAME, 1},
    {"<a/ >", ERR_EMPTY_TAG, 1},
    {"<a b='1'c='2'/>", ERR_END_TAG, 1},
    {"<a></a x>", ERR_END_TAG, 1},
    {"<a", ERR_END_TAG, 1},
    {"<a b/>", ERR_NO_EQUAL_SIGN, 1},
    {"<a b=1/>", ERR_ATTRIBUTE_VALUE, 1},
    {"<a b='<'/>", ERR_UNEXPECTED_TAG, 1},
    {"<a b='x", ERR_UNEXPECTED_END, 1},
    {"<a>\n<b>\n  text", ERR_UNEXPECTED_END, 3},
    {"<a>\x80</a>", ERR_ILLEGAL_CHARACTER, 1},
    {"<a b='\x01'/>", ERR_ILLEGAL_CHARACTER, 1},
    {"<a>\r\r<b></a>", ERR_END_TAG_NAME, 3},  // carriage-return line ends
    {"<a>\r\n\r\n<b></a>", ERR_END_TAG_NAME, 3},
    // references
    {"<a>&#128;</a>", ERR_ILLEGAL_CHARACTER, 1},
    {"<a>&#x;</a>", ERR_HEX_NUMBER, 1},
    {"<a>&#;</a>", ERR_DECIMAL_NUMBER, 1},
    {"<a>&#X41;</a>", ERR_DECIMAL_NUMBER, 1},
    {"<a>&#65</a>", ERR_INVALID_REFERENCE, 1},
    {"<a>& b</a>", ERR_INVALID_REFERENCE, 1},
    {"<a>&lt</a>", ERR_INVALID_REFERENCE, 1},
    {"<a>&nbsp;</a>", ERR_UNKNOWN_ENTITY, 1},
    {"<!DOCTYPE a [<!ENTITY nbsp '&#160;'>]><a>&nbsp;</a>", ERR_ILLEGAL_CHARACTER, 1},
    {"<!DOCTYPE a [<!ENTITY nbsp 'x'>]><a>&nbsp;</a>", ERR_UNKNOWN_ENTITY, 1},
    {"<a b='&", ERR_UNEXPECTED_END, 1},
    // comments, processing instructions, CDATA
    {"<a><!-- a -- b --></a>", ERR_DOUBLE_HYPHEN, 1},
    {"<a><!-- open", ERR_UNEXPECTED_END, 1},
    {"<a><? x?></a>", ERR_PI_TARGET, 1},
    {"<a><?pi \x90?></a>", ERR_ILLEGAL_CHARACTER, 1},
    {"<a><![CDATA[\xFF]]></a>", ERR_ILLEGAL_CHARACTER, 1},
    {"<a><![CDATA[ open", ERR_UNEXPECTED_END, 1},
    // document type declaration
    {"<!DOCTYPE>\n<a/>", ERR_DOCTYPE, 1},
    {"<!DOCTYPE a [<!-- no comments here -->]><a/>", ERR_DOCTYPE, 1},
    {"<!DOCTYPE a [ junk ]><a/>", ERR_DOCTYPE, 1},
    {"<!DOCTYPE a [ %; ]><a/>", ERR_PARAMETER_ENTITY, 1},
    {"<!DOCTYPE a [ %pe ]><a/>", ERR_PARAMETER_ENTITY, 1},
    {"<!DOCTYPE a PUBLIC 'a{b' 'x'><a/>", ERR_PUBID_CHARACTER, 1},
    {"<!DOCTYPE a SYSTEM x><a/>", ERR_SYSTEM_LITERAL, 1},
    {"<!DOCTYPE a PUBLIC 'id'><a/>", ERR_SYSTEM_LITERAL, 1},
    {"<!DOCTYPE a PUBLIC id 'x'><a/>", ERR_PUBLIC_LITERAL, 1},
    {"<!DOCTYPE a SYSTEM 'open", ERR_UNEXPECTED_END, 1},
    {"<!DOCTYPE a [<!ELEMENT a EMPTIER>]><a/>", ERR_ELEMENT_DECL, 1},
    {"<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>", ERR_ELEMENT_DECL, 1},
    {"<!DOCTYPE a [<!ELEMENT a (#PCDATA,b)*>]><a/>", ERR_CHOICE_EXPECTED, 1},
    {"<!DOCTYPE a [<!ELEMENT a (b|c,d)>]><a/>", ERR_CHOICE_EXPECTED, 1},
    {"<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>", ERR_SEQUENCE_EXPECTED, 1},
    {"<!DOCTYPE a [<!ELEMENT a ()>]><a/>", ERR_CONTENT_PARTICLE, 1},
    {"<!DOCTYPE a [<!ELEMENT a (b c)>]><a/>", ERR_CONTENT_PARTICLE, 1},
    {"<!DOCTYPE a [<!ATTLIST>]><a/>", ERR_ATTLIST_DECL, 1},
    {"<!DOCTYPE a [<!ATTLIST a b CDATA #IMPLIEDc CDATA #IMPLIED>]><a/>", ERR_ATTLIST_DECL, 1},
    {"<!DOCTYPE a [<!ATTLIST a b STRING #IMPLIED>]><a/>", ERR_ATTRIBUTE_DEF, 1},
    {"<!DOCTYPE a [<!ATTLIST a b CDATA #DEFAULT>]><a/>", ERR_ATTRIBUTE_DEF, 1},
    {"<!DOCTYPE a [<!ATTLIST a b NOTATION (x y)>]><a/>", ERR_NOTATION_TYPE, 1},
    {"<!DOCTYPE a [<!ATTLIST a b NOTATION(x)>]><a/>", ERR_NOTATION_TYPE, 1},
    {"<!DOCTYPE a [<!ATTLIST a b (x|) #IMPLIED>]><a/>", ERR_ENUMERATION, 1},
    {"<!DOCTYPE a [<!ATTLIST a b CDATA #FIXED'x'>]><a/>", ERR_FIXED, 1},
    {"<!DOCTYPE a [<!ATTLIST a b CDATA '<'>]><a/>", ERR_UNEXPECTED_TAG, 1},
    {"<!DOCTYPE a [<!ENTITY e>]><a/>", ERR_ENTITY_DECL, 1},
    {"<!DOCTYPE a [<!ENTITY e 'x' y>]><a/>", ERR_ENTITY_DECL, 1},
    {"<!DOCTYPE a [<!ENTITY % e SYSTEM 'x' NDATA n>]><a/>", ERR_ENTITY_DECL, 1},
    {"<!DOCTYPE a [<!ENTITY e SYSTEM 'x' NDATA>]><a/>", ERR_NDATA, 1},
    {"<!DOCTYPE a [<!ENTITY e '%x'>]><a/>", ERR_INVALID_REFERENCE, 1},
    {"<!DOCTYPE a [<!NOTATION n>]><a/>", ERR_NOTATION_DECL, 1},
    {"<!DOCTYPE a [<!NOTATION n PUBLIC>]><a/>", ERR_PUBLIC_LITERAL, 1},
    {"<!DOCTYPE a [<!NOTATION n SYSTEM 'x' y>]><a/>", ERR_NOTATION_DECL, 1},
    {"<!DOCTYPE a>\n<!DOCTYPE a>\n<a/>", ERR_NO_ROOT, 2},
};

TEST(XmlReader, EachFaultGivesItsCodeAndLine) {
    // Every case runs even after an earlier one fails. A document that parses is itself a failure,
    // and a mismatch prints the reader's text for the code it got.
    for (const ErrorCase& c : kErrorCases) {
        const std::string doc = c.document;
        try {
            ParseText(doc);
            ADD_FAILURE() << "parsed: " << doc;
        } catch (const ParsingException& e) {
            EXPECT_EQ(e.code, c.code) << doc << " -> " << ErrorText(e.code);
            EXPECT_EQ(e.line, c.line) << doc;
        }
    }
}

TEST(XmlReader, ZeroByteEndsTheText) {
    // "<a/>\0garbage" is 12 bytes. The reader stops at the zero byte, so the trailing bytes are
    // never seen as data after the root.
    EXPECT_NO_THROW(ParseText(std::string("<a/>\0garbage", 12)));
    try {
        // In "<a>x\0</a>" (9 bytes) the end tag lies past the zero byte, so the document ends
        // inside the open element a.
        ParseText(std::string("<a>x\0</a>", 9));
        ADD_FAILURE();
    } catch (const ParsingException& e) {
        EXPECT_EQ(e.code, ERR_UNEXPECTED_END);
    }
}

TEST(XmlReader, ErrorTextsAreIndexedByCode) {
    // Codes index a table of texts, compared here exactly as stored.
    EXPECT_STREQ(ErrorText(0), "No error");
    EXPECT_STREQ(ErrorText(1), "Unexpected end of document");
    EXPECT_STREQ(ErrorText(2), "Unlegal character");
    EXPECT_STREQ(ErrorText(13), "The end tag has not the same name as the start tag");
    EXPECT_STREQ(ErrorText(25),
                 "Processing instruction target names may not be 'XML' in any combination of "
                 "cases");
    EXPECT_STREQ(ErrorText(38), "Invalid ENTITY declatation");
    EXPECT_STREQ(ErrorText(43), "Unexpected data after the root element");
    // Codes past the end of the table, and negative codes, give an empty string rather than
    // failing.
    EXPECT_STREQ(ErrorText(45), "");
    EXPECT_STREQ(ErrorText(-1), "");
    // Every code from 0 to kLastErrorCode has a text; together with the empty text for 45, this
    // means kLastErrorCode is below 45.
    for (int code = 0; code <= kLastErrorCode; ++code) EXPECT_STRNE(ErrorText(code), "");
}

TEST(XmlReader, DocumentsThatParse) {
    // The valid documents cover both quote styles, spaces around '=', processing instructions,
    // CDATA and an empty comment. They also include an internal subset with nested content models,
    // attribute lists, general, unparsed and parameter entities, notations and a parameter entity
    // reference. The last document puts ':', '_', '-', '.' and high bytes into names.
    const char* documents[] = {
        "<?xml version='1.0'?><a/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone='no' ?>\n<a></a>\n",
        "<?xml-stylesheet href='x'?><a/>",
        "<!-- c --><?pi data?>\n<a x='1' y = \"2\" "
        "><b/>text<![CDATA[<&>]]><?p?><!----></a><!--t-->",
        "<!DOCTYPE a><a/>",
        "<!DOCTYPE a SYSTEM 'a.dtd'><a/>",
        "<!DOCTYPE a PUBLIC '-//EVO//DTD cfg 1.0//EN' \"a.dtd\" [\n"
        "  <!ELEMENT a (b|c)*>\n"
        "  <!ELEMENT b (#PCDATA)>\n"
        "  <!ELEMENT c (#PCDATA | b | d)*>\n"
        "  <!ELEMENT d ((b, c?)+, (e | f)*, g)>\n"
        "  <!ELEMENT e EMPTY>\n"
        "  <!ELEMENT f ANY>\n"
        "  <!ATTLIST a x CDATA #IMPLIED y (one|two) 'one' z NOTATION (n) #REQUIRED>\n"
        "  <!ATTLIST b id ID #REQUIRED ref IDREFS #IMPLIED f CDATA #FIXED 'v&amp;&#65;'>\n"
        "  <!ENTITY e1 'value %pe; &lt;'>\n"
        "  <!ENTITY e2 SYSTEM 'file' NDATA gif>\n"
        "  <!ENTITY % pe PUBLIC 'pub' 'sys'>\n"
        "  <!NOTATION n PUBLIC 'pub'>\n"
        "  <!NOTATION m SYSTEM 'viewer'>\n"
        "  %pe;\n"
        "]>\n<a/>",
        "<a:b_c-d.e f\xC0\xB7='1'/>",
    };
    // Each document is parsed on its own; a throw is reported with the text for its code and its
    // line.
    for (const char* doc : documents) {
        try {
            ParseText(doc);
        } catch (const ParsingException& e) {
            ADD_FAILURE() << doc << "\n-> " << ErrorText(e.code) << " at line " << e.line;
        }
    }
}

TEST(XmlReader, DeclarationAndTreeShape) {
    // A declaration, a comment and a processing instruction before the root, and a comment after
    // it, all become document children in that order.
    auto doc = ParseText(
        "<?xml version='1.1' encoding='latin1' standalone='no'?>"
        "<!--c--><?pi d?><root a='1' a='2'><x/>t<y/></root><!--end-->");
    // Values are kept as written in the declaration, and standalone='no' becomes false.
    EXPECT_EQ(doc->version, "1.1");
    EXPECT_EQ(doc->encoding, "latin1");
    EXPECT_FALSE(doc->standalone);
    ASSERT_EQ(doc->Children().size(), 4u);
    EXPECT_TRUE(doc->Children()[0]->IsType(COMMENT_NODE));
    EXPECT_TRUE(doc->Children()[1]->IsType(PROCESSING_INSTRUCTION_NODE));
    EXPECT_EQ(doc->Children()[1]->Name(), "pi");
    EXPECT_EQ(doc->Children()[1]->NodeValue(), "d");
    // The root is one of the document's own children rather than a separate node, and its parent
    // is the document.
    EXPECT_EQ(doc->Children()[2].get(), doc->Root());
    EXPECT_TRUE(doc->Children()[3]->IsType(COMMENT_NODE));
    EXPECT_EQ(doc->Root()->Parent(), doc.get());

    const Element& root = *doc->Root();
    EXPECT_EQ(root.Name(), "root");
    ASSERT_EQ(root.GetAttributes().size(), 2u);  // duplicates are kept
    EXPECT_EQ(root.AttributeValue("a"), "1");    // the first one counts
    ASSERT_EQ(root.ChildElements().size(), 2u);
    EXPECT_EQ(root.ChildElements()[1]->Name(), "y");
    // The text "t" between x and y becomes a child named "#text", so Children() counts it while
    // ChildElements() does not.
    EXPECT_EQ(root.Children()[1]->Name(), "#text");
    EXPECT_TRUE(root.IsType(ELEMENT_NODE));
    EXPECT_FALSE(root.IsType(TEXT_NODE));

    // With no declaration, the document holds version 1.0, UTF-8 and standalone true.
    auto fresh = ParseText("<a/>");
    EXPECT_EQ(fresh->version, "1.0");
    EXPECT_EQ(fresh->encoding, "UTF-8");
    EXPECT_TRUE(fresh->standalone);
}

TEST(XmlReader, AbsentAttributeIsTheSharedEmptyOne) {
    auto doc = ParseText("<a x='1'><b/></a>");
    // Any missing name returns the same empty attribute object, shared across elements and across
    // lookups.
    const Attribute& missing = doc->Root()->FindAttribute("y");
    EXPECT_EQ(missing.Name(), "");
    EXPECT_EQ(missing.TextContent(), "");
    EXPECT_EQ(&missing, &doc->Root()->ChildElements()[0]->FindAttribute("x"));
    EXPECT_EQ(&doc->Root()->FindAttribute("X"), &missing);  // names are case-sensitive
}

TEST(XmlReader, ReferencesBecomeValueNodes) {
    auto doc = ParseText("<a v='&lt;&#65;' w='x&#x41;&amp;y' n='&#321;' q='&quot;&apos;&gt;'/>");
    const Element& a = *doc->Root();
    const Attribute& v = a.FindAttribute("v");
    // A value made only of references holds one node per reference: an EntityRef for &lt; and a
    // CharRef for &#65;.
    ASSERT_EQ(v.Children().size(), 2u);
    EXPECT_NE(dynamic_cast<const EntityRef*>(v.Children()[0].get()), nullptr);
    EXPECT_EQ(v.Children()[0]->Name(), "lt");
    EXPECT_NE(dynamic_cast<const CharRef*>(v.Children()[1].get()), nullptr);
    EXPECT_TRUE(v.Children()[1]->IsType(REFERENCE_NODE));
    EXPECT_EQ(v.TextContent(), "<A");
    EXPECT_EQ(a.AttributeValue("w"), "xA&y");
    // Text runs become nodes too: "x", the A, the &amp; and "y" make four children.
    EXPECT_EQ(a.FindAttribute("w").Children().size(), 4u);
    // &#321; is 0x141; keeping the low byte gives 0x41.
    EXPECT_EQ(a.AttributeValue("n"), "A");  // only the low 8 bits count
    EXPECT_EQ(a.AttributeValue("q"), "\"'>");
}

TEST(XmlReader, WhiteSpaceInTextContent) {
    // Without xml:space='preserve', text is trimmed and inner runs collapse to one space, and
    // attribute values are trimmed.
    auto doc = ParseText(
        "<r><a v='  x  '>  x   y </a><b xml:space='preserve'>  x   y </b>"
        "<c v='a\tb\nc'>p<i> q </i>r<!--s--></c></r>");
    auto children = doc->Root()->ChildElements();
    EXPECT_EQ(children[0]->AttributeValue("v"), "x");
    EXPECT_EQ(children[0]->TextContent(), "x y");
    // xml:space='preserve' keeps the text exactly as written.
    EXPECT_TRUE(children[1]->PreserveSpace());
    EXPECT_EQ(children[1]->TextContent(), "  x   y ");
    EXPECT_EQ(children[2]->AttributeValue("v"), "a\tb\nc");  // no normalisation inside
    EXPECT_EQ(children[2]->TextContent(), "pqrs");           // comments count too
    // At document level the pieces "x y", "  x   y " and "pqrs" are joined and collapsed once
    // more, so the preserved spacing does not survive here.
    EXPECT_EQ(doc->TextContent(), "x y x y pqrs");
}

TEST(XmlReader, NestingIsBounded) {
    std::string ok, deep;
    // Exactly kMaxDepth nested elements are accepted; wrapping them in one more element goes past
    // the limit.
    for (int i = 0; i < Parser::kMaxDepth; ++i) ok += "<a>";
    for (int i = 0; i < Parser::kMaxDepth; ++i) ok += "</a>";
    EXPECT_NO_THROW(ParseText(ok));
    deep = "<b>" + ok + "</b>";
    try {
        ParseText(deep);
        ADD_FAILURE();
    } catch (const ParsingException& e) {
        EXPECT_EQ(e.code, ERR_TOO_DEEP);
    }
    // 1000 open groups in a content model hit the same depth limit before the text runs out. The
    // error is therefore the depth one and not an unexpected end.
    std::string groups = "<!DOCTYPE a [<!ELEMENT a ";
    for (int i = 0; i < 1000; ++i) groups += "(";
    try {
        ParseText(groups);
        ADD_FAILURE();
    } catch (const ParsingException& e) {
        EXPECT_EQ(e.code, ERR_TOO_DEEP);
    }
}

TEST(XmlReader, CloneAndWriteKeepTheTree) {
    const std::string text =
        "<?xml version='1.0'?><!--c--><r a='1 &lt; 2' b=\"&quot;\"><x>t&amp;u<![CDATA[<>]]>"
        "<?p d?></x><y/></r>";
    // Writing is stable: the original tree, its clone and a reparse of the written text all
    // produce identical output.
    auto doc = ParseText(text);
    std::string first;
    doc->Write(first);
    // Clone returns a node, which is cast back to Document below to reach the root.
    auto copy = doc->Clone(nullptr);
    std::string second;
    copy->Write(second);
    EXPECT_EQ(first, second);
    auto reread = ParseText(first);
    std::string third;
    reread->Write(third);
    EXPECT_EQ(first, third);
    // The escaped &lt; in the attribute value reads back as '<' after the round trip.
    EXPECT_EQ(reread->Root()->AttributeValue("a"), "1 < 2");
    EXPECT_EQ(static_cast<Document&>(*copy).Root()->Name(), "r");
}

TEST(XmlReader, EntityNodeForAnUnknownNameThrows) {
    // Constructing an EntityRef checks the name: an unknown one throws, and a known one resolves
    // to its character.
    EXPECT_THROW(EntityRef("nbsp"), InvalidRefException);
    EXPECT_EQ(EntityRef("amp").NodeValue(), "&");
}

}  // namespace
}  // namespace XML
