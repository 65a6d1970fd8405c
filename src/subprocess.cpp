#include "subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace varn {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace

std::expected<ShellResult, std::string> run_shell(std::string_view command, const std::filesystem::path& cwd,
                                                  const std::vector<std::string>& drop_env) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    Fd out_r{out_pipe[0]}, out_w{out_pipe[1]};
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    Fd err_r{err_pipe[0]}, err_w{err_pipe[1]};

    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        auto name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const auto& d : drop_env) dropped = dropped || name == d;
        if (!dropped) envp.push_back(*e);
    }
    envp.push_back(nullptr);

    std::string cmd(command);
    char sh[] = "sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, cmd.data(), nullptr};

    // The child keeps its three standard streams and nothing else: every
    // descriptor above them is closed between fork and exec (close_range,
    // or a walk of /proc/self/fd where the kernel lacks it), so that not
    // even one a library opened without close-on-exec, or one this process
    // inherited, reaches the command. A command that outlives the server
    // then holds none of its sockets or files.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (rc == 0) rc = posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    pid_t pid = 0;
    if (rc == 0) rc = ::posix_spawnp(&pid, "sh", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
    out_w.reset();
    err_w.reset();

    ShellResult result;
    char buf[65536];
    while (out_r.fd >= 0 || err_r.fd >= 0) {
        pollfd p[2];
        int n = 0;
        if (out_r.fd >= 0) p[n++] = {out_r.fd, POLLIN, 0};
        if (err_r.fd >= 0) p[n++] = {err_r.fd, POLLIN, 0};
        if (::poll(p, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!p[i].revents) continue;
            ssize_t got = ::read(p[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            bool is_out = p[i].fd == out_r.fd;
            if (got > 0) {
                (is_out ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
            } else {
                (is_out ? out_r : err_r).reset();
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace varn
