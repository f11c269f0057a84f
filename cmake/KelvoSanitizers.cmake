# KELVO_SANITIZE: a list of sanitizers for every target (address, undefined,
# thread). UndefinedBehaviorSanitizer's vptr check is left out: the component
# model hands an object's inner unknown out where an IUnknown is expected,
# a layout-compatible table by design, which that check cannot know.
set(KELVO_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address;undefined")
if(KELVO_SANITIZE)
  list(JOIN KELVO_SANITIZE "," sanitizers)
  set(flags -fsanitize=${sanitizers} -fno-omit-frame-pointer)
  if("undefined" IN_LIST KELVO_SANITIZE)
    list(APPEND flags -fno-sanitize=vptr -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${flags})
  add_link_options(-fsanitize=${sanitizers})
endif()

# Fuzzer coverage hooks and the sanitizer runtimes live in the fuzz target
# program, so the shared libraries leave them undefined; this comes after
# each library's own --no-undefined on the link line.
if("fuzzer-no-link" IN_LIST KELVO_SANITIZE)
  link_libraries(-Wl,-z,undefs)
endif()
