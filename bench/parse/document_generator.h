#pragma once
// Synthetic documents for the loader benchmarks: the same shape-like data
// (subjects with typed values, nested blank nodes and lists) written as
// Turtle, N3 (with "=" and "is ... of") and RDF/XML, held in memory.

#include <cstddef>
#include <string>

namespace vezuzo::bench {

std::string generate_turtle(std::size_t subjects);
std::string generate_n3(std::size_t subjects);
std::string generate_rdfxml(std::size_t subjects);

}  // namespace vezuzo::bench
