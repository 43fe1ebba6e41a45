/*
 * Reads XML text into a Document tree by recursive descent, with one method per construct. Parse
 * sets the cursor up, then reads an optional XML declaration, comments and processing
 * instructions, an optional DOCTYPE, one root element and trailing misc. Get is the only method
 * that moves the cursor forward: it folds line breaks and keeps line and column, while Peek, Match
 * and LookingAt save and restore the position so lookahead consumes nothing. Every error throws
 * ParsingException through Fail at the current position. Character data collects in a string and
 * becomes a Text node through FlushText only when markup or a reference interrupts it.
 */
#include "evo2/xml/reader.h"

#include <cstring>

namespace XML {

namespace {

// Texts indexed by the ERR_ codes given to Fail, entry 0 for no error; a new code needs its text
// at the same index, and the static_assert checks only the count.
constexpr const char* kErrorTexts[] = {
    "No error",
    "Unexpected end of document",
    "Unlegal character",
    "There is no equal sign",
    "Invalid value of the attribute",
    "Unexpected tag",
    "Invalid reference",
    "Invalid hexadecimal number",
    "Invalid decimal number",
    "Unknown entity reference",
    "Invalid name of tag",
    "Invalid empty tag",
    "Invalid End tag",
    "The end tag has not the same name as the start tag",
    "Invalid or unknown markup",
    "']]>' is not allowed here",
    "The document has no root (element)",
    "Invalid XML declaration (version)",
    "Invalid end of XML declaration",
    "Invalid encoding declaration",
    "Invalid name of encoding",
    "Invalid standalone declaration",
    "Invalid standalone value. Must be 'yes' or 'no'",
    "'--' is not allowed in the content of a comment",
    "Invalid Processing instruction target name",
    "Processing instruction target names may not be 'XML' in any combination of cases",
    "Error in DOCTYPE declaration",
    "Invalid parameter entity",
    "Invalid character in PUBLIC literal",
    "Invalid ELEMENT declaration",
    "'|' is expected here",
    "',' is expected here",
    "Invalid content particle",
    "Invalid ATTLIST declaration",
    "Invalid definition of attribute",
    "Invalid NOTATION type",
    "Invalid enumeration",
    "Invalid #FIXED declaration",
    "Invalid ENTITY declatation",
    "Invalid NDATA declaration",
    "Invalid NOTATION declaration",
    "Invalid SYSTEM literal",
    "Invalid PUBLIC literal",
    "Unexpected data after the root element",
    "Elements are nested too deeply",
};
static_assert(std::size(kErrorTexts) == kLastErrorCode + 1);

// Characters allowed outside names: tab, line feed, carriage return, 32..127.
bool IsChar(char ch) {
    // The cast makes bytes above 127 compare as 128..255 rather than negative, so any byte above
    // 127 (0xC3 gives 195) is rejected in text, comments and literals.
    const auto c = static_cast<unsigned char>(ch);
    return c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 127);
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    // Only reached after IsHexDigit. OR with 0x20 lowercases a letter: 'F' (70) | 32 is 'f' (102),
    // and 102 - 97 + 10 gives 15.
    return (c | 0x20) - 'a' + 10;
}

bool IsNameStart(char c) {
    return IsLetter(c) || c == '_' || c == ':';
}

bool IsNameChar(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes 183, 192..214, 216..246 and 248..255 count as name characters, so such bytes may
    // follow the first character of a name but never start one, since IsNameStart is ASCII only.
    return IsLetter(ch) || IsDigit(ch) || ch == '-' || ch == '.' || ch == ':' || ch == '_' ||
           c == 183 || (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || c >= 248;
}

bool IsVersionChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == ':' || c == '_';
}

bool IsPubidChar(char c) {
    // The c != 0 test is needed because strchr also finds the terminating null, which would make
    // byte 0 a public-id character.
    return IsLetter(c) || IsDigit(c) || (c != 0 && std::strchr(" \r\n-'()+,./:=?;!*#@$_%", c));
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

void FlushText(std::string& run, NodeContainer& into) {
    // An empty run adds nothing, so two references in a row leave no empty Text node between them.
    if (run.empty()) return;
    into.Append(std::make_unique<Text>(std::move(run)));
    // A moved-from string has no guaranteed contents; clearing it makes the run reusable for the
    // next text.
    run.clear();
}

}  // namespace

const char* ErrorText(int code) {
    // Codes outside the table give an empty string instead of reading past its end.
    return code >= 0 && code <= kLastErrorCode ? kErrorTexts[code] : "";
}

const char* ParsingException::what() const noexcept {
    return ErrorText(code);
}

// ---- reading characters

char Parser::Get() {
    // back_ keeps the position before the last character read, even at the end.
    back_ = Save();
    // 0 means end of input to every caller; Parse moves end_ to the first NUL byte, so 0 never
    // comes from the text itself.
    if (pos_ >= end_) return 0;
    char c = *pos_++;
    // CR and CR LF both become one LF, so "a\r\nb" advances pos_ by two and counts one line break.
    if (c == '\r') {
        if (pos_ < end_ && *pos_ == '\n') ++pos_;
        c = '\n';
    }
    if (c == '\n') {
        // Column 0 means nothing read on this line yet; the first character of a line is column 1.
        ++line_;
        column_ = 0;
    } else {
        ++column_;
    }
    return c;
}

char Parser::Peek() {
    // Reads through Get so the same CR folding applies, then restores both the cursor and back_,
    // so a Peek leaves the step-back point unchanged.
    const Position here = Save(), back = back_;
    const char c = Get();
    Restore(here);
    back_ = back;
    return c;
}

void Parser::Restore(const Position& p) {
    pos_ = p.pos;
    line_ = p.line;
    column_ = p.column;
}

// A partial match restores the start and consumes nothing. Since Get folds CR, a "\r" in the input
// matches "\n" in a literal.
bool Parser::Match(const char* literal) {
    const Position here = Save();
    for (const char* p = literal; *p; ++p) {
        if (Get() != *p) {
            Restore(here);
            return false;
        }
    }
    return true;
}

bool Parser::LookingAt(const char* literal) {
    const Position here = Save();
    const bool found = Match(literal);
    Restore(here);
    return found;
}

// Returns whether at least one white-space character was consumed; callers use this to demand
// space between tokens.
bool Parser::SkipSpace() {
    bool any = false;
    while (IsWhiteSpace(Peek())) {
        Get();
        any = true;
    }
    return any;
}

void Parser::Fail(uint8_t code) const {
    // Line and column are those after the last character read, that is where the error was
    // noticed.
    throw ParsingException(code, line_, column_);
}

void Parser::Enter() {
    // depth_ counts open elements and content-model groups together; passing kMaxDepth fails
    // before the recursion goes deeper.
    if (++depth_ > kMaxDepth) Fail(ERR_TOO_DEEP);
}

std::string Parser::ReadName() {
    std::string name;
    // Consumes nothing and returns empty when the next character cannot start a name; callers
    // treat empty as an error.
    if (!IsNameStart(Peek())) return name;
    while (IsNameChar(Peek())) name += Get();
    return name;
}

std::string Parser::ReadNameToken() {
    std::string token;
    while (IsNameChar(Peek())) token += Get();
    return token;
}

void Parser::Eq(uint8_t code) {
    SkipSpace();
    // Spaces on either side of '=' are optional; the code argument lets each caller pick its
    // error.
    if (Get() != '=') Fail(code);
    SkipSpace();
}

// ---- document

std::unique_ptr<Document> Parser::Parse(const char* text, size_t length) {
    // A null text is read as empty input, which then fails with ERR_NO_ROOT.
    if (!text) length = 0;
    start_ = pos_ = text;
    // The input ends at the first NUL byte: with length 7, "<a/>\0xy" parses as "<a/>" and the
    // bytes after the NUL are never looked at.
    const void* zero = length ? std::memchr(text, 0, length) : nullptr;
    end_ = zero ? static_cast<const char*>(zero) : text + length;
    line_ = 1;
    column_ = 0;
    back_ = Save();
    depth_ = 0;

    auto doc = std::make_unique<Document>();
    // The XML declaration counts only at the very first byte; "<?xml-..." is
    // an ordinary processing instruction.
    if (Match("<?xml")) {
        // "<?xml" followed by a name character, as in "<?xml-stylesheet", is a processing
        // instruction: the cursor goes back to the first byte and ParseMisc reads it.
        if (IsNameChar(Peek()))
            Restore({start_, 1, 0});
        else
            ParseXmlDecl(*doc);
    }
    ParseMisc(*doc);
    if (Match("<!DOCTYPE")) {
        ParseDoctype();
        ParseMisc(*doc);
    }
    const Position here = Save();
    // The root must begin with '<' and a name-start character; empty input or text before the root
    // fails here. Get then consumes '<', because ParseElement starts at the name.
    const bool element = Get() == '<' && IsNameStart(Peek());
    Restore(here);
    if (!element) Fail(ERR_NO_ROOT);
    Get();
    // The document owns the element through its children; root_ only points at it.
    doc->SetRoot(&ParseElement(*doc));
    ParseMisc(*doc);
    // Anything besides space, comments and processing instructions after the root fails, e.g.
    // "<a/><b/>".
    if (pos_ < end_) Fail(ERR_DATA_AFTER_ROOT);
    return doc;
}

void Parser::ParseXmlDecl(Document& doc) {
    // "<?xml?>" fails here: at least one space and then "version" are required.
    if (!SkipSpace() || !Match("version")) Fail(ERR_XML_DECL_VERSION);
    Eq(ERR_NO_EQUAL_SIGN);
    const char quote = Get();
    if (!IsQuote(quote)) Fail(ERR_XML_DECL_VERSION);
    std::string version;
    while (IsVersionChar(Peek())) version += Get();
    // Fails on an empty version or a closing quote that differs, as in version="1.0'.
    if (version.empty() || Get() != quote) Fail(ERR_XML_DECL_VERSION);
    doc.version = version;

    // If the space is not followed by "encoding", the cursor goes back so the same space can
    // precede "standalone".
    Position here = Save();
    if (SkipSpace() && Match("encoding")) {
        Eq(ERR_NO_EQUAL_SIGN);
        const char q = Get();
        if (!IsQuote(q)) Fail(ERR_ENCODING_DECL);
        std::string name;
        // An encoding name must start with a letter, then letters, digits, '-', '.' or '_'.
        if (!IsLetter(Peek())) Fail(ERR_ENCODING_NAME);
        while (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '-' || Peek() == '.' ||
               Peek() == '_')
            name += Get();
        if (Get() != q) Fail(ERR_ENCODING_NAME);
        doc.encoding = name;
    } else {
        Restore(here);
    }

    here = Save();
    if (SkipSpace() && Match("standalone")) {
        Eq(ERR_NO_EQUAL_SIGN);
        const char q = Get();
        if (!IsQuote(q)) Fail(ERR_STANDALONE_DECL);
        // The match is case sensitive; "Yes" fails with ERR_STANDALONE_VALUE.
        if (Match("yes"))
            doc.standalone = true;
        else if (Match("no"))
            doc.standalone = false;
        else
            Fail(ERR_STANDALONE_VALUE);
        if (Get() != q) Fail(ERR_STANDALONE_VALUE);
    } else {
        Restore(here);
    }

    SkipSpace();
    if (!Match("?>")) Fail(ERR_XML_DECL_END);
}

void Parser::ParseMisc(NodeContainer& parent) {
    for (;;) {
        // Stops before anything that is not a comment or processing instruction, having consumed
        // only leading space.
        SkipSpace();
        if (Match("<!--"))
            parent.Append(ParseComment());
        else if (Match("<?"))
            parent.Append(ParsePi());
        else
            return;
    }
}

std::unique_ptr<Node> Parser::ParseComment() {
    std::string text;
    for (;;) {
        const char c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        // "--" ends the comment only when '>' follows; "a--b-->" fails at the "--" after "a". The
        // closing "-->" is not part of the text.
        if (c == '-' && Peek() == '-') {
            Get();
            if (Get() != '>') Fail(ERR_DOUBLE_HYPHEN);
            return std::make_unique<Comment>(std::move(text));
        }
        if (!IsChar(c)) Fail(ERR_ILLEGAL_CHARACTER);
        text += c;
    }
}

std::unique_ptr<Node> Parser::ParsePi() {
    std::string target = ReadName();
    if (target.empty()) Fail(ERR_PI_TARGET);
    // Rejects a target of exactly x, m, l in any case (OR 0x20 lowercases ASCII letters);
    // "xml-foo" or "xmlns" pass.
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l')
        Fail(ERR_PI_TARGET_XML);
    // Space between target and data is dropped, not kept in the data.
    SkipSpace();
    std::string data;
    // "?>" is tested before each character, so data ends at the first "?>".
    while (!Match("?>")) {
        const char c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        if (!IsChar(c)) Fail(ERR_ILLEGAL_CHARACTER);
        data += c;
    }
    return std::make_unique<Pi>(std::move(target), std::move(data));
}

std::unique_ptr<Node> Parser::ParseCData() {
    std::string text;
    // No markup or references are recognised inside CDATA; only "]]>" ends it.
    while (!Match("]]>")) {
        const char c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        if (!IsChar(c)) Fail(ERR_ILLEGAL_CHARACTER);
        text += c;
    }
    return std::make_unique<CData>(std::move(text));
}

// ---- elements

Element& Parser::ParseElement(NodeContainer& parent) {
    // Called after '<' is consumed, with the cursor on the name.
    Enter();
    std::string name = ReadName();
    if (name.empty()) Fail(ERR_TAG_NAME);
    // Append returns the node it was given, so the cast matches the Element just made; appending
    // first gives attributes and content a node the parent already owns.
    auto& element =
        static_cast<Element&>(parent.Append(std::make_unique<Element>(std::move(name))));
    for (;;) {
        // Each attribute needs space before it: "<a b='1'c='2'>" fails at c with ERR_END_TAG.
        const bool space = SkipSpace();
        const char c = Peek();
        if (c == '/') {
            Get();
            // "/" must be followed at once by ">"; an empty-element tag has no content.
            if (Get() != '>') Fail(ERR_EMPTY_TAG);
            Leave();
            return element;
        }
        if (c == '>') {
            Get();
            break;
        }
        if (!space || !IsNameStart(c)) Fail(ERR_END_TAG);
        ParseAttribute(element);
    }
    ParseContent(element);
    Leave();
    return element;
}

void Parser::ParseAttribute(Element& element) {
    // ParseElement has checked for a name start already, so the name read here is never empty.
    auto attribute = std::make_unique<Attribute>(ReadName());
    Eq(ERR_NO_EQUAL_SIGN);
    const char quote = Get();
    if (!IsQuote(quote)) Fail(ERR_ATTRIBUTE_VALUE);
    // The value is stored as child nodes of the attribute.
    ReadAttributeValue(quote, *attribute);
    element.AddAttribute(std::move(attribute));
}

// Also reads ATTLIST default values into a throwaway container. The run is flushed before each
// reference to keep order: "a&amp;b" gives Text "a", an EntityRef and Text "b".
void Parser::ReadAttributeValue(char quote, NodeContainer& into) {
    std::string run;
    for (;;) {
        const char c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        if (c == quote) break;
        if (c == '<') Fail(ERR_UNEXPECTED_TAG);
        if (c == '&') {
            FlushText(run, into);
            into.Append(ParseReference());
            continue;
        }
        if (!IsChar(c)) Fail(ERR_ILLEGAL_CHARACTER);
        run += c;
    }
    FlushText(run, into);
}

// White space is kept as written; normalising happens later in TextContent. Returns after the
// matching end tag.
void Parser::ParseContent(Element& element) {
    std::string run;
    for (;;) {
        const char c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        if (c == '<') {
            FlushText(run, element);
            if (Match("/")) {
                const std::string name = ReadName();
                if (name.empty()) Fail(ERR_TAG_NAME);
                // Names compare exactly, so "<a></A>" fails with ERR_END_TAG_NAME.
                if (name != element.Name()) Fail(ERR_END_TAG_NAME);
                SkipSpace();
                if (Get() != '>') Fail(ERR_END_TAG);
                return;
            }
            if (Match("!--"))
                element.Append(ParseComment());
            else if (Match("![CDATA["))
                element.Append(ParseCData());
            else if (Match("?"))
                element.Append(ParsePi());
            else if (IsNameStart(Peek()))
                ParseElement(element);
            else
                Fail(ERR_MARKUP);
            continue;
        }
        if (c == '&') {
            FlushText(run, element);
            element.Append(ParseReference());
            continue;
        }
        // Match consumes only when both "]>" follow, so a lone ']' or "]]x" stays text while "]]>"
        // fails.
        if (c == ']' && Match("]>")) Fail(ERR_CDATA_END_IN_CONTENT);
        if (!IsChar(c)) Fail(ERR_ILLEGAL_CHARACTER);
        run += c;
    }
}

// After "&": a character reference or one of the predefined entities.
std::unique_ptr<Node> Parser::ParseReference() {
    char c = Get();
    if (c == 0) Fail(ERR_UNEXPECTED_END);
    if (c == '#') {
        uint32_t value = 0;  // only the low 8 bits count, so wrapping is harmless
        c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        // Only lowercase 'x' starts a hex reference; "&#X41;" fails as a bad decimal number.
        if (c == 'x') {
            if (!IsHexDigit(Peek())) Fail(Peek() == 0 ? ERR_UNEXPECTED_END : ERR_HEX_NUMBER);
            while (IsHexDigit(Peek())) value = value * 16 + HexValue(Get());
        } else if (IsDigit(c)) {
            // "&#65;" gives 65, 'A'. "&#321;" gives 321, whose low byte 321 - 256 is also 65.
            value = c - '0';
            while (IsDigit(Peek())) value = value * 10 + (Get() - '0');
        } else {
            Fail(ERR_DECIMAL_NUMBER);
        }
        c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        if (c != ';') Fail(ERR_INVALID_REFERENCE);
        const char ch = static_cast<char>(value & 0xFF);
        // A low byte of 0, a control character or above 127 fails, e.g. "&#0;" or "&#200;".
        if (!IsChar(ch)) Fail(ERR_ILLEGAL_CHARACTER);
        return std::make_unique<CharRef>(ch);
    }
    if (!IsNameStart(c)) Fail(ERR_INVALID_REFERENCE);
    // The first character is handed back so ReadName reads the whole name.
    Unget();
    const std::string name = ReadName();
    c = Get();
    if (c == 0) Fail(ERR_UNEXPECTED_END);
    if (c != ';') Fail(ERR_INVALID_REFERENCE);
    // Unknown names fail here with a ParsingException, before EntityRef's constructor could throw
    // InvalidRefException.
    if (!EntityRef::Predefined(name)) Fail(ERR_UNKNOWN_ENTITY);
    return std::make_unique<EntityRef>(name);
}

// ---- document type declaration: checked, then forgotten

void Parser::ParseDoctype() {
    // The DOCTYPE is only checked for syntax; nothing from it is stored in the document.
    if (!SkipSpace() || ReadName().empty()) Fail(ERR_DOCTYPE);
    // The external id needs space between the name and SYSTEM or PUBLIC.
    if (SkipSpace() && (LookingAt("SYSTEM") || LookingAt("PUBLIC"))) {
        ParseExternalId(false);
        SkipSpace();
    }
    if (Peek() == '[') {
        Get();
        ParseInternalSubset();
        SkipSpace();
    }
    if (Get() != '>') Fail(ERR_DOCTYPE);
}

// Loops over declarations and parameter references until ']'.
void Parser::ParseInternalSubset() {
    for (;;) {
        SkipSpace();
        const char c = Peek();
        if (c == ']') {
            Get();
            return;
        }
        if (c == '%') {
            Get();
            ReadParameterReference(ERR_PARAMETER_ENTITY);
        } else if (Match("<!ELEMENT")) {
            ParseElementDecl();
        } else if (Match("<!ATTLIST")) {
            ParseAttlistDecl();
        } else if (Match("<!ENTITY")) {
            ParseEntityDecl();
        } else if (Match("<!NOTATION")) {
            ParseNotationDecl();
        } else {
            Fail(ERR_DOCTYPE);
        }
    }
}

// "SYSTEM" S literal | "PUBLIC" S public-literal S literal. A notation may
// give the public literal alone.
void Parser::ParseExternalId(bool publicAlone) {
    if (Match("SYSTEM")) {
        if (!SkipSpace()) Fail(ERR_SYSTEM_LITERAL);
        ReadSystemLiteral();
        return;
    }
    if (!Match("PUBLIC")) Fail(ERR_SYSTEM_LITERAL);
    if (!SkipSpace()) Fail(ERR_PUBLIC_LITERAL);
    ReadPublicLiteral();
    if (publicAlone) {
        // When no system literal follows, the cursor goes back so the caller still sees the space.
        const Position here = Save();
        if (SkipSpace() && IsQuote(Peek()))
            ReadSystemLiteral();
        else
            Restore(here);
        return;
    }
    if (!SkipSpace()) Fail(ERR_SYSTEM_LITERAL);
    ReadSystemLiteral();
}

void Parser::ReadSystemLiteral() {
    // Any allowed character up to the matching quote, so the other quote kind may appear inside.
    const char quote = Get();
    if (!IsQuote(quote)) Fail(ERR_SYSTEM_LITERAL);
    for (;;) {
        const char c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        if (c == quote) return;
        if (!IsChar(c)) Fail(ERR_ILLEGAL_CHARACTER);
    }
}

void Parser::ReadPublicLiteral() {
    const char quote = Get();
    if (!IsQuote(quote)) Fail(ERR_PUBLIC_LITERAL);
    for (;;) {
        const char c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        if (c == quote) return;
        if (!IsPubidChar(c)) Fail(ERR_PUBID_CHARACTER);
    }
}

// After "%": a name and ";".
void Parser::ReadParameterReference(uint8_t code) {
    // No space is allowed between '%', the name and ';'.
    if (ReadName().empty() || Get() != ';') Fail(code);
}

void Parser::ParseElementDecl() {
    if (!SkipSpace() || ReadName().empty() || !SkipSpace()) Fail(ERR_ELEMENT_DECL);
    // EMPTY and ANY take nothing further.
    if (Match("EMPTY") || Match("ANY")) {
    } else if (Match("(")) {
        SkipSpace();
        if (Match("#PCDATA"))
            ParseMixed();
        else
            ParseGroup();
    } else {
        Fail(ERR_ELEMENT_DECL);
    }
    SkipSpace();
    if (Get() != '>') Fail(ERR_ELEMENT_DECL);
}

// After "(#PCDATA": ")" or ")*", or "| name"... ")*".
void Parser::ParseMixed() {
    // "(#PCDATA)" may be followed by '*'; once names follow, as in "(#PCDATA|b|c)*", the ")*" is
    // required.
    bool names = false;
    for (;;) {
        SkipSpace();
        const char c = Get();
        if (c == ')') {
            if (names && Get() != '*') Fail(ERR_ELEMENT_DECL);
            if (!names) Match("*");
            return;
        }
        if (c != '|') Fail(ERR_CHOICE_EXPECTED);
        SkipSpace();
        if (ReadName().empty()) Fail(ERR_ELEMENT_DECL);
        names = true;
    }
}

// After "(": particles separated all by "|" or all by ",", then ")".
void Parser::ParseGroup() {
    // Nested parentheses count toward the same depth limit as elements.
    Enter();
    char separator = 0;
    for (;;) {
        if (Match("(")) {
            SkipSpace();
            ParseGroup();
        } else if (ReadName().empty()) {
            Fail(ERR_CONTENT_PARTICLE);
        } else {
            ParseQuantifier();
        }
        SkipSpace();
        const char c = Get();
        if (c == ')') break;
        if (c != '|' && c != ',') Fail(ERR_CONTENT_PARTICLE);
        // The first separator fixes the group's kind: "(a,b|c)" fails with ERR_SEQUENCE_EXPECTED.
        if (separator == 0) separator = c;
        if (c != separator) Fail(separator == '|' ? ERR_CHOICE_EXPECTED : ERR_SEQUENCE_EXPECTED);
        SkipSpace();
    }
    // A quantifier after ')' applies to the whole group.
    ParseQuantifier();
    Leave();
}

// At most one of '?', '*' or '+', and it may be absent.
void Parser::ParseQuantifier() {
    const char c = Peek();
    if (c == '?' || c == '*' || c == '+') Get();
}

void Parser::ParseAttlistDecl() {
    if (!SkipSpace() || ReadName().empty()) Fail(ERR_ATTLIST_DECL);
    for (;;) {
        const bool space = SkipSpace();
        // ">" ends the list; every attribute definition needs space before it.
        if (Match(">")) return;
        if (!space || ReadName().empty()) Fail(ERR_ATTLIST_DECL);
        if (!SkipSpace()) Fail(ERR_ATTRIBUTE_DEF);
        // The longer keywords first: "IDREFS" before "IDREF" before "ID".
        if (Match("CDATA") || Match("IDREFS") || Match("IDREF") || Match("ID") ||
            Match("ENTITIES") || Match("ENTITY") || Match("NMTOKENS") || Match("NMTOKEN")) {
        } else if (Match("NOTATION")) {
            if (!SkipSpace() || !Match("(")) Fail(ERR_NOTATION_TYPE);
            ParseEnumeration(true, ERR_NOTATION_TYPE);
        } else if (Match("(")) {
            ParseEnumeration(false, ERR_ENUMERATION);
        } else {
            Fail(ERR_ATTRIBUTE_DEF);
        }
        if (!SkipSpace()) Fail(ERR_ATTRIBUTE_DEF);
        // #REQUIRED and #IMPLIED take no default value; otherwise a quoted default follows, after
        // #FIXED and a space if given.
        if (Match("#REQUIRED") || Match("#IMPLIED")) continue;
        if (Match("#FIXED") && !SkipSpace()) Fail(ERR_FIXED);
        const char quote = Get();
        if (!IsQuote(quote)) Fail(ERR_ATTRIBUTE_DEF);
        // The default goes through the same checks as attribute values, references included, into
        // an attribute that is then dropped.
        Attribute discarded;
        ReadAttributeValue(quote, discarded);
    }
}

// After "(": names or name tokens separated by "|", then ")".
void Parser::ParseEnumeration(bool names, uint8_t code) {
    for (;;) {
        SkipSpace();
        // NOTATION types need real names; enumerations accept name tokens.
        if ((names ? ReadName() : ReadNameToken()).empty()) Fail(code);
        SkipSpace();
        const char c = Get();
        if (c == ')') return;
        if (c != '|') Fail(code);
    }
}

void Parser::ParseEntityDecl() {
    if (!SkipSpace()) Fail(ERR_ENTITY_DECL);
    // '%' marks a parameter entity and must be followed by space.
    const bool parameter = Match("%");
    if (parameter && !SkipSpace()) Fail(ERR_ENTITY_DECL);
    if (ReadName().empty() || !SkipSpace()) Fail(ERR_ENTITY_DECL);
    if (IsQuote(Peek())) {
        ReadEntityValue(Get());
    } else if (LookingAt("SYSTEM") || LookingAt("PUBLIC")) {
        ParseExternalId(false);
        const Position here = Save();
        // NDATA applies only to general entities; otherwise the cursor goes back so the space
        // stays for the closing check.
        if (!parameter && SkipSpace() && Match("NDATA")) {
            if (!SkipSpace() || ReadName().empty()) Fail(ERR_NDATA);
        } else {
            Restore(here);
        }
    } else {
        Fail(ERR_ENTITY_DECL);
    }
    SkipSpace();
    if (Get() != '>') Fail(ERR_ENTITY_DECL);
}

// Checks references and drops them; '&' goes through ParseReference, so an entity value naming
// anything but the five predefined entities fails.
void Parser::ReadEntityValue(char quote) {
    for (;;) {
        const char c = Get();
        if (c == 0) Fail(ERR_UNEXPECTED_END);
        if (c == quote) return;
        if (c == '%') {
            ReadParameterReference(ERR_INVALID_REFERENCE);
        } else if (c == '&') {
            ParseReference();
        } else if (!IsChar(c)) {
            Fail(ERR_ILLEGAL_CHARACTER);
        }
    }
}

void Parser::ParseNotationDecl() {
    // A notation may give a PUBLIC literal without a system literal.
    if (!SkipSpace() || ReadName().empty() || !SkipSpace()) Fail(ERR_NOTATION_DECL);
    if (!LookingAt("SYSTEM") && !LookingAt("PUBLIC")) Fail(ERR_NOTATION_DECL);
    ParseExternalId(true);
    SkipSpace();
    if (Get() != '>') Fail(ERR_NOTATION_DECL);
}

}  // namespace XML
