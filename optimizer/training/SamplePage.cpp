/*
 * Builds a mark-up page of at least `bytes` bytes from a seed, as input for the optimizer. Only
 * the raw output of mt19937_64, which the standard fixes, is used, so the same seed and size give
 * the same page. A fixed head with a script comes first, then blocks of eight kinds are appended
 * until the size is reached, then the closing tags.
 */
#include "optimizer/training/SamplePage.h"

#include <iterator>
#include <random>

std::string RealisticPage(size_t bytes, uint64_t seed) {
  std::mt19937_64 rng(seed);
  static const char* const kWords[] = {
      "the",  "optimizer", "page", "of",     "and",      "document", "web",    "small",
      "text", "with",      "a",    "button", "picture",  "size",     "before", "after",
      "link", "table",     "row",  "cell",   "Marklean", "bytes",    "to",     "in"};
  auto words = [&](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) {
      // About one gap in eleven is two spaces, which gives the space pass runs to collapse.
      if (k) s += (rng() % 11 == 0) ? "  " : " ";
      s += kWords[rng() % std::size(kWords)];
    }
    return s;
  };
  std::string page =
      "<html>\r\n<head>\r\n  <title>Generated page</title>\r\n"
      "  <meta name=\"generator\" content=\"Microsoft FrontPage 4.0\">\r\n"
      "  <script language=\"JavaScript\">\r\n  <!--\r\n    var  greeting = \"hello\";\r\n"
      "  // -->\r\n  </script>\r\n</head>\r\n<body bgcolor=\"#FFFFFF\">\r\n";
  // Blocks are appended whole, so the page overshoots `bytes` by up to one block plus the closing
  // tags; the extra 4096 is room for that.
  page.reserve(bytes + 4096);
  // When `bytes` is no more than the head's size, no blocks are added at all.
  while (page.size() < bytes) {
    // Eight kinds, equally likely; the value 7 takes the default case.
    switch (rng() % 8) {
      case 0:
        page += "  <p align=\"center\"><strong>" + words(3) + "</strong>  " + words(8) + "</p>\r\n";
        break;
      case 1:
        page += "  <table border=\"0\" cellpadding=\"2\" width=\"100%\">\r\n";
        for (int r = 0; r < 3; ++r) {
          page += "    <tr>\r\n";
          for (int c = 0; c < 3; ++c) page += "      <td class=\"cell\">" + words(2) + "</td>\r\n";
          page += "    </tr>\r\n";
        }
        page += "  </table>\r\n";
        break;
      case 2:
        page += "  <p>" + words(20) + " <a href=\"page" + std::to_string(rng() % 100) +
                ".htm\" title=\"Next page\">" + words(2) + "</a>.</p>\r\n";
        break;
      case 3:
        page += "  <img src=\"pic" + std::to_string(rng() % 10) + ".gif\" alt=\"" + words(2) +
                "\" width=\"32\" height=\"32\">\r\n";
        break;
      case 4:
        page += "  <ul>\r\n    <li><em>" + words(3) + "</em></li>\r\n    <li>" + words(5) +
                "</li>\r\n  </ul>\r\n";
        break;
      case 5:
        page += "  <pre>\r\n  " + words(4) + "\r\n\r\n    " + words(3) + "\r\n  </pre>\r\n";
        break;
      case 6:
        page += "  <!--webbot bot=\"Timestamp\" S-Type=\"EDITED\" S-Format=\"%d %b %Y\" -->\r\n";
        break;
      default:
        page += "  <p>\r\n  " + words(12) + "\r\n  " + words(10) + "\r\n  </p>\r\n\r\n";
        break;
    }
  }
  page += "</body>\r\n</html>\r\n";
  return page;
}
