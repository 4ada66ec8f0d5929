// File paths as toolkit strings: every byte string comes back exactly, names
// that are not UTF-8 stay apart and read as a person would read them.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "scripted_seam.h"
#include "ui/platform.h"

namespace tav1 {
namespace {

using platform::PathFromQ;
using platform::PathToQ;

TEST(PlatformTest, EveryByteStringRoundTripsThroughAToolkitString) {
  // Every pair of non-zero bytes, after a prefix and before a suffix, covers
  // each lead, continuation and stray byte beside every other.
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const std::string path = std::string("/d/") + char(a) + char(b) + ".bmp";
      ASSERT_EQ(PathFromQ(PathToQ(path)), path) << a << ' ' << b;
    }
  }
  const char* const whole[] = {
      "/\xE6\x97\xA5\xE6\x9C\xAC/\x93\xFA\x96\x7B.bmp",  // UTF-8 folder, Shift-JIS name
      "\xF0\x90\x82\x80",        // U+10080: a real pair whose low half lies in the escapes' range
      "\xEF\xBF\xBD.bmp",        // a real U+FFFD in a name
      "\xEF\xBB\xBF.bmp",        // a byte order mark, which a decoder might drop
      "\xEF\xBF\xBE",            // a noncharacter
      "\xED\xA0\x80",            // an encoded surrogate
      "\xC0\xAF\xE0\x80\xAF",    // overlong forms
      "\xF4\x90\x80\x80",        // past U+10FFFF
      "\xE6\x97",                // a cut-off sequence
  };
  for (const char* p : whole) EXPECT_EQ(PathFromQ(PathToQ(p)), p) << p;
}

TEST(PlatformTest, Utf8PathsAreTheToolkitsOwnStringsAndRawNamesStayApart) {
  const std::string utf8 = "/tmp/\xE5\x86\x99\xE7\x9C\x9F/caf\xC3\xA9.png";
  EXPECT_EQ(PathToQ(utf8), QString::fromUtf8(utf8.c_str()));
  // Two Latin-1 names that the toolkit would both show as "caf\uFFFD.bmp".
  EXPECT_NE(PathToQ("caf\xE9.bmp"), PathToQ("caf\xE8.bmp"));
  EXPECT_NE(PathToQ("caf\xE9.bmp"), PathToQ("caf\xEF\xBF\xBD.bmp"));
}

TEST(PlatformTest, NamesThatAreNotUtf8ReadAsJapaneseWhereTheyCan) {
  struct Case {
    const char* bytes;
    const char* readable;
    const char* escaped;
  };
  const Case cases[] = {
      {"\x93\xFA\x96\x7B.bmp", "日本.bmp", "\\x93\\xFA\\x96{.bmp"},                    // Shift-JIS
      {"\x83\x5C\x81\x60.jpg", "ソ～.jpg", "\\x83\\\\x81`.jpg"},                       // trail byte 0x5C
      {"\xC6\xFC\xCB\xDC.png", "日本.png", "\\xC6\\xFC\\xCB\\xDC.png"},               // EUC-JP
      {"caf\xE9.bmp", "caf\xEF\xBF\xBD.bmp", "caf\\xE9.bmp"},                          // Latin-1
      {"\xE5\x86\x99\xE7\x9C\x9F.bmp", "写真.bmp", "写真.bmp"},                        // UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ReadableName(c.bytes), QString::fromUtf8(c.readable)) << c.bytes;
    EXPECT_EQ(platform::EscapedName(c.bytes), QString::fromUtf8(c.escaped)) << c.bytes;
  }
}

}  // namespace
}  // namespace tav1
