/*
 * Turns the options into a Plan: one PlannedPicture per input, in the order given, with an output
 * name and format or a problem. Outputs are compared with the inputs in two ways: by a normalized
 * path (Key), and by device and inode (FileId). Each output key is claimed by the first input that
 * produces it.
 */
#include "batch/naming.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace tav1::batch {
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  // The cast to unsigned char keeps bytes above 127 valid arguments for toupper.
  for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return u;
}

// Two spellings of one file compare equal: absolute, lexically normal, with
// symbolic links of the existing part resolved.
std::string Key(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
  // When resolving fails, the absolute path is only normalized lexically, so a key is still
  // produced.
  if (ec) p = fs::absolute(fs::path(path)).lexically_normal();
  return p.string();
}

// The file a path names, links followed: a second name of an input (a hard
// link) is the input too, and writing it would change the input in place.
std::pair<dev_t, ino_t> FileId(const std::string& path) {
  struct stat st {};
  // A failed stat gives {0, 0}. Inputs with inode 0 are never recorded, so a missing output never
  // matches an input.
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

}  // namespace

PictureFormat FormatFromExtension(std::string_view extension) {
  // Case-insensitive: ".Jpeg" and ".JPG" both give kJpeg.
  const std::string u = Upper(extension);
  if (u == ".BMP") return PictureFormat::kBmp;
  if (u == ".PNG") return PictureFormat::kPng;
  if (u == ".JPG" || u == ".JPEG") return PictureFormat::kJpeg;
  return PictureFormat::kUnknown;
}

const char* FormatExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBmp: return ".bmp";
    case PictureFormat::kPng: return ".png";
    case PictureFormat::kJpeg: return ".jpg";
    case PictureFormat::kUnknown: break;
  }
  return "";
}

Plan PlanOutputs(const BatchOptions& options) {
  Plan plan;
  PictureFormat outputFileFormat = PictureFormat::kUnknown;
  // A single output file takes its format from its extension or from --format; when both are given
  // they must agree.
  if (!options.output.empty()) {
    outputFileFormat = FormatFromExtension(fs::path(options.output).extension().string());
    if (outputFileFormat == PictureFormat::kUnknown) {
      if (!options.format) {
        plan.usageError = "cannot tell the format of \"" + options.output +
                          "\": name it .bmp, .png or .jpg, or give --format";
        return plan;
      }
      outputFileFormat = *options.format;
    } else if (options.format && *options.format != outputFileFormat) {
      plan.usageError = "--format disagrees with the extension of \"" + options.output + "\"";
      return plan;
    }
  }

  std::set<std::string> inputKeys;
  std::set<std::pair<dev_t, ino_t>> inputIds;
  for (const std::string& in : options.pictures) {
    inputKeys.insert(Key(in));
    if (const auto id = FileId(in); id.second != 0) inputIds.insert(id);
  }
  std::map<std::string, std::string> claimed;  // output key -> the input that got it

  for (const std::string& in : options.pictures) {
    PlannedPicture pic;
    pic.input = in;
    const fs::path inPath(in);
    const std::string inExt = inPath.extension().string();
    pic.inFormat = FormatFromExtension(inExt);
    // An unknown input extension is planned without an output, so it never claims a name.
    if (pic.inFormat == PictureFormat::kUnknown) {
      pic.problem = PlannedPicture::Problem::kUnsupportedInput;
      pic.problemText = "not a BMP, JPEG or PNG file name";
      plan.pictures.push_back(std::move(pic));
      continue;
    }
    if (!options.output.empty()) {
      pic.output = options.output;
      pic.outFormat = outputFileFormat;
    } else {
      pic.outFormat = options.format.value_or(pic.inFormat);
      const std::string ext =
          (pic.outFormat == pic.inFormat) ? inExt : std::string(FormatExtension(pic.outFormat));
      const std::string name = inPath.stem().string() + options.suffix + ext;
      const fs::path folder = options.outDir.empty() ? inPath.parent_path() : fs::path(options.outDir);
      pic.output = (folder / name).string();
    }
    const std::string key = Key(pic.output);
    // An output that names an input, by path or as a hard link, is refused before the collision
    // test, and it claims no key.
    if (inputKeys.count(key) != 0 || inputIds.count(FileId(pic.output)) != 0) {
      pic.problem = PlannedPicture::Problem::kOutputIsInput;
      pic.problemText = "output \"" + pic.output + "\" would replace an input picture";
    } else if (const auto it = claimed.find(key); it != claimed.end()) {
      pic.problem = PlannedPicture::Problem::kOutputCollides;
      pic.problemText = "output \"" + pic.output + "\" is already the output of \"" + it->second + "\"";
    } else {
      claimed.emplace(key, in);
    }
    plan.pictures.push_back(std::move(pic));
  }
  // ok is true even when single pictures carry problems; only the option errors above return
  // without setting it.
  plan.ok = true;
  return plan;
}

}  // namespace tav1::batch
