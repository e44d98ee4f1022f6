// The layers of src/ include only downward, and no headers include each
// other: a check over the sources themselves, so that an include that
// climbs a layer fails here rather than in the next reader's head.
//
// The unit tests beside the sources (src/FOLDER/*_test.cc) keep to the
// layer of their folder too: a unit test may include what its folder may,
// and the test support of tests/support/ whose includes reach no further
// (so a unit test of the analysis builds no run of the program). The
// whole-program tests in tests/ may include anything.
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
      {"figures", {"failure"}},
      {"platform", {"failure"}},
      {"screen", {"figures", "platform", "failure"}},
      {"log", {"platform", "failure"}},
      {"nodes", {"figures", "platform", "failure"}},
      {"analysis", {"nodes", "figures", "log", "screen", "platform", "failure"}},
      {"export", {"analysis", "nodes", "figures", "log", "screen", "platform", "failure"}},
      {"binkd",
       {"export", "analysis", "nodes", "figures", "log", "screen", "platform", "failure"}},
      {"parallel",
       {"export", "analysis", "nodes", "figures", "log", "screen", "platform", "failure"}},
      {"app",
       {"parallel", "binkd", "export", "analysis", "nodes", "figures", "log", "screen",
        "platform", "failure"}},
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

using IncludeMap = std::map<std::string, std::vector<std::string>>;

bool isTest(const std::string& name) { return name.size() > 8 && name.ends_with("_test.cc"); }

// The sources of src/ by their name below src/, with their includes: the
// program's own (`tests` false) or its unit tests (`tests` true).
IncludeMap sourcesBelowSrc(bool tests) {
  IncludeMap sources;
  const fs::path root = fs::path(TALMOR_SOURCE_DIR) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    const std::string name = fs::relative(path, root).generic_string();
    if (path.extension() != ".h" && path.extension() != ".cc") continue;
    if (isTest(name) != tests) continue;
    sources[name] = includesOf(path);
  }
  return sources;
}

// Every source of src/ but the tests, by its name below src/.
IncludeMap programSources() { return sourcesBelowSrc(false); }

// The unit tests beside the sources, by their name below src/.
IncludeMap unitTests() { return sourcesBelowSrc(true); }

// The test support, by the name a test includes it with ("support/x.h"),
// each header with the includes of its own source (x.cc) added, as both
// come into a test that includes the header.
IncludeMap testSupport() {
  IncludeMap support;
  const fs::path root = fs::path(TALMOR_SOURCE_DIR) / "tests";
  for (const auto& entry : fs::directory_iterator(root / "support")) {
    const fs::path& path = entry.path();
    if (path.extension() != ".h" && path.extension() != ".cc") continue;
    std::string name = fs::relative(path, root).generic_string();
    if (path.extension() == ".cc") name.replace(name.size() - 3, 3, ".h");
    std::vector<std::string>& includes = support[name];
    for (std::string& include : includesOf(path)) includes.push_back(std::move(include));
  }
  return support;
}

bool isSupport(const std::string& include) { return include.starts_with("support/"); }

std::string folderOf(const std::string& name) { return name.substr(0, name.find('/')); }

// The folders of src/ that each test support file reaches: those it
// includes, and those that the support it includes reaches.
std::map<std::string, std::set<std::string>> supportReach(const IncludeMap& support) {
  std::map<std::string, std::set<std::string>> reach;
  std::set<std::string> open;
  std::function<const std::set<std::string>&(const std::string&)> visit =
      [&](const std::string& name) -> const std::set<std::string>& {
    auto found = reach.find(name);
    if (found != reach.end() || !open.insert(name).second) return reach[name];
    std::set<std::string> folders;
    const auto includes = support.find(name);
    if (includes != support.end()) {
      for (const std::string& target : includes->second) {
        if (isSupport(target)) {
          const std::set<std::string>& further = visit(target);
          folders.insert(further.begin(), further.end());
        } else if (target.find('/') != std::string::npos) {
          folders.insert(folderOf(target));
        }
      }
    }
    open.erase(name);
    return reach[name] = std::move(folders);
  };
  for (const auto& entry : support) visit(entry.first);
  return reach;
}

// What a unit test in `folder` includes that its layer may not: a header
// of a layer the folder may not include, a test support file that reaches
// one, or a test support file that is not there.
std::vector<std::string> layerBreaches(const std::string& folder,
                                       const std::vector<std::string>& includes,
                                       const std::map<std::string, std::set<std::string>>& reach) {
  std::vector<std::string> breaches;
  const auto layer = allowedIncludes().find(folder);
  if (layer == allowedIncludes().end()) return {"a folder of no known layer"};
  const auto mayReach = [&](const std::string& to) {
    return to == folder || layer->second.count(to) != 0;
  };
  for (const std::string& target : includes) {
    if (isSupport(target)) {
      const auto found = reach.find(target);
      if (found == reach.end()) {
        breaches.push_back(target + ", no test support");
        continue;
      }
      for (const std::string& to : found->second) {
        if (!mayReach(to)) breaches.push_back(target + ", which reaches " + to + "/");
      }
    } else if (target.find('/') != std::string::npos && !mayReach(folderOf(target))) {
      breaches.push_back(target);
    }
  }
  return breaches;
}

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
  // The program's headers and those of the test support.
  auto sources = programSources();
  const fs::path support = fs::path(TALMOR_SOURCE_DIR) / "tests/support";
  for (const auto& entry : fs::directory_iterator(support)) {
    if (entry.path().extension() != ".h") continue;
    sources["support/" + entry.path().filename().string()] = includesOf(entry.path());
  }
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

TEST(Layering, UnitTestsKeepToTheLayerOfTheirFolder) {
  const IncludeMap tests = unitTests();
  ASSERT_GT(tests.size(), 50u);  // the tests were found
  const auto reach = supportReach(testSupport());
  for (const auto& [name, includes] : tests) {
    for (const std::string& breach : layerBreaches(folderOf(name), includes, reach)) {
      ADD_FAILURE() << name << " includes " << breach << ", a layer it may not include";
    }
  }
}

TEST(Layering, TestSupportCountsAsTheLayersItReaches) {
  const auto reach = supportReach(testSupport());
  // A harness is of the highest layer it reaches, through other support
  // too: the whole-run harness of the app, the analysis harness of the
  // analysis, the log harness of the log.
  struct Reached {
    const char* support;
    const char* folder;
    bool reached;
  } reached[] = {
      {"support/run_harness.h", "app", true},
      {"support/analysis_harness.h", "analysis", true},
      {"support/analysis_harness.h", "app", false},
      {"support/analysis_harness.h", "export", false},
      {"support/log_harness.h", "log", true},
      {"support/log_harness.h", "platform", true},  // through scripted_console.h
      {"support/log_harness.h", "analysis", false},
      {"support/log_harness.h", "screen", false},
  };
  for (const Reached& c : reached) {
    ASSERT_EQ(reach.count(c.support), 1u) << c.support;
    EXPECT_EQ(reach.at(c.support).count(c.folder), c.reached ? 1u : 0u)
        << c.support << " " << c.folder;
  }
  // What a unit test may include, by its folder.
  struct Include {
    const char* folder;
    const char* include;
    bool allowed;
  } includes[] = {
      {"analysis", "analysis/statistics.h", true},
      {"analysis", "screen/window_view.h", true},
      {"analysis", "support/analysis_harness.h", true},
      {"analysis", "support/log_text.h", true},
      {"analysis", "export/json_export.h", false},
      {"analysis", "app/run_context.h", false},
      {"analysis", "support/run_harness.h", false},
      {"analysis", "support/missing.h", false},
      {"log", "support/log_harness.h", true},
      {"log", "support/analysis_harness.h", false},
      {"export", "support/temp_directory.h", true},
      {"app", "support/run_harness.h", true},
      {"platform", "log/line_words.h", false},
      {"nowhere", "platform/clock.h", false},
  };
  for (const Include& c : includes) {
    EXPECT_EQ(layerBreaches(c.folder, {c.include}, reach).empty(), c.allowed)
        << c.folder << " " << c.include;
  }
}

}  // namespace
}  // namespace talmor
