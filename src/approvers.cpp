// The three shell-command approvers.

#include "approvers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json/text.hpp"

namespace varn {
namespace {

// Closes a descriptor on every path out of the approval.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

void show_text(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a prompt that cannot be shown is not a refusal
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void append_hex_escape(std::string& out, const char* prefix, unsigned value) {
    static constexpr char k_digits[] = "0123456789abcdef";
    out += prefix;
    if (value >= 0x10) out += k_digits[value >> 4];
    out += k_digits[value & 0xF];
    out += '}';
}

// The command as the operator sees it. The command comes from the governed
// agent: written raw, a carriage return, a line feed or an escape sequence
// could redraw the prompt and make a harmful command look harmless. Control
// characters other than tab (C0, DEL, C1) are shown as escapes; everything
// else, and so every ordinary command, appears byte for byte.
std::string shown_command(std::string_view command) {
    const bool utf8 = json::is_valid_utf8(command);
    std::string out;
    out.reserve(command.size());
    for (std::size_t i = 0; i < command.size(); ++i) {
        const auto byte = static_cast<unsigned char>(command[i]);
        if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x80) {
            append_hex_escape(out, "\\u{", byte);
        } else if (!utf8) {
            append_hex_escape(out, "\\x{", byte);
        } else if (byte == 0xC2 && i + 1 < command.size() && static_cast<unsigned char>(command[i + 1]) < 0xA0) {
            append_hex_escape(out, "\\u{", static_cast<unsigned char>(command[++i]));
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

enum class ReadLine { Ok, Failed };

// Bytes up to and including the first newline, or up to end of input, read
// through an 8192-byte buffer. Whatever the buffer holds past the newline is
// dropped with the handle.
ReadLine read_line(int fd, std::string& line) {
    char buffer[8192];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadLine::Failed;
        }
        if (n == 0) return ReadLine::Ok;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        std::size_t newline = chunk.find('\n');
        if (newline != std::string_view::npos) {
            line.append(chunk.substr(0, newline + 1));
            return ReadLine::Ok;
        }
        line.append(chunk);
    }
}

}  // namespace

PreapprovedApprover::PreapprovedApprover(std::vector<std::string> commands)
    : m_commands(std::make_move_iterator(commands.begin()), std::make_move_iterator(commands.end())) {}

std::expected<void, std::string> PreapprovedApprover::approve(const ApprovalRequest& request) const {
    if (m_commands.contains(std::string(json::trim_unicode(request.command)))) return {};
    return std::unexpected(std::string("command is not on the pre-approved list"));
}

std::vector<std::string> preapproved_commands(std::string_view value) {
    std::vector<std::string> commands;
    while (true) {
        std::size_t comma = value.find(',');
        std::string_view piece = json::trim_unicode(value.substr(0, comma));
        if (!piece.empty()) commands.emplace_back(piece);
        if (comma == std::string_view::npos) return commands;
        value.remove_prefix(comma + 1);
    }
}

OperatorTtyApprover::OperatorTtyApprover(std::string tty_path) : m_tty_path(std::move(tty_path)) {}

std::expected<void, std::string> OperatorTtyApprover::approve(const ApprovalRequest& request) const {
    // O_NOCTTY: asking must never make the terminal ours as a side effect.
    FdGuard tty(::open(m_tty_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0) return std::unexpected("no tty for approval: " + std::string(std::strerror(errno)));
    FdGuard input(::fcntl(tty.get(), F_DUPFD_CLOEXEC, 0));
    if (input.get() < 0) return std::unexpected("tty unavailable: " + std::string(std::strerror(errno)));

    show_text(tty.get(), "\n[varn] approve " + shown_command(request.tool) + " ?\n    " + shown_command(request.command) +
                             "\n    [y/N]: \n");

    std::string line;
    if (read_line(input.get(), line) == ReadLine::Failed || !json::is_valid_utf8(line))
        return std::unexpected(std::string("failed to read approval"));
    std::string answer = json::ascii_lower(json::trim_unicode(line));
    if (answer == "y" || answer == "yes") return {};
    return std::unexpected(std::string("operator declined"));
}

std::expected<void, std::string> NoApprover::approve(const ApprovalRequest&) const {
    return std::unexpected(std::string("no approver configured — shell stays off until HITL is set up"));
}

}  // namespace varn
