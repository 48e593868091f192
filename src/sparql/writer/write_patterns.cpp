// Graph patterns as group contents: the inverse of the parser's translation.
// Each node is written as the elements whose translation, from the empty
// pattern, rebuilds it: the left side of Join/LeftJoin/Minus/Lateral/Extend
// first, then one element for the rest; a Filter is the group's FILTER.
#include <algorithm>
#include <vector>

#include "sparql/writer/text_writer.h"

namespace vezuzo::sparql::detail {

// These nodes have no element syntax of their own inside a group, so they need a nested SELECT.
// Extend is left out on purpose: with no projection above it, it is written as a BIND.
bool is_subselect_node(const GraphPattern& p) {
  switch (p.kind()) {
    case PatternKind::Project:
    case PatternKind::Distinct:
    case PatternKind::Reduced:
    case PatternKind::Slice:
    case PatternKind::OrderBy:
    case PatternKind::Group:
      return true;
    default: return false;
  }
}

void TextWriter::newline() {
  out += '\n';
  // The indent stops growing at 16 levels (32 spaces), so deeply nested patterns do not produce
  // ever wider lines.
  out.append(static_cast<std::size_t>(std::min(indent_, 16)) * 2, ' ');
}

void TextWriter::group(const GraphPattern& p) {
  // The inner group starts with no preceding element, since its first triples cannot merge with
  // triples outside the braces. The old value comes back afterwards because EXISTS inside an
  // expression also lands here and must not disturb the run around it.
  LastItem saved = last;
  last = LastItem::None;
  open_block();
  if (is_subselect_node(p)) {
    newline();
    select_level(p, nullptr);
  } else {
    contents(p);
  }
  close_block();
  last = saved;
}

void TextWriter::contents(const GraphPattern& p) {
  if (const auto* f = p.get_if<Filter>()) {
    // Two FILTERs in one group read back as a single condition joined with &&. The inner filter
    // therefore gets its own braces, which keeps the two nodes apart.
    if (f->inner->is<Filter>()) {
      newline();
      group(*f->inner);
    } else {
      elements(*f->inner);
    }
    newline();
    out += "FILTER";
    bracketed_expression(f->expression);
    return;
  }
  elements(p);
}

void TextWriter::elements(const GraphPattern& p) {
  switch (p.kind()) {
    // A FILTER covers its whole group wherever it stands, so a filter below the top is confined to
    // its own braces.
    case PatternKind::Filter:
      newline();
      group(p);
      last = LastItem::Other;
      return;
    // Only the left side continues the current group. Join(Join(A, B), C) comes out as A, B, C,
    // while a right side that is itself a Join is braced by join_element.
    case PatternKind::Join: {
      const auto& j = p.get<Join>();
      elements(*j.left);
      join_element(*j.right);
      return;
    }
    case PatternKind::LeftJoin: {
      const auto& j = p.get<LeftJoin>();
      elements(*j.left);
      newline();
      out += "OPTIONAL ";
      // A FILTER directly inside the OPTIONAL group is read back as the LeftJoin's condition. A
      // right side that is a Filter would merge with it, and a sub-select cannot be followed by a
      // FILTER, so both get an extra pair of braces.
      if (j.expression) {
        LastItem saved = last;
        last = LastItem::None;
        open_block();
        if (j.right->is<Filter>() || is_subselect_node(*j.right)) {
          newline();
          group(*j.right);
        } else {
          elements(*j.right);
        }
        newline();
        out += "FILTER";
        bracketed_expression(*j.expression);
        close_block();
        last = saved;
      } else if (j.right->is<Filter>()) {
        // A nested group keeps the filter inside instead of making it the condition.
        open_block();
        newline();
        group(*j.right);
        close_block();
      } else {
        group(*j.right);
      }
      last = LastItem::Other;
      return;
    }
    case PatternKind::Minus:
    case PatternKind::Lateral: {
      bool minus = p.is<Minus>();
      const PatternBox& left = minus ? p.get<Minus>().left : p.get<Lateral>().left;
      const PatternBox& right = minus ? p.get<Minus>().right : p.get<Lateral>().right;
      elements(*left);
      newline();
      out += minus ? "MINUS " : "LATERAL ";
      group(*right);
      last = LastItem::Other;
      return;
    }
    case PatternKind::Extend: {
      const auto& x = p.get<Extend>();
      elements(*x.inner);
      newline();
      out += "BIND(";
      expression(x.expression);
      out += " AS ";
      variable(x.variable);
      out += ')';
      last = LastItem::Other;
      return;
    }
    default: join_element(p); return;
  }
}

// Takes only a Bgp or a path pattern; anything else would fail at the get below, so callers check
// the kind first.
void TextWriter::run_item(const GraphPattern& p) {
  if (const auto* b = p.get_if<Bgp>()) {
    for (const auto& t : b->triples) {
      newline();
      triple(t);
    }
    last = LastItem::Bgp;
    return;
  }
  const auto& pp = p.get<PathPattern>();
  newline();
  term_pattern(pp.subject);
  out += ' ';
  path(pp.path, 0);
  out += ' ';
  term_pattern(pp.object);
  out += " .";
  last = LastItem::Path;
}

void TextWriter::join_element(const GraphPattern& p) {
  switch (p.kind()) {
    case PatternKind::Bgp:
      if (p.is_empty_bgp()) return;
      // Neighbouring triple blocks would read back as one Bgp. Join(Bgp{t1}, Bgp{t2}) is therefore
      // written as t1 followed by { t2 }.
      if (last == LastItem::Bgp) {
        newline();
        group(p);
        last = LastItem::Other;
      } else {
        run_item(p);
      }
      return;
    case PatternKind::Path: run_item(p); return;
    case PatternKind::Union: {
      // The left-nested chain is walked in a loop and written backwards: ((A UNION B) UNION C)
      // collects C, B, A and prints A, B, C. A Union on the right of another stays inside its own
      // braces, which preserves the nesting.
      std::vector<const GraphPattern*> branches;
      const GraphPattern* at = &p;
      while (const auto* u = at->get_if<Union>()) {
        branches.push_back(u->right.get());
        at = u->left.get();
      }
      branches.push_back(at);
      newline();
      for (std::size_t i = branches.size(); i-- > 0;) {
        group(*branches[i]);
        if (i) out += " UNION ";
      }
      break;
    }
    case PatternKind::Graph: {
      const auto& g = p.get<Graph>();
      newline();
      out += "GRAPH ";
      term_pattern(g.name);
      out += ' ';
      group(*g.inner);
      break;
    }
    case PatternKind::Service: {
      const auto& s = p.get<Service>();
      newline();
      out += s.silent ? "SERVICE SILENT " : "SERVICE ";
      term_pattern(s.name);
      out += ' ';
      group(*s.inner);
      break;
    }
    case PatternKind::Values:
      newline();
      values(p.get<Values>());
      break;
    default:
      newline();
      group(p);
      break;
  }
  last = LastItem::Other;
}

void TextWriter::values(const Values& v) {
  out += "VALUES (";
  for (std::size_t i = 0; i < v.variables.size(); ++i) {
    if (i) out += ' ';
    variable(v.variables[i]);
  }
  out += ") {";
  // An unbound cell must still be written as UNDEF so that later cells keep their column. With no
  // rows the text is "VALUES (?x) { }".
  for (const auto& row : v.rows) {
    out += " (";
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out += ' ';
      if (row[i]) {
        term(*row[i]);
      } else {
        out += "UNDEF";
      }
    }
    out += ')';
  }
  out += " }";
}

}  // namespace vezuzo::sparql::detail
