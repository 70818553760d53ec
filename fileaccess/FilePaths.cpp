// Absolute paths, and the confinement of opened paths to the Data folder.
#include <cctype>
#include <string>
#include <vector>

#include "fileaccess/FileAccess.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Drive paths (C:\game): the rules of drive, rooted, UNC and relative paths,
// "\" separators. A ".." never removes the drive.
std::string BuildDrivePath(const std::string& path, const std::string& base) {
  std::string result;
  std::size_t i = 0;
  bool rooted = false;
  const bool beganWithSeparator = !path.empty() && IsSeparator(path[0]);
  if (path.size() >= 2 && IsSeparator(path[0]) && path[1] == path[0]) {
    result.assign(1, '\\');
    i = 2;
  } else {
    std::size_t j = 0;
    while (j < path.size()) {
      unsigned char c = path[j];
      if (std::isalnum(c)) {
        ++j;
        continue;
      }
      if (c >= 0xF0 && j + 3 < path.size()) {
        j += 4;
        continue;
      }  // a character beyond U+FFFF
      break;
    }
    if (j < path.size() && path[j] == ':') {
      result = path.substr(0, j + 1);
      i = j + 1;
      if (i < path.size() && IsSeparator(path[i])) ++i;
    } else if (beganWithSeparator) {
      result = base.substr(0, std::min<std::size_t>(2, base.size()));
      i = 1;
      rooted = true;
    } else {
      result = base;
      if (!result.empty() && IsSeparator(result.back())) result.pop_back();
    }
  }
  while (i < path.size()) {
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string name = path.substr(i, end - i);
    if (end == path.size()) {
      // The last component is taken as written.
      if (!result.empty()) result += '\\';
      result += name;
      break;
    }
    i = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      while (!result.empty() && !IsSeparator(result.back()) && result.back() != ':') result.pop_back();
      if (!result.empty() && IsSeparator(result.back())) result.pop_back();
      continue;
    }
    if (!result.empty() || (!rooted && beganWithSeparator)) result += '\\';
    result += name;
  }
  return result;
}

// POSIX paths: from the root, "/" separators; ".." stops at the root.
std::string BuildPosixPath(const std::string& path, const std::string& base) {
  std::vector<std::string> parts;
  auto split = [](const std::string& s, std::vector<std::string>& out, bool resolve) {
    std::size_t i = 0;
    while (i < s.size()) {
      std::size_t end = i;
      while (end < s.size() && !IsSeparator(s[end])) ++end;
      std::string name = s.substr(i, end - i);
      bool last = end == s.size();
      i = end + 1;
      if (name.empty()) continue;
      if (last && resolve) {
        out.push_back(name);  // the last component is taken as written
      } else if (name == ".") {
      } else if (name == "..") {
        if (!out.empty()) out.pop_back();
      } else {
        out.push_back(name);
      }
    }
  };
  if (path.empty() || !IsSeparator(path[0])) split(base, parts, false);
  split(path, parts, true);
  std::string result;
  for (const std::string& p : parts) result += "/" + p;
  return result.empty() ? "/" : result;
}

}  // namespace

std::string BuildFullPath(const char* path, const char* baseDirectory) {
  std::string base = baseDirectory ? baseDirectory : StreamGetCurrentDir();
  if (!path) return base;
  if (!base.empty() && base[0] == '/') return BuildPosixPath(path, base);
  return BuildDrivePath(path, base);
}

namespace {

// Adds the names of a path to `parts`, dropping "." and empty names and
// taking a name back for each ".."; false when ".." climbs above the root.
bool AddNames(const std::string& path, std::vector<std::string>& parts) {
  for (std::size_t i = 0; i < path.size();) {
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string name = path.substr(i, end - i);
    i = end + 1;
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      parts.push_back(std::move(name));
    } else if (parts.empty()) {
      return false;
    } else {
      parts.pop_back();
    }
  }
  return true;
}

bool HasStep(const std::string& path) {
  for (std::size_t i = 0; i < path.size();) {
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name(path.data() + i, end - i);
    if (name == "." || name == "..") return true;
    i = end + 1;
  }
  return false;
}

}  // namespace

bool ConfineToDataFolder(const char* path, std::string& opened) {
  opened = path ? path : "";
  // Without a step a path cannot climb: the usual case costs one scan.
  if (!HasStep(opened)) return true;
  const std::string base = StreamGetCurrentDir();
  std::vector<std::string> baseParts, parts;
  if (base.empty() || base[0] != '/' || !AddNames(base, baseParts)) return false;
  if (!IsSeparator(opened[0])) parts = baseParts;
  if (!AddNames(opened, parts)) return false;
  // Inside: the working directory's folders, then "Data" (in any case, as the
  // disk is searched), then at least one name below it.
  const std::size_t depth = baseParts.size();
  if (parts.size() < depth + 2 || !std::equal(baseParts.begin(), baseParts.end(), parts.begin())) return false;
  std::string data = parts[depth];
  for (char& c : data) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (data != "data") return false;
  opened.clear();
  for (const std::string& name : parts) opened += "/" + name;
  return true;
}
