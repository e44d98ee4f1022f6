// The layers of src/ include only downward, and no headers include each
// other: a check over the sources themselves, so that an include that
// climbs a layer fails here rather than in the next reader's head.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace talmor {
namespace {

namespace fs = std::filesystem;

// What each folder may include besides itself, from the ground up.
const std::map<std::string, std::set<std::string>>& allowedIncludes() {
  static const std::map<std::string, std::set<std::string>> allowed = {
      {"failure", {}},
      {"figures", {}},
      {"platform", {"failure"}},
      {"screen", {"figures", "platform", "failure"}},
      {"log", {"platform", "failure"}},
      {"analysis", {"figures", "log", "screen", "platform", "failure"}},
      {"export", {"analysis", "figures", "log", "screen", "platform", "failure"}},
      {"binkd", {"export", "analysis", "figures", "log", "screen", "platform", "failure"}},
      {"app", {"binkd", "export", "analysis", "figures", "log", "screen", "platform", "failure"}},
  };
  return allowed;
}

// The program's own includes of a source file, as "folder/name.h".
std::vector<std::string> includesOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> found;
  std::string line;
  while (std::getline(text, line)) {
    // "#include" (blanks allowed around the "#"), then a quoted name.
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
    const std::size_t open = line.find('"', at + 7);
    if (open == std::string::npos) continue;
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    found.push_back(line.substr(open + 1, close - open - 1));
  }
  return found;
}

// Every source of src/ but the tests, by its name below src/.
std::map<std::string, std::vector<std::string>> programSources() {
  std::map<std::string, std::vector<std::string>> sources;
  const fs::path root = fs::path(TALMOR_SOURCE_DIR) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    const std::string name = fs::relative(path, root).generic_string();
    if (path.extension() != ".h" && path.extension() != ".cc") continue;
    if (name.size() > 8 && name.ends_with("_test.cc")) continue;
    sources[name] = includesOf(path);
  }
  return sources;
}

std::string folderOf(const std::string& name) { return name.substr(0, name.find('/')); }

TEST(Layering, EveryFolderIncludesOnlyTheLayersBelowIt) {
  const auto sources = programSources();
  ASSERT_GT(sources.size(), 50u);  // the sources were found
  for (const auto& [name, includes] : sources) {
    const std::string folder = folderOf(name);
    ASSERT_EQ(allowedIncludes().count(folder), 1u) << name << ": a folder of no known layer";
    for (const std::string& target : includes) {
      const std::string to = folderOf(target);
      if (to == folder) continue;
      EXPECT_EQ(allowedIncludes().at(folder).count(to), 1u)
          << name << " includes " << target << ", a layer it may not include";
    }
  }
}

TEST(Layering, NoHeadersIncludeEachOther) {
  const auto sources = programSources();
  std::map<std::string, std::vector<std::string>> headers;
  for (const auto& [name, includes] : sources) {
    if (!name.ends_with(".h")) continue;
    for (const std::string& target : includes) {
      if (target.ends_with(".h") && sources.count(target) != 0) headers[name].push_back(target);
    }
  }
  // Depth-first search; a header met again while it is still open closes a
  // cycle.
  std::map<std::string, int> state;  // 1 open, 2 done
  std::vector<std::string> path;
  std::string cycle;
  std::function<void(const std::string&)> visit = [&](const std::string& header) {
    state[header] = 1;
    path.push_back(header);
    for (const std::string& next : headers[header]) {
      if (!cycle.empty()) break;
      if (state[next] == 1) {
        for (const std::string& step : path) cycle += step + " -> ";
        cycle += next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[header] = 2;
  };
  for (const auto& [name, includes] : headers) {
    if (state[name] == 0) visit(name);
  }
  EXPECT_EQ(cycle, "");
}

}  // namespace
}  // namespace talmor
