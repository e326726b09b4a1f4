/*
 * Turns the argument list into CliOptions in two passes. ArgumentReader reads each argument as an
 * input, a long option or a cluster of short ones, and stops at the first one it cannot read.
 * Conflict then checks the options that did read against one another. ParseCommandLine runs
 * Conflict only while the action is still kRun, so --help or --version next to contradictory
 * options is never refused. The extension list falls back to the defaults whenever --ext was
 * absent, even after an error. The help and version texts are built here as well.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/Ascii.h"

#ifndef MARKLEAN_VERSION
// Used only when the build supplies no version of its own; VersionText joins it to the other
// literals at compile time.
#define MARKLEAN_VERSION "0.0.0"
#endif

namespace cli {
namespace {

// Far more threads than this only costs memory: each holds a whole file.
constexpr unsigned kMaxJobs = 256;

// Parses a positive decimal count; anything else (signs, spaces, hex,
// overflow) is refused rather than guessed at.
bool ParseCount(std::string_view text, unsigned* value) {
  // Six digits at most keep v below 1,000,000, so the multiply below can never overflow an
  // unsigned. Zero still passes here ("0" and "000" both give 0), and SetJobs refuses it.
  if (text.empty() || text.size() > 6) return false;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Builds the value one digit at a time from the left: "42" gives 0*10+4 = 4, then 4*10+2 = 42.
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  *value = v;
  return true;
}

// "htm,HTML;.php;*.js" -> htm html php js
std::vector<std::string> ParseExtensionList(std::string_view list) {
  std::vector<std::string> result;
  size_t start = 0;
  // The <= lets the text after the last separator count as an item, and an empty list makes one
  // empty item. start = end + 1 then goes past size() and ends the loop.
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(start, end - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    // Only one leading "*." or "." is stripped, so "..php" stays ".php". An item that ends up
    // empty, as between ",,", is skipped below.
    if (item.starts_with("*.")) {
      item.remove_prefix(2);
    } else if (item.starts_with(".")) {
      item.remove_prefix(1);
    }
    if (!item.empty()) {
      const std::string ext = AsciiLowered(std::string(item));
      // Duplicates are dropped after lowering, so "htm,HTM" keeps one entry. The first occurrence
      // decides the order.
      if (std::find(result.begin(), result.end(), ext) == result.end()) result.push_back(ext);
    }
    start = end + 1;
  }
  return result;
}

// A pointer to a bool member of TCompressOptions lets one table map each option name to the field
// it sets.
struct FlagOption {
  const char* name;
  bool TCompressOptions::*field;
};

constexpr FlagOption kCompressFlags[] = {
    {"simple-tags", &TCompressOptions::SimpleTags},
    {"center", &TCompressOptions::Center},
    {"inv-commas", &TCompressOptions::InvCommas},
    {"spaces", &TCompressOptions::Spaces},
    {"returns", &TCompressOptions::Returns},
    {"all-returns", &TCompressOptions::AllReturns},
    {"webbots", &TCompressOptions::Webbots},
    {"blockquote-to-ul", &TCompressOptions::BlockquoteToUl},
    {"collapse-text", &TCompressOptions::CollapseText},
    {"comments", &TCompressOptions::Comments},
    {"void-slash", &TCompressOptions::VoidSlash},
    {"references", &TCompressOptions::References},
    {"end-tags", &TCompressOptions::EndTags},
};

// Sets one of the optimizations from "--X" or "--no-X"; false when
// `name` is neither.
bool ApplyCompressFlag(std::string_view name, TCompressOptions* options) {
  // "thorough" is matched before "no-" is stripped, and it is not in the table. So "--no-thorough"
  // falls through to false and ends as an unknown option.
  if (name == "thorough") {
    // The defaults' rewrites and every one beyond them.
    AddThorough(options);
    return true;
  }
  bool value = true;
  if (name.starts_with("no-")) {
    value = false;
    name.remove_prefix(3);
  }
  for (const FlagOption& flag : kCompressFlags) {
    if (name == flag.name) {
      // Sets the member that the table entry points at. A later flag overwrites an earlier one, so
      // "--no-spaces --spaces" leaves spaces on.
      options->*flag.field = value;
      return true;
    }
  }
  return false;
}

std::string Quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

}  // namespace

const std::vector<std::string>& DefaultExtensions() {
  // Built through the same parser on the first call and kept for the life of the program; every
  // caller gets the same vector.
  static const std::vector<std::string> list = ParseExtensionList("htm;html;shtm;shtml");
  return list;
}

namespace {

// Reads the arguments one by one into CliOptions; the first failure stops
// it, in `fail`.
class ArgumentReader {
 public:
  // Holds references to both the arguments and the options, so both must outlive the reader.
  ArgumentReader(const std::vector<std::string>& args, CliOptions* o) : args_(args), o_(*o) {}

  // Every argument read; false at the first that fails.
  bool ReadAll() {
    // i_ is a member, not a loop local, so that TakeValue can consume the following argument by
    // advancing it. The loop then steps past that argument too.
    for (; i_ < args_.size() && fail.empty(); ++i_) {
      const std::string& arg = args_[i_];
      // A lone "-" and an empty string are inputs, never options. After "--" every argument is an
      // input, including a second "--".
      if (optionsEnded_ || arg == "-" || arg.empty() || arg[0] != '-') {
        o_.inputs.push_back(arg);
      } else if (arg == "--") {
        optionsEnded_ = true;
      } else if (arg.starts_with("--")) {
        LongOption(std::string_view(arg).substr(2));
      } else {
        ShortOptions(arg);
      }
    }
    return fail.empty();
  }

  // Public so that ParseCommandLine can pass it to Conflict and can tell whether to install the
  // default extensions.
  bool extGiven = false;
  std::string fail;

 private:
  // Options that take a value accept it as the next argument or, for long
  // names, after "=" (and for short ones glued on: -j4, -oout.html).
  bool TakeValue(std::string_view shown, std::string_view glued, bool hasGlued,
                 std::string* value) {
    // A glued value is taken even when it is empty: "--output=" gives an empty path, which
    // Conflict refuses later.
    if (hasGlued) {
      *value = std::string(glued);
      return true;
    }
    // The next argument is taken whatever it looks like, so "-o -i" makes "-i" the output path
    // rather than an option.
    if (i_ + 1 >= args_.size()) {
      fail = "option " + Quoted(shown) + " needs an argument";
      return false;
    }
    *value = args_[++i_];
    return true;
  }

  void SetJobs(std::string_view shown, const std::string& text) {
    unsigned n = 0;
    // "0", "300", "+4" and "4x" are all refused with the range in the message; "4" sets four jobs.
    if (!ParseCount(text, &n) || n == 0 || n > kMaxJobs) {
      fail = "invalid value " + Quoted(text) + " for " + std::string(shown) +
             " (a count from 1 to " + std::to_string(kMaxJobs) + ")";
      return;
    }
    o_.jobs = n;
  }

  // --name or --name=value, without its dashes.
  void LongOption(std::string_view body) {
    std::string_view name = body;
    std::string_view glued;
    bool hasGlued = false;
    // The split is at the first '=', so "--ext=a=b" has the name "ext" and the value "a=b".
    if (size_t eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      glued = body.substr(eq + 1);
      hasGlued = true;
    }
    const std::string shown = "--" + std::string(name);
    // Records a failure when a value was glued onto an option that takes none. The return value
    // says whether the option may still be applied.
    auto noValue = [&]() {
      if (hasGlued) fail = "option " + Quoted(shown) + " takes no argument";
      return !hasGlued;
    };
    std::string value;
    if (name == "help") {
      if (noValue()) o_.action = CliOptions::Action::kHelp;
    } else if (name == "version") {
      // An earlier --help is never replaced by --version, and a later --help overwrites it, so
      // help wins in either order.
      if (noValue() && o_.action != CliOptions::Action::kHelp) {
        o_.action = CliOptions::Action::kVersion;
      }
    } else if (name == "output") {
      if (TakeValue(shown, glued, hasGlued, &o_.output)) o_.hasOutput = true;
    } else if (name == "in-place") {
      if (noValue()) o_.replaceInputs = true;
    } else if (name == "backup") {
      if (TakeValue(shown, glued, hasGlued, &o_.backupSuffix)) o_.hasBackup = true;
    } else if (name == "recursive") {
      if (noValue()) o_.recursive = true;
    } else if (name == "out-dir") {
      if (TakeValue(shown, glued, hasGlued, &o_.outDir)) o_.hasOutDir = true;
    } else if (name == "ext") {
      if (TakeValue(shown, glued, hasGlued, &value)) {
        o_.extensions = ParseExtensionList(value);
        extGiven = true;
        // A list such as ",;" or "*." leaves no extension and fails. extGiven is set anyway, so
        // the defaults are not put back afterwards.
        if (o_.extensions.empty()) fail = "option '--ext' needs at least one extension";
      }
    } else if (name == "stats") {
      if (noValue()) o_.stats = true;
    } else if (name == "dry-run") {
      if (noValue()) o_.dryRun = true;
    } else if (name == "jobs") {
      if (TakeValue(shown, glued, hasGlued, &value)) SetJobs(shown, value);
    } else if (ApplyCompressFlag(name, &o_.compress)) {
      // The flag is already applied at this point. A glued value only records the failure, and
      // that failure stops the read.
      noValue();
    } else {
      fail = "unknown option " + Quoted(shown);
    }
  }

  // A cluster of short options: -in, -rj2, -o out.html
  void ShortOptions(const std::string& arg) {
    // Each letter is one option, so "-in" sets both -i and -n. An unknown letter stops the
    // cluster, and the letters before it stay applied.
    for (size_t k = 1; k < arg.size() && fail.empty(); ++k) {
      char c = arg[k];
      std::string shown = std::string("-") + c;
      std::string_view rest = std::string_view(arg).substr(k + 1);
      std::string value;
      if (c == 'i') {
        o_.replaceInputs = true;
      } else if (c == 'r') {
        o_.recursive = true;
      } else if (c == 'n') {
        o_.dryRun = true;
      } else if (c == 'o' || c == 'j') {
        // Any characters left after the letter are its value: "-j4" gives "4", and "-oout.html"
        // gives "out.html". A bare "-j" takes the next argument instead.
        if (TakeValue(shown, rest, !rest.empty(), &value)) {
          if (c == 'o') {
            o_.output = value;
            o_.hasOutput = true;
          } else {
            SetJobs(shown, value);
          }
        }
        // The rest of the cluster was the value, or there was nothing left, so no letters remain
        // to read.
        return;
      } else {
        fail = "unknown option " + Quoted(shown);
      }
    }
  }

  const std::vector<std::string>& args_;
  CliOptions& o_;
  size_t i_ = 0;
  bool optionsEnded_ = false;
};

// Options that each read well but make no run together; "" when they do.
std::string Conflict(const CliOptions& o, bool extGiven) {
  // Counts the "-" entries, which stand for standard input.
  const size_t stdinCount = std::count(o.inputs.begin(), o.inputs.end(), std::string("-"));
  const bool severalInputs = o.inputs.size() > 1;
  // The checks run in a fixed order and only the first one that matches is reported. For example,
  // "-o x -i -r" names the -o and -i clash, not the -r one.
  if (o.hasOutput && o.replaceInputs) return "'-o' and '-i' cannot be used together";
  if (o.hasOutput && o.hasOutDir) return "'-o' and '--out-dir' cannot be used together";
  if (o.replaceInputs && o.hasOutDir) return "'-i' and '--out-dir' cannot be used together";
  if (o.hasOutput && o.recursive) return "'-o' cannot be used with '-r' (use '--out-dir' or '-i')";
  if (o.hasOutput && severalInputs) {
    return "'-o' takes one input, but " + std::to_string(o.inputs.size()) + " were given";
  }
  if (o.recursive && !o.replaceInputs && !o.hasOutDir) return "'-r' needs '-i' or '--out-dir DIR'";
  if (o.hasBackup && !o.replaceInputs) return "'--backup' needs '-i'";
  if (o.hasBackup && o.backupSuffix.empty()) return "'--backup' needs a non-empty suffix";
  if (o.hasBackup && o.backupSuffix.find('/') != std::string::npos) {
    return "the '--backup' suffix cannot contain '/'";
  }
  if (extGiven && !o.recursive) return "'--ext' needs '-r'";
  if (o.hasOutDir && o.outDir.empty()) return "'--out-dir' needs a folder name";
  if (o.hasOutput && o.output.empty()) return "'-o' needs a file name";
  if (stdinCount > 1) return "standard input ('-') can be read only once";
  // An empty input list means standard input, which cannot be replaced in place, so it is refused
  // just like an explicit "-".
  if (o.replaceInputs && (o.inputs.empty() || stdinCount > 0)) {
    return "'-i' needs files to replace, not standard input";
  }
  if (o.hasOutDir && (o.inputs.empty() || stdinCount > 0)) {
    return "'--out-dir' needs named files, not standard input";
  }
  // A dry run writes nothing, so several inputs need no destination.
  if (severalInputs && !o.replaceInputs && !o.hasOutDir && !o.dryRun) {
    return "several inputs need '-i' or '--out-dir DIR' (or '-n')";
  }
  // An empty string means the options fit together.
  return {};
}

}  // namespace

// Returns the options together with the first error found. The options are filled even when there
// is an error, so a caller can still act on --help.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  CliOptions& o = result.options;
  ArgumentReader reader(args, &o);
  if (!reader.ReadAll()) {
    result.error = reader.fail;
  } else if (o.action == CliOptions::Action::kRun) {
    // Conflicts are checked only for a run; --help and --version skip the check.
    result.error = Conflict(o, reader.extGiven);
  }
  // Installed after any error too, so the extension list is never left empty when --ext was
  // absent.
  if (!reader.extGiven) o.extensions = DefaultExtensions();
  return result;
}

std::string UsageText() {
  // The whole help text is one raw string literal, written out exactly as it appears here.
  return R"(Usage: marklean-cli [OPTIONS] [FILE...]
Make web documents smaller by rewriting their mark-up.

With no FILE, or when FILE is -, read standard input and write standard
output. With one FILE and neither -o nor -i, write the result to standard
output. Several FILEs need -i or --out-dir (or -n).

Where the results go:
  -o, --output PATH      write the result to PATH (one input only; - is
                         standard output, and so is a name of one of our
                         open streams such as /dev/stdout, which is written
                         through as it is: appended to with >>)
  -i, --in-place         replace each FILE by its result (a new file is
                         written beside it and renamed over it; a symbolic
                         link stays a link, permission bits are kept, a
                         file without write permission is left alone, even
                         for root). A file with other hard links, or whose
                         owner or group a new file could not get, is
                         instead written over in place once its result is
                         complete and on disk, so its links, owner, group
                         and ACL stay. A file whose result equals it is not
                         rewritten. A file another program changes while
                         it is optimized is left alone and reported
      --backup SUFFIX    with -i: keep each original as FILE+SUFFIX (not
                         for a file that is left as it is). A FILE+SUFFIX
                         that holds an earlier backup of other bytes is
                         kept: the new backup then goes to FILE+SUFFIX.~1~,
                         or the next free number (.~2~, ...), and --stats
                         names it. A backup name that is another input
                         refuses the whole run
  -r, --recursive        FILE may be a folder: process every file below it
                         whose extension is in the list (letter case
                         ignored); needs -i or --out-dir. Symbolic links
                         found in the folder are not followed (with
                         --stats, linked files are noted as skipped)
      --out-dir DIR      write each result under DIR at the same path
                         relative to the folder given (a FILE named directly
                         goes to DIR/its-name); folders are created. Results
                         get the input's permission bits; nothing is written
                         through a symbolic link, or into a FIFO or device,
                         found in DIR; an existing result that is already
                         right is not rewritten, and one that is not is
                         replaced whatever its own permission bits
      --ext LIST         the extensions for -r, separated by commas or
                         semicolons; replaces the default list, which holds
                         web documents only: htm html shtm shtml.
                         Take care with script and program files (js, php,
                         asp, pl, css, txt...): deleting the line break after
                         a // comment joins the next line into the comment,
                         and removing quotes breaks code between <? ?>
  -n, --dry-run          compute and report, write nothing; files the real
                         run could not write (or back up) are reported as
                         failing
      --stats            print one line per file on standard error: its
                         size before and after and the saving in percent;
                         a total line when there are several files
  -j, --jobs N           process N files in parallel (default: the number
                         of cores); reports stay in input order

Optimizations (each on or off; the default in brackets):
  --simple-tags, --no-simple-tags
                         <strong ...> to <b ...>, <em ...> to <i ...>,
                         <strike ...> to <s ...>, with their end tags [on]
  --center, --no-center  <p align=center> ... </p> to <center> ... </center>
                         where a browser ends that paragraph at that </p>
                         [on]
  --inv-commas, --no-inv-commas
                         remove the double quotes around attribute values
                         where a browser reads the value the same without
                         them (not empty; no white space, control byte or
                         " ' = < > `; followed by white space or '>') [on]
  --spaces, --no-spaces  collapse runs of spaces, drop spaces before a tag's
                         '>', and the space between '>' and a table, list
                         or paragraph tag where it does not show [on]
  --returns, --no-returns
                         collapse runs of CR and runs of LF [on]
  --all-returns, --no-all-returns
                         also delete line breaks where a browser shows no
                         white space: next to the start or end of a block,
                         list item or table part, in the head, or beside
                         other white space. Words stay apart: between two
                         words or inline tags one line break stays; when on,
                         --returns is not consulted [on]
  --webbots, --no-webbots
                         remove FrontPage <!--webbot ... --> comments; works
                         only with --returns or --all-returns [on]
  --blockquote-to-ul, --no-blockquote-to-ul
                         <blockquote> to <ul> [off]
  --collapse-text, --no-collapse-text
                         delete every run of white space a browser does not
                         show (next to a block, list item or table part, in
                         the head), spaces included, and make every other
                         run one byte [off]
  --comments, --no-comments
                         remove comments, but not conditional comments
                         (<!--[if ...]>) or server-side includes (<!--#...)
                         [off]
  --void-slash, --no-void-slash
                         drop the '/' that ends a start tag (<br/> to <br>),
                         which a browser ignores, in every tag before the
                         first <svg> or <math>; with --inv-commas, remove
                         single quotes under the same rule as double ones
                         [off]
  --references, --no-references
                         write character references in text as their
                         characters where that is shorter and reads the
                         same: &quot; &#39; &gt; always, and in a page that
                         declares UTF-8 (a <meta> charset or a byte order
                         mark) the named and numeric references of
                         characters from U+00A0 on (&nbsp; &copy; &#8212;
                         ...); &amp; and &lt; stay [off]
  --end-tags, --no-end-tags
                         drop the end tags a browser implies at the next
                         tag right after them: </li> before <li> or the
                         list's end, </p> before a block or the end of the
                         element around it, </dt> and </dd>, </td> and
                         </th> before the next cell or row, </tr> before
                         the next row or the table's end; and at the
                         document's end [off]
  --thorough             the five above, on top of the other options
  Nothing inside attribute values, comments, scripts, styles, titles, text
  areas or preformatted blocks is changed, and optimizing a result again
  changes nothing.

      --help             show this help and exit
      --version          show the version and exit

Only regular files and standard input are read: a folder (without -r), a
FIFO, a device or a socket named as FILE is refused with an error (pipe it
into standard input instead). A file of 2 GiB or more is refused.
While several files are processed and standard error is a terminal, a
progress line shows the files and bytes done.

Exit status: 0 when every file succeeded, 1 when any file failed (the other
files are still processed), 2 for a usage error.
)";
}

std::string VersionText() {
  // The version and the newline are literals placed next to each other, so only the program name
  // is joined at run time. For example, "0.0.0" gives "marklean-cli 0.0.0" followed by a newline.
  return std::string(kProgramName) + " " MARKLEAN_VERSION "\n";
}

}  // namespace cli
