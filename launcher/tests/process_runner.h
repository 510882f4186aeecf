// Runs a program as a child process and collects what it leaves behind.
// The platform-specific part lives in process_runner.cpp only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct EnvironmentVariable {
  std::string name;
  std::string value;
};

struct ProcessRequest {
  std::filesystem::path program;
  // The child's whole argument vector, its first entry the name under which
  // the child sees itself; passed through byte for byte (on Windows the
  // entries are UTF-8 and quoted so that the child's start-up splits them back).
  std::vector<std::string> arguments;
  // Added to the inherited environment, replacing variables of the same name.
  std::vector<EnvironmentVariable> environment;
  // Inherited variables whose name begins with this are not passed on, so
  // that the caller's own settings cannot leak into the child.
  std::string droppedVariablePrefix;
  // Where the child's standard output and error are captured.
  std::filesystem::path scratchDirectory;
  // Where the child's standard output goes (POSIX only; Windows captures it).
  enum class Output { kCaptured, kFullDevice, kClosed };
  Output standardOutput = Output::kCaptured;
};

struct ProcessOutcome {
  // What the parent sees as the child's exit status: on POSIX the low eight
  // bits of the value main returned, on Windows the whole value.
  int exitStatus;
  std::string standardOutput;
  std::string standardError;
};

// Runs the child with standard input empty and waits for it to end. Throws
// std::runtime_error when the child cannot be started or does not exit normally.
ProcessOutcome runProcess(const ProcessRequest& request);

// The exit status that a parent sees for a child whose main returned `value`.
constexpr int exitStatusOf(int value) {
#if defined(_WIN32)
  return value;
#else
  return value & 0xFF;
#endif
}
