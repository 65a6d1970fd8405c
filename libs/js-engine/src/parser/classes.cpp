// Classes: the heads of class declarations and expressions, and the class
// tail (an optional `extends` clause and the body with its methods, fields,
// accessors, static blocks and private names).
//
// Class code is strict: the heads set `strict` and `in_class` for the whole
// tail and put them back afterwards. The rules that the body alone decides
// (constructor modifiers, duplicate private names, what a static block may
// hold) are checked here; those that need the enclosing classes or the whole
// program (undeclared private names, `super(...)` placement, `arguments` in
// initialisers) are the class early-error pass, run once parsing is done.

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "parser/early_errors.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

enum class PrivateKind : std::uint8_t { Plain, Getter, Setter };

struct PrivateEntry {
    std::string_view name;
    bool is_static = false;
    PrivateKind kind = PrivateKind::Plain;
};

// A getter and a setter of the same name and placement pair up; any other
// repeat of a private name is a duplicate.
bool pairs_with(const PrivateEntry& earlier, const PrivateEntry& later) {
    if (earlier.is_static != later.is_static) return false;
    return (earlier.kind == PrivateKind::Getter && later.kind == PrivateKind::Setter) ||
           (earlier.kind == PrivateKind::Setter && later.kind == PrivateKind::Getter);
}

// The private names a body declares: none may be #constructor or repeat
// (a getter/setter pair excepted). Answers the message of the first fault.
std::optional<std::string> check_private_names(const std::vector<ClassMember>& members) {
    std::unordered_map<std::string_view, std::vector<PrivateEntry>> seen;
    for (const ClassMember& member : members) {
        const PropName* key = nullptr;
        PrivateEntry entry;
        if (const auto* method = member.as<ClassMemberMethod>()) {
            key = &method->key;
            entry.is_static = method->is_static;
        } else if (const auto* field = member.as<ClassMemberField>()) {
            key = &field->key;
            entry.is_static = field->is_static;
        } else if (const auto* accessor = member.as<ClassMemberAccessor>()) {
            key = &accessor->key;
            entry.is_static = accessor->is_static;
            entry.kind = accessor->kind == AccessorKind::Getter ? PrivateKind::Getter : PrivateKind::Setter;
        }
        const auto* name = key != nullptr ? key->as<PropNamePrivate>() : nullptr;
        if (name == nullptr) continue;
        if (name->name == "constructor") return "a class private name may not be #constructor";
        entry.name = name->name;
        std::vector<PrivateEntry>& earlier = seen[entry.name];
        for (const PrivateEntry& other : earlier) {
            if (entry.kind == PrivateKind::Plain || !pairs_with(other, entry))
                return "duplicate private name #" + name->name + " in class body";
        }
        earlier.push_back(entry);
    }
    return std::nullopt;
}

bool is_constructor_key(const PropName& key) {
    if (const auto* identifier = key.as<PropNameIdentifier>()) return identifier->name == "constructor";
    if (const auto* string = key.as<PropNameString>()) return string->value == "constructor";
    return false;
}

// The declaration rules of a static block's own statements: a lexical name
// declared once, and never also var-declared (functions at the block's top
// level count as var-declared there).
std::optional<std::string> check_static_block_declarations(const std::vector<Stmt>& body) {
    std::vector<std::string_view> lexical;
    for (const Stmt& stmt : body) {
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
            if (declaration->kind == DeclKind::Var) continue;
            for (const Declarator& declarator : declaration->declarations)
                collect_bound_names(*declarator.target, lexical);
        } else if (const auto* class_decl = stmt.as<StmtClassDeclaration>()) {
            if (class_decl->name) lexical.push_back(*class_decl->name);
        }
    }
    std::unordered_set<std::string_view> lexical_set;
    for (std::string_view name : lexical) {
        if (!lexical_set.insert(name).second)
            return "duplicate declaration of '" + std::string(name) + "' in a class static block";
    }

    std::vector<std::string_view> var_names;
    for (const Stmt& stmt : body) {
        if (const auto* function = stmt.as<StmtFunctionDeclaration>()) var_names.push_back(function->name);
        collect_var_declared_names(stmt, var_names);
    }
    for (std::string_view name : var_names) {
        if (lexical_set.contains(name))
            return "'" + std::string(name) + "' is declared both lexically and var-scoped in a class static block";
    }
    return std::nullopt;
}

}  // namespace

JsExpected<Stmt> Parser::parse_class_declaration() {
    const Span class_span = token.span;
    JS_TRY(advance());
    std::string name;
    {
        // A class name is checked as strict code even in sloppy code.
        ContextSave saved(*this);
        strict = true;
        name = JS_TRY(parse_binding_identifier("a class name", true));
    }
    ContextSave saved(*this);
    in_class = true;
    strict = true;
    ClassDef def = JS_TRY(parse_class_body(std::move(name), class_span.start, class_span.end));
    return StmtClassDeclaration{std::move(def)};
}

JsExpected<Expr> Parser::parse_class_expression() {
    const Span class_span = token.span;
    JS_TRY(advance());
    std::optional<std::string> name;
    {
        ContextSave saved(*this);
        strict = true;
        if (at(TokenTag::Identifier)) {
            JS_TRY(check_identifier_name(token.kind.text()));
            name = token.kind.text();
            JS_TRY(advance());
        } else if (at(TokenTag::Keyword)) {
            const Keyword keyword = token.kind.keyword();
            // `await` inside async code is no name: the body parser then
            // fails on it.
            if ((keyword >= Keyword::As && keyword < Keyword::None) || (keyword == Keyword::Await && !in_async)) {
                name = keyword_to_string(keyword);
                JS_TRY(advance());
            }
        }
    }
    ContextSave saved(*this);
    in_class = true;
    strict = true;
    ClassDef def = JS_TRY(parse_class_body(std::move(name), class_span.start, class_span.end));
    return ExprClass{std::move(def)};
}

JsExpected<ClassDef> Parser::parse_class_body(std::optional<std::string> name, std::uint32_t class_start,
                                              std::uint32_t class_end) {
    // `class extends class extends ...` recurses through heritages that no
    // operator counts, so each class body takes a level itself.
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    ClassDef def;
    def.name = std::move(name);
    if (JS_TRY(eat(Keyword::Extends))) def.heritage = JS_TRY(parse_call_member());
    JS_TRY(expect(TokenTag::LBrace, "'{' to open a class body"));

    while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
        if (JS_TRY(eat(TokenTag::Semicolon))) continue;
        const Span start = token.span;

        bool is_static = false;
        if (at(Keyword::Static)) {
            // `static(` names a method "static"; anything else after the
            // word makes it the modifier.
            if (!JS_TRY(peek_token()).is(TokenTag::LParen)) {
                JS_TRY(advance());
                is_static = true;
                if (at(TokenTag::LBrace)) {
                    std::vector<Stmt> body;
                    {
                        ContextSave saved(*this);
                        in_generator = false;
                        in_async = false;
                        ++block_depth;
                        body = JS_TRY(parse_function_body()).statements;
                    }
                    for (const Stmt& stmt : body) {
                        if (auto found = find_forbidden_in_static_block(stmt, true))
                            return error_here("a class static block may not contain " + *found);
                    }
                    for (const Stmt& stmt : body) {
                        std::vector<StaticBlockLabel> labels;
                        if (auto message = check_static_block_break_continue(stmt, labels, false, false))
                            return error_here(*message);
                    }
                    if (auto message = check_static_block_declarations(body)) return error_here(*message);
                    def.members.push_back(
                        ClassMember{ClassMemberStaticBlock{std::move(body), merge_spans(start, token.span)}});
                    continue;
                }
            }
        }

        bool is_async = false;
        if (at(Keyword::Async) && JS_TRY(at_async_method(true))) {
            JS_TRY(advance());
            is_async = true;
        }

        bool is_generator = false;
        if (at(TokenTag::Star)) {
            JS_TRY(advance());
            is_generator = true;
        } else if (at_accessor_name(true)) {
            if (is_async) return error_here("a getter or setter may not be async");
            const AccessorKind kind = at(Keyword::Get) ? AccessorKind::Getter : AccessorKind::Setter;
            JS_TRY(advance());
            PropName key = JS_TRY(parse_class_element_name());
            // Parameter counts are not checked: `get x(a) {}` and `set x() {}`
            // are accepted.
            FunctionParts parts = JS_TRY(parse_function_params_and_body(false, false));
            const Span span = merge_spans(start, token.span);
            Expr function = ExprFunction{.name = std::nullopt,
                                         .params = std::move(parts.params),
                                         .body = std::move(parts.body),
                                         .form = FunctionForm::Method,
                                         .is_generator = false,
                                         .is_async = false,
                                         .is_strict = parts.strict,
                                         .span = span};
            def.members.push_back(ClassMember{ClassMemberAccessor{std::move(key), kind, std::move(function), is_static, span}});
            continue;
        }

        PropName key = JS_TRY(parse_class_element_name());
        if (at(TokenTag::LParen)) {
            if ((is_generator || is_async) && !is_static && is_constructor_key(key))
                return error_here("a class constructor may not be a generator or async");
            FunctionParts parts = JS_TRY(parse_function_params_and_body(is_generator, is_async));
            def.members.push_back(ClassMember{ClassMemberMethod{std::move(key), std::move(parts.params),
                                                                std::move(parts.body), is_static, is_generator,
                                                                is_async, merge_spans(start, token.span)}});
            continue;
        }

        if (is_generator || is_async) return error_here("a method requires a parameter list");
        Box<Expr> value;
        if (JS_TRY(eat(TokenTag::Assign))) {
            value = JS_TRY(parse_assignment());
            // An initialiser runs as its own function on each new instance,
            // where an enclosing generator or async function cannot suspend.
            if (auto found = find_yield_or_await_expr(*value))
                return error_here("a class field initializer may not contain " + std::string(*found));
        }
        JS_TRY(consume_semicolon());
        def.members.push_back(
            ClassMember{ClassMemberField{std::move(key), std::move(value), is_static, merge_spans(start, token.span)}});
    }
    JS_TRY(expect(TokenTag::RBrace, "'}' to close a class body"));
    if (auto message = check_private_names(def.members)) return error_here(*message);
    def.span = merge_spans(Span{class_start, class_end}, token.span);
    return def;
}

JsExpected<PropName> Parser::parse_class_element_name() {
    PropName name;
    switch (token.kind.tag()) {
    case TokenTag::LBracket: {
        JS_TRY(advance());
        Expr computed = JS_TRY(parse_assignment());
        JS_TRY(expect(TokenTag::RBracket, "']' in a computed method name"));
        name.node = PropNameComputed{std::move(computed)};
        return name;
    }
    case TokenTag::Identifier:
        name.node = PropNameIdentifier{token.kind.text()};
        break;
    case TokenTag::PrivateName:
        name.node = PropNamePrivate{token.kind.text()};
        break;
    case TokenTag::Keyword:
        name.node = PropNameIdentifier{keyword_to_string(token.kind.keyword())};
        break;
    case TokenTag::Number:
        name.node = PropNameNumber{token.kind.number()};
        break;
    case TokenTag::String:
        name.node = PropNameString{token.kind.text()};
        break;
    default:
        return error_here("expected a method name in class body");
    }
    JS_TRY(advance());
    return name;
}

}  // namespace js
