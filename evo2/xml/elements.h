// The node tree the XML reader builds. Containers own their children, an
// element also its attributes; the document owns everything.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace XML {

enum NodeType : uint8_t {
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    REFERENCE_NODE = 5,  // character and entity references alike
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
};

class Node {
  public:
    explicit Node(std::string name = {}, Node* parent = nullptr)
        : name_(std::move(name)), parent_(parent) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Text of text, CDATA, comment and processing-instruction nodes, the
    // character of a reference; empty for elements and the document.
    virtual std::string NodeValue() const = 0;
    // The node's text: see each class.
    virtual std::string TextContent() const = 0;
    virtual bool IsType(int code) const = 0;
    // A deep copy under another parent.
    virtual std::unique_ptr<Node> Clone(Node* newParent) const = 0;
    // Appends the node as XML text.
    virtual void Write(std::string& out) const = 0;

    const std::string& Name() const { return name_; }
    Node* Parent() const { return parent_; }
    void SetParent(Node* parent) { parent_ = parent; }

  private:
    std::string name_;
    Node* parent_;
};

using Nodes = std::vector<std::unique_ptr<Node>>;

class NodeContainer : public Node {
  public:
    using Node::Node;
    const Nodes& Children() const { return children_; }
    // Takes the node, makes this its parent and returns it.
    Node& Append(std::unique_ptr<Node> node);
    // The concatenated TextContent of the children.
    std::string ChildText() const;

  protected:
    void CloneChildrenInto(NodeContainer& copy) const;
    void WriteChildren(std::string& out) const;

  private:
    Nodes children_;
};

class Attribute;
using Attributes = std::vector<std::unique_ptr<Attribute>>;

class Element : public NodeContainer {
  public:
    using NodeContainer::NodeContainer;
    ~Element() override;

    std::string NodeValue() const override { return {}; }
    // The children's text, normalised unless xml:space="preserve" is in force.
    std::string TextContent() const override;
    bool IsType(int code) const override { return code == ELEMENT_NODE; }
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;

    const Attributes& GetAttributes() const { return attributes_; }
    // Takes the attribute; an xml:space attribute sets the preserve-space flag.
    Attribute& AddAttribute(std::unique_ptr<Attribute> attribute);
    // The first attribute of exactly this name, or the shared empty attribute
    // (empty name and value) so callers never test for absence.
    const Attribute& FindAttribute(std::string_view name) const;
    // FindAttribute(name).TextContent().
    std::string AttributeValue(std::string_view name) const;
    // The child nodes that are elements, in document order.
    std::vector<const Element*> ChildElements() const;

    bool PreserveSpace() const { return preserveSpace_; }
    void SetPreserveSpace(bool preserve) { preserveSpace_ = preserve; }

  private:
    Attributes attributes_;
    bool preserveSpace_ = false;
};

// An attribute's value is its child nodes: text runs and references.
class Attribute : public NodeContainer {
  public:
    using NodeContainer::NodeContainer;
    // The value as written (references resolved, nothing trimmed).
    std::string NodeValue() const override { return ChildText(); }
    // The value without leading and trailing white space.
    std::string TextContent() const override;
    bool IsType(int code) const override { return code == ATTRIBUTE_NODE; }
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;
};

// Nodes that hold one text: character data, CDATA sections, comments.
class TextNode : public Node {
  public:
    TextNode(std::string name, std::string text, Node* parent)
        : Node(std::move(name), parent), text_(std::move(text)) {}
    std::string NodeValue() const override { return text_; }
    std::string TextContent() const override { return text_; }
    const std::string& Data() const { return text_; }

  private:
    std::string text_;
};

class Text : public TextNode {
  public:
    explicit Text(std::string text, Node* parent = nullptr)
        : TextNode("#text", std::move(text), parent) {}
    bool IsType(int code) const override { return code == TEXT_NODE; }
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;
};

class CData : public TextNode {
  public:
    explicit CData(std::string text, Node* parent = nullptr)
        : TextNode("#cdata-section", std::move(text), parent) {}
    bool IsType(int code) const override { return code == CDATA_SECTION_NODE; }
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;
};

class Comment : public TextNode {
  public:
    explicit Comment(std::string text, Node* parent = nullptr)
        : TextNode("#comment", std::move(text), parent) {}
    bool IsType(int code) const override { return code == COMMENT_NODE; }
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;
};

// A processing instruction: the name is its target, the text its data.
class Pi : public TextNode {
  public:
    Pi(std::string target, std::string data, Node* parent = nullptr)
        : TextNode(std::move(target), std::move(data), parent) {}
    bool IsType(int code) const override { return code == PROCESSING_INSTRUCTION_NODE; }
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;
};

// A character or entity reference: one 8-bit character.
class Reference : public Node {
  public:
    Reference(std::string name, char value, Node* parent)
        : Node(std::move(name), parent), value_(value) {}
    std::string NodeValue() const override { return std::string(1, value_); }
    std::string TextContent() const override { return NodeValue(); }
    bool IsType(int code) const override { return code == REFERENCE_NODE; }
    char Value() const { return value_; }

  private:
    char value_;
};

class CharRef : public Reference {
  public:
    explicit CharRef(char value, Node* parent = nullptr) : Reference({}, value, parent) {}
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;
};

// One of the five predefined entities; any other name throws
// InvalidRefException.
class EntityRef : public Reference {
  public:
    explicit EntityRef(const std::string& name, Node* parent = nullptr);
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;
    // The character of a predefined entity name, 0 when the name is not one.
    static char Predefined(std::string_view name);
};

class Document : public NodeContainer {
  public:
    Document() : NodeContainer("#document") {}
    std::string NodeValue() const override { return {}; }
    // The children's text, always normalised.
    std::string TextContent() const override;
    bool IsType(int code) const override { return code == DOCUMENT_NODE; }
    std::unique_ptr<Node> Clone(Node* newParent) const override;
    void Write(std::string& out) const override;

    // The root element, a child of the document; null until one is set.
    Element* Root() const { return root_; }
    void SetRoot(Element* root) { root_ = root; }

    std::string version = "1.0";
    std::string encoding = "UTF-8";
    bool standalone = true;

  private:
    Element* root_ = nullptr;
};

// Space, tab, carriage return, line feed.
bool IsWhiteSpace(char c);
// Runs of white space become one space; leading and trailing space go.
std::string Normalize(std::string_view text);
std::string Trim(std::string_view text);

class Exception : public std::exception {
  public:
    const char* what() const noexcept override { return "XML error"; }
};

// A syntax error: its code (ErrorText), line (from 1) and column.
class ParsingException : public Exception {
  public:
    ParsingException(uint8_t code, int line, int column) : code(code), line(line), column(column) {}
    const char* what() const noexcept override;
    uint8_t code;
    int line;
    int column;
};

// An entity reference node made for a name that is not predefined.
class InvalidRefException : public Exception {
  public:
    explicit InvalidRefException(std::string name) : name(std::move(name)) {}
    const char* what() const noexcept override { return "Unknown entity reference"; }
    std::string name;
};

}  // namespace XML
