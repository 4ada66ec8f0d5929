/*
 * Checks and handles file names as raw bytes. Utf8SequenceLength checks one UTF-8 sequence and
 * IsUtf8 walks a whole name with it. MatchesPattern trims a filter and hands it to a case-folding
 * glob matcher. ListFolder joins these: it reads a folder, drops names by UTF-8 status and
 * pattern, looks at each entry with stat through JoinPath, and sorts the result.
 */
#include "core/image/name_bytes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace tav1 {

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // Lead bytes and the range of the first continuation byte, which rules out
  // overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
  std::size_t len = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // C0, C1 and F5 to FF fall to the else branch and give 0, since C0 and C1 could only start
  // overlong two-byte forms.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Checked before b(1) is read, so a cut-off sequence gives 0 without reading past the view.
  if (text.size() < len) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return len;
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = Utf8SequenceLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

namespace {

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Example, "a*c" against "abxc": the star is recorded at starN 1. Both 'b' and 'x' fail against
// 'c', which moves starN to 2 and then 3. The 'c' then matches, and the whole pattern is used.
bool Glob(std::string_view name, std::string_view pat) {
  // Iterative matching with one back-track point: the last '*' seen.
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pat.size() &&
               (pat[p] == '?' || FoldAscii(static_cast<unsigned char>(pat[p])) ==
                                     FoldAscii(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch, the last star takes one more name byte and matching starts again just after
      // it.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
  while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
  // A blank pattern matches no name.
  if (pattern.empty()) return false;
  return Glob(name, pattern);
}

bool MatchesAnyPattern(std::string_view name, const std::vector<std::string>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return MatchesPattern(name, p); });
}

std::vector<FolderEntry> ListFolder(const std::string& folder, const std::vector<std::string>& patterns,
                                    bool onlyNotUtf8) {
  std::vector<FolderEntry> out;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return out;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // This runs before stat, so in this mode UTF-8 names cost no stat call.
    if (onlyNotUtf8 && IsUtf8(name)) continue;
    struct stat st {};
    if (::stat(JoinPath(folder, name).c_str(), &st) != 0) continue;
    FolderEntry entry;
    entry.name = name;
    entry.folder = S_ISDIR(st.st_mode);
    // Folders are kept whatever the patterns say. Entries that are neither folders nor regular
    // files are dropped.
    if (!entry.folder && !(S_ISREG(st.st_mode) && MatchesAnyPattern(name, patterns))) continue;
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.modified = static_cast<std::int64_t>(st.st_mtime);
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
    // Returning a.folder puts folders before files.
    if (a.folder != b.folder) return a.folder;
    return a.name < b.name;
  });
  return out;
}

std::string ParentFolder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

}  // namespace tav1
