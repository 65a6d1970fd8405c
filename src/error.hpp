#pragma once
// The gate's error value. Four kinds reach the program entry: a plain text,
// a message with a chain of causes, a typed error of the MCP library (kept
// here as its display and diagnostic texts, so the gate's headers need not
// know the library), and an operating-system error.

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace varn {

class Error {
public:
    enum class Kind { Plain, Chain, Typed, Io };

    static Error plain(std::string message);
    static Error chain(std::string message, std::vector<std::string> causes = {});
    static Error typed(std::string display, std::string diagnostic);
    // `error_number` is an errno value; `context` (optional) is put before
    // the system's message in the display text.
    static Error io(int error_number, std::string context = {});

    // Wraps this error under a new message; the old message becomes the
    // first cause (chain kind).
    Error context(std::string message) &&;

    Kind kind() const { return m_kind; }
    const std::string& message() const { return m_message; }
    const std::vector<std::string>& causes() const { return m_causes; }
    int error_number() const { return m_errno; }

    // One-line text, as shown inside other messages.
    std::string display() const;
    // What the program entry prints after "Error: ".
    std::string diagnostic() const;

private:
    Kind m_kind = Kind::Plain;
    std::string m_message;
    std::vector<std::string> m_causes;
    std::string m_diagnostic;  // typed kind only
    int m_errno = 0;
};

template <class T>
using Result = std::expected<T, Error>;

// Unwraps a Result or returns its error from the enclosing function.
#define VARN_TRY(expr)                                                   \
    ({                                                                   \
        auto&& varn_try_result_ = (expr);                                \
        if (!varn_try_result_) return std::unexpected(std::move(varn_try_result_).error()); \
        std::move(varn_try_result_).value();                             \
    })

// Name of an errno value's kind ("NotFound", "PermissionDenied", ...).
const char* io_kind_name(int error_number);

}  // namespace varn
