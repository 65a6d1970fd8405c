#pragma once
// The XML event stream under the SCXML reader: the events of one document
// in order (start tags, empty-element tags, end tags, trimmed text) with the
// byte positions that let the reader cut raw XML out of the document.
// Element and attribute names are given by their local part (everything up
// to the first ':' dropped); attribute values and text are unescaped. CDATA
// sections, comments, processing instructions and declarations produce no
// event; text on either side of them arrives as separate pieces.
//
// The document must be well-formed XML in UTF-8. Documents that declare
// entities are refused, so nothing external is ever loaded and no entity
// can expand beyond the text it stands in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace statecharts::detail {

struct XmlAttribute {
    std::string_view name;  // local part
    std::string_view value;
};

enum class XmlTagForm : std::uint8_t { Start, Empty };

struct XmlTag {
    std::string_view name;  // local part
    XmlTagForm form;
    std::span<const XmlAttribute> attributes;  // document order
    std::size_t begin;  // offset of the '<'
    std::size_t end;    // offset just past the '>'
};

// Receives the events. Returning false stops the reading at once; nothing
// is delivered afterwards.
class XmlSink {
public:
    virtual bool on_tag(const XmlTag& tag) = 0;
    // `end` is the offset just past the end tag's '>'.
    virtual bool on_end_tag(std::string_view name, std::size_t end) = 0;
    // A non-empty run of character data between two pieces of markup, with
    // space, tab, CR and LF removed at both ends.
    virtual bool on_text(std::string_view text) = 0;

protected:
    ~XmlSink() = default;
};

enum class XmlFailureKind : std::uint8_t {
    // The document holds no element at all (empty, blank, only comments).
    NoElement,
    // The input ended inside an element, a tag or a CDATA section.
    Truncated,
    // Any other well-formedness error, or a refused construct.
    Malformed,
};

struct XmlFailure {
    XmlFailureKind kind;
    std::string message;  // "<what> at line L column C"
};

// Reads the whole document into `sink`. Success means the document ended
// normally or the sink stopped the reading.
std::expected<void, XmlFailure> read_xml(std::string_view document, XmlSink& sink);

}  // namespace statecharts::detail
