#pragma once
// How a rule that takes syntax evaluates the sub-expressions it meets (a
// class's heritage and computed keys, a pattern's defaults and targets, a
// tag and its substitutions): by default with the tree walk's eval_expr; the
// flat form passes the nodes it made for them, so that one implementation of
// each rule serves both.

#include "interpreter/interpreter.hpp"

namespace js {

class SubExpressions {
public:
    // Evaluates `expr` as eval_expr would (its step included).
    using Run = JsResult (*)(Interpreter& interp, const void* context, const Expr& expr, EnvId env);

    constexpr SubExpressions() = default;
    constexpr SubExpressions(Run run, const void* context) : m_run(run), m_context(context) {}

    JsResult operator()(Interpreter& interp, const Expr& expr, EnvId env) const {
        return m_run ? m_run(interp, m_context, expr, env) : interp.eval_expr(expr, env);
    }

private:
    Run m_run = nullptr;
    const void* m_context = nullptr;
};

}  // namespace js
