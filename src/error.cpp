/*
 * Builds the error values and renders them as text. The factories fill only the fields their kind
 * needs, context turns an error of any kind into a chain, and diagnostic picks the layout by kind,
 * while display is the bare message.
 */
#include "error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "json/text.hpp"

namespace varn {

Error Error::plain(std::string message) {
    Error e;
    e.m_kind = Kind::Plain;
    e.m_message = std::move(message);
    return e;
}

Error Error::chain(std::string message, std::vector<std::string> causes) {
    Error e;
    e.m_kind = Kind::Chain;
    e.m_message = std::move(message);
    e.m_causes = std::move(causes);
    return e;
}

Error Error::typed(std::string display, std::string diagnostic) {
    Error e;
    e.m_kind = Kind::Typed;
    e.m_message = std::move(display);
    e.m_diagnostic = std::move(diagnostic);
    return e;
}

// The system text is copied at once because a later strerror call may overwrite its buffer. With
// ENOENT and context "open" the message reads "open: " followed by that text.
Error Error::io(int error_number, std::string context) {
    Error e;
    e.m_kind = Kind::Io;
    e.m_errno = error_number;
    std::string sys = std::strerror(error_number);
    e.m_message = context.empty() ? sys : context + ": " + sys;
    return e;
}

// Causes run from newest to oldest: message "b" with cause "a", wrapped under "c", becomes "c"
// with causes "b", "a". Only the display text is carried over, so a typed diagnostic or an errno
// value does not survive wrapping.
Error Error::context(std::string message) && {
    Error e;
    e.m_kind = Kind::Chain;
    e.m_message = std::move(message);
    e.m_causes.push_back(display());
    for (auto& c : m_causes) e.m_causes.push_back(std::move(c));
    return e;
}

std::string Error::display() const { return m_message; }

std::string Error::diagnostic() const {
    switch (m_kind) {
    case Kind::Plain: return json::debug_quote(m_message);
    case Kind::Typed: return m_diagnostic;
    case Kind::Io: {
        return "os error " + std::to_string(m_errno) + " (" + io_kind_name(m_errno) + "): " + m_message;
    }
    case Kind::Chain: {
        std::string out = m_message;
        if (m_causes.empty()) return out;
        out += "\n\nCaused by:";
        // A lone cause is indented without a number; from two on, each gets an index from 0,
        // right-aligned in five columns.
        if (m_causes.size() == 1) {
            out += "\n    " + m_causes[0];
        } else {
            for (std::size_t i = 0; i < m_causes.size(); ++i) {
                char idx[32];
                std::snprintf(idx, sizeof idx, "%5zu: ", i);
                out += "\n";
                out += idx;
                out += m_causes[i];
            }
        }
        return out;
    }
    }
    return m_message;
}

// Returns string literals, so the caller must not free them; an errno value not listed gives
// "Other".
const char* io_kind_name(int error_number) {
    switch (error_number) {
    case ENOENT: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case EINTR: return "Interrupted";
    case EINVAL: return "InvalidInput";
    case EPIPE: return "BrokenPipe";
    case ECONNREFUSED: return "ConnectionRefused";
    case ECONNRESET: return "ConnectionReset";
    case EADDRINUSE: return "AddrInUse";
    case ETIMEDOUT: return "TimedOut";
    case EISDIR: return "IsADirectory";
    case ENOTDIR: return "NotADirectory";
    case ENOSPC: return "StorageFull";
    case EROFS: return "ReadOnlyFilesystem";
    case EAGAIN: return "WouldBlock";
    default: return "Other";
    }
}

}  // namespace varn
