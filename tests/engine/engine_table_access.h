// The engine's stream table is private; tests read and fill it here.
#pragma once

#include "engine/kelvo_ex.h"

namespace kelvo::engine {

struct EngineTableAccess {
  static void Append(CKelvoEx& engine, IEncodeFilter* filter, int32_t streamId) {
    engine.AppendFilter(ComPtr<IEncodeFilter>(filter), streamId);
  }
  static int32_t Count(const CKelvoEx& engine) { return engine.streamCount_; }
  static IEncodeFilter* Filter(const CKelvoEx& engine, int32_t index) { return engine.streamTable_[index].Get(); }
  static int32_t StreamId(const CKelvoEx& engine, int32_t index) { return engine.streamIds_[index]; }
};

}  // namespace kelvo::engine
