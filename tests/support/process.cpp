/*
 * Starts programs with fork and execve, their three standard streams on pipes, and gathers what
 * they write. `spawn` and `reap` serve two styles of use: `run_process` does a whole run in one
 * poll loop, while `RunningProcess` keeps the pipe ends open between calls and adds to one stored
 * result that `read_until` tests and `wait` returns. Descriptors are set to -1 once closed, which
 * is how the loops know what is left to poll.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <cstring>

extern char** environ;

namespace varn::test {

std::string varn_binary() { return VARN_BINARY; }

namespace {

// The pid stays negative when the pipes or the fork failed, and callers test that before using the
// child.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;  // our ends of its three streams
};

Child spawn(const std::string& program, const ProcessOptions& options) {
    Child child;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the pipe ends themselves out of the new program; the copies dup2 makes
    // on 0, 1 and 2 do not carry the flag. Without it the child would hold the write end of its
    // own input and never see it end.
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) return child;

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto name = entry.substr(0, entry.find('='));
        if (options.clear_varn_env && name.starts_with("VARN_")) continue;
        // Overridden names are dropped here whether they get a new value or are removed; the loop
        // below adds back just those with a value, so no name appears twice.
        if (options.env.count(name)) continue;
        env_strings.push_back(entry);
    }
    for (const auto& [k, v] : options.env)
        if (v) env_strings.push_back(k + "=" + *v);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // These pointers refer into `env_strings`, which must not change from here until the exec.
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // A failed chdir or exec reaches the caller as exit code 127. `_exit` leaves the copied
        // stdio buffers and exit handlers of the test process alone.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
        // There is no PATH search, and a relative program path is resolved after the chdir, so
        // against `options.cwd`.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The child's ends must be closed here: while this process holds a write end, reading the
    // output never reaches its end.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Applies to the whole test process from now on: writing to a child that has closed its input
    // then fails with EPIPE instead of killing the tests.
    signal(SIGPIPE, SIG_IGN);
    child.pid = pid;
    child.in = in_pipe[1];
    child.out = out_pipe[0];
    child.err = err_pipe[0];
    return child;
}

void reap(pid_t pid, ProcessResult& result) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

// Feeds input and drains both outputs in the same loop, so a child that fills one pipe while the
// others wait cannot block the run.
ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
    ProcessResult result;
    Child child = spawn(program, options);
    if (child.pid < 0) return result;
    const pid_t pid = child.pid;

    std::size_t written = 0;
    int in_fd = child.in;
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A pipe that polls as writable may take less than the rest of the input; a blocking write
        // would then stop the draining of the outputs.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    int fds_open = 2;
    int out_fd = child.out, err_fd = child.err;
    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    char buf[65536];
    while (fds_open > 0 || in_fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left already counts as expired.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        pollfd p[3];
        int n = 0;
        if (out_fd >= 0) p[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) p[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) p[n++] = {in_fd, POLLOUT, 0};
        int r = poll(p, n, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        for (int i = 0; i < n; ++i) {
            if (!p[i].revents) continue;
            if (p[i].fd == in_fd) {
                ssize_t w = write(in_fd, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // After an error such as EPIPE the rest of the input is given up by counting it as
                // written, which closes the stream below.
                if (w < 0 && errno != EAGAIN) written = options.input.size();
                if (written == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            // A hang-up also sets `revents`, and the read then returns 0, the end of that stream.
            ssize_t got = read(p[i].fd, buf, sizeof buf);
            if (got > 0) {
                (p[i].fd == out_fd ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(p[i].fd);
                if (p[i].fd == out_fd) out_fd = -1;
                else err_fd = -1;
                --fds_open;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
    reap(pid, result);
    return result;
}

RunningProcess::RunningProcess(const std::string& program, const ProcessOptions& options) {
    Child child = spawn(program, options);
    m_pid = child.pid;
    m_in = child.in;
    m_out = child.out;
    m_err = child.err;
    if (m_pid >= 0 && !options.input.empty()) write_input(options.input);
}

RunningProcess::~RunningProcess() {
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (m_pid >= 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        ProcessResult ignored;
        reap(m_pid, ignored);
    }
    for (int fd : {m_in, m_out, m_err})
        if (fd >= 0) close(fd);
}

// The pipe is blocking here, unlike in `run_process`: the call returns when all the text is in the
// pipe or a write fails. With input already closed, only an empty text gives true.
bool RunningProcess::write_input(std::string_view text) {
    while (!text.empty() && m_in >= 0) {
        ssize_t w = ::write(m_in, text.data(), text.size());
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(w));
    }
    return text.empty();
}

void RunningProcess::close_input() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
}

void RunningProcess::send_signal(int signal) {
    if (m_pid >= 0 && !m_reaped) kill(m_pid, signal);
}

// One poll and at most one read per stream. False means that both streams have ended, the time ran
// out or poll failed; true means that calling again makes sense.
bool RunningProcess::pump(std::chrono::milliseconds timeout) {
    pollfd p[2];
    int n = 0;
    if (m_out >= 0) p[n++] = {m_out, POLLIN, 0};
    if (m_err >= 0) p[n++] = {m_err, POLLIN, 0};
    if (n == 0) return false;
    int r = poll(p, n, static_cast<int>(timeout.count()));
    // An interrupted poll counts as true so that the caller retries with the time it has left.
    if (r <= 0) return r < 0 && errno == EINTR;
    char buf[65536];
    for (int i = 0; i < n; ++i) {
        if (!p[i].revents) continue;
        ssize_t got = read(p[i].fd, buf, sizeof buf);
        if (got > 0) {
            (p[i].fd == m_out ? m_result.out : m_result.err).append(buf, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(p[i].fd);
            (p[i].fd == m_out ? m_out : m_err) = -1;
        }
    }
    return true;
}

bool RunningProcess::read_until(const std::function<bool(const ProcessResult&)>& done,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The test sees everything read since the start, so output from earlier calls can satisfy it
    // without any waiting.
    while (!done(m_result)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !pump(left)) return done(m_result);
    }
    return true;
}

ProcessResult RunningProcess::wait(std::chrono::milliseconds timeout) {
    close_input();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_out >= 0 || m_err >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(m_pid, SIGKILL);
            m_result.timed_out = true;
            break;
        }
        pump(left);
    }
    if (m_pid >= 0 && !m_reaped) {
        reap(m_pid, m_result);
        m_reaped = true;
    }
    return m_result;
}

ProcessResult run_varn(const ProcessOptions& options) { return run_process(varn_binary(), options); }

std::optional<std::string> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::stringstream dirs{std::string(path)};
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// "a\n\nb" gives "a", "" and "b"; a final line break adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace varn::test
