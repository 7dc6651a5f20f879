// The name check that keeps version file entries inside their set, and atomic writes.

#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "formats/ContentFiles.h"

using namespace Velmora;

namespace {

TEST(ContentFilesTest, SafeNamesArePlainRelativeSegments) {
  // Dots are refused only when they make up a whole segment, so "..a", "a.." and ".hidden" pass.
  for (std::string name : std::initializer_list<std::string>{"a.bundle", "sub/a.bundle", "a/b/c", "..a",
                                                             "a..", ".hidden", "a b"})
    EXPECT_TRUE(IsSafeRelativePath(name)) << name;
  // The explicit length 3 keeps the zero byte in the last name; as a plain literal it would end at
  // "a", which is valid. "a/.." is refused although it never leaves the folder.
  for (std::string name :
       std::initializer_list<std::string>{"", "/etc/passwd", "a\\b", "..", "../a", "a/../../b", "a/..", ".",
                                          "./a", "a/./b", "a//b", "a/", std::string("a\0b", 3)})
    EXPECT_FALSE(IsSafeRelativePath(name)) << name;
}

TEST(ContentFilesTest, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
  contenttest::TempDir dir;
  WriteFileAtomically(dir / "sub/v", "first");
  // A neighbour with a likely temporary name must survive the next write of "v", leaving exactly
  // these two files.
  WriteFileAtomically(dir / "sub/v.tmp", "other");
  WriteFileAtomically(dir / "sub/v", "second");
  EXPECT_EQ(contenttest::ReadFile(dir / "sub/v"), "second");
  EXPECT_EQ(contenttest::ReadFile(dir / "sub/v.tmp"), "other");
  EXPECT_EQ(contenttest::Snapshot(dir.Path()).size(), 2u);
  // "sub/v" is a file, so it can't serve as a folder.
  EXPECT_THROW(WriteFileAtomically(dir / "sub/v/inside", "x"), std::exception);
  EXPECT_THROW(ReadWholeFile(dir / "none"), std::runtime_error);
}

TEST(ContentFilesTest, UrlPathsEscapeAllButUnreservedCharacters) {
  EXPECT_EQ(EscapeUrlPath("Android/a-b_c.~1"), "Android/a-b_c.~1");
  // "ü" is two bytes in UTF-8, C3 and BC, each escaped by itself; the slash stays.
  EXPECT_EQ(EscapeUrlPath("a b/ü?#%"), "a%20b/%C3%BC%3F%23%25");
}

}  // namespace
