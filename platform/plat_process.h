// plat_process.h - starting the program as a child process and talking to it (tests and tools).
#pragma once
#include <string>
#include <vector>

struct PlatProcess {
    int pid = -1;
    int outFd = -1;      // the child's standard output (stderr goes to stderrPath or is dropped)
    std::string output;  // everything read so far
};

// Starts argv[0] with its arguments in directory cwd, with extra "NAME=value" environment entries;
// returns 1 on success.
int platSpawn(PlatProcess* p, const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& env = {});
// Reads the child's output until it contains text or seconds pass; returns 1 when found.
int platWaitForOutput(PlatProcess* p, const std::string& text, double seconds);
// Sends the terminate request (as a window close would); returns 1 when delivered.
int platTerminate(PlatProcess* p);
// Waits up to seconds for the child to end, reading its remaining output; returns the exit code,
// 128 + signal when it was killed, or -1 on timeout (the child is then killed).
int platWaitExit(PlatProcess* p, double seconds);
// Runs a shell-free command (argv) to completion and returns its exit code.
int platRun(const std::vector<std::string>& argv, double seconds, const std::vector<std::string>& env = {});
