// An owned AVPacket.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/packet.h>
}

namespace broker::mux {

struct AvPacketDeleter {
  void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;

// A packet with size bytes of payload (plus libavcodec's padding); null
// when out of memory.
inline PacketPtr AllocatePacket(int size) noexcept {
  PacketPtr packet(av_packet_alloc());
  if (packet && av_new_packet(packet.get(), size) < 0) packet.reset();
  return packet;
}

}  // namespace broker::mux
