// Scope analysis: the (hops, slot) written on identifiers, and that running
// with them reads exactly the bindings a lookup by name finds.

#include "parser/scope_analysis.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core_test_support.hpp"
#include "js/parser.hpp"

namespace js {
namespace {

// Every identifier expression of a program, in source order.
class IdentifierCollector {
public:
    std::vector<const ExprIdentifier*> collect(const Program& program) {
        for (const Stmt& stmt : program.body) m_stmts.push_back(&stmt);
        while (!m_stmts.empty() || !m_exprs.empty() || !m_patterns.empty()) {
            if (!m_exprs.empty()) {
                const Expr* expr = m_exprs.back();
                m_exprs.pop_back();
                visit(*expr);
            } else if (!m_patterns.empty()) {
                const Pattern* pattern = m_patterns.back();
                m_patterns.pop_back();
                visit(*pattern);
            } else {
                const Stmt* stmt = m_stmts.back();
                m_stmts.pop_back();
                visit(*stmt);
            }
        }
        std::sort(m_found.begin(), m_found.end(),
                  [](const ExprIdentifier* a, const ExprIdentifier* b) { return a->span.start < b->span.start; });
        return m_found;
    }

private:
    void add(const Box<Expr>& expr) {
        if (expr) m_exprs.push_back(expr.get());
    }
    void add(const std::vector<Expr>& exprs) {
        for (const Expr& expr : exprs) m_exprs.push_back(&expr);
    }
    void add(const std::vector<Stmt>& stmts) {
        for (const Stmt& stmt : stmts) m_stmts.push_back(&stmt);
    }
    void add(const Box<Stmt>& stmt) {
        if (stmt) m_stmts.push_back(stmt.get());
    }
    void add(const Box<Pattern>& pattern) {
        if (pattern) m_patterns.push_back(pattern.get());
    }
    void add(const PropName& key) {
        if (const auto* computed = key.as<PropNameComputed>()) add(computed->expr);
    }
    void add(const std::vector<Param>& params) {
        for (const Param& param : params) {
            add(param.pattern);
            add(param.default_value);
        }
    }
    void add_class(const ClassDef& def) {
        add(def.heritage);
        for (const ClassMember& member : def.members) {
            if (const auto* method = member.as<ClassMemberMethod>()) {
                add(method->key);
                add(method->params);
                add(method->body);
            } else if (const auto* field = member.as<ClassMemberField>()) {
                add(field->key);
                add(field->value);
            } else if (const auto* accessor = member.as<ClassMemberAccessor>()) {
                add(accessor->key);
                add(accessor->function);
            } else if (const auto* block = member.as<ClassMemberStaticBlock>()) {
                add(block->body);
            }
        }
    }
    void add_target(const ForTarget& target) {
        if (const auto* pattern = target.as<ForTargetPattern>()) add(pattern->pattern);
        if (const auto* expression = target.as<ForTargetExpression>()) add(expression->expr);
    }

    void visit(const Stmt& stmt) {
        if (const auto* s = stmt.as<StmtExpression>()) add(s->expr);
        if (const auto* s = stmt.as<StmtVariableDeclaration>())
            for (const Declarator& d : s->declarations) add(d.target), add(d.init);
        if (const auto* s = stmt.as<StmtFunctionDeclaration>()) add(s->params), add(s->body);
        if (const auto* s = stmt.as<StmtReturn>()) add(s->argument);
        if (const auto* s = stmt.as<StmtBlock>()) add(s->body);
        if (const auto* s = stmt.as<StmtIf>()) add(s->test), add(s->consequent), add(s->alternate);
        if (const auto* s = stmt.as<StmtWhile>()) add(s->test), add(s->body);
        if (const auto* s = stmt.as<StmtDoWhile>()) add(s->test), add(s->body);
        if (const auto* s = stmt.as<StmtWith>()) add(s->object), add(s->body);
        if (const auto* s = stmt.as<StmtFor>()) {
            if (s->init) {
                if (const auto* d = s->init->as<ForInitDeclaration>())
                    for (const Declarator& declarator : d->declarations) add(declarator.target), add(declarator.init);
                if (const auto* e = s->init->as<ForInitExpression>()) add(e->expr);
            }
            add(s->test), add(s->update), add(s->body);
        }
        if (const auto* s = stmt.as<StmtTry>()) {
            add(s->block);
            add(s->handler_param);
            if (s->handler) add(*s->handler);
            if (s->finalizer) add(*s->finalizer);
        }
        if (const auto* s = stmt.as<StmtThrow>()) add(s->argument);
        if (const auto* s = stmt.as<StmtForOf>()) add_target(s->left), add(s->right), add(s->body);
        if (const auto* s = stmt.as<StmtForIn>()) add_target(s->left), add(s->right), add(s->body);
        if (const auto* s = stmt.as<StmtSwitch>()) {
            add(s->discriminant);
            for (const SwitchCase& c : s->cases) add(c.test), add(c.body);
        }
        if (const auto* s = stmt.as<StmtLabelled>()) add(s->body);
        if (const auto* s = stmt.as<StmtClassDeclaration>()) add_class(*s);
    }
    void visit(const Expr& expr) {
        if (const auto* e = expr.as<ExprIdentifier>()) m_found.push_back(e);
        if (const auto* e = expr.as<ExprTemplate>()) add(e->exprs);
        if (const auto* e = expr.as<ExprTaggedTemplate>()) add(e->tag), add(e->exprs);
        if (const auto* e = expr.as<ExprObject>()) {
            for (const ObjectMember& m : e->members) {
                if (const auto* kv = m.as<ObjectMemberKeyValue>()) add(kv->key), add(kv->value);
                if (const auto* spread = m.as<ObjectMemberSpread>()) add(spread->argument);
                if (const auto* accessor = m.as<ObjectMemberAccessor>()) add(accessor->key), add(accessor->function);
            }
        }
        if (const auto* e = expr.as<ExprArray>())
            for (const Box<Expr>& element : e->elements) add(element);
        if (const auto* e = expr.as<ExprMember>()) {
            add(e->object);
            if (const auto* computed = e->property.as<MemberPropComputed>()) add(computed->expr);
        }
        if (const auto* e = expr.as<ExprFunction>()) add(e->params), add(e->body);
        if (const auto* e = expr.as<ExprCall>()) add(e->callee), add(e->arguments);
        if (const auto* e = expr.as<ExprNew>()) add(e->callee), add(e->arguments);
        if (const auto* e = expr.as<ExprUnary>()) add(e->operand);
        if (const auto* e = expr.as<ExprUpdate>()) add(e->operand);
        if (const auto* e = expr.as<ExprBinary>()) add(e->left), add(e->right);
        if (const auto* e = expr.as<ExprLogical>()) add(e->left), add(e->right);
        if (const auto* e = expr.as<ExprAssign>()) add(e->target), add(e->value);
        if (const auto* e = expr.as<ExprConditional>()) add(e->test), add(e->consequent), add(e->alternate);
        if (const auto* e = expr.as<ExprSequence>()) add(e->exprs);
        if (const auto* e = expr.as<ExprSpread>()) add(e->argument);
        if (const auto* e = expr.as<ExprClass>()) add_class(*e);
        if (const auto* e = expr.as<ExprYield>()) add(e->argument);
        if (const auto* e = expr.as<ExprAwait>()) add(e->argument);
        if (const auto* e = expr.as<ExprPrivateIn>()) add(e->object);
    }
    void visit(const Pattern& pattern) {
        if (const auto* p = pattern.as<PatternArray>()) {
            for (const auto& element : p->elements)
                if (element) add(element->target), add(element->default_value);
            add(p->rest);
        }
        if (const auto* p = pattern.as<PatternObject>()) {
            for (const ObjectPatternProperty& property : p->properties)
                add(property.key), add(property.value), add(property.default_value);
        }
    }

    std::vector<const Stmt*> m_stmts;
    std::vector<const Expr*> m_exprs;
    std::vector<const Pattern*> m_patterns;
    std::vector<const ExprIdentifier*> m_found;
};

// "name@hops,slot" or "name@-" per identifier use, in source order.
std::string resolutions(std::string_view source) {
    JsExpected<Program> program = parse_program(source);
    if (!program) return render_uncaught_error(program.error());
    std::string text;
    for (const ExprIdentifier* identifier : IdentifierCollector().collect(*program)) {
        if (!text.empty()) text += ' ';
        text += identifier->name.str() + "@";
        text += identifier->slot ? std::to_string(identifier->slot->hops) + "," + std::to_string(identifier->slot->index)
                                 : std::string("-");
    }
    return text;
}

struct ResolutionCase {
    const char* source;
    const char* expected;
};

TEST(ScopeAnalysis, Resolutions) {
    const ResolutionCase cases[] = {
        // "arguments", then the parameters, then the body's hoisted names.
        {"function f(a){ var b; return a+b; }", "a@0,1 b@0,2"},
        {"function f(a, a){ var a; a; }", "a@0,1"},
        {"function f(){ return arguments; }", "arguments@0,0"},
        {"function f(arguments){ arguments; }", "arguments@0,0"},
        {"function f(){ g; function g(){} let h; h; class K {} K; }", "g@0,1 h@0,2 K@0,3"},
        // Labelled declarations count as what they label.
        {"function f(){ x; l: var x; }", "x@0,1"},
        // A loop is one record; a block without lexical names is none.
        {"function h(){ for (var i=0;i<1;i++){ i; } }", "i@1,1 i@1,1 i@1,1"},
        {"function h(){ for (let i=0;i<1;i++){ i; } }", "i@0,0 i@0,0 i@0,0"},
        {"function f(){ let a; { let b; a; b; } }", "a@1,1 b@0,0"},
        {"function f(){ { var v; } v; }", "v@0,1"},
        {"function f(){ try {} catch (e) { e; } }", "e@0,0"},
        {"function f(){ try {} catch { let c; c; } }", "c@0,0"},
        {"function f(){ try {} catch (e) { let c; e; c; } }", "e@1,0 c@0,0"},
        {"function f(x){ switch (x) { case 1: let y; y; } }", "x@0,1 y@0,0"},
        // for-of/in: a let or const head's right side runs inside the head's
        // record; every other head's right side runs outside it.
        {"function f(a){ for (let x of a) x; }", "a@1,1 x@0,0"},
        {"function f(a){ for (var x of a) x; }", "a@0,1 x@1,2"},
        {"function f(a){ for (const k in a) k; }", "a@1,1 k@0,0"},
        {"function f(a, t){ for (t in a) t; }", "t@1,2 a@0,1 t@1,2"},
        // Closures count the records between them and the binding.
        {"function f(a){ return function(){ return a; }; }", "a@1,1"},
        // A named function expression's own name has a record of its own.
        {"(function fact(n){ fact; })", "fact@1,0"},
        {"function f(a){ return function g(){ return a; }; }", "a@2,1"},
        {"function f(){ return () => arguments; }", "arguments@1,0"},
        {"function f(){ class C { m(){ return C; } } }", "C@1,0"},
        // Unresolved: program level, parameter lists, with bodies,
        // generator and async bodies, class field initialisers, static
        // blocks and computed keys.
        {"var x; x;", "x@-"},
        {"function f(a, b = a){}", "a@-"},
        {"function f(o){ with (o) { o; } }", "o@0,1 o@-"},
        {"function* g(a){ a; function k(){ a; } }", "a@- a@-"},
        {"async function g(a){ a; }", "a@-"},
        {"async (a) => a", "a@-"},
        {"function f(v){ class C { x = v; static { v; } [v](){} } }", "v@- v@- v@-"},
        {"function f(){ try {} catch ({a = b}) { let b; } }", "b@-"},
        // A function inside such a region resolves the names its own
        // records bind; a name bound outside it stays unresolved.
        {"function* g(a){ function k(b){ var c; { let d; b; c; d; } a; } }", "b@1,1 c@1,2 d@0,0 a@-"},
        {"async function g(a){ const h = (x) => x + a; }", "x@0,0 a@-"},
        {"function f(a, b = (c) => c + a){}", "c@0,0 a@-"},
        {"function f(o){ with (o) { (function(p){ p; o; }); } }", "o@0,1 p@0,1 o@-"},
        {"function f(v){ class C { x = (w) => w + v; static { (function(){ let s; s; })(); } } }", "w@0,0 v@- s@0,1"},
        {"function* g(){ function k(){ function* m(n){ n; } } }", "n@-"},
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(resolutions(c.source), c.expected);
    }
}

// Each program runs twice: as written, and inside `with (this) { ... }`,
// where every identifier is looked up by name. A resolution pointing at the
// wrong record or slot shows as a difference.
using testing::CoreRun;

class ResolutionAgreement : public CoreRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ResolutionAgreement, SlotReadsMatchLookupByName) {
    const std::string source = GetParam();
    testing::ScriptOutcome resolved = run(source);
    testing::ScriptOutcome by_name = run("with (this) {\n" + source + "\n}");
    EXPECT_EQ(resolved.console, by_name.console);
    EXPECT_EQ(resolved.text, by_name.text);
    EXPECT_FALSE(resolved.console.empty());
}

const char* const k_agreement_programs[] = {
    "function f(a, b){ var c = 'c'; let d = 'd'; log(a, b, c, d, arguments.length); } f(1, 2, 3);",
    "function f(a){ var x = 'fx'; function g(b){ var x = 'gx'; return function(){ log(a, b, x); }; } g(2)(); "
    "log(x); } f(1);",
    "function f(){ let a = 1; { let b = 2; { const c = 3; log(a, b, c); } } } f();",
    "function f(){ var v = 'outer'; try { boom; } catch (e) { let w = 'w'; log(v, w); } } f();",
    "function f(k){ switch (k) { case 1: let s = 's'; log(k, s); } } f(1);",
    "function f(){ return (x) => { var y = 'y'; return () => log(x, y, arguments.length); }; } f(7, 8)(9)();",
    "function f(a){ log(a); function a(){ return 1; } log(a()); } f(1);",
    "function f(p){ { function inner(){ return p; } log(inner()); } } f('p');",
    "var g = 'global'; function f(){ log(g); var h = 'h'; return function(){ log(h, g); }; } f()();",
    "function f(a){ for (let i = 0; i < 2; i++) { let j = i * 10; log(i, j, a); } } f('a');",
    "function f(o){ for (const k in o) { let c = k; log(k, c); } for (var v of [1, 2]) { log(v); } log(v); } "
    "f([5, 6]);",
    "function f(o){ for (let {0: x, 1: y = x} of o) { const z = y; log(x, y, z); } } f([[1], [2, 3]]);",
    "function f({0: a, 1: b = a}, {length}, ...rest){ var e = a + length; log(a, b, length, rest, e); } "
    "f([1], [2, 3, 4], 5);",
    "function f(n){ var t = 0; while (n > 0) { let k = n; t = t + k; n = n - 1; } do { t++; } while (false); "
    "log(t, n); } f(3);",
    "function f(){ var x = 1; { let x = 2; { let y = x + 1; log(x, y); } } log(x); } f();",
    "function f(){ var log2 = (s) => log('x', s); label: for (var i = 0; i < 3; i++) { if (i === 1) continue "
    "label; log2(i); } } f();",
    "var f = function me(n, m){ var k = 'k'; return n ? me(n - 1, m) : log(typeof me, m, k, arguments.length); }; "
    "f(2, 'm');",
    "function f(a = arguments.length, b){ var c = 'c'; log(a, b, c, arguments[1]); } f(void 0, 'b');",
    "async function g(a){ function k(b){ var c = b * 2; { let d = c + 1; log(a, b, c, d, arguments.length); } "
    "return (x) => { let y = x + c; return y; }; } log(k(1)(5)); await 0; log(k(3)(1)); } g(7);",
    "async function m(p){ const f = function(x, q){ var y = x * 10; { const z = y + 1; return [p, q, y, z]; } }; "
    "log(f(1, 'q')); await 0; log(f(2)); } m('p');",
    "function f(o, a = (v) => { let w = v + 1; return w; }){ with (o) { log(a(1), (function(u){ var t = u; return t; })(4), k); } } "
    "f({ k: 'k' });",
};
INSTANTIATE_TEST_SUITE_P(Programs, ResolutionAgreement, ::testing::ValuesIn(k_agreement_programs));

}  // namespace
}  // namespace js
