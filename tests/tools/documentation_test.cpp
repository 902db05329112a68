// The programs' help, man pages and bash completion tell the same options.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>
#include <set>

#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

std::string FileText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every option named in a text: --word-word or -x.
std::set<std::string> OptionsIn(const std::string& text) {
  // The first group demands the start, white space, a comma or '[' before the dash, so the hyphen
  // inside a word such as torvex-convert starts no option. From "-h, --help" the matches are -h
  // and --help. Only lower case letters and hyphens are taken, so an option's name ends at '=' or
  // a digit.
  static const std::regex kOption("(^|[\\s,\\[])(--?[a-z][a-z-]*)");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption);
       it != std::sregex_iterator(); ++it) {
    // Group 2 is the option without the separator before it; the set drops options named more than
    // once.
    options.insert((*it)[2]);
  }
  return options;
}

// The options a completion offers: those in its word lists.
std::set<std::string> CompletedOptions(const std::string& completion) {
  // Only double-quoted lists count, each read up to its closing quote.
  static const std::regex kWordList("compgen -W \"([^\"]*)\"");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(completion.begin(), completion.end(), kWordList);
       it != std::sregex_iterator(); ++it) {
    // Type names and other plain words in a list drop out here, since OptionsIn keeps words that
    // start with a dash.
    options.merge(OptionsIn(" " + (*it)[1].str()));
  }
  return options;
}

// Completions that bash-completion gives for the words of a command line.
std::string Complete(const std::string& completion, const std::string& function,
                     const std::string& line) {
  // Sets by hand the variables bash gives a completion function, calls the function and prints
  // COMPREPLY one entry a line. read drops trailing blanks, so a line that ends in a space gets an
  // empty last word added, the one to complete. For "torvex-convert --type RAW-1" there are three
  // words and COMP_CWORD is 2. The line is quoted once for the script, and the script again for
  // the shell that starts bash.
  const std::string script = "source /usr/share/bash-completion/bash_completion; source " +
                             Quote(completion) + "; COMP_LINE=" + Quote(line) +
                             "; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<< \"$COMP_LINE\"; "
                             "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); "
                             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " +
                             function + "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return RunCommand("bash -c " + Quote(script));
}

// The function must be the one that the completion script defines, as Complete calls it by name
// after sourcing the script.
struct Program {
  const char* path;
  const char* manPage;
  const char* completion;
  const char* function;
};

// Two rows a program, one for each language of its man page, with the same completion. The
// completion test takes rows 0, 2 and 4 by number, so a row added or moved must keep those in
// place.
const Program kPrograms[] = {
    {TORVEX_CONVERT_PATH, TORVEX_SOURCE_DIR "/tools/torvex-convert/torvex-convert.1",
     TORVEX_SOURCE_DIR "/tools/torvex-convert/torvex-convert.bash-completion", "_torvex_convert"},
    {TORVEX_CONVERT_PATH, TORVEX_SOURCE_DIR "/tools/torvex-convert/torvex-convert.ja.1",
     TORVEX_SOURCE_DIR "/tools/torvex-convert/torvex-convert.bash-completion", "_torvex_convert"},
    {TORVEX_MAKE_SAMPLE, TORVEX_SOURCE_DIR "/tools/make-sample/torvex-make-sample.1",
     TORVEX_SOURCE_DIR "/tools/make-sample/torvex-make-sample.bash-completion",
     "_torvex_make_sample"},
    {TORVEX_MAKE_SAMPLE, TORVEX_SOURCE_DIR "/tools/make-sample/torvex-make-sample.ja.1",
     TORVEX_SOURCE_DIR "/tools/make-sample/torvex-make-sample.bash-completion",
     "_torvex_make_sample"},
    {TORVEX_PATH, TORVEX_SOURCE_DIR "/ui/torvex.1", TORVEX_SOURCE_DIR "/ui/torvex.bash-completion",
     "_torvex"},
    {TORVEX_PATH, TORVEX_SOURCE_DIR "/ui/torvex.ja.1",
     TORVEX_SOURCE_DIR "/ui/torvex.bash-completion", "_torvex"},
};

}  // namespace

// The help is the reference: the man page may name more options than it, while the completion must
// offer exactly the same ones.
TEST(Documentation, EveryOptionOfTheHelpIsInTheManPageAndTheCompletion) {
  for (const Program& program : kPrograms) {
    const std::set<std::string> help = OptionsIn(RunCommand(Quote(program.path) + " --help"));
    // Without this an empty help, as from a program that did not start, would pass the loop over
    // its options with nothing compared.
    ASSERT_TRUE(help.contains("--help") && help.contains("-h")) << program.path;
    // The help names the same options in every language.
    EXPECT_EQ(OptionsIn(RunCommand("LC_ALL=C " + Quote(program.path) + " --help")), help)
        << program.path;
    std::string manPage = FileText(program.manPage);
    // Takes the roff markup out so that OptionsIn sees plain dashes after a separator:
    // "\fB\-\-help\fR" becomes "\fB--help\fR" and then "--help". With the font escape left in, the
    // B before the dashes would hide the option.
    manPage = std::regex_replace(manPage, std::regex("\\\\-"), "-");
    manPage = std::regex_replace(manPage, std::regex("\\\\f[BIRP]"), "");
    const std::set<std::string> documented = OptionsIn(manPage);
    const std::set<std::string> completed = CompletedOptions(FileText(program.completion));
    for (const std::string& option : help) {
      EXPECT_TRUE(documented.contains(option)) << program.manPage << " lacks " << option;
      EXPECT_TRUE(completed.contains(option)) << program.completion << " lacks " << option;
    }
    for (const std::string& option : completed) {
      EXPECT_TRUE(help.contains(option)) << program.path << " --help lacks " << option;
    }
  }
}

TEST(Documentation, BashCompletesOptionsAndTypeNames) {
  // An empty read stands for a missing file here; Complete sources this same path.
  if (!HaveProgram("bash") || ReadBytes("/usr/share/bash-completion/bash_completion").empty()) {
    GTEST_SKIP() << "no bash-completion";
  }
  const Program& convert = kPrograms[0];
  EXPECT_EQ(Complete(convert.completion, convert.function, "torvex-convert --j"),
            "--jobs\n--json\n");
  EXPECT_EQ(Complete(convert.completion, convert.function, "torvex-convert --type RAW-1"),
            "RAW-10\nRAW-12\n");
  // The word before the cursor decides what is offered, so an option ahead of --type changes
  // nothing.
  EXPECT_EQ(Complete(convert.completion, convert.function, "torvex-convert --no-flip --type a"),
            "auto\n");
  // Type names in any case, as the man page writes them (--type raw-10).
  EXPECT_EQ(Complete(convert.completion, convert.function, "torvex-convert --type raw-1"),
            "RAW-10\nRAW-12\n");
  EXPECT_EQ(Complete(convert.completion, convert.function, "torvex-convert --bayer rg"), "RGGB\n");
  EXPECT_EQ(Complete(convert.completion, convert.function, "torvex-convert --no-c"),
            "--no-clobber\n");
  const Program& sample = kPrograms[2];
  // A name typed in full is still offered, together with the longer names that begin with it.
  EXPECT_EQ(Complete(sample.completion, sample.function, "torvex-make-sample --type YUY2"),
            "YUY2\nYUY2-8\nYUY2-16\n");
  EXPECT_EQ(Complete(sample.completion, sample.function, "torvex-make-sample --fr"), "--frames\n");
  EXPECT_EQ(Complete(sample.completion, sample.function, "torvex-make-sample --type rgb"),
            "RGB-565\n");
  const Program& dialog = kPrograms[4];
  EXPECT_EQ(Complete(dialog.completion, dialog.function, "torvex --v"), "--version\n");
}
