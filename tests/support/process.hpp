#pragma once
// Runs a program as a child process for end-to-end tests: arguments, an
// environment overlay, bytes on standard input; collects both output streams
// and the exit status. A run that outlives its timeout is killed.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn::test {

struct ProcessResult {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::vector<std::string> args;                          // after the program path
    std::map<std::string, std::optional<std::string>> env;  // nullopt removes a variable
    std::string input;
    std::string cwd;
    bool clear_varn_env = true;  // drop inherited VARN_* variables first
    std::chrono::milliseconds timeout{60000};
};

ProcessResult run_process(const std::string& program, const ProcessOptions& options);

// A child left running while the test talks to it: `options.input` is
// written at the start and standard input stays open until `close_input` or
// `wait`. Killed (SIGKILL) and reaped on destruction when still running.
class RunningProcess {
public:
    RunningProcess(const std::string& program, const ProcessOptions& options);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    bool started() const { return m_pid >= 0; }
    int pid() const { return m_pid; }
    bool write_input(std::string_view text);
    void close_input();
    void send_signal(int signal);
    // Reads both output streams until `done` holds for what was read so far,
    // both streams end, or `timeout` passes; gives whether `done` holds.
    bool read_until(const std::function<bool(const ProcessResult&)>& done, std::chrono::milliseconds timeout);
    // Closes standard input, reads to the end of both streams (SIGKILL after
    // `timeout`) and reaps the child: everything it wrote and how it ended.
    ProcessResult wait(std::chrono::milliseconds timeout);

private:
    bool pump(std::chrono::milliseconds timeout);

    int m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    bool m_reaped = false;
    ProcessResult m_result;
};

// The varn binary under test.
ProcessResult run_varn(const ProcessOptions& options);
std::string varn_binary();

// The first executable `name` in a directory of PATH.
std::optional<std::string> find_on_path(std::string_view name);

// The lines of a program's output, without their line breaks.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace varn::test
