/*
 * Turns a tab-separated file into rows for table-driven tests. The loader splits each line at its
 * tabs, decodes the escapes field by field, and keeps only rows with the expected number of
 * columns. Problems with the file are reported as test failures, not exceptions, and the line
 * number kept in each row lets a test name the row that failed.
 */
#pragma once
// Reads the tab-separated case tables of tests/data/xsd: one row per line,
// comment lines skipped, escapes (\s \t \n \\ \uXXXX \UXXXXXXXX) decoded and
// the xsd: and rdf: prefixes of datatype fields expanded by the caller.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "vezuzo_test_paths.h"

namespace vezuzo::xsd::testing {

struct CaseRow {
  int line = 0;
  std::vector<std::string> fields;
  std::string describe() const {
    std::string out = "line " + std::to_string(line) + ":";
    for (const auto& f : fields) out += " [" + f + "]";
    return out;
  }
};

inline std::string unescape_field(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash that ends the field has nothing to escape and is kept.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out.push_back(field[i]);
      continue;
    }
    char e = field[++i];
    if (e == 's') {
      out.push_back(' ');
    } else if (e == 't') {
      out.push_back('\t');
    } else if (e == 'n') {
      out.push_back('\n');
    } else if (e == 'u' || e == 'U') {
      std::size_t width = e == 'u' ? 4 : 8;
      // The digits must be hexadecimal: std::stoul throws when it finds none to read.
      base::append_utf8(out, static_cast<std::uint32_t>(std::stoul(field.substr(i + 1, width), nullptr, 16)));
      i += width;
    } else {
      // Any other character stands for itself, so a first field can begin with # when written \#.
      out.push_back(e);
    }
  }
  return out;
}

// "xsd:integer" to the full IRI; other texts unchanged.
inline std::string expand_datatype(const std::string& name) {
  if (name.rfind("xsd:", 0) == 0) return "http://www.w3.org/2001/XMLSchema#" + name.substr(4);
  if (name.rfind("rdf:", 0) == 0) return "http://www.w3.org/1999/02/22-rdf-syntax-ns#" + name.substr(4);
  return name;
}

inline std::vector<CaseRow> load_case_table(const std::string& file, std::size_t columns) {
  std::ifstream in(std::string(VEZUZO_TEST_DATA) + "/xsd/" + file);
  EXPECT_TRUE(in.good()) << "cannot open " << file;
  std::vector<CaseRow> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before the skip below, so the number matches the line in the file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    CaseRow row;
    row.line = number;
    // Splitting comes before unescaping, so an escaped tab stays inside its field.
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) row.fields.push_back(unescape_field(field));
    // std::getline yields no field after a final tab, so a last column left empty is added here.
    if (!line.empty() && line.back() == '\t') row.fields.emplace_back();
    EXPECT_EQ(row.fields.size(), columns) << file << " " << row.describe();
    // A row of the wrong width has already failed the test; leaving it out lets callers index
    // every column.
    if (row.fields.size() == columns) rows.push_back(std::move(row));
  }
  // An empty table would let a test loop pass without checking anything.
  EXPECT_FALSE(rows.empty()) << file;
  return rows;
}

}  // namespace vezuzo::xsd::testing
