// File names are bytes. These helpers work on them as bytes, for the places
// where a name that is not UTF-8 (an old Shift-JIS or Latin-1 name unpacked
// as it was) must still be listed, matched against a file-type filter and
// opened: the toolkit's own listing skips such names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav1 {

// Length of the well-formed UTF-8 sequence that starts `text` (1 to 4), or 0
// when none does: a stray continuation byte, a cut-off sequence, an overlong
// form, an encoded surrogate or a value above U+10FFFF. Exactly the sequences
// that decode to a code point and encode back to the same bytes.
std::size_t Utf8SequenceLength(std::string_view text);
bool IsUtf8(std::string_view text);

// Whether `name` matches a file-type pattern such as "*.bmp": '*' stands for
// any run of bytes, '?' for one byte, and ASCII letters match either case
// (as the file dialogs' filters do). Other bytes match only themselves, so a
// name's bytes need no decoding. Blanks around the pattern are ignored.
bool MatchesPattern(std::string_view name, std::string_view pattern);
bool MatchesAnyPattern(std::string_view name, const std::vector<std::string>& patterns);

struct FolderEntry {
  std::string name;  // the entry's bytes, as the folder holds them
  bool folder = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

// The entries of `folder` (bytes): its subfolders and its files that match
// one of `patterns`, links followed; "." and ".." are left out, and so is an
// entry that cannot be looked at. With `onlyNotUtf8` only the names that are
// not UTF-8 (those the toolkit cannot list). Folders come first, each group
// in byte order. An unreadable folder gives an empty list.
std::vector<FolderEntry> ListFolder(const std::string& folder, const std::vector<std::string>& patterns,
                                    bool onlyNotUtf8);

// The folder part of `path` without its trailing separator ("/" for a file
// in the root, "." for a bare name).
std::string ParentFolder(const std::string& path);
// `folder` and `name` joined with one separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace tav1
