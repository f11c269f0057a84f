// The scaler on Windows: the portable implementation.
#include <memory>

#include "codeckit.h"
#include "portable/portable_scaler.h"
#include "scaler_arguments.h"

using codeckit::portable::PortableScaler;

// Returns an owning handle that ck_scaler_free must release, or null when the arguments are
// refused or memory runs out.
extern "C" void* ck_scaler_create(int32_t srcWidth, int32_t srcHeight, int32_t srcFormat, int32_t dstWidth,
                                  int32_t dstHeight, int32_t dstFormat, int32_t /*flags: always bilinear*/,
                                  void* srcFilter, void* dstFilter, const double* params) {
  // Create checks formats and sizes itself, but it never sees the filters and parameters, so they
  // have to be refused here.
  if (!codeckit::AcceptedCreation(srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat, srcFilter, dstFilter,
                                  params)) {
    return nullptr;
  }
  return PortableScaler::Create(srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat).release();
}

// Returns the number of rows written, or -1. Scale checks the arrays, the slice and the plane
// pointers; only the handle is checked here.
extern "C" int32_t ck_scaler_scale(void* context, const uint8_t* const srcPlanes[], const int32_t srcStrides[],
                                   int32_t srcSliceY, int32_t srcSliceHeight, uint8_t* const dstPlanes[],
                                   const int32_t dstStrides[]) {
  if (!context) return -1;
  return static_cast<PortableScaler*>(context)->Scale(srcPlanes, srcStrides, srcSliceY, srcSliceHeight, dstPlanes,
                                                      dstStrides);
}

// A null handle is fine, as deleting a null pointer does nothing.
extern "C" void ck_scaler_free(void* context) { delete static_cast<PortableScaler*>(context); }
