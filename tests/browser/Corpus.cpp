/*
 * Lists a corpus folder's pages, reads each one whole, and builds the named option sets the
 * browser tests optimize them with. The sets are the defaults, then one set per listed option with
 * only that option switched on, then the thorough level.
 */
#include "tests/browser/Corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

std::vector<std::string> CorpusPages(const std::string& dir) {
  std::vector<std::string> pages;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".html" || ext == ".htm") pages.push_back(entry.path().string());
  }
  // Directory iteration order is unspecified, so sorting keeps page order and reports the same
  // from run to run.
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string ReadWholeFile(const std::string& path) {
  // Binary mode keeps bytes, such as CR LF pairs, exactly as stored.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<NamedOptions> EquivalenceOptionSets() {
  // Only these eight fields are cleared; the other listed fields keep their default values in
  // every single-option set.
  TCompressOptions none;
  none.SimpleTags = none.Center = none.InvCommas = none.Spaces = none.Returns = none.AllReturns =
      none.Webbots = none.BlockquoteToUl = false;
  std::vector<NamedOptions> sets = {{"Defaults", TCompressOptions{}}};
  const std::pair<const char*, bool TCompressOptions::*> fields[] = {
      {"SimpleTags", &TCompressOptions::SimpleTags},
      {"Center", &TCompressOptions::Center},
      {"InvCommas", &TCompressOptions::InvCommas},
      {"Spaces", &TCompressOptions::Spaces},
      {"Returns", &TCompressOptions::Returns},
      {"AllReturns", &TCompressOptions::AllReturns},
      {"Webbots", &TCompressOptions::Webbots},
      {"BlockquoteToUl", &TCompressOptions::BlockquoteToUl},
      {"CollapseText", &TCompressOptions::CollapseText},
      {"Comments", &TCompressOptions::Comments},
      {"VoidSlash", &TCompressOptions::VoidSlash},
      {"References", &TCompressOptions::References},
      {"EndTags", &TCompressOptions::EndTags},
  };
  for (const auto& [name, field] : fields) {
    TCompressOptions o = none;
    // For example, the "Webbots" entry yields the set "WebbotsAlone", in which Webbots is the only
    // one of the eight cleared options turned back on.
    o.*field = true;
    sets.push_back({std::string(name) + "Alone", o});
  }
  sets.push_back({"Thorough", ThoroughOptions()});
  return sets;
}
