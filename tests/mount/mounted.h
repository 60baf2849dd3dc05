#pragma once

// A project mounted by the real yrtmount, in the foreground, for as long as
// the object lives; and whether this machine can mount with FUSE at all.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace yrt::test {

// Whether folder is the root of a mount.
inline bool isMountRoot(const std::string& folder) {
    struct statx status {};
    return ::statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS, &status) == 0 &&
           (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Runs a program to its end; its exit status, or -1.
inline int runToEnd(const std::vector<std::string>& argv) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Mounted {
  public:
    // Starts `yrtmount -f [more] file folder`, its standard error into
    // errFile, and waits until the folder is mounted or yrtmount ended.
    Mounted(const std::string& program, const std::string& file, const std::string& folder,
            const std::string& errFile, const std::vector<std::string>& more = {})
        : folder_(folder), errFile_(errFile) {
        std::vector<std::string> argv{program, "-f"};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.insert(argv.end(), {file, folder});
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid_ == 0) {
            std::vector<char*> args;
            for (const std::string& arg : argv) {
                args.push_back(const_cast<char*>(arg.c_str()));
            }
            args.push_back(nullptr);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        // Bounded: a mount that never comes fails the test, it does not hang it.
        for (int tries = 0; tries < 4000 && !isMountRoot(folder); ++tries) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Mounted() { unmount(); }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    [[nodiscard]] bool mounted() const { return pid_ > 0 && isMountRoot(folder_); }
    // yrtmount's status once it ended; -1 while it runs.
    [[nodiscard]] int exitStatus() const { return exitStatus_; }
    [[nodiscard]] bool running() const {
        return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
    }

    // Unmounts and waits for yrtmount; its exit status.
    int unmount() {
        if (pid_ > 0) {
            if (isMountRoot(folder_)) {
                runToEnd({"fusermount3", "-u", folder_});
            }
            int status = 0;
            ::waitpid(pid_, &status, 0);
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
        }
        return exitStatus_;
    }

    // Sends a signal, then waits for yrtmount to end; its exit status.
    int signalAndWait(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return exitStatus_;
    }

    [[nodiscard]] std::string err() const {
        std::ifstream in(errFile_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    std::string folder_;
    std::string errFile_;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

} // namespace yrt::test
