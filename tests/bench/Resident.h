// The resident set of this process, for the benchmarks that print memory.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace qvbench {

// The resident set now (VmRSS), in kB; -1 when it cannot be read.
inline long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace qvbench
