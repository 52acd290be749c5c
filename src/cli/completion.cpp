/*
 * Turns a CLI11 command tree into a bash completion script. collect() flattens the tree into one
 * Node per command, the root included, and BashCompletion() renders the nodes as `case` branches
 * inside a fixed script. The generated function first works out which command the words before the
 * cursor have reached, then offers that command's words.
 */
#include "cli/completion.h"

#include <fmt/format.h>

#include <vector>

namespace movra::cli {
namespace {

struct Node {
  std::string path;  // " search nps": every command name preceded by a blank
  std::vector<std::string> commands;
  std::vector<std::string> flags;
};

std::vector<const CLI::App*> subcommandsOf(const CLI::App& app) {
  std::vector<const CLI::App*> out;
  // The filter makes CLI11 return the declared subcommands; without an argument it returns only
  // those parsed from the command line.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    out.push_back(sub);
  return out;
}

void collect(const CLI::App& app, const std::string& path, std::vector<Node>& nodes) {
  Node node{path, {}, {}};
  for (const CLI::App* sub : subcommandsOf(app)) node.commands.push_back(sub->get_name());
  for (const CLI::Option* opt : app.get_options()) {
    // A positional argument is typed as a bare value, so there is no flag to offer.
    if (opt->get_positional()) continue;
    for (const auto& s : opt->get_snames()) node.flags.push_back("-" + s);
    for (const auto& l : opt->get_lnames()) node.flags.push_back("--" + l);
  }
  nodes.push_back(node);
  for (const CLI::App* sub : subcommandsOf(app)) collect(*sub, path + " " + sub->get_name(), nodes);
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

}  // namespace

std::string BashCompletion(const CLI::App& root) {
  std::vector<Node> nodes;
  collect(root, "", nodes);
  std::string name = root.get_name();

  std::string known;     // case patterns of every command path
  std::string words;     // candidates per command path
  std::string commands;  // command names per path, offered after `help`
  for (const Node& n : nodes) {
    // The root's empty path gets no pattern, since `next` starts with a blank. A word that matches
    // no pattern, such as an argument, leaves `path` unchanged.
    if (!n.path.empty()) known += fmt::format("      \"{}\") path=\"$next\" ;;\n", n.path);
    std::vector<std::string> all = n.commands;
    all.insert(all.end(), n.flags.begin(), n.flags.end());
    words += fmt::format("      \"{}\") words=\"{}\" ;;\n", n.path, join(all));
    commands += fmt::format("      \"{}\") words=\"{}\" ;;\n", n.path, join(n.commands));
  }

  // fmt fills {0} to {3}, so the braces of the bash code are doubled. After `help search` the
  // script strips " help" and looks up " search" in {3}.
  return fmt::format(R"(# bash completion for {0}
# Load it in the current shell with: source <({0} completion bash)

_{0}_complete() {{
  local cur="${{COMP_WORDS[COMP_CWORD]}}"
  local prev="${{COMP_WORDS[COMP_CWORD-1]}}"
  if [[ "$prev" == "--config" ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  local path="" next word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word="${{COMP_WORDS[i]}}"
    if [[ "$word" == "--config" ]]; then
      ((i++))
      continue
    fi
    [[ "$word" == -* ]] && continue
    next="$path $word"
    case "$next" in
{1}      " help"*) path="$next" ;;
    esac
  done
  local words=""
  if [[ "$path" == " help"* ]]; then
    case "${{path# help}}" in
{3}    esac
  else
    case "$path" in
{2}    esac
  fi
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
}}

complete -o default -F _{0}_complete {0}
)",
                     name, known, words, commands);
}

}  // namespace movra::cli
