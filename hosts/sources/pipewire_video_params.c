/*
 * Builds the SPA pods with which a PipeWire video stream negotiates, and reads the agreed format
 * back. Each builder writes into the caller's buffer and returns a pointer into it, so the buffer
 * must live as long as the pod is used. A consumer offers the formats when it connects, parses the
 * one that was agreed, and then asks for buffers of the matching size.
 */
#include "pipewire_video_params.h"

#include <spa/buffer/buffer.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

const struct spa_pod* kelvo_pw_video_formats(uint8_t* buffer, uint32_t capacity, uint32_t width, uint32_t height,
                                             uint32_t rate) {
  struct spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, capacity);
  /* A choice lists its default first, then the alternatives: BGRx stands twice because it is both
     the preferred value and one of the two allowed, which makes the count 3. The ranges read
     default, minimum, maximum. */
  return spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
      SPA_FORMAT_VIDEO_size,
      SPA_POD_CHOICE_RANGE_Rectangle(&SPA_RECTANGLE(width, height), &SPA_RECTANGLE(1, 1), &SPA_RECTANGLE(16384, 16384)),
      SPA_FORMAT_VIDEO_framerate,
      SPA_POD_CHOICE_RANGE_Fraction(&SPA_FRACTION(rate, 1), &SPA_FRACTION(0, 1), &SPA_FRACTION(1000, 1)));
}

const struct spa_pod* kelvo_pw_video_format(uint8_t* buffer, uint32_t capacity, uint32_t width, uint32_t height,
                                            uint32_t rate) {
  struct spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, capacity);
  /* Single values in place of choices: the other side can take this format or refuse it, but not
     alter it. */
  return spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&SPA_RECTANGLE(width, height)),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&SPA_FRACTION(rate, 1)));
}

const struct spa_pod* kelvo_pw_video_buffers(uint8_t* buffer, uint32_t capacity, uint32_t stride, uint32_t height) {
  struct spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, capacity);
  /* Four buffers are preferred and 2 to 16 accepted. For 1280 x 720 the stride is 1280 * 4 = 5120
     and the size 5120 * 720 = 3686400 bytes. The data type is a mask with one bit for each
     accepted kind of memory. */
  return spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
                                    SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
                                    SPA_PARAM_BUFFERS_size, SPA_POD_Int((int32_t)(stride * height)),
                                    SPA_PARAM_BUFFERS_stride, SPA_POD_Int((int32_t)stride), SPA_PARAM_BUFFERS_dataType,
                                    SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)));
}

/* Writes *size only once all checks have passed; on -1 it is left as it was. */
int kelvo_pw_parse_video_format(const struct spa_pod* format, struct kelvo_pw_video_size* size) {
  uint32_t mediaType = 0;
  uint32_t mediaSubtype = 0;
  if (spa_format_parse(format, &mediaType, &mediaSubtype) < 0) return -1;
  if (mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) return -1;
  struct spa_video_info_raw info;
  if (spa_format_video_raw_parse(format, &info) < 0) return -1;
  size->width = info.size.width;
  size->height = info.size.height;
  size->format = info.format;
  return 0;
}
