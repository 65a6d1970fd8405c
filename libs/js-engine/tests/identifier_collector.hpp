/*
 * Walks a parsed program with explicit work stacks instead of recursion, collecting pointers to
 * identifier expressions and to names bound by patterns. The add overloads push child nodes and
 * skip empty boxes; the visit overloads take one node and either record it or push its children.
 * The pointers lead into the tree itself, so the program must outlive them and keep its nodes in
 * place. forget_resolutions uses both lists to clear the slots.
 */
#pragma once
// Test support: every identifier expression of a program, for tests that
// read or change what the scope analysis wrote on them.

#include <algorithm>
#include <vector>

#include "js/ast.hpp"

namespace js::testing {

// Every identifier expression of a program, in source order; the names
// that patterns bind are kept beside them (patterns()).
class IdentifierCollector {
public:
    // Empty until collect has run. The names stand in the order they were visited, not in source
    // order.
    const std::vector<const PatternIdentifier*>& patterns() const { return m_pattern_names; }

    // Nothing clears the result lists, so a collector is meant for one program; a second call
    // would add to the first result.
    std::vector<const ExprIdentifier*> collect(const Program& program) {
        for (const Stmt& stmt : program.body) m_stmts.push_back(&stmt);
        while (!m_stmts.empty() || !m_exprs.empty() || !m_patterns.empty()) {
            // The order of the three stacks doesn't affect which nodes are found. For a + b, a is
            // pushed before b, so b is popped and recorded first; the sort at the end restores
            // source order.
            if (!m_exprs.empty()) {
                const Expr* expr = m_exprs.back();
                // The node leaves the stack before its visit, because the visit pushes children
                // onto the same stack and a later pop would drop one of them.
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
    // An optional part, such as the value of a bare return, is an empty box and is skipped here,
    // so callers need no check of their own.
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
    // Only a computed key holds an expression: {[k]: 1} yields k, while {k: 1} yields nothing for
    // its key.
    void add(const PropName& key) {
        if (const auto* computed = key.as<PropNameComputed>()) add(computed->expr);
    }
    void add(const std::vector<Param>& params) {
        for (const Param& param : params) {
            add(param.pattern);
            add(param.default_value);
        }
    }
    // Shared by class statements and class expressions. A member of a kind not tested here
    // contributes nothing.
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
    // A target held as a pattern leads to the pattern names, one held as an expression to the
    // identifier expressions.
    void add_target(const ForTarget& target) {
        if (const auto* pattern = target.as<ForTargetPattern>()) add(pattern->pattern);
        if (const auto* expression = target.as<ForTargetExpression>()) add(expression->expr);
    }

    // A statement kind without a branch is passed over silently, so a new kind that holds
    // expressions or statements needs its own line here, or the identifiers inside it go missing.
    void visit(const Stmt& stmt) {
        if (const auto* s = stmt.as<StmtExpression>()) add(s->expr);
        if (const auto* s = stmt.as<StmtVariableDeclaration>())
            for (const Declarator& d : s->declarations) add(d.target), add(d.init);
        // Parameters and body are walked as well, so names used in nested functions are part of
        // the result. The function's own name is not added.
        if (const auto* s = stmt.as<StmtFunctionDeclaration>()) add(s->params), add(s->body);
        if (const auto* s = stmt.as<StmtReturn>()) add(s->argument);
        if (const auto* s = stmt.as<StmtBlock>()) add(s->body);
        if (const auto* s = stmt.as<StmtIf>()) add(s->test), add(s->consequent), add(s->alternate);
        if (const auto* s = stmt.as<StmtWhile>()) add(s->test), add(s->body);
        if (const auto* s = stmt.as<StmtDoWhile>()) add(s->test), add(s->body);
        if (const auto* s = stmt.as<StmtWith>()) add(s->object), add(s->body);
        if (const auto* s = stmt.as<StmtFor>()) {
            // The first clause of a for loop may be absent, and it is either a declaration or an
            // expression.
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
            // A try may lack its catch or its finally block, so each is tested before it is
            // dereferenced.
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
    // Identifiers are recorded at once; other kinds only push their children. A kind with no
    // branch ends the walk at that node.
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
        // For a.b only a is collected, because the property name is not an expression; a[b] yields
        // both.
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
        // In #x in obj only obj is an expression; the private name is not collected.
        if (const auto* e = expr.as<ExprPrivateIn>()) add(e->object);
    }
    // Defaults and computed keys inside a pattern are expressions and go back to the expression
    // stack: [a = b] gives a as a pattern name and b as an identifier.
    void visit(const Pattern& pattern) {
        if (const auto* p = pattern.as<PatternIdentifier>()) m_pattern_names.push_back(p);
        if (const auto* p = pattern.as<PatternArray>()) {
            // A hole, as in [, a], is an empty element.
            for (const auto& element : p->elements)
                if (element) add(element->target), add(element->default_value);
            add(p->rest);
        }
        if (const auto* p = pattern.as<PatternObject>()) {
            for (const ObjectPatternProperty& property : p->properties)
                add(property.key), add(property.value), add(property.default_value);
        }
    }

    // The three stacks hold work still to do and are empty again once collect returns.
    std::vector<const Stmt*> m_stmts;
    std::vector<const Expr*> m_exprs;
    std::vector<const Pattern*> m_patterns;
    std::vector<const ExprIdentifier*> m_found;
    std::vector<const PatternIdentifier*> m_pattern_names;
};

// Takes every identifier's slot away, and every slot of a name a pattern
// binds, so that each name is looked up by name when the program runs.
inline void forget_resolutions(Program& program) {
    IdentifierCollector collector;
    // Casting const away is allowed because the caller passed a program it may change; the
    // pointers are const only because collect takes a const reference. This loop must come first,
    // since collect also fills patterns().
    for (const ExprIdentifier* identifier : collector.collect(program))
        const_cast<ExprIdentifier*>(identifier)->slot.reset();
    for (const PatternIdentifier* name : collector.patterns()) const_cast<PatternIdentifier*>(name)->slot.reset();
}

}  // namespace js::testing
