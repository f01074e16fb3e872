// plat_process.cpp - fork/exec with a pipe on the child's standard output.
#include "platform/plat_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Starts a child with its standard output on a pipe and follows it to its exit. Once platSpawn has
// filled a PlatProcess, both waiting functions read through readSome, which appends to output and
// sets outFd to -1 at end of output. platWaitExit reaps the child and clears pid, so it comes
// last. Deadlines use the monotonic clock, which wall-clock changes do not move.
static double nowSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The pointers refer into argv's strings, so argv must outlive the result; execv needs the closing
// null.
static std::vector<char*> argvPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

int platSpawn(PlatProcess* p, const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& env)
{
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return 0;
    std::vector<char*> args = argvPointers(argv);
    pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        dup2(fds[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        close(fds[0]);
        close(fds[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        execv(args[0], args.data());
        // _exit leaves the copied stdio buffers alone, which exit would write out a second time.
        // The parent sees a failed start as code 127 from platWaitExit.
        _exit(127);
    }
    // While the parent held a write end, read would never report end of output.
    close(fds[1]);
    p->pid = pid;
    p->outFd = fds[0];
    p->output.clear();
    return 1;
}

// Reads what is available within timeout seconds; returns 0 at end of output.
static int readSome(PlatProcess* p, double timeout)
{
    if (p->outFd < 0) return 0;
    pollfd pfd = {p->outFd, POLLIN, 0};
    int r = poll(&pfd, 1, (int)(timeout * 1000));
    // A quiet interval also returns 1, so callers must watch their own deadline.
    if (r <= 0) return 1;
    char buffer[4096];
    ssize_t n = read(p->outFd, buffer, sizeof(buffer));
    if (n <= 0) {
        close(p->outFd);
        p->outFd = -1;
        return 0;
    }
    p->output.append(buffer, (size_t)n);
    return 1;
}

int platWaitForOutput(PlatProcess* p, const std::string& text, double seconds)
{
    double end = nowSeconds() + seconds;
    while (p->output.find(text) == std::string::npos) {
        double left = end - nowSeconds();
        if (left <= 0 || !readSome(p, left < 0.1 ? left : 0.1)) return p->output.find(text) != std::string::npos;
    }
    return 1;
}

// kill with pid -1 would signal every process this user may signal, hence the check.
int platTerminate(PlatProcess* p) { return p->pid > 0 && kill(p->pid, SIGTERM) == 0; }

int platWaitExit(PlatProcess* p, double seconds)
{
    if (p->pid <= 0) return -1;
    double end = nowSeconds() + seconds;
    int status = 0;
    for (;;) {
        // The pipe is emptied before each exit check, because a child blocked on a full pipe would
        // never end.
        while (readSome(p, 0.0) && p->outFd >= 0) {
            pollfd pfd = {p->outFd, POLLIN, 0};
            if (poll(&pfd, 1, 0) <= 0) break;
        }
        pid_t r = waitpid(p->pid, &status, WNOHANG);
        if (r == p->pid) break;
        if (nowSeconds() > end) {
            kill(p->pid, SIGKILL);
            waitpid(p->pid, &status, 0);
            p->pid = -1;
            return -1;
        }
        readSome(p, 0.05);
    }
    while (readSome(p, 0.2)) {}
    p->pid = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int platRun(const std::vector<std::string>& argv, double seconds, const std::vector<std::string>& env)
{
    PlatProcess p;
    if (!platSpawn(&p, argv, "", env)) return -1;
    return platWaitExit(&p, seconds);
}
