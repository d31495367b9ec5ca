// Parsing helpers for the grammar tests: a command line as one text split
// at blanks (or as words), the parsed record, or the parser's exit.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "cli/grammar.h"

namespace quarnel::cli::testing {

inline std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline std::variant<Cli, ParseExit> parse(const std::vector<std::string>& words) {
  return parse_command_line(words);
}

inline std::variant<Cli, ParseExit> parse(const std::string& line) { return parse(split_words(line)); }

// The record T wherever it sits in the chosen command (a subcommand's
// record inside its group), or null.
template <class T, class X>
const T* find_command(const X& x) {
  if constexpr (std::is_same_v<T, X>) {
    return &x;
  } else if constexpr (requires { x.value.index(); }) {
    return std::visit([](const auto& alt) -> const T* { return find_command<T>(alt); }, x.value);
  } else {
    return nullptr;
  }
}

// The record of the command, or a default one after a failed expectation.
template <class T, class Words>
T parsed_as(const Words& words) {
  auto result = parse(words);
  if (const auto* exit = std::get_if<ParseExit>(&result)) {
    ADD_FAILURE() << "parse failed: " << exit->text;
    return T{};
  }
  const Cli& cli = std::get<Cli>(result);
  if constexpr (std::is_same_v<T, Cli>) {
    return cli;
  } else {
    const T* command = find_command<T>(cli.command);
    if (!command) {
      ADD_FAILURE() << "parsed into another command";
      return T{};
    }
    return *command;
  }
}

template <class Words>
ParseExit exit_of(const Words& words) {
  auto result = parse(words);
  if (const auto* exit = std::get_if<ParseExit>(&result)) return *exit;
  ADD_FAILURE() << "parsed although an exit was expected";
  return {};
}

}  // namespace quarnel::cli::testing
