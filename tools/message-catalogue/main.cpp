// Writes the Japanese message catalogue (a PO file for msgfmt) from the text
// table: every entry's English form is a msgid, its Japanese form the
// msgstr.
//   torvex-message-catalogue OUTPUT.po

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert/run_texts.h"

namespace {

// `text` as PO string lines: a text of several lines starts with "" and
// gives each line its own string.
std::string PoString(std::string_view text) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"' || text[i] == '\\') pieces.back() += '\\';
    pieces.back() += text[i] == '\n' ? std::string("\\n") : std::string(1, text[i]);
    if (text[i] == '\n' && i + 1 < text.size()) pieces.emplace_back();
  }
  std::string lines = pieces.size() > 1 ? "\"\"\n" : "";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    lines += (i > 0 ? "\n\"" : "\"") + pieces[i] + "\"";
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvex-message-catalogue OUTPUT.po\n");
    return 2;
  }
  std::map<std::string_view, std::string_view> japanese;
  for (const TextEntry& entry : AllTextEntries()) {
    if (entry.shown.empty() || entry.english.empty()) continue;
    const auto [known, added] = japanese.emplace(entry.english, entry.shown);
    if (!added && known->second != entry.shown) {
      std::fprintf(stderr, "torvex-message-catalogue: two Japanese forms of \"%.*s\"\n",
                   static_cast<int>(entry.english.size()), entry.english.data());
      return 1;
    }
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs(
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Project-Id-Version: Torvex\\n\"\n"
      "\"Language: ja\\n\"\n"
      "\"MIME-Version: 1.0\\n\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n"
      "\"Plural-Forms: nplurals=1; plural=0;\\n\"\n",
      out);
  for (const auto& [english, shown] : japanese) {
    std::fprintf(out, "\nmsgid %s\nmsgstr %s\n", PoString(english).c_str(),
                 PoString(shown).c_str());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
