// Libraries load by bare name from the module's own directory only (never
// the current directory), by path, and expose names and, on Windows,
// ordinals; the system's "Name.dll" names map to POSIX file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/dynamic_library.h"
#include "common/native_thread.h"

using namespace kelvo::common;

namespace {
using AnswerFn = int (*)();
// Must equal the ordinal under which the test library exports KelvoTestAnswer on Windows.
constexpr uint16_t kAnswerOrdinal = 7;

// Passes its own address, so the directory found is that of the module containing this test code,
// whatever the current directory is.
std::filesystem::path OwnDirectory() {
  return std::filesystem::path(ToUtf8(ModuleDirectoryOf(reinterpret_cast<const void*>(&OwnDirectory))));
}
}  // namespace

// Only a last component ending in .dll, in any letter case, is changed: it gains "lib" unless it
// already has it, and the ending becomes ".so". Folders stay as they are, even one named "a.dll",
// and names without that ending pass through.
TEST(DynamicLibrary, PosixNamesFollowTheLibPrefixRule) {
  const struct {
    const char* system;
    const char* posix;
  } cases[] = {
      {"ObjBroker.dll", "libObjBroker.so"},
      {"Qv_Log.DLL", "libQv_Log.so"},
      {"libcodeckit.dll", "libcodeckit.so"},
      {"qvCUDA.dll", "libqvCUDA.so"},
      {"Plugins/C264.dll", "Plugins/libC264.so"},
      {"libx.so", "libx.so"},
      {"noext", "noext"},
      {"/opt/a.dll/b.Dll", "/opt/a.dll/libb.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(PosixLibraryFileName(c.system), c.posix) << c.system;
}

TEST(DynamicLibrary, LoadsByBareNameFromItsOwnDirectoryAndFindsTheExport) {
  LibraryHandle library = LoadLibraryByName(KELVO_TEXT("KelvoTestLib.dll"));
  ASSERT_NE(library, nullptr);
  auto answer = reinterpret_cast<AnswerFn>(FindExport(library, "KelvoTestAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(FindExport(library, "NoSuchExport"), nullptr);
  void* byOrdinal = FindOrdinal(library, kAnswerOrdinal);
  // Both outcomes are checked: with ordinals the two lookups must reach the same function, without
  // them the lookup must give null rather than some other symbol.
  if (LibrariesExportOrdinals()) {
    EXPECT_EQ(byOrdinal, reinterpret_cast<void*>(answer));
  } else {
    EXPECT_EQ(byOrdinal, nullptr);
  }
  UnloadLibrary(library);
}

TEST(DynamicLibrary, NeverLoadsByBareNameFromTheCurrentDirectory) {
  // A real, loadable library is the source, so a refusal below cannot be put down to a broken
  // file.
  const std::filesystem::path original = OwnDirectory() / PlatformLibraryFileName("KelvoTestLib.dll");
  // One folder per test program run: builds of several presets test at once.
  const std::filesystem::path plantDirectory =
      std::filesystem::temp_directory_path() /
      ("kelvo-planted-library-" + std::to_string(kelvo::common::CurrentThreadId()));
  std::filesystem::create_directories(plantDirectory);
  const std::filesystem::path planted = plantDirectory / PlatformLibraryFileName("KelvoPlanted.dll");
  // The copy has a name that the module's directory lacks, so only a search of the current
  // directory could find it. Overwriting copes with a folder left by an earlier run that had the
  // same id.
  std::filesystem::copy_file(original, planted, std::filesystem::copy_options::overwrite_existing);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(plantDirectory);
  // An EXPECT rather than an ASSERT, so that a failure still reaches the lines that restore the
  // current directory and remove the folder.
  EXPECT_EQ(LoadLibraryByName(KELVO_TEXT("KelvoPlanted.dll")), nullptr);
  // Restored before the removal below, since Windows does not delete a directory that is some
  // process's current one.
  std::filesystem::current_path(previous);
  LibraryHandle byPath = LoadLibraryByPath(planted.string().c_str());
  EXPECT_NE(byPath, nullptr) << "the same file loads when its path is given";
  // Has to come before remove_all: Windows keeps the file of a loaded library from being deleted.
  UnloadLibrary(byPath);
  std::filesystem::remove_all(plantDirectory);
}

// A missing file, a null name and a null library handle all give null rather than a crash, so
// callers can test the result alone.
TEST(DynamicLibrary, MissingLibrariesGiveNull) {
  EXPECT_EQ(LoadLibraryByName(KELVO_TEXT("NoSuchLibrary.dll")), nullptr);
  EXPECT_EQ(LoadLibraryByName(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryByPath("/no/such/dir/NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(FindExport(nullptr, "KelvoTestAnswer"), nullptr);
}

TEST(DynamicLibrary, ModuleDirectoryIsWhereTheTestProgramLies) {
  const std::filesystem::path directory = OwnDirectory();
  EXPECT_TRUE(std::filesystem::is_directory(directory)) << directory;
  // Finding the test library there confirms the place that the bare-name loads above depend on.
  EXPECT_TRUE(std::filesystem::exists(directory / PlatformLibraryFileName("KelvoTestLib.dll")));
}
