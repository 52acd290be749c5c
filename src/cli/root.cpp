/*
 * Parses the command line, picks the configuration and runs the chosen command. Execute builds a
 * Tree, whose constructor ties the options to Tree's own fields and files an action under the app
 * of each command that can run. After parsing, the innermost selected app is looked up there: one
 * without an action gets its help printed, otherwise initConfig loads the settings and the action
 * runs with them. Text that an action leaves in output is printed only after it succeeded, and
 * failures end in log::WriteFatal and exit status 1.
 */
#include "cli/root.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/actions.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "config/config.h"
#include "log/log.h"
#include "movra_version.h"
#include "utils/error.h"
#include "utils/result.h"

namespace movra::cli {
namespace {

constexpr const char* kConfigHelp = "config file (default is ./movra.yaml)";
constexpr const char* kDefaultConfigName = "movra.yaml";

// Chooses, reads and announces the configuration file before a command runs.
// `init` writes one and `version` describes only the program, so neither
// needs one.
config::Config initConfig(const std::string& command, const std::string& configFlag) {
  if (command == "init" || command == "version") return {};
  std::string path;
  const char* env = std::getenv("MOVRA_CONFIG");
  // The environment variable wins over --config, and the working directory is tried only when
  // neither is given. A variable set to nothing counts as not set.
  if (env != nullptr && *env != '\0') {
    path = env;
  } else if (!configFlag.empty()) {
    path = configFlag;
  } else {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) throw movra::Error(ErrorCode::IO, "getwd: " + ec.message());
    std::filesystem::path file = dir / kDefaultConfigName;
    // With ec passed, a failing lookup returns false instead of throwing, so a file that cannot be
    // examined is reported as not found too.
    if (!std::filesystem::exists(file, ec))
      throw movra::Error(ErrorCode::NotFound, std::string("Config File \"") + kDefaultConfigName +
                                                  "\" Not Found in \"[" + dir.string() + "]\"");
    path = file.string();
  }
  std::optional<config::Config> config;
  // Only InvalidConfig is handled here, as it carries a list of messages. Other errors of
  // FromFile, such as an unreadable file, pass through to Execute.
  try {
    config = config::Config::FromFile(path);
  } catch (const config::InvalidConfig& e) {
    // Every mistake at once, each on its own line, so that one run shows
    // all that needs fixing.
    for (const auto& error : e.Errors()) log::Error(error);
    throw movra::Error(ErrorCode::InvalidInput,
                       "The configuration " + path + " has " + std::to_string(e.Errors().size()) +
                           (e.Errors().size() == 1 ? " error" : " errors") +
                           " (listed above): nothing was done");
  }
  for (const auto& warning : config->Warnings()) log::Warn(warning);
  log::Info("Using config file: " + path);
  return *config;
}

// The command tree: the parser's apps and the action of every runnable one.
struct Tree {
  CLI::App root{"A command line tool to manager personal finance", "movra"};
  // Keyed by the app's address, which is what selected returns after the parse. A command missing
  // here is a mere group, for which Execute prints help.
  std::map<const CLI::App*, std::function<Status(const config::Config&)>> actions;

  // One string behind the --config of the root and of every subcommand, so the flag is accepted
  // before or after the command's name.
  std::string configFlag;
  UpdateFlags update;
  bool updateSchemes = false;  // one switch behind both search commands' --update
  std::vector<std::string> ignored;
  std::vector<std::string> helpTopic;
  std::string output;  // text a command prints on standard output

  // The parser keeps references to the fields above and several actions capture this, so a Tree
  // has to stay at the address where it was built.
  Tree();
  CLI::App* add(CLI::App* parent, const std::string& name, const std::string& description);
};

// The parser's layout with hidden positionals left out of the usage line and
// runs of blank lines closed up.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string out = "Usage: " + name;
    // Builds lines such as "Usage: movra help [OPTIONS] [command...]". Positionals in the empty
    // group, like the "args" of runnable commands, are the hidden ones and are skipped.
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty())
      out += " [OPTIONS]";
    for (const CLI::Option* o : app->get_options(
             [](const CLI::Option* o) { return o->get_positional() && !o->get_group().empty(); }))
      out += " [" + o->get_name() + "...]";
    // Given a filter, even an empty one, get_subcommands lists the defined subcommands; called
    // without arguments it lists those the parse selected.
    if (!app->get_subcommands({}).empty()) out += " [COMMAND]";
    return out + "\n";
  }

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    std::string text = CLI::Formatter::make_help(app, name, mode);
    std::string out;
    for (char c : text) {
      // A newline is dropped when two already end the output: "a\n\n\n\nb" becomes "a\n\nb", so
      // one blank line remains between sections.
      if (c == '\n' && out.size() >= 2 && out[out.size() - 1] == '\n' &&
          out[out.size() - 2] == '\n')
        continue;
      out += c;
    }
    return out;
  }
};

// Walks up to the root and puts each parent's name in front: "nps", then "search nps", then "movra
// search nps".
std::string fullName(const CLI::App* app) {
  std::string name = app->get_name();
  for (const CLI::App* p = app->get_parent(); p != nullptr; p = p->get_parent())
    name = p->get_name() + " " + name;
  return name;
}

std::string helpText(const CLI::App* app) {
  return app->get_formatter()->make_help(app, fullName(app), CLI::AppFormatMode::Normal);
}

// The innermost command the parser selected.
CLI::App* selected(CLI::App* app) {
  // Each level allows at most one subcommand (require_subcommand(0, 1)), so the first selected one
  // is the only one.
  for (;;) {
    auto subs = app->get_subcommands();
    if (subs.empty()) return app;
    app = subs.front();
  }
}

CLI::App* Tree::add(CLI::App* parent, const std::string& name, const std::string& description) {
  CLI::App* app = parent->add_subcommand(name, description);
  app->group("Commands");
  // An option this command does not know is offered to its parent.
  app->fallthrough();
  app->require_subcommand(0, 1);
  // A new subcommand inherits its parent's footer. Clearing it keeps the hint about "[command]
  // --help" off commands that have no subcommands; groups set it again after add.
  app->footer("");
  app->add_option("--config", configFlag, kConfigHelp)->group("Global Options");
  return app;
}

Tree::Tree() {
  // Has to come before the first add, because a subcommand takes over its parent's formatter when
  // it is created.
  root.formatter(std::make_shared<Formatter>());
  root.add_option("--config", configFlag, kConfigHelp);
  root.set_version_flag("--version", MOVRA_VERSION_TEXT, "Print the version and exit");
  root.require_subcommand(0, 1);
  const std::string groupFooter =
      "\nUse \"movra [command] --help\" for more information about a command.";
  root.footer(groupFooter);

  auto runnable = [&](CLI::App* app, std::function<Status(const config::Config&)> action) {
    // Surplus words after a runnable command land in ignored instead of failing the parse; the
    // empty group keeps this positional out of the help.
    app->add_option("args", ignored)->group("");
    actions[app] = std::move(action);
  };

  // Added in alphabetical order, the order in which usage lists them.
  CLI::App* completion = add(&root, "completion", "Print a shell completion script");
  completion->footer(groupFooter);
  CLI::App* bash = add(completion, "bash", "Print the bash completion script");
  runnable(bash, [this](const config::Config&) {
    output = BashCompletion(root);
    return OK();
  });

  CLI::App* help = add(&root, "help", "Show the help of any command");
  help->add_option("command", helpTopic, "the command to describe");
  // Registered without runnable, whose catch-all positional would stand beside the "command" words
  // that this action needs.
  actions[help] = [this](const config::Config&) {
    const CLI::App* target = &root;
    // Descends one level per word: "help search nps" goes from the root to search and then to nps.
    // With no words the root itself is described.
    for (const std::string& name : helpTopic) {
      const CLI::App* next = nullptr;
      for (const CLI::App* sub : target->get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == name) next = sub;
      // An unknown topic is answered with the root's help on standard output and still counts as
      // success, so the exit status is 0.
      if (next == nullptr) {
        std::string topic;
        for (const auto& t : helpTopic) topic += (topic.empty() ? "" : " ") + t;
        output = "Unknown help topic \"" + topic + "\"\n" + helpText(&root);
        return OK();
      }
      target = next;
    }
    output = helpText(target);
    return OK();
  };

  CLI::App* init = add(&root, "init", "generates a sample config and journal file");
  runnable(init, [](const config::Config&) { return RunInit(); });

  CLI::App* search = add(&root, "search", "Search mutual fund");
  search->footer(groupFooter);
  CLI::App* mutualfund = add(search, "mutualfund", "Search mutual fund");
  mutualfund->add_flag("-u,--update", updateSchemes, "update the Mutual Fund Scheme list");
  runnable(mutualfund,
           [this](const config::Config& c) { return RunSearchMutualFund(c, updateSchemes); });
  CLI::App* nps = add(search, "nps", "Search nps fund");
  nps->add_flag("-u,--update", updateSchemes, "update the NPS Fund Scheme list");
  runnable(nps, [this](const config::Config& c) { return RunSearchNPS(c, updateSchemes); });

  CLI::App* serve = add(&root, "serve", "serve the WEB UI");
  runnable(serve, [](const config::Config& c) {
    RunServe(c);
    return OK();
  });

  CLI::App* upd = add(&root, "update", "Sync journal data");
  upd->add_flag("-j,--journal", update.journal, "update journal");
  upd->add_flag("-c,--commodity", update.commodity, "update commodities");
  upd->add_flag("-p,--portfolio", update.portfolio, "update mutualfund portfolios");
  runnable(upd, [this](const config::Config& c) {
    RunUpdate(c, update);
    return OK();
  });

  CLI::App* version = add(&root, "version", "Print the version");
  runnable(version, [this](const config::Config&) {
    // The newline is joined to the macro as adjacent literals, which works only while
    // MOVRA_VERSION_TEXT is a string literal.
    output = MOVRA_VERSION_TEXT "\n";
    return OK();
  });
}

}  // namespace

int Execute(int argc, char** argv) {
  Tree tree;
  // CLI11 signals help and version requests by exceptions derived from ParseError, so their
  // handlers have to stand before the general one.
  try {
    tree.root.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << helpText(selected(&tree.root));
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    // Exit code 0 marks a request that ended the parse without being a mistake.
    if (e.get_exit_code() == 0) return 0;
    std::cerr << "Error: " << e.what() << "\n" << helpText(selected(&tree.root));
    log::WriteFatal(e.what());
    return 1;
  }

  CLI::App* command = selected(&tree.root);
  auto action = tree.actions.find(command);
  // Reached by a bare "movra" and by groups such as "movra search". It returns before initConfig,
  // so no configuration file is needed for this help.
  if (action == tree.actions.end()) {
    std::cout << helpText(command);
    return 0;
  }
  try {
    config::Config config = initConfig(command->get_name(), tree.configFlag);
    if (auto done = action->second(config); !done.ok()) {
      log::WriteFatal(done.message());
      return 1;
    }
  } catch (const movra::Error& e) {
    log::WriteFatal(e.what());
    return 1;
  } catch (const std::exception& e) {
    log::WriteFatal(e.what());
    return 1;
  }
  std::cout << tree.output;
  return 0;
}

}  // namespace movra::cli
