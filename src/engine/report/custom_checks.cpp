/*
 * Runs the custom components that apply to one shape at one focus node. check_custom_components
 * turns the shape's parameter values into sets of bindings and hands each set to an Invocation,
 * which runs the SELECT or ASK query and pushes the results. Failures travel through state.error,
 * which is tested after each set. Results pushed before a failure stay in the vector, so a caller
 * must look at the error first.
 */
#include "engine/report/custom_checks.h"

#include <map>
#include <string>
#include <utility>

#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/sparql_targets.h"
#include "parse/lower/reading.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;
using shacl_sparql::Bindings;

// Holds references only, so it must not outlive the call that built it. One object serves all
// constraints of a component.
struct Invocation {
  ReportContext& context;
  FocusState& state;
  const CustomComponent& component;
  const CompiledValidator& validator;
  const rdf::Term& shape;
  const rdf::Term& focus;
  const ShapePath& path;
  const std::vector<rdf::Term>& inherited;
  std::vector<ReportResult>& results;

  // Only records the error; the run methods return right after calling it, which is what stops the
  // work.
  void fail(std::string_view why) {
    state.error = "custom constraint component <" + component.iri + "> failed at focus node " +
                  focus.to_ntriples() + ": " + std::string(why);
  }

  // prebound is what the query ran with, and solution is the row it gave, empty for an ASK. Both
  // feed the message variables and the diagnostic.
  void push(const std::optional<rdf::Term>& result_path, const std::optional<rdf::Term>& value,
            const Bindings& prebound, const std::map<std::string, rdf::Term>& solution) {
    ReportResult result;
    result.focus = focus;
    result.source_shape = shape;
    result.result_path = result_path;
    result.value = value;
    result.component = component.iri;
    result.severity = shape_severity(context, shape);
    // A ?message term is taken as it is, with no variables filled in. Otherwise the validator's
    // texts are used, or the shape's when it has none.
    if (auto message = solution.find("message"); message != solution.end()) {
      result.messages = {message->second};
    } else {
      // A solution's variable wins over a pre-bound one of the same name.
      std::map<std::string, rdf::Term> merged(prebound.begin(), prebound.end());
      for (const auto& [name, term] : solution) merged.insert_or_assign(name, term);
      const std::vector<rdf::Term>& texts = validator.messages.empty()
                                                ? shape_messages(context, shape, inherited)
                                                : validator.messages;
      fill_result_messages(result, texts, focus,
                           std::vector<std::pair<std::string, rdf::Term>>(merged.begin(), merged.end()));
    }
    // Keeps the query, its bindings and exactly one solution per result; after an ASK that
    // solution is an empty row.
    shacl_sparql::SparqlDiagnostic diagnostic;
    diagnostic.query = validator.query;
    diagnostic.bindings = prebound;
    diagnostic.results.emplace_back(solution.begin(), solution.end());
    result.sparql_diagnostic = std::move(diagnostic);
    results.push_back(std::move(result));
  }

  void run_select(Bindings bindings) {
    bindings.emplace_back("this", focus);
    auto rows = shacl_sparql::run_select_validator(context.sparql, validator.query, path.path,
                                                   bindings);
    if (!rows.ok()) return fail(rows.error().message);
    // Looks for ?failure in all rows before pushing any: if the third of three rows is flagged,
    // the first two leave no results.
    for (const shacl_sparql::ValidatorRow& row : *rows) {
      if (auto failure = row.find("failure"); failure != row.end() && shacl_sparql::failure_flagged(failure->second)) {
        return fail("the validator reported ?failure");
      }
    }
    for (const shacl_sparql::ValidatorRow& row : *rows) {
      std::optional<rdf::Term> value;
      if (auto bound = row.find("value"); bound != row.end()) {
        // A row without ?value reports the focus node on a node shape, whose value node it is, and
        // no value on a property shape.
        value = bound->second;
      } else if (!path.path) {
        value = focus;
      }
      // The shape's own path is the default; a ?path in the row replaces it for that result only.
      std::optional<rdf::Term> result_path = path.node;
      if (auto bound = row.find("path"); bound != row.end()) result_path = bound->second;
      push(result_path, value, bindings, row);
    }
  }

  void run_ask(const Bindings& bindings, const std::vector<rdf::Term>& values) {
    for (const rdf::Term& value : values) {
      // A fresh copy per value, so each query sees one binding of "value" and not those of earlier
      // values. With no value nodes no query runs, and the shape passes.
      Bindings bound = bindings;
      bound.emplace_back("this", focus);
      bound.emplace_back("value", value);
      auto answer = shacl_sparql::run_validator_query(context.sparql, validator.query, path.path,
                                                      bound);
      if (!answer.ok()) return fail(answer.error().message);
      if (answer->kind() != sparql::ResultKind::Boolean) return fail("the ASK validator gave no boolean");
      if (!answer->boolean()) push(path.node, value, bound, {});
    }
  }
};

}  // namespace

void check_custom_components(ReportContext& context, FocusState& state, const rdf::Term& shape,
                             const rdf::Term& focus, const ShapePath& path,
                             const std::vector<rdf::Term>& values, std::vector<ReportResult>& results,
                             const std::vector<rdf::Term>& inherited_messages) {
  const auto& doc = *context.shapes_doc;
  for (const CustomComponent& component : context.custom_components) {
    // The values of each parameter on the shape; a component needs all its
    // mandatory parameters and at least one value, or it would fire on
    // shapes that never asked for it.
    std::vector<std::vector<rdf::Term>> supplied;
    bool applies = true, any = false;
    for (const ComponentParameter& parameter : component.parameters) {
      // Pushes an entry even when it is empty, so that supplied[i] always belongs to
      // component.parameters[i]; the binding code below relies on that.
      supplied.push_back(lower::object_list(doc, shape, rdf::Term::iri(parameter.path)));
      if (supplied.back().empty() && !parameter.optional) applies = false;
      if (!supplied.back().empty()) any = true;
    }
    if (!applies || !any) continue;
    const CompiledValidator* validator =
        path.path ? component.property_validator.get() : component.node_validator.get();
    if (!validator) validator = component.validator.get();
    if (!validator) continue;

    Invocation call{context, state, component, *validator, shape, focus, path,
                    inherited_messages, results};
    // Each value of a single parameter declares a constraint of its own;
    // with several parameters each contributes its first value.
    std::vector<Bindings> constraints;
    // For one parameter with values 3 and 5 this gives two constraints. With two parameters,
    // holding 3, 5 and "x", it gives one, which binds 3 and "x". An optional parameter without a
    // value stays unbound.
    if (component.parameters.size() == 1) {
      for (const rdf::Term& value : supplied[0]) {
        constraints.push_back({{component.parameters[0].name, value}});
      }
    } else {
      Bindings one;
      for (std::size_t i = 0; i < component.parameters.size(); ++i) {
        if (!supplied[i].empty()) one.emplace_back(component.parameters[i].name, supplied[i][0]);
      }
      constraints.push_back(std::move(one));
    }
    for (Bindings& bindings : constraints) {
      // A parameter whose IRI ends in no name binds nothing.
      std::erase_if(bindings, [](const auto& binding) { return binding.first.empty(); });
      bindings.emplace_back("currentShape", shape);
      // $shapesGraph is bound only when the SPARQL context has a shapes graph to name.
      if (context.sparql.shapes_graph()) bindings.emplace_back("shapesGraph", *context.sparql.shapes_graph());
      if (validator->is_select) {
        call.run_select(std::move(bindings));
      } else {
        call.run_ask(bindings, values);
      }
      // The first error ends the whole check, skipping the remaining constraints and components.
      if (state.error) return;
    }
  }
}

}  // namespace vezuzo::report
