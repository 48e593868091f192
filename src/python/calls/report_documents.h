#pragma once
// The module function _write_report: the reports of one or more W3C runs
// (a dataset's graphs, validated one by one) as one report, written as the
// summary text, JSON, Turtle, N-Triples or the terms of its graph, every
// blank node under the name report_names.h gives it.

#include "python/py.h"

namespace vezuzo::python::calls {

extern PyMethodDef write_report_def;

}  // namespace vezuzo::python::calls
