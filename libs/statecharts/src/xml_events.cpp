// The XML event stream over expat. Expat is pushed the whole document and
// calls back in document order; each callback is turned into one event for
// the sink. Expat keeps its element stack on the heap, so nesting depth costs
// memory, never native stack.

#include "xml_events.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace statecharts::detail {
namespace {

// Cuts at the first colon only: "a:b" gives "b" and "a:b:c" gives "b:c". The result is a view into
// the given name, not a copy.
std::string_view local_name(const char* name) {
    std::string_view n(name);
    auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Only the four characters that XML counts as white space are trimmed, so a no-break space at
// either end stays.
std::string_view trim_xml_space(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Reads one document once. The static callbacks get the reader back from Expat's user pointer,
// collect character data in m_text, and flush it before the next piece of markup so that the sink
// sees document order. The document and the sink are not owned and must outlive the reader.
class ExpatReader {
public:
    ExpatReader(std::string_view document, XmlSink& sink) : m_document(document), m_sink(sink) {
        // The caller's encoding wins over the document's declaration: the
        // text is UTF-8, and raw XML is cut out of it by byte position.
        m_parser = XML_ParserCreate("UTF-8");
    }
    ~ExpatReader() {
        if (m_parser) XML_ParserFree(m_parser);
    }
    // The reader owns the parser handle, and a copy would free it a second time.
    ExpatReader(const ExpatReader&) = delete;
    ExpatReader& operator=(const ExpatReader&) = delete;

    std::expected<void, XmlFailure> run() {
        if (!m_parser) return std::unexpected(XmlFailure{XmlFailureKind::Malformed, "out of memory"});
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &ExpatReader::on_start, &ExpatReader::on_end);
        XML_SetCharacterDataHandler(m_parser, &ExpatReader::on_chars);
        XML_SetCommentHandler(m_parser, &ExpatReader::on_comment);
        XML_SetProcessingInstructionHandler(m_parser, &ExpatReader::on_pi);
        XML_SetCdataSectionHandler(m_parser, &ExpatReader::on_cdata_start, &ExpatReader::on_cdata_end);
        XML_SetEntityDeclHandler(m_parser, &ExpatReader::on_entity_decl);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);

        std::string_view rest = m_document;
        XML_Status status = XML_STATUS_OK;
        // The body runs at least once, so even an empty document gets its final XML_Parse call and
        // Expat can report that it has no element.
        do {
            // XML_Parse takes an int length; feed very large documents in pieces.
            std::size_t piece = std::min<std::size_t>(rest.size(), INT_MAX / 2);
            bool final_piece = piece == rest.size();
            status = XML_Parse(m_parser, rest.data(), static_cast<int>(piece), final_piece ? XML_TRUE : XML_FALSE);
            rest.remove_prefix(piece);
        } while (status == XML_STATUS_OK && !rest.empty());

        // The order of these checks matters. Stopping the parser makes XML_Parse return an error
        // status, so m_stopped must be tested before status, or a sink that stops would look like
        // a syntax error. fail() also sets m_stopped, so m_failure comes first.
        if (m_failure) return std::unexpected(std::move(*m_failure));
        if (m_stopped) return {};
        if (status != XML_STATUS_OK) return std::unexpected(failure_from_expat());
        flush_text();
        if (m_failure) return std::unexpected(std::move(*m_failure));
        return {};
    }

private:
    static ExpatReader& self(void* user) { return *static_cast<ExpatReader*>(user); }

    XmlFailure failure_from_expat() const {
        XML_Error code = XML_GetErrorCode(m_parser);
        XmlFailureKind kind = XmlFailureKind::Malformed;
        switch (code) {
        case XML_ERROR_NO_ELEMENTS:
            // Expat gives this code both when there is no element and when the input ends with
            // elements still open. Having seen a start tag tells the two apart.
            kind = m_seen_element ? XmlFailureKind::Truncated : XmlFailureKind::NoElement;
            break;
        case XML_ERROR_UNCLOSED_TOKEN:
        case XML_ERROR_PARTIAL_CHAR:
        case XML_ERROR_UNCLOSED_CDATA_SECTION: kind = XmlFailureKind::Truncated; break;
        default: break;
        }
        return XmlFailure{kind, with_position(XML_ErrorString(code))};
    }

    std::string with_position(std::string_view what) const {
        // Expat counts lines from 1 but columns from 0, hence the added 1.
        return std::string(what) + " at line " + std::to_string(XML_GetCurrentLineNumber(m_parser)) + " column " +
               std::to_string(XML_GetCurrentColumnNumber(m_parser) + 1);
    }

    // XML_FALSE makes the stop final, with no resuming. Expat may still deliver a few callbacks
    // after it, which is why the handlers test m_stopped themselves.
    void stop() {
        m_stopped = true;
        XML_StopParser(m_parser, XML_FALSE);
    }

    void fail(std::string_view what) {
        if (m_stopped) return;
        m_failure = XmlFailure{XmlFailureKind::Malformed, with_position(what)};
        stop();
    }

    // Hands the collected run to the sink as one piece, or drops it if it is blank or the reading
    // has stopped. trimmed is a view into m_text, so the buffer may be cleared only after the sink
    // returns.
    void flush_text() {
        if (m_stopped || m_text.empty()) {
            m_text.clear();
            return;
        }
        auto trimmed = trim_xml_space(m_text);
        bool keep_going = trimmed.empty() || m_sink.on_text(trimmed);
        m_text.clear();
        if (!keep_going) stop();
    }

    static void on_start(void* user, const XML_Char* name, const XML_Char** attributes) {
        auto& r = self(user);
        // Text before the tag goes out first, and the sink may stop the reading on it; in that
        // case the tag must not be delivered.
        r.flush_text();
        if (r.m_stopped) return;
        r.m_seen_element = true;
        // For a start tag, Expat's byte index is the offset of its '<' and the count reaches
        // through its '>', so begin and end can cut the document directly.
        auto begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(r.m_parser));
        auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(r.m_parser));
        std::size_t end = begin + count;
        // Expat does not say which form the tag had, so its last two source bytes decide: "<a/>"
        // ends in "/>", "<a>" does not.
        bool empty = count >= 2 && end <= r.m_document.size() && r.m_document.substr(end - 2, 2) == "/>";

        r.m_attributes.clear();
        // Expat passes names and values alternately, ended by a null name. The views point into
        // Expat's own strings, which last only for this callback, so a sink must copy what it
        // keeps.
        for (const XML_Char** a = attributes; a[0]; a += 2)
            r.m_attributes.push_back(XmlAttribute{local_name(a[0]), std::string_view(a[1])});
        XmlTag tag{local_name(name), empty ? XmlTagForm::Empty : XmlTagForm::Start, r.m_attributes, begin, end};
        // Expat reports an empty-element tag as a start and an end; the end
        // that follows belongs to this tag and is not an event of its own.
        r.m_swallow_end = empty;
        if (!r.m_sink.on_tag(tag)) r.stop();
    }

    static void on_end(void* user, const XML_Char* name) {
        auto& r = self(user);
        // Tested before anything else, so the flag is cleared together with the end it belongs to.
        if (r.m_swallow_end) {
            r.m_swallow_end = false;
            return;
        }
        r.flush_text();
        if (r.m_stopped) return;
        auto end = static_cast<std::size_t>(XML_GetCurrentByteIndex(r.m_parser) + XML_GetCurrentByteCount(r.m_parser));
        if (!r.m_sink.on_end_tag(local_name(name), end)) r.stop();
    }

    static void on_chars(void* user, const XML_Char* text, int length) {
        auto& r = self(user);
        // Content of CDATA sections is dropped here. Other text is appended because Expat may
        // split one run over several calls, for instance around line breaks or character
        // references.
        if (r.m_stopped || r.m_in_cdata) return;
        r.m_text.append(text, static_cast<std::size_t>(length));
    }

    // A comment divides text: "a<!--x-->b" reaches the sink as "a" and then "b".
    static void on_comment(void* user, const XML_Char*) { self(user).flush_text(); }
    static void on_pi(void* user, const XML_Char*, const XML_Char*) { self(user).flush_text(); }

    static void on_cdata_start(void* user) {
        auto& r = self(user);
        // Flushing first keeps the text before the section apart from the text after it.
        r.flush_text();
        r.m_in_cdata = true;
    }
    static void on_cdata_end(void* user) { self(user).m_in_cdata = false; }

    // Entity declarations are refused outright: the only way an entity can
    // amplify text or reach outside the document is through a declaration.
    static void on_entity_decl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
        self(user).fail("entity declarations are not allowed");
    }

    std::string_view m_document;
    XmlSink& m_sink;
    XML_Parser m_parser = nullptr;
    std::string m_text;
    // Backs the span in XmlTag; it is refilled for each start tag, so an earlier tag's span must
    // not be kept.
    std::vector<XmlAttribute> m_attributes;
    std::optional<XmlFailure> m_failure;
    bool m_stopped = false;
    bool m_swallow_end = false;
    bool m_in_cdata = false;
    bool m_seen_element = false;
};

}  // namespace

std::expected<void, XmlFailure> read_xml(std::string_view document, XmlSink& sink) {
    ExpatReader reader(document, sink);
    return reader.run();
}

}  // namespace statecharts::detail
