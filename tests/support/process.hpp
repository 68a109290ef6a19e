/*
 * Starts a program with its three standard streams redirected to files in a temporary directory,
 * waits for it to end, and returns its status and both outputs as strings. The input file has to
 * be written before the spawn, and the outputs are read after the wait, while the directory still
 * exists. The result holds its own copies, so it outlives those files.
 */
#pragma once
// Runs a program with text on its standard input and collects its outputs; for end-to-end tests.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/source_dir.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ProcessResult {
  int status = -1;  ///< Exit status, or -1 when the program did not exit normally.
  std::string out;
  std::string err;

  // A closing newline adds no empty line: "a\nb\n" gives two lines, and empty output gives none.
  std::vector<std::string> out_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

/// Runs `program` with `args`, feeding `input` on standard input (through a file: no pipe deadlock).
inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                                 const std::vector<std::string>& extra_env = {}) {
  TempDir io;
  write_file(io / "in", input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (io / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Every string is in place before pointers to it are taken, because growing the vector would
  // leave them dangling. The program's path goes first, as argv[0].
  std::vector<std::string> argv_storage{program};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage;
  for (char** e = environ; *e != nullptr; ++e) env_storage.emplace_back(*e);
  env_storage.insert(env_storage.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ProcessResult result;
  // The path is used as given, with no PATH search. If the spawn fails, status stays -1.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = read_file(io / "out");
  result.err = read_file(io / "err");
  return result;
}

}  // namespace test_support
