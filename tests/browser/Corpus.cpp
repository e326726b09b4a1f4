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
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<NamedOptions> EquivalenceOptionSets() {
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
  };
  for (const auto& [name, field] : fields) {
    TCompressOptions o = none;
    o.*field = true;
    sets.push_back({std::string(name) + "Alone", o});
  }
  TCompressOptions collapse = none;
  collapse.CollapseText = true;
  sets.push_back({"CollapseTextAlone", collapse});
  TCompressOptions comments = none;
  comments.Comments = true;
  sets.push_back({"CommentsAlone", comments});
  TCompressOptions slash = none;
  slash.VoidSlash = slash.InvCommas = true;
  sets.push_back({"VoidSlashAlone", slash});
  TCompressOptions references = none;
  references.References = true;
  sets.push_back({"ReferencesAlone", references});
  TCompressOptions endTags = none;
  endTags.EndTags = true;
  sets.push_back({"EndTagsAlone", endTags});
  sets.push_back({"Thorough", ThoroughOptions()});
  return sets;
}
