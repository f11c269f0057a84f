// Moves a cursor over the test picture for the demo: a Lissajous path at
// 60 updates a second, a click every 2 s, and a shape that changes
// between an arrow and a cross every 2.5 s. Runs while the object lives.
#pragma once

#include <cstdint>
#include <stop_token>
#include <thread>

#include "cursor_stream.h"

namespace kelvo::host {

CursorShape ArrowShape();
CursorShape CrossShape();
// Position of the synthetic cursor t seconds after it began, inside width x height.
CursorState SyntheticCursorAt(double seconds, int width, int height);

class SyntheticCursor {
 public:
  SyntheticCursor(Ref<CursorStream> stream, int width, int height);
  SyntheticCursor(const SyntheticCursor&) = delete;
  SyntheticCursor& operator=(const SyntheticCursor&) = delete;

 private:
  void Run(const std::stop_token& stop);

  Ref<CursorStream> stream_;
  int width_;
  int height_;
  std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace kelvo::host
