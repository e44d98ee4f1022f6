/*
 * Applies the rows of kLongOptions to a command tail: takes the options out, refuses what is left
 * over and lists them in the help. take() has to run before refused(), which turns down each "--"
 * token but the InPlace ones and would count a Switch still in the tail as unknown. For a refused
 * token, refusalLine() asks nearest() for a hint, and that measures with editDistance(). Hints and
 * help lines share one spelling through spelt().
 */
#include "app/long_options.h"

#include <algorithm>
#include <numeric>

#include "app/command_line.h"

namespace talmor {
namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A name as the help spells it: lower case, with its placeholder.
std::string spelt(std::string_view name, const LongOption& option) {
  std::string text = lowerCase(name);
  if (option.kind == LongOption::Kind::Value) text += option.argument;
  return text;
}

// The part of a token that names the option: up to and including its
// first "=".
std::string_view namePart(std::string_view token) {
  const std::size_t equals = token.find('=');
  return equals == std::string_view::npos ? token : token.substr(0, equals + 1);
}

std::string_view withoutEquals(std::string_view name) {
  return !name.empty() && name.back() == '=' ? name.substr(0, name.size() - 1) : name;
}

// A lone "-" does not count, so refused() lets it pass.
bool singleDash(std::string_view token) {
  return token.size() > 1 && token[0] == '-' && token[1] != '-';
}

}  // namespace

std::span<const LongOption> LongOptions::table() { return kLongOptions; }

void LongOptions::take(std::string& tail, std::string* typed, Options& options) {
  // Goes by table row, not by the order typed. Each flag is assigned the result of its call, so a
  // value set in `options` beforehand does not survive.
  for (const LongOption& option : kLongOptions) {
    switch (option.kind) {
      case LongOption::Kind::InPlace:
        break;
      case LongOption::Kind::Switch:
        options.*option.flag = CommandLine::takeOption(tail, option.name, typed);
        break;
      case LongOption::Kind::Value:
        options.*option.flag =
            CommandLine::takeValueOption(tail, option.name, options.*option.value, typed);
        break;
    }
  }
}

bool LongOptions::refused(std::string_view token) {
  if (token.starts_with("--")) {
    for (const LongOption& option : kLongOptions) {
      if (option.kind == LongOption::Kind::InPlace && token == option.name) return false;
    }
    return true;
  }
  if (!singleDash(token)) return false;
  const std::string_view name = withoutEquals(namePart(token));
  for (const LongOption& option : kLongOptions) {
    // "-JSON=X" is cut to "-JSON" and "--JSON=" to the same, so they match. The alias "-H" fails
    // the "--" test and is therefore not refused.
    for (std::string_view known : {option.name, option.alias}) {
      if (known.starts_with("--") && withoutEquals(known).substr(1) == name) return true;
    }
  }
  return false;
}

std::string LongOptions::nearest(std::string_view token) {
  // Dropping the value keeps its length out of the distance: "--JSNO=X.JSON" is measured as
  // "--JSNO=", two substitutions from "--JSON=".
  std::string compared(namePart(token));
  if (singleDash(compared)) compared.insert(0, "-");
  constexpr std::size_t kLimit = 2;
  std::size_t best = kLimit + 1;
  std::string hint;
  for (const LongOption& option : kLongOptions) {
    for (std::string_view known : {option.name, option.alias}) {
      // An empty alias would lie within two edits of a very short token and give a hint without a
      // name.
      if (known.empty()) continue;
      const std::size_t distance = editDistance(compared, known, kLimit);
      // Strictly less: on a tie the earlier row wins, and a name wins over its alias.
      if (distance < best) {
        best = distance;
        hint = spelt(known, option);
      }
    }
  }
  return hint;
}

std::string LongOptions::refusalLine(std::string_view typed, std::string_view token) {
  // Bytes that are no printable ASCII show as "?": the line is read on a
  // terminal and in a mail from cron.
  std::string shown(typed);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  std::string line = "Talmor: unknown option \"" + shown + "\"; ";
  const std::string hint = nearest(token);
  if (hint.empty()) return line + "talmor --help lists the options";
  return line + "did you mean " + hint + "?";
}

std::vector<std::string> LongOptions::helpLines() {
  constexpr std::size_t kTextColumn = 22;  // where the texts begin
  std::vector<std::string> lines;
  lines.emplace_back(" Long options, in any case:");
  for (const LongOption& option : kLongOptions) {
    std::string line = " " + spelt(option.name, option);
    if (!option.alias.empty()) line += ", " + spelt(option.alias, option);
    // Pads to 21 characters so that the text starts in column 22; a longer entry still gets one
    // blank.
    line.resize(std::max(kTextColumn - 1, line.size() + 1), ' ');
    line += option.text;
    lines.push_back(std::move(line));
  }
  lines.emplace_back("");
  lines.emplace_back(" The manual page tells the rest: man talmor");
  lines.emplace_back("");
  return lines;
}

std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t far = limit + 1;
  // The lengths alone force that many insertions or deletions. Adding the limit, not subtracting
  // sizes, avoids unsigned wrap-around.
  if (a.size() > b.size() + limit || b.size() > a.size() + limit) return far;
  // One row of the table of distances between the prefixes, kept in place.
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t smallest = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The least of a deletion, an insertion and a match or substitution; `diagonal` is the
      // previous row's cell to the left, saved before it was overwritten.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      smallest = std::min(smallest, row[j]);
    }
    // Later rows cannot fall below this row's smallest cell, so the result is settled.
    if (smallest > limit) return far;
  }
  return std::min(row[b.size()], far);
}

}  // namespace talmor
