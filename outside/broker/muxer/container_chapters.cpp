/*
 * Appends chapters to the array in a libavformat context, growing it by one pointer at a time and
 * counting a chapter only once it is filled in.
 */
#include "container_chapters.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "track_clock.h"

namespace broker::mux {

bool AttachChapters(AVFormatContext* context, const std::vector<Chapter>& chapters) {
  for (const Chapter& chapter : chapters) {
    // The array holds pointers to chapters, so its element is a pointer.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    void* grown = av_realloc_array(context->chapters, context->nb_chapters + 1, sizeof *context->chapters);
    // A failed reallocation leaves the old array valid, and the context still points to it.
    if (!grown) return false;
    // Stored at once, because the old block may already be gone if a later step fails.
    context->chapters = static_cast<AVChapter**>(grown);
    auto* added = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!added) return false;
    added->id = context->nb_chapters + 1;
    added->time_base = k100ns;
    added->start = chapter.start;
    added->end = chapter.end;
    av_dict_set(&added->metadata, "title", chapter.title.c_str(), 0);
    context->chapters[context->nb_chapters++] = added;
  }
  return true;
}

}  // namespace broker::mux
