#pragma once
// Approval of shell commands. Holding proc.exec is not enough to run one:
// every run_command call that passed the other checks is put to the gate's
// one approver, which says yes or no and names itself for the audit reason
// ("approved_by:<name>" / "approval_denied:<name>").
//
// Approvers keep no mutable state and take no lock; `approve` may be called
// from any thread. A refusal is a plain reason text, never an error.

#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace varn {

struct ApprovalRequest {
    std::string tool;     // the asking tool; the gate always passes "run_command"
    std::string command;  // exactly as the caller sent it
};

class Approver {
public:
    virtual ~Approver() = default;
    // Success, or the refusal reason.
    virtual std::expected<void, std::string> approve(const ApprovalRequest& request) const = 0;
    virtual std::string_view name() const = 0;
};

// Approves the commands of a fixed list. Only this lookup trims: the command
// that finally runs is the caller's, untrimmed.
class PreapprovedApprover final : public Approver {
public:
    explicit PreapprovedApprover(std::vector<std::string> commands);
    std::expected<void, std::string> approve(const ApprovalRequest& request) const override;
    std::string_view name() const override { return "preapproved"; }

private:
    std::unordered_set<std::string> m_commands;
};

// The VARN_PREAPPROVED value as commands: split at every comma, each piece
// trimmed of white space, empty pieces dropped, letter case kept. An empty
// result means the gate runs with no approver.
std::vector<std::string> preapproved_commands(std::string_view value);

// Asks the operator at the controlling terminal, opened afresh for each
// request. Waits for the answer without a time limit.
class OperatorTtyApprover final : public Approver {
public:
    // The product always uses "/dev/tty"; tests pass a pseudo-terminal.
    explicit OperatorTtyApprover(std::string tty_path = "/dev/tty");
    std::expected<void, std::string> approve(const ApprovalRequest& request) const override;
    std::string_view name() const override { return "operator-tty"; }

private:
    std::string m_tty_path;
};

// Keeps the shell off: refuses everything.
class NoApprover final : public Approver {
public:
    std::expected<void, std::string> approve(const ApprovalRequest& request) const override;
    std::string_view name() const override { return "none"; }
};

}  // namespace varn
