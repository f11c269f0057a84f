// pattern_frame WIDTH HEIGHT FILE: writes frame 0 of the test pattern as
// raw top-down B G R A, the reference that recordings are compared with.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "test_pattern.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pattern_frame WIDTH HEIGHT FILE\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  if (width <= 0 || height <= 0) return 2;
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  kelvo::host::TestPattern(width, height).RenderBgra(0, bgra.data(), width * 4);
  std::FILE* file = std::fopen(argv[3], "wb");
  if (!file) return 1;
  const bool written = std::fwrite(bgra.data(), 1, bgra.size(), file) == bgra.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
