// A small non-validating XML 1.0 reader for 7-bit documents held in memory.
// It checks the whole grammar, the document type declaration included (which
// is then discarded: only the five predefined entities exist), and builds the
// node tree of Elements.h. A syntax error throws ParsingException with its
// code, line and column; nothing is kept of the partial tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "evo2/xml/elements.h"

namespace XML {

enum ErrorCode : uint8_t {
    ERR_NONE = 0,
    ERR_UNEXPECTED_END = 1,
    ERR_ILLEGAL_CHARACTER = 2,
    ERR_NO_EQUAL_SIGN = 3,
    ERR_ATTRIBUTE_VALUE = 4,
    ERR_UNEXPECTED_TAG = 5,
    ERR_INVALID_REFERENCE = 6,
    ERR_HEX_NUMBER = 7,
    ERR_DECIMAL_NUMBER = 8,
    ERR_UNKNOWN_ENTITY = 9,
    ERR_TAG_NAME = 10,
    ERR_EMPTY_TAG = 11,
    ERR_END_TAG = 12,
    ERR_END_TAG_NAME = 13,
    ERR_MARKUP = 14,
    ERR_CDATA_END_IN_CONTENT = 15,
    ERR_NO_ROOT = 16,
    ERR_XML_DECL_VERSION = 17,
    ERR_XML_DECL_END = 18,
    ERR_ENCODING_DECL = 19,
    ERR_ENCODING_NAME = 20,
    ERR_STANDALONE_DECL = 21,
    ERR_STANDALONE_VALUE = 22,
    ERR_DOUBLE_HYPHEN = 23,
    ERR_PI_TARGET = 24,
    ERR_PI_TARGET_XML = 25,
    ERR_DOCTYPE = 26,
    ERR_PARAMETER_ENTITY = 27,
    ERR_PUBID_CHARACTER = 28,
    ERR_ELEMENT_DECL = 29,
    ERR_CHOICE_EXPECTED = 30,
    ERR_SEQUENCE_EXPECTED = 31,
    ERR_CONTENT_PARTICLE = 32,
    ERR_ATTLIST_DECL = 33,
    ERR_ATTRIBUTE_DEF = 34,
    ERR_NOTATION_TYPE = 35,
    ERR_ENUMERATION = 36,
    ERR_FIXED = 37,
    ERR_ENTITY_DECL = 38,
    ERR_NDATA = 39,
    ERR_NOTATION_DECL = 40,
    ERR_SYSTEM_LITERAL = 41,
    ERR_PUBLIC_LITERAL = 42,
    ERR_DATA_AFTER_ROOT = 43,
    // Elements or content-model groups nested deeper than Parser::kMaxDepth:
    // a bound so that no input can exhaust the stack.
    ERR_TOO_DEEP = 44,
};
constexpr int kLastErrorCode = ERR_TOO_DEEP;

// The text shown for an error code, "" for a code outside the list.
const char* ErrorText(int code);

class Parser {
  public:
    static constexpr int kMaxDepth = 256;

    // Parses `length` bytes (a zero byte among them ends the text). Returns
    // the document, owned by the caller, or throws ParsingException.
    std::unique_ptr<Document> Parse(const char* text, size_t length);

  private:
    struct Position {
        const char* pos;
        int line;
        int column;
    };

    char Get();
    void Unget() { Restore(back_); }
    char Peek();
    Position Save() const { return {pos_, line_, column_}; }
    void Restore(const Position& p);
    bool Match(const char* literal);
    bool LookingAt(const char* literal);
    bool SkipSpace();
    [[noreturn]] void Fail(uint8_t code) const;

    std::string ReadName();
    std::string ReadNameToken();
    void Eq(uint8_t code);

    void ParseXmlDecl(Document& doc);
    void ParseMisc(NodeContainer& parent);
    std::unique_ptr<Node> ParseComment();
    std::unique_ptr<Node> ParsePi();
    std::unique_ptr<Node> ParseCData();
    Element& ParseElement(NodeContainer& parent);
    void ParseAttribute(Element& element);
    void ReadAttributeValue(char quote, NodeContainer& into);
    void ParseContent(Element& element);
    std::unique_ptr<Node> ParseReference();

    void ParseDoctype();
    void ParseInternalSubset();
    void ParseExternalId(bool publicAlone);
    void ReadSystemLiteral();
    void ReadPublicLiteral();
    void ReadParameterReference(uint8_t code);
    void ParseElementDecl();
    void ParseMixed();
    void ParseGroup();
    void ParseQuantifier();
    void ParseAttlistDecl();
    void ParseEnumeration(bool names, uint8_t code);
    void ParseEntityDecl();
    void ReadEntityValue(char quote);
    void ParseNotationDecl();
    void Enter();
    void Leave() { --depth_; }

    const char* start_ = nullptr;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    int line_ = 1;
    int column_ = 0;
    Position back_{};  // before the last character read: one step back
    int depth_ = 0;
};

}  // namespace XML
