#pragma once
// Reading SCXML documents into validated charts.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "statecharts/chart.hpp"

namespace statecharts {

// The error of parse_scxml. The variant order and field names are part of
// the interface: `debug_text` shows them.
struct ParseError {
    // The XML reader refused the document (its message, with the position),
    // an inline body or nested document was cut off, a limit was exceeded,
    // or the chart failed validation (the ChartError message).
    struct Xml {
        std::string reason;
    };
    // No `scxml` root was read, or the chart names no initial state.
    struct MissingScxmlRoot {};
    struct UnknownTransitionTarget {
        std::string target;
    };
    struct UnknownInitial {
        std::string compound;
        std::string initial;
    };
    // `context` is "cond", "data", "assign" or "send.delay".
    struct UnsupportedExpression {
        std::string context;
        std::string expr;
    };
    struct UnsupportedTransitionType {
        std::string value;
    };
    struct UnsupportedHistoryType {
        std::string value;
    };
    struct MisplacedElement {
        std::string element;
        std::string parent;
    };
    struct UnsupportedDataModel {
        std::string name;
    };
    struct UnknownElement {
        std::string name;
    };

    using Variant = std::variant<Xml, MissingScxmlRoot, UnknownTransitionTarget, UnknownInitial, UnsupportedExpression,
                                 UnsupportedTransitionType, UnsupportedHistoryType, MisplacedElement,
                                 UnsupportedDataModel, UnknownElement>;
    Variant v;

    // The form callers show (the workflow gate puts it after "parse: "): the
    // variant name, then its fields in braces with quoted values, as in
    //   MisplacedElement { element: "data", parent: "scxml" }
    // and the bare name for MissingScxmlRoot.
    std::string debug_text() const;
};

// Nested inline documents (a `scxml` inside an `invoke` content or an
// `assign`) may go this many levels deep, the outermost document included.
inline constexpr std::size_t k_max_document_depth = 64;
// Open elements of one document, outside captured bodies, may nest this
// deep. Executable content and the state tree are walked recursively by
// their users; real charts stay far below this.
inline constexpr std::size_t k_max_element_depth = 256;
// Elements read from one document, its nested documents included (captured
// `data` and `content` bodies are text and do not count). Bounds the memory
// a document can make the reader spend.
inline constexpr std::size_t k_max_elements = 100000;

// Reads one SCXML document (UTF-8 text) into a validated Chart. Neither
// reads files nor keeps anything; external entities are never loaded and
// documents that declare entities are refused.
std::expected<Chart, ParseError> parse_scxml(std::string_view document);

}  // namespace statecharts
