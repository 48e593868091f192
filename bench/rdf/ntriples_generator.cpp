/*
 * Builds each triple in one reused line buffer, taking subject and predicate from the line index
 * and the object from a fixed-seed xorshift sequence, and reports a failed open, write or close as
 * false.
 */
#include "ntriples_generator.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vezuzo::bench {

bool write_ntriples_file(const std::string& path, std::size_t triples) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  // The state must not be zero, since xorshift would then return zero forever.
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string line;
  for (std::size_t i = 0; i < triples; ++i) {
    line.clear();
    std::size_t subject = i / 10;
    if (subject % 50 == 49) {
      line += "_:node";
      line += std::to_string(subject);
    } else {
      line += "<http://example.org/resource/item";
      line += std::to_string(subject);
      line += '>';
    }
    line += " <http://example.org/vocabulary#property";
    // Even subjects get properties 0 to 9, odd ones 10 to 19.
    line += std::to_string(i % 20);
    line += "> ";
    std::uint64_t r = next();
    switch (r % 10) {
      case 0: case 1: case 2: case 3:
        line += "<http://example.org/resource/item";
        // The + 1 keeps the divisor above zero for fewer than ten triples.
        line += std::to_string(r % (triples / 10 + 1));
        line += '>';
        break;
      case 4: case 5: case 6:
        line += "\"Some descriptive text number ";
        line += std::to_string(r % 100000);
        line += '"';
        break;
      case 7:
        line += '"';
        line += std::to_string(r % 1000000);
        line += "\"^^<http://www.w3.org/2001/XMLSchema#integer>";
        break;
      case 8:
        line += "\"libell\xc3\xa9 ";
        line += std::to_string(r % 5000);
        line += "\"@fr";
        break;
      default:
        line += "_:node";
        line += std::to_string(r % (triples / 10 + 1));
        break;
    }
    line += " .\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      std::fclose(out);
      return false;
    }
  }
  // fclose writes out what is still buffered, so its result counts too.
  return std::fclose(out) == 0;
}

}  // namespace vezuzo::bench
