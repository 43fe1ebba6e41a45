// Any bytes as an XML document. A document that parses is walked whole; its
// written form must parse again to the same text, and its clone must write
// the same text. A refused one must carry a listed code and a line.
#include <cstdint>
#include <string>

#include "evo2/xml/reader.h"

namespace {

void Walk(const XML::Node& node, size_t& total) {
    total += node.NodeValue().size() + node.TextContent().size() + node.Name().size();
    if (const auto* element = dynamic_cast<const XML::Element*>(&node)) {
        for (const auto& attribute : element->GetAttributes()) {
            if (&element->FindAttribute(attribute->Name()) == &element->FindAttribute("\x01"))
                __builtin_trap();  // a present attribute is never the empty one
            Walk(*attribute, total);
        }
    }
    if (const auto* container = dynamic_cast<const XML::NodeContainer*>(&node))
        for (const auto& child : container->Children()) {
            if (child->Parent() != &node) __builtin_trap();
            Walk(*child, total);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XML::Parser parser;
    try {
        auto doc = parser.Parse(reinterpret_cast<const char*>(data), size);
        if (!doc->Root() || doc->Root()->Parent() != doc.get()) __builtin_trap();
        size_t total = 0;
        Walk(*doc, total);
        std::string written;
        doc->Write(written);
        std::string cloned;
        doc->Clone(nullptr)->Write(cloned);
        if (cloned != written) __builtin_trap();
        auto again = parser.Parse(written.data(), written.size());
        std::string rewritten;
        again->Write(rewritten);
        if (rewritten != written) __builtin_trap();
    } catch (const XML::ParsingException& e) {
        if (e.code < 1 || e.code > XML::kLastErrorCode || e.line < 1 || e.column < 0)
            __builtin_trap();
    }
    return 0;
}
