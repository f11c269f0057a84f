// Chapters handed to libavformat, which writes them with the trailer
// (Matroska's Chapters element, placed through the seek head).
#pragma once

#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "chapter_list.h"

namespace broker::mux {

// Before the trailer; the context owns what is added (freed with it).
// False when memory ran out (the chapters added so far stay).
bool AttachChapters(AVFormatContext* context, const std::vector<Chapter>& chapters);

}  // namespace broker::mux
