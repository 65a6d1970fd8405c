/*
 * Turns parser output into strings that a test can compare with one expected literal. Source text
 * goes to parse_program, and the tree that comes back is walked by the dump overloads for
 * expressions, statements, patterns and property names, which call one another and join their
 * children's text on the way up. The list, parameter and template helpers supply the repeated
 * parts, putting the space between neighbours themselves. No state is shared between calls, so a
 * result depends only on the argument. When a parse fails, dump_program returns the error text
 * instead, so one comparison covers both outcomes.
 */
#pragma once
// Helpers shared by the parser tests: the outcome of a parse as one line of
// text, and a compact S-expression form of a syntax tree for shape checks.
//
// The dump recurses; use it on small test inputs only.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/ast.hpp"
#include "js/parser.hpp"

namespace js::test {

// "ok", or the syntax error as "message (at start..end)".
inline std::string parse_result(std::string_view source) {
    const JsExpected<Program> program = parse_program(source);
    if (program) return "ok";
    // The pointer is used only while the local program, which holds the error, is still alive. A
    // failure of another kind gets its own prefix, so it can't pass for an expected syntax message
    // in a test.
    const EngineError::Syntax* syntax = program.error().syntax_if();
    if (syntax == nullptr) return "not a syntax error: " + debug_string(program.error());
    return syntax->message + " (at " + std::to_string(syntax->span.start) + ".." + std::to_string(syntax->span.end) +
           ")";
}

// to_chars without a precision writes the shortest text that reads back as the same double,
// whatever the locale, and 64 bytes is ample for that. It picks scientific form when that is
// shorter: 1.0 gives `1` and 10000 gives `10000`, but 100000 gives `1e+05`. No terminator is
// written, so the string's end comes from result.ptr.
inline std::string dump_number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// These must come before the templates below. An unqualified call on a template-dependent argument
// sees the overloads declared ahead of the template, plus those in the argument type's own
// namespaces, and the nodes are not declared in this one. The definitions further down are inline,
// so several test files can include the header.
std::string dump(const Expr& expr);
std::string dump(const Stmt& stmt);
std::string dump(const Pattern& pattern);

// The spelling shows which kind of key was parsed: `a`, `"a"`, `1`, `[a]` or `#a`. The last return
// relies on a private name being the only kind left, so a new kind needs its own test above it.
inline std::string dump(const PropName& name) {
    if (const auto* identifier = name.as<PropNameIdentifier>()) return identifier->name;
    if (const auto* string = name.as<PropNameString>()) return "\"" + string->value + "\"";
    if (const auto* number = name.as<PropNameNumber>()) return dump_number(number->value);
    if (const auto* computed = name.as<PropNameComputed>()) return "[" + dump(*computed->expr) + "]";
    return "#" + name.as<PropNamePrivate>()->name;
}

// Puts a space before each item, not between items, so callers append the result straight after a
// head: `(call f` plus ` x y`. An empty list adds nothing and leaves no stray space.
template <class List>
std::string dump_list(const List& list) {
    std::string out;
    for (const auto& item : list) {
        out += ' ';
        out += dump(item);
    }
    return out;
}

// The text is copied without escaping, so a quote or line break in it appears as it is in the
// dump.
inline std::string dump_cooked(const std::string& text) { return "\"" + text + "\""; }
// A tagged template's part without a cooked text.
inline std::string dump_cooked(const std::optional<std::string>& text) {
    // The dereferenced string is an exact match for the overload above, so this does not call
    // itself.
    return text ? dump_cooked(*text) : "undefined";
}

// Interleaves text parts and expressions, starting with a text part. The index check is there
// because a template has one more part than it has substitutions: parts `a` and `b` around x give
// ` "a" x "b"`. Text is a plain string for ordinary templates and an optional one for tagged
// templates.
template <class Text>
std::string dump_template(const std::vector<Text>& cooked, const std::vector<Expr>& exprs) {
    std::string out;
    for (std::size_t i = 0; i < cooked.size(); ++i) {
        out += " " + dump_cooked(cooked[i]);
        if (i < exprs.size()) out += " " + dump(exprs[i]);
    }
    return out;
}

// The parentheses are printed even for an empty list, so `()` always separates the function's head
// from its body. Parameters a, b with default 1 and a rest r give `(a b=1 ...r)`.
inline std::string dump_params(const std::vector<Param>& params) {
    std::string out = "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) out += ' ';
        if (params[i].is_rest) out += "...";
        out += dump(*params[i].pattern);
        if (params[i].default_value) out += "=" + dump(*params[i].default_value);
    }
    return out + ")";
}

// Literals and names print as written (strings quoted, holes `_`); every
// other node is `(head children...)`, the head naming the operator or kind:
// `(. a b)` a named member, `([] a b)` a computed one, `(.# a x)` a private
// one, a leading `?` for an optional link; `(call f x)`, `(new X x)`,
// `(++pre a)` / `(post++ a)`, `(yield* x)`, `(#x in o)`.
inline std::string dump(const Expr& expr) {
    // Each case dereferences as<>() without a check, relying on kind() to agree with the node's
    // type, so a new case must pair the two correctly.
    switch (expr.kind()) {
    case ExprKind::Number: return dump_number(expr.as<ExprNumber>()->value);
    case ExprKind::BigInt: return expr.as<ExprBigInt>()->digits + "n";
    case ExprKind::String: return "\"" + expr.as<ExprString>()->value + "\"";
    case ExprKind::RegExp: return "/" + expr.as<ExprRegExp>()->pattern + "/" + expr.as<ExprRegExp>()->flags;
    case ExprKind::Template: {
        const auto& t = *expr.as<ExprTemplate>();
        return "(template" + dump_template(t.cooked, t.exprs) + ")";
    }
    // The cooked parts come first in double quotes, then the raw ones in single quotes after
    // `raw`. A tag t with parts a and b around x gives `(tagged t "a" x "b" raw 'a' 'b')`.
    case ExprKind::TaggedTemplate: {
        const auto& t = *expr.as<ExprTaggedTemplate>();
        std::string raw;
        for (const std::string& part : t.raw) raw += " '" + part + "'";
        return "(tagged " + dump(*t.tag) + dump_template(t.cooked, t.exprs) + " raw" + raw + ")";
    }
    case ExprKind::Boolean: return expr.as<ExprBoolean>()->value ? "true" : "false";
    case ExprKind::Null: return "null";
    case ExprKind::Identifier: return expr.as<ExprIdentifier>()->name.str();
    case ExprKind::This: return "this";
    case ExprKind::Super: return "super";
    case ExprKind::NewTarget: return "new.target";
    case ExprKind::Object: {
        std::string out = "{";
        bool first = true;
        for (const ObjectMember& member : expr.as<ExprObject>()->members) {
            out += first ? "" : ", ";
            first = false;
            // The `proto: ` separator makes a prototype setter differ from an ordinary property
            // with the same key: `{__proto__ proto: p}` against `{__proto__: p}`.
            if (const auto* kv = member.as<ObjectMemberKeyValue>()) {
                out += dump(kv->key) + (kv->is_proto_setter ? " proto: " : ": ") + dump(*kv->value);
            } else if (const auto* spread = member.as<ObjectMemberSpread>()) {
                out += "..." + dump(*spread->argument);
            } else {
                const auto& accessor = *member.as<ObjectMemberAccessor>();
                out += (accessor.kind == AccessorKind::Getter ? "get " : "set ") + dump(accessor.key) + ": " +
                       dump(*accessor.function);
            }
        }
        return out + "}";
    }
    case ExprKind::Array: {
        std::string out = "[";
        bool first = true;
        for (const Box<Expr>& element : expr.as<ExprArray>()->elements) {
            out += first ? "" : " ";
            first = false;
            // An empty box is an elided element and must be tested before it is dereferenced.
            out += element ? dump(*element) : "_";
        }
        return out + "]";
    }
    case ExprKind::Member: {
        const auto& m = *expr.as<ExprMember>();
        // The optional mark and the chain end are independent. `(a?.b).c` gives `(. (paren (?. a
        // b)) c)`, while `a?.b.c` gives `(. (?. a b) c)`, so a test can tell where the short
        // circuit stops.
        const std::string q = m.optional ? "?" : "";
        // A parenthesised chain that ends there is written `(paren ...)`.
        const std::string open = m.ends_chain ? "(paren (" : "(";
        const std::string close = m.ends_chain ? "))" : ")";
        if (const auto* named = m.property.as<MemberPropNamed>())
            return open + q + ". " + dump(*m.object) + " " + named->name + close;
        if (const auto* computed = m.property.as<MemberPropComputed>())
            return open + q + "[] " + dump(*m.object) + " " + dump(*computed->expr) + close;
        return open + q + ".# " + dump(*m.object) + " " + m.property.as<MemberPropPrivate>()->name + close;
    }
    case ExprKind::Function: {
        const auto& f = *expr.as<ExprFunction>();
        // `async` goes in front and `*` behind, so both can apply: an async generator f with
        // parameter a that returns a prints as `(async function* f (a) (return a))`.
        std::string head = f.form == FunctionForm::Arrow ? "arrow" : f.form == FunctionForm::Method ? "method" : "function";
        if (f.is_async) head = "async " + head;
        if (f.is_generator) head += "*";
        return "(" + head + (f.name ? " " + *f.name : "") + " " + dump_params(f.params) + dump_list(f.body) + ")";
    }
    case ExprKind::Call: {
        const auto& c = *expr.as<ExprCall>();
        // The lowering's call of a callee read before it (its `this` and the
        // function first among the arguments): `call-read`; the read of a
        // callee by name: `read-callee`.
        std::string head = c.optional ? "(?call " : "(call ";
        // These assignments replace the head chosen above, so a call in either read form prints
        // without the `?` even when it is optional.
        if (c.callee_read == CalleeRead::Called) head = "(call-read ";
        if (c.callee_read == CalleeRead::Read) head = "(read-callee ";
        const std::string call = head + dump(*c.callee) + dump_list(c.arguments) + ")";
        return c.ends_chain ? "(paren " + call + ")" : call;
    }
    case ExprKind::New: {
        const auto& n = *expr.as<ExprNew>();
        // The lowering's `new` of a constructor read before it (its first
        // argument): `new-read`.
        return std::string(n.callee_read ? "(new-read " : "(new ") + dump(*n.callee) + dump_list(n.arguments) + ")";
    }
    case ExprKind::Unary: {
        const auto& u = *expr.as<ExprUnary>();
        return "(" + std::string(op_text(u.op)) + " " + dump(*u.operand) + ")";
    }
    case ExprKind::Update: {
        const auto& u = *expr.as<ExprUpdate>();
        const std::string op(op_text(u.op));
        return "(" + (u.prefix ? op + "pre" : "post" + op) + " " + dump(*u.operand) + ")";
    }
    case ExprKind::Binary: {
        const auto& b = *expr.as<ExprBinary>();
        return "(" + std::string(op_text(b.op)) + " " + dump(*b.left) + " " + dump(*b.right) + ")";
    }
    case ExprKind::Logical: {
        const auto& l = *expr.as<ExprLogical>();
        return "(" + std::string(op_text(l.op)) + " " + dump(*l.left) + " " + dump(*l.right) + ")";
    }
    case ExprKind::Assign: {
        const auto& a = *expr.as<ExprAssign>();
        // The name_anonymous flag is part of the shape: a plain `=` becomes `=named` when it is
        // set.
        return "(" + std::string(op_text(a.op)) + (a.name_anonymous ? "named" : "") + " " + dump(*a.target) + " " +
               dump(*a.value) + ")";
    }
    case ExprKind::Conditional: {
        const auto& c = *expr.as<ExprConditional>();
        return "(? " + dump(*c.test) + " " + dump(*c.consequent) + " " + dump(*c.alternate) + ")";
    }
    case ExprKind::Sequence: return "(," + dump_list(expr.as<ExprSequence>()->exprs) + ")";
    case ExprKind::Spread: return "(... " + dump(*expr.as<ExprSpread>()->argument) + ")";
    // Only the name and heritage are printed. Two classes that differ just in their members give
    // the same text, so a test of members has to look at the tree itself.
    case ExprKind::Class: {
        const auto& c = *expr.as<ExprClass>();
        return "(class" + (c.name ? " " + *c.name : "") + (c.heritage ? " extends " + dump(*c.heritage) : "") + ")";
    }
    case ExprKind::Yield: {
        const auto& y = *expr.as<ExprYield>();
        return std::string(y.delegate ? "(yield*" : "(yield") + (y.argument ? " " + dump(*y.argument) : "") + ")";
    }
    case ExprKind::Await: return "(await " + dump(*expr.as<ExprAwait>()->argument) + ")";
    case ExprKind::PrivateIn: {
        const auto& p = *expr.as<ExprPrivateIn>();
        return "(#" + p.name + " in " + dump(*p.object) + ")";
    }
    }
    // Reached only for a kind without a case. Leaving out a default lets compilers that check enum
    // switches warn about the missing one.
    return "?";
}

inline std::string dump(const Pattern& pattern) {
    if (const auto* identifier = pattern.as<PatternIdentifier>()) return identifier->name;
    if (const auto* array = pattern.as<PatternArray>()) {
        std::string out = "[";
        bool first = true;
        // A hole clears `first` before it continues, so the next element still gets its space.
        // `[a, , b = 1, ...r]` gives `[a _ b=1 ...r]`.
        for (const auto& element : array->elements) {
            out += first ? "" : " ";
            first = false;
            if (!element) {
                out += "_";
                continue;
            }
            out += dump(*element->target);
            if (element->default_value) out += "=" + dump(*element->default_value);
        }
        // `first` is still true when nothing came before the rest element, which gives `[...r]`.
        // The rest here is a pattern and may nest, while an object pattern's rest below is a plain
        // name.
        if (array->rest) out += std::string(first ? "" : " ") + "..." + dump(*array->rest);
        return out + "]";
    }
    const auto& object = *pattern.as<PatternObject>();
    std::string out = "{";
    bool first = true;
    for (const ObjectPatternProperty& property : object.properties) {
        out += first ? "" : ", ";
        first = false;
        // The key is always followed by its target, even where both are the same name: `{a, b: c =
        // 2}` gives `{a: a, b: c=2}`.
        out += dump(property.key) + ": " + dump(*property.value);
        if (property.default_value) out += "=" + dump(*property.default_value);
    }
    if (object.rest) out += std::string(first ? "" : ", ") + "..." + *object.rest;
    return out + "}";
}

// Statements other than expression statements print their kind and, for a
// few, their parts; expression statements print the expression.
inline std::string dump(const Stmt& stmt) {
    switch (stmt.kind()) {
    case StmtKind::Expression: return dump(*stmt.as<StmtExpression>()->expr);
    case StmtKind::Empty: return "(empty)";
    case StmtKind::Block: return "(block" + dump_list(stmt.as<StmtBlock>()->body) + ")";
    case StmtKind::Return: {
        const auto& r = *stmt.as<StmtReturn>();
        return "(return" + (r.argument ? " " + dump(*r.argument) : "") + ")";
    }
    case StmtKind::Throw: return "(throw " + dump(*stmt.as<StmtThrow>()->argument) + ")";
    case StmtKind::VariableDeclaration: {
        const auto& d = *stmt.as<StmtVariableDeclaration>();
        std::string out = "(" + std::string(kind_name(d.kind));
        for (const Declarator& declarator : d.declarations) {
            // A declarator without an initializer prints its target alone, so `let a = 1, b` gives
            // `(let a=1 b)`.
            out += " " + dump(*declarator.target);
            if (declarator.init) out += "=" + dump(*declarator.init);
        }
        return out + ")";
    }
    // Kinds that land here show no children, so a difference inside such a statement does not
    // change the dump. Give a kind its own case before testing its parts this way.
    default: return "(" + std::string(kind_name(stmt.kind())) + ")";
    }
}

// The program's statements joined by "; ", or the parse result on failure.
inline std::string dump_program(std::string_view source) {
    const JsExpected<Program> program = parse_program(source);
    // The source is parsed a second time here, to reuse the error format of parse_result.
    if (!program) return parse_result(source);
    std::string out;
    for (const Stmt& stmt : program->body) {
        // An empty program returns an empty string, and `a; b + 1` gives `a; (+ b 1)`.
        if (!out.empty()) out += "; ";
        out += dump(stmt);
    }
    return out;
}

}  // namespace js::test
