/* A C host's view of the engine: the export, the class factory and the
 * engine are reached through raw table slots, so slot order, identifiers
 * and result codes are checked from outside the C++ type system. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "client_loader.h"

/* Matches the binary layout of a GUID: 4 + 2 + 2 + 8 = 16 bytes without padding, so its address
   can be passed straight to the library. */
typedef struct {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} Guid;

typedef int32_t Result;
typedef Result (*GetClassObjectFn)(const Guid*, const Guid*, void**);

/* Every object starts with a pointer to its table of functions. */
typedef void (*Slot)(void);
/* Only the leading table pointer is declared; the rest of the object belongs to the library, so an
   Object is used through pointers and never copied or created here. */
typedef struct {
  Slot* table;
} Object;

static const Guid kEngineClass = {0xA016905B, 0x2C21, 0x4704, {0x95, 0xFD, 0x39, 0x1C, 0x8A, 0xB2, 0x6B, 0xB3}};
static const Guid kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const Guid kIClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const Guid kIKelvoEx = {0x0E486A5F, 0x7120, 0x4AC7, {0xBF, 0x1F, 0x2B, 0xAF, 0x30, 0xD2, 0x11, 0x46}};
static const Guid kIEncodeFilter = {0x40B8BE2F, 0xE9F4, 0x4EA4, {0x94, 0x0F, 0xC5, 0xED, 0x6C, 0x9E, 0xE0, 0xFE}};
static const Guid kOtherClass = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

/* Failure codes have the top bit set and do not fit a positive int, so the cast makes them the
   negative values a Result holds; without it the comparisons would mix signed and unsigned. */
enum {
  kOk = 0,
  kNoInterface = (int32_t)0x80004002,
  kPointer = (int32_t)0x80004003,
  kFail = (int32_t)0x80004005,
  kNoAggregation = (int32_t)0x80040110,
  kClassNotAvailable = (int32_t)0x80040111
};

static int failures = 0;

/* Records a failure and carries on, so one run reports every broken slot; main turns the count
   into the exit code. */
static void Check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* Slots 0 to 2 of every interface. */
static Result QueryInterface(Object* object, const Guid* iid, void** out) {
  /* A table entry has the placeholder type Slot and must be cast to its real signature before the
     call. The object goes first, in the place of the C++ this pointer. */
  return ((Result(*)(Object*, const Guid*, void**))object->table[0])(object, iid, out);
}
static uint32_t AddRef(Object* object) { return ((uint32_t(*)(Object*))object->table[1])(object); }
static uint32_t Release(Object* object) { return ((uint32_t(*)(Object*))object->table[2])(object); }
/* For slots that take only the object and return a Result; the caller must know that the slot has
   that shape. */
static Result CallNoArguments(Object* object, int slot) { return ((Result(*)(Object*))object->table[slot])(object); }

/* Expects to be handed a factory with exactly one reference and leaves it with one, which main
   confirms by releasing it to 0. */
static void CheckFactory(Object* factory) {
  void* out = NULL;
  Object* engine;
  Object* unknown1 = NULL;
  Object* unknown2 = NULL;
  /* Spelled out as 16-bit units because wchar_t, and with it an L"" literal, is 32 bits wide on
     Linux. */
  static const uint16_t path[] = {'d', 'e', 'm', 'o', '.', 'm', 'k', 'v', 0};

  Check(AddRef(factory) == 2, "factory AddRef from 1 gives 2");
  Check(Release(factory) == 1, "factory Release from 2 gives 1");
  Check(QueryInterface(factory, &kIKelvoEx, &out) == kNoInterface && out == NULL, "factory refuses IKelvoEx");
  /* slot 4: LockServer */
  Check(((Result(*)(Object*, int32_t))factory->table[4])(factory, 1) == kOk, "LockServer(TRUE)");
  Check(((Result(*)(Object*, int32_t))factory->table[4])(factory, 0) == kOk, "LockServer(FALSE)");

  /* slot 3: CreateInstance */
  Check(((Result(*)(Object*, void*, const Guid*, void**))factory->table[3])(factory, factory, &kIKelvoEx, &out) ==
            kNoAggregation,
        "aggregation refused");
  /* The null outer object means no aggregation, so this refusal concerns the interface alone. */
  Check(((Result(*)(Object*, void*, const Guid*, void**))factory->table[3])(factory, NULL, &kIEncodeFilter, &out) ==
                kNoInterface &&
            out == NULL,
        "an interface the engine lacks gives E_NOINTERFACE and null");
  Check(((Result(*)(Object*, void*, const Guid*, void**))factory->table[3])(factory, NULL, &kIKelvoEx, &out) == kOk &&
            out != NULL,
        "CreateInstance(IKelvoEx)");
  /* Without an engine there is no table to call through, so the remaining checks would dereference
     null. */
  if (!out) return;
  engine = (Object*)out;

  Check(QueryInterface(engine, &kIUnknown, (void**)&unknown1) == kOk, "engine answers IUnknown");
  /* COM identity rule: asking one object for IUnknown twice must give the same pointer, since
     hosts compare these to tell objects apart. */
  Check(QueryInterface(engine, &kIUnknown, (void**)&unknown2) == kOk && unknown1 == unknown2,
        "IUnknown is one pointer");
  /* Each successful QueryInterface added a reference; both go back here, or the final Release
     would not reach 0. */
  if (unknown1) Release(unknown1);
  if (unknown2) Release(unknown2);
  Check(QueryInterface(engine, &kIKelvoEx, NULL) == kPointer, "null out pointer gives E_POINTER");

  Check(CallNoArguments(engine, 3) == kOk, "slot 3 Init");
  /* This failed call adds no stream, which the check that Start fails without streams relies on. */
  Check(((Result(*)(Object*, void*, void*))engine->table[6])(engine, NULL, NULL) == kFail,
        "slot 6 AddCaptureStream(null) fails");
  Check(((Result(*)(Object*, void*))engine->table[7])(engine, NULL) == kPointer, "slot 7 SetMuxer(null)");
  Check(((Result(*)(Object*, const uint16_t*, int32_t))engine->table[8])(engine, path, 1) == kOk,
        "slot 8 SetOutputFile");
  Check(((Result(*)(Object*, int64_t, int64_t))engine->table[9])(engine, 1, 2) == kOk, "slot 9 SetExtraValues");
  /* Called after Init and SetOutputFile have succeeded, so the lack of streams is what remains to
     refuse it. */
  Check(CallNoArguments(engine, 4) == kFail, "slot 4 Start without streams fails");
  /* Pause, Resume and Stop must report success even though Start failed and nothing is running. */
  Check(CallNoArguments(engine, 10) == kOk, "slot 10 Pause");
  Check(CallNoArguments(engine, 11) == kOk, "slot 11 Resume");
  Check(CallNoArguments(engine, 5) == kOk, "slot 5 Stop");
  /* Only CreateInstance's reference is left at this point; a result above 0 means that one of the
     calls above kept one. */
  Check(Release(engine) == 0, "the caller held the only engine reference");
}

int main(void) {
  void* library = LoadEngineLibrary();
  GetClassObjectFn getClassObject;
  /* A recognisable non-null start value shows whether a refused call wrote to the out pointer. It
     is never dereferenced. */
  void* out = (void*)0x1;
  if (!library) {
    fprintf(stderr, "FAILED: the engine library does not load\n");
    return 1;
  }
  getClassObject = (GetClassObjectFn)FindEngineExport(library, "DllGetClassObject");
  if (!getClassObject) {
    fprintf(stderr, "FAILED: no DllGetClassObject export\n");
    return 1;
  }
  /* Unlike QueryInterface, which nulls the pointer on refusal, the export is expected to leave it
     untouched. */
  Check(getClassObject(&kEngineClass, &kIKelvoEx, &out) == kNoInterface && out == (void*)0x1,
        "DllGetClassObject refuses interfaces other than IUnknown and IClassFactory");
  Check(getClassObject(&kOtherClass, &kIClassFactory, &out) == kClassNotAvailable && out == (void*)0x1,
        "unknown class");
  Check(getClassObject(&kEngineClass, &kIClassFactory, &out) == kOk && out != NULL, "engine factory");
  /* If the call failed, out may still hold the marker value, which must not be used as an object. */
  if (out && out != (void*)0x1) {
    CheckFactory((Object*)out);
    Check(Release((Object*)out) == 0, "factory released to 0");
  }
  if (failures == 0) printf("client host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
