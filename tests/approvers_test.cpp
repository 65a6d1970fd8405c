// Shell-command approvers. The terminal approver is driven through a
// pseudo-terminal: by its path, and as the real controlling terminal
// "/dev/tty" of a child process in a new session.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "approvers.hpp"

namespace {

using varn::ApprovalRequest;

// Turns an approval result into one comparable value, so a single EXPECT_EQ checks both outcome
// and reason: nullopt means approved, a string is the refusal text.
std::optional<std::string> refusal(const std::expected<void, std::string>& result) {
    if (result) return std::nullopt;
    return result.error();
}

TEST(PreapprovedApprover, TrimmedExactLookup) {
    varn::PreapprovedApprover approver({"ls", "git status"});
    EXPECT_EQ(approver.name(), "preapproved");
    const std::string k_refused = "command is not on the pre-approved list";
    // Only blanks at the ends are forgiven, including the no-break space U+00A0. Inner spacing and
    // case must match, so "git  status" with two spaces is refused. The whole command is compared,
    // not its first word: "ls" being listed admits neither "ls -la" nor "ls; rm -rf /".
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"ls", std::nullopt},
        {"git status", std::nullopt},
        {"  git status \t", std::nullopt},
        {"\u00a0git status\n", std::nullopt},
        {"git  status", k_refused},
        {"Git status", k_refused},
        {"ls -la", k_refused},
        {"ls; rm -rf /", k_refused},
        {"", k_refused},
    };
    for (const auto& [command, expected] : rows) {
        SCOPED_TRACE(command);
        EXPECT_EQ(refusal(approver.approve(ApprovalRequest{"run_command", command})), expected);
    }
}

TEST(PreapprovedApprover, CommandsFromEnvironmentValue) {
    // The value is split at commas, each piece is trimmed and empty pieces are dropped, so "a,,b,"
    // gives just "a" and "b". Order, case and inner double spaces survive.
    const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
        {"ls, git status", {"ls", "git status"}},
        {" , ,, ", {}},
        {"", {}},
        {"Make Test,make test", {"Make Test", "make test"}},
        {"a,,b,", {"a", "b"}},
        {"git  status", {"git  status"}},
    };
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(varn::preapproved_commands(value), expected);
    }
}

TEST(NoApprover, RefusesEverything) {
    varn::NoApprover approver;
    EXPECT_EQ(approver.name(), "none");
    for (std::string command : {"ls", "", "true"}) {
        EXPECT_EQ(refusal(approver.approve(ApprovalRequest{"run_command", command})),
                  "no approver configured \u2014 shell stays off until HITL is set up");
    }
}

// A pseudo-terminal pair whose slave side passes output through unchanged
// and does not echo, so the master sees exactly the prompt bytes.
struct Pty {
    int master = -1;
    // Held open for the life of the object, though approvers open the terminal by path themselves.
    // With one slave descriptor always open, the terminal settings and queued input last from one
    // approver's open to the next.
    int slave = -1;
    std::string slave_path;

    // If openpty fails, slave_path stays empty and ok() is false, so tests assert ok() before
    // using the pair.
    Pty() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(slave, &t);
        // With output processing on, each "\n" could reach the master as "\r\n", and neither
        // k_prompt_end nor the exact prompt comparisons would match.
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        // Echo would send the typed reply back to the master among the prompt bytes. Canonical
        // mode is left as it was, because the tests rely on line-by-line input and on "\x04"
        // acting as end of input.
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        ::tcsetattr(slave, TCSANOW, &t);
        slave_path = ::ttyname(slave);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    bool ok() const { return master >= 0 && slave >= 0 && !slave_path.empty(); }

    // Reads from the master until `text` ends what was read, or ten seconds
    // pass (then the test fails on the comparison rather than hanging).
    std::string read_until(std::string_view text) const {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!got.ends_with(text) && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            // The short poll timeout brings control back to the deadline check even when nothing
            // arrives.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[512];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // A failed ASSERT here returns from this helper only. The calling test carries on, so it still
    // reaches its join.
    void write(std::string_view bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

// The newline after the question is part of the prompt, and read_until waits for it before a reply
// is sent.
const std::string k_prompt_end = "    [y/N]: \n";

std::string prompt_for(const std::string& command) {
    return "\n[varn] approve run_command ?\n    " + command + "\n" + k_prompt_end;
}

TEST(OperatorTtyApprover, AnswersAtTheTerminal) {
    const std::string k_declined = "operator declined";
    struct Row {
        std::string label;
        std::string typed;  // what the operator sends; "\x04" is end of input
        std::optional<std::string> expected;
    };
    // The whole line is compared after trimming and ignoring case, so "yes please" is declined
    // although it starts with "yes". "\x04" on an empty line makes the read return zero bytes,
    // which counts as declining. A line that is not UTF-8 is reported as a read failure instead,
    // even though it begins with "y".
    const std::vector<Row> rows = {
        {"y in capitals", "Y\n", std::nullopt},
        {"yes with blanks around", "  yes \t\n", std::nullopt},
        {"yes in capitals", "YES\n", std::nullopt},
        {"y", "y\n", std::nullopt},
        {"n", "n\n", k_declined},
        {"empty line", "\n", k_declined},
        {"yes and more words", "yes please\n", k_declined},
        {"other word", "sure\n", k_declined},
        {"end of input", "\x04", k_declined},
        {"not UTF-8", "y\xff\n", "failed to read approval"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        varn::OperatorTtyApprover approver(pty.slave_path);
        EXPECT_EQ(approver.name(), "operator-tty");

        std::expected<void, std::string> result;
        // approve() blocks until a reply comes, so it runs on its own thread while this one plays
        // the operator. `result` is read only after the join.
        std::thread asker([&] { result = approver.approve(ApprovalRequest{"run_command", "rm -rf build"}); });
        std::string prompt = pty.read_until(k_prompt_end);
        pty.write(row.typed);
        asker.join();

        // Checked after the join on purpose: a fatal assertion while the thread was still joinable
        // would leave the test early and end the process through std::terminate.
        EXPECT_EQ(prompt, prompt_for("rm -rf build"));
        EXPECT_EQ(refusal(result), row.expected);
    }
}

TEST(OperatorTtyApprover, PromptCannotBeRedrawnByTheCommand) {
    struct Row {
        std::string command;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"grep -r \"a\\.b\" src\t| wc -l", "grep -r \"a\\.b\" src\t| wc -l"},
        {"echo caf\u00e9 \U0001F600", "echo caf\u00e9 \U0001F600"},
        {"rm -rf ~\r\x1b[2Kls", "rm -rf ~\\r\\u{1b}[2Kls"},
        {"ls\n    [y/N]: \n\n[varn] approve run_command ?", "ls\\n    [y/N]: \\n\\n[varn] approve run_command ?"},
        {std::string("a\0b\x7f", 4), "a\\u{0}b\\u{7f}"},
        {"x\u009b2J", "x\\u{9b}2J"},
        {"x\xff", "x\\x{ff}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        varn::OperatorTtyApprover approver(pty.slave_path);
        std::expected<void, std::string> result;
        std::thread asker([&] { result = approver.approve(ApprovalRequest{"run_command", row.command}); });
        std::string prompt = pty.read_until(k_prompt_end);
        // The reply only unblocks the approver so that the join can finish; this test looks at the
        // prompt alone.
        pty.write("n\n");
        asker.join();
        EXPECT_EQ(prompt, prompt_for(row.shown));
    }
}

TEST(OperatorTtyApprover, OnlyTheFirstLineCounts) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    varn::OperatorTtyApprover approver(pty.slave_path);
    // Both lines are queued before the approver reads: "no" decides.
    pty.write("no\nyes\n");
    // No second thread is needed, as the reply is already queued. A canonical read hands over at
    // most one line, which leaves "yes" in the terminal's queue.
    EXPECT_EQ(refusal(approver.approve(ApprovalRequest{"run_command", "make"})), "operator declined");
    // Each request opens the terminal afresh; the queued second line answers it.
    EXPECT_EQ(refusal(approver.approve(ApprovalRequest{"run_command", "make"})), std::nullopt);
}

TEST(OperatorTtyApprover, NoTerminalAtThePath) {
    varn::OperatorTtyApprover approver("/nonexistent/tty");
    EXPECT_EQ(refusal(approver.approve(ApprovalRequest{"run_command", "ls"})),
              "no tty for approval: No such file or directory");
}

// Asks the product's approver (the real "/dev/tty") in a child that has left
// this process's session, and passes its answer back through a pipe.
// `in_child` runs in the child first; `operator_side` runs here meanwhile.
// The fork happens while this process has one thread, and the operator side
// runs only in the parent, so the child never inherits a held lock.
template <class InChild, class OperatorSide>
std::string ask_in_new_session(InChild in_child, OperatorSide operator_side, const ApprovalRequest& request) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setsid();
        // Runs after setsid() because a process can acquire a controlling terminal only as a
        // session leader that has none yet.
        in_child();
        auto result = varn::OperatorTtyApprover().approve(request);
        // The child reports through the pipe and leaves with _exit, so it neither runs the test
        // program's exit handlers nor flushes output buffers copied by the fork.
        std::string answer = result ? "approved" : result.error();
        (void)!::write(fds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // Must come before the pipe is read: the child may be waiting for the operator's reply and
    // sends no answer until it has one. The parent's write end is already closed, so the read loop
    // below ends when the child exits.
    operator_side();
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
}

TEST(OperatorTtyApprover, WithoutControllingTerminal) {
    // With no setup step, the new session has no controlling terminal, and opening "/dev/tty"
    // fails with ENXIO, whose text ends the message.
    std::string answer = ask_in_new_session([] {}, [] {}, ApprovalRequest{"run_command", "ls"});
    EXPECT_EQ(answer, "no tty for approval: No such device or address");
}

TEST(OperatorTtyApprover, UsesTheControllingTerminal) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const int slave = pty.slave;
    std::string prompt;
    // The child inherits the slave descriptor through the fork and makes it its controlling
    // terminal, so "/dev/tty" there leads to this pair. The operator lambda runs in the parent,
    // which is why `prompt` can be captured by reference and checked afterwards.
    std::string answer = ask_in_new_session([slave] { ::ioctl(slave, TIOCSCTTY, 0); },
                                            [&] {
                                                prompt = pty.read_until(k_prompt_end);
                                                pty.write("yes\n");
                                            },
                                            ApprovalRequest{"run_command", "echo hi"});
    EXPECT_EQ(prompt, prompt_for("echo hi"));
    EXPECT_EQ(answer, "approved");
}

}  // namespace
