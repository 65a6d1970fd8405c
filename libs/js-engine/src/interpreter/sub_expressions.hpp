#pragma once
// How a rule that takes syntax evaluates the sub-expressions it meets (a
// class's heritage and computed keys, a pattern's defaults and targets, a
// tag and its substitutions): through the nodes the flat form made for
// them.

#include "interpreter/interpreter.hpp"

namespace js {

class SubExpressions {
public:
    // Evaluates `expr` as its node does (its step included).
    using Run = JsResult (*)(Interpreter& interp, const void* context, const Expr& expr, EnvId env);

    constexpr SubExpressions(Run run, const void* context) : m_run(run), m_context(context) {}

    // For syntax that holds no expression (a plain name, a pattern without
    // defaults or computed keys): an evaluation through it is an engine
    // fault, which ends the run.
    static constexpr SubExpressions none() { return SubExpressions(&refuse, nullptr); }

    JsResult operator()(Interpreter& interp, const Expr& expr, EnvId env) const {
        return m_run(interp, m_context, expr, env);
    }

private:
    static JsResult refuse(Interpreter&, const void*, const Expr&, EnvId) {
        return Interpreter::internal_error("an expression without a node");
    }

    Run m_run;
    const void* m_context;
};

}  // namespace js
