/*
 * A small XML tree: containers own their children through unique_ptr and set each child's parent
 * on Append, and every node can clone itself under a new parent and write itself back as XML text.
 * Text content is gathered from the children, whitespace-normalized for elements and documents,
 * trimmed for attributes, and kept as is under xml:space="preserve". Writing escapes markup
 * characters in text, double quotes only inside attribute values, and emits CDATA, comments and
 * processing instructions raw.
 */
#include "evo2/xml/elements.h"

namespace XML {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Collapses each whitespace run into one space and drops leading and trailing runs: "  a \n b  "
// becomes "a b". A pending space is written only before a following non-space character.
std::string Normalize(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (char c : text) {
        if (IsWhiteSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

std::string Trim(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && IsWhiteSpace(text[first])) ++first;
    while (last > first && IsWhiteSpace(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

namespace {

// Apostrophes are never escaped; a double quote becomes &quot; only in attribute values and
// otherwise falls through to the plain copy.
void Escape(std::string_view text, std::string& out, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default:
                out += c;
        }
    }
}

}  // namespace

// ---- containers

Node& NodeContainer::Append(std::unique_ptr<Node> node) {
    // The parent is set before the move; the returned reference stays valid as the vector grows,
    // since the node itself lives on the heap.
    node->SetParent(this);
    children_.push_back(std::move(node));
    return *children_.back();
}

std::string NodeContainer::ChildText() const {
    std::string text;
    for (const auto& child : children_) text += child->TextContent();
    return text;
}

void NodeContainer::CloneChildrenInto(NodeContainer& copy) const {
    for (const auto& child : children_) copy.Append(child->Clone(&copy));
}

void NodeContainer::WriteChildren(std::string& out) const {
    for (const auto& child : children_) child->Write(out);
}

// ---- element

Element::~Element() = default;

std::string Element::TextContent() const {
    return preserveSpace_ ? ChildText() : Normalize(ChildText());
}

std::unique_ptr<Node> Element::Clone(Node* newParent) const {
    auto copy = std::make_unique<Element>(Name(), newParent);
    // Attribute::Clone builds an Attribute, so the cast back from Node holds.
    for (const auto& attribute : attributes_)
        copy->AddAttribute(std::unique_ptr<Attribute>(
            static_cast<Attribute*>(attribute->Clone(copy.get()).release())));
    CloneChildrenInto(*copy);
    copy->preserveSpace_ = preserveSpace_;
    return copy;
}

void Element::Write(std::string& out) const {
    out += '<';
    out += Name();
    for (const auto& attribute : attributes_) {
        out += ' ';
        attribute->Write(out);
    }
    // An element with no children, even one with attributes, is written self-closed, e.g. <a
    // x="1"/>.
    if (Children().empty()) {
        out += "/>";
        return;
    }
    out += '>';
    WriteChildren(out);
    out += "</";
    out += Name();
    out += '>';
}

Attribute& Element::AddAttribute(std::unique_ptr<Attribute> attribute) {
    attribute->SetParent(this);
    // The trimmed xml:space value is compared, so any value but "preserve" turns preservation off,
    // and a later xml:space attribute overrides an earlier one.
    if (attribute->Name() == "xml:space") preserveSpace_ = attribute->TextContent() == "preserve";
    attributes_.push_back(std::move(attribute));
    return *attributes_.back();
}

const Attribute& Element::FindAttribute(std::string_view name) const {
    // A missing name yields this shared default-constructed attribute instead of failing; with
    // duplicate names the first one wins.
    static const Attribute kEmpty;
    for (const auto& attribute : attributes_)
        if (attribute->Name() == name) return *attribute;
    return kEmpty;
}

std::string Element::AttributeValue(std::string_view name) const {
    return FindAttribute(name).TextContent();
}

std::vector<const Element*> Element::ChildElements() const {
    // The pointers are borrowed from the owned children; text, comments and other non-element
    // nodes are skipped.
    std::vector<const Element*> elements;
    for (const auto& child : Children())
        if (child->IsType(ELEMENT_NODE))
            elements.push_back(static_cast<const Element*>(child.get()));
    return elements;
}

// ---- attribute

std::string Attribute::TextContent() const {
    // Attribute values are trimmed at the ends but keep their inner whitespace runs.
    return Trim(ChildText());
}

std::unique_ptr<Node> Attribute::Clone(Node* newParent) const {
    auto copy = std::make_unique<Attribute>(Name(), newParent);
    CloneChildrenInto(*copy);
    return copy;
}

void Attribute::Write(std::string& out) const {
    out += Name();
    out += "=\"";
    WriteChildren(out);
    out += '"';
}

// ---- leaves

std::unique_ptr<Node> Text::Clone(Node* newParent) const {
    return std::make_unique<Text>(Data(), newParent);
}

void Text::Write(std::string& out) const {
    // Inside an attribute the text stands between double quotes.
    const bool inAttribute = Parent() && Parent()->IsType(ATTRIBUTE_NODE);
    Escape(Data(), out, inAttribute);
}

std::unique_ptr<Node> CData::Clone(Node* newParent) const {
    return std::make_unique<CData>(Data(), newParent);
}

void CData::Write(std::string& out) const {
    out += "<![CDATA[";
    out += Data();
    out += "]]>";
}

std::unique_ptr<Node> Comment::Clone(Node* newParent) const {
    return std::make_unique<Comment>(Data(), newParent);
}

void Comment::Write(std::string& out) const {
    out += "<!--";
    out += Data();
    out += "-->";
}

std::unique_ptr<Node> Pi::Clone(Node* newParent) const {
    return std::make_unique<Pi>(Name(), Data(), newParent);
}

void Pi::Write(std::string& out) const {
    out += "<?";
    out += Name();
    // The space appears only when there is data, so an instruction without data is written as
    // <?name?>.
    if (!Data().empty()) {
        out += ' ';
        out += Data();
    }
    out += "?>";
}

std::unique_ptr<Node> CharRef::Clone(Node* newParent) const {
    return std::make_unique<CharRef>(Value(), newParent);
}

void CharRef::Write(std::string& out) const {
    out += "&#";
    // The cast to unsigned char writes a byte above 127 as a positive number; 'A' gives &#65;.
    out += std::to_string(static_cast<unsigned char>(Value()));
    out += ';';
}

char EntityRef::Predefined(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    if (name == "quot") return '"';
    return 0;
}

EntityRef::EntityRef(const std::string& name, Node* parent)
    : Reference(name, Predefined(name), parent) {
    // Predefined returns 0 for any name but the five predefined ones, which makes the constructor
    // throw.
    if (Value() == 0) throw InvalidRefException(name);
}

std::unique_ptr<Node> EntityRef::Clone(Node* newParent) const {
    return std::make_unique<EntityRef>(Name(), newParent);
}

void EntityRef::Write(std::string& out) const {
    out += '&';
    out += Name();
    out += ';';
}

// ---- document

std::string Document::TextContent() const {
    return Normalize(ChildText());
}

std::unique_ptr<Node> Document::Clone(Node* newParent) const {
    auto copy = std::make_unique<Document>();
    copy->SetParent(newParent);
    copy->version = version;
    copy->encoding = encoding;
    copy->standalone = standalone;
    for (const auto& child : Children()) {
        Node& added = copy->Append(child->Clone(copy.get()));
        // root_ is remapped by matching the original child's address, so the copy's root points
        // into the copy.
        if (child.get() == root_) copy->root_ = static_cast<Element*>(&added);
    }
    return copy;
}

void Document::Write(std::string& out) const {
    out += "<?xml version=\"" + version + "\" encoding=\"" + encoding + "\"";
    // The standalone declaration is written only when false, as standalone="no".
    if (!standalone) out += " standalone=\"no\"";
    out += "?>\n";
    WriteChildren(out);
}

}  // namespace XML
