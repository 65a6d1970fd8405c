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

// The name of a class declaration, checked as strict code even in sloppy
// code.
[[gnu::noinline]] JsExpected<std::string> parse_class_declaration_name(Parser& parser) {
    JS_TRY(parser.skip());
    ContextSave saved(parser);
    parser.strict = true;
    return parser.parse_binding_identifier("a class name", true);
}

// The optional name of a class expression. `await` inside async code is no
// name: the body parser then fails on it.
[[gnu::noinline]] JsExpected<std::optional<std::string>> parse_class_expression_name(Parser& parser) {
    JS_TRY(parser.skip());
    ContextSave saved(parser);
    parser.strict = true;
    std::optional<std::string> name;
    if (parser.at(TokenTag::Identifier)) {
        JS_TRY(parser.check_identifier_name(parser.token.kind.text()));
        name = parser.token.kind.text();
    } else if (parser.at(TokenTag::Keyword)) {
        const Keyword keyword = parser.token.kind.keyword();
        if ((keyword >= Keyword::As && keyword < Keyword::None) || (keyword == Keyword::Await && !parser.in_async))
            name = keyword_to_string(keyword);
    }
    if (name) JS_TRY(parser.skip());
    return name;
}

// The modifiers in front of a member's name.
struct MemberHead {
    Span start;
    bool is_static = false;
    bool is_async = false;
    bool is_generator = false;
};

// `static` is a modifier unless `(` follows it (a method named "static");
// `async` is one when a name follows on the same line.
[[gnu::noinline]] JsExpected<void> parse_member_modifiers(Parser& parser, MemberHead& head) {
    if (parser.at(Keyword::Static) && !JS_TRY(parser.peek_token()).is(TokenTag::LParen)) {
        JS_TRY(parser.skip());
        head.is_static = true;
        if (parser.at(TokenTag::LBrace)) return {};  // a static block
    }
    if (parser.at(Keyword::Async) && JS_TRY(parser.at_async_method(true))) {
        JS_TRY(parser.skip());
        head.is_async = true;
    }
    if (parser.at(TokenTag::Star)) {
        JS_TRY(parser.skip());
        head.is_generator = true;
    }
    return {};
}

// The checks of a static block's statements, after its closing brace.
[[gnu::noinline]] JsExpected<void> check_static_block(const Parser& parser, const std::vector<Stmt>& body) {
    for (const Stmt& stmt : body) {
        if (auto found = find_forbidden_in_static_block(stmt, true))
            return parser.error_here("a class static block may not contain " + *found);
    }
    for (const Stmt& stmt : body) {
        std::vector<StaticBlockLabel> labels;
        if (auto message = check_static_block_break_continue(stmt, labels, false, false))
            return parser.error_here(*message);
    }
    if (auto message = check_static_block_declarations(body)) return parser.error_here(*message);
    return {};
}

// `static { ... }`: neither `yield` nor `await` is an operator inside, and
// `using` may stand at its top level.
[[gnu::noinline]] JsExpected<void> parse_static_block(Parser& parser, ClassDef& def, Span start) {
    JsExpected<FunctionBody> body = FunctionBody{};
    {
        ContextSave saved(parser);
        parser.in_generator = false;
        parser.in_async = false;
        ++parser.block_depth;
        body = parser.parse_function_body(JumpLabels::LeftToStaticBlock);
    }
    if (!body) return std::unexpected(std::move(body).error());
    JS_TRY(check_static_block(parser, body->statements));
    def.members.push_back(ClassMember{ClassMemberStaticBlock{std::move(body->statements), merge_spans(start, parser.token.span)}});
    return {};
}

// `get` or `set`, the name, parameters and body. Parameter counts are not
// checked: `get x(a) {}` and `set x() {}` are accepted.
[[gnu::noinline]] JsExpected<void> parse_class_accessor(Parser& parser, ClassDef& def, const MemberHead& head) {
    if (head.is_async) return parser.error_here("a getter or setter may not be async");
    const AccessorKind kind = parser.at(Keyword::Get) ? AccessorKind::Getter : AccessorKind::Setter;
    JS_TRY(parser.skip());
    JsExpected<PropName> key = parser.parse_class_element_name();
    if (!key) return std::unexpected(std::move(key).error());
    JsExpected<FunctionParts> parts = parser.parse_function_params_and_body(false, false);
    if (!parts) return std::unexpected(std::move(parts).error());
    const Span span = merge_spans(head.start, parser.token.span);
    Expr function = ExprFunction{.name = std::nullopt,
                                 .params = std::move(parts->params),
                                 .body = std::move(parts->body),
                                 .form = FunctionForm::Method,
                                 .is_generator = false,
                                 .is_async = false,
                                 .is_strict = parts->strict,
                                 .span = span,
                                 .mentions_arguments = parts->mentions_arguments};
    def.members.push_back(
        ClassMember{ClassMemberAccessor{std::move(*key), kind, std::move(function), head.is_static, span}});
    return {};
}

[[gnu::noinline]] JsExpected<void> parse_class_method(Parser& parser, ClassDef& def, const MemberHead& head,
                                                      PropName key) {
    if ((head.is_generator || head.is_async) && !head.is_static && is_constructor_key(key))
        return parser.error_here("a class constructor may not be a generator or async");
    JsExpected<FunctionParts> parts = parser.parse_function_params_and_body(head.is_generator, head.is_async);
    if (!parts) return std::unexpected(std::move(parts).error());
    def.members.push_back(ClassMember{ClassMemberMethod{std::move(key), std::move(parts->params),
                                                        std::move(parts->body), head.is_static, head.is_generator,
                                                        head.is_async, merge_spans(head.start, parser.token.span),
                                                        parts->mentions_arguments}});
    return {};
}

[[gnu::noinline]] JsExpected<void> parse_class_field(Parser& parser, ClassDef& def, const MemberHead& head,
                                                     PropName key) {
    if (head.is_generator || head.is_async) return parser.error_here("a method requires a parameter list");
    Box<Expr> value;
    if (JS_TRY(parser.eat(TokenTag::Assign))) {
        value = JS_TRY(parser.parse_assignment());
        // An initialiser runs as its own function on each new instance,
        // where an enclosing generator or async function cannot suspend.
        if (auto found = find_yield_or_await_expr(*value))
            return parser.error_here("a class field initializer may not contain " + std::string(*found));
    }
    JS_TRY(parser.consume_semicolon());
    def.members.push_back(
        ClassMember{ClassMemberField{std::move(key), std::move(value), head.is_static, merge_spans(head.start, parser.token.span)}});
    return {};
}

// One member, appended to `def`. The tests run in a fixed order: `static`,
// then `async`, then `*`, then `get`/`set`; so `*get() {}` is a generator
// named "get", `async get() {}` an async method named "get", and `get = 1`
// a field named "get".
[[gnu::noinline]] JsExpected<void> parse_class_member(Parser& parser, ClassDef& def) {
    MemberHead head{parser.token.span};
    JS_TRY(parse_member_modifiers(parser, head));
    if (head.is_static && parser.at(TokenTag::LBrace)) return parse_static_block(parser, def, head.start);
    if (!head.is_generator && parser.at_accessor_name(true)) return parse_class_accessor(parser, def, head);
    JsExpected<PropName> key = parser.parse_class_element_name();
    if (!key) return std::unexpected(std::move(key).error());
    if (parser.at(TokenTag::LParen)) return parse_class_method(parser, def, head, std::move(*key));
    return parse_class_field(parser, def, head, std::move(*key));
}

[[gnu::noinline]] JsExpected<void> parse_class_heritage(Parser& parser, ClassDef& def) {
    if (JS_TRY(parser.eat(Keyword::Extends))) def.heritage = JS_TRY(parser.parse_call_member());
    JS_TRY(parser.expect(TokenTag::LBrace, "'{' to open a class body"));
    return {};
}

[[gnu::noinline]] JsExpected<void> finish_class_body(Parser& parser, ClassDef& def, Span class_span) {
    JS_TRY(parser.expect(TokenTag::RBrace, "'}' to close a class body"));
    if (auto message = check_private_names(def.members)) return parser.error_here(*message);
    def.span = merge_spans(class_span, parser.token.span);
    return {};
}

[[gnu::noinline]] JsExpected<PropName> parse_computed_element_name(Parser& parser) {
    JS_TRY(parser.skip());
    Expr computed = JS_TRY(parser.parse_assignment());
    JS_TRY(parser.expect(TokenTag::RBracket, "']' in a computed method name"));
    PropName name;
    name.node = PropNameComputed{std::move(computed)};
    return name;
}

}  // namespace

bool is_constructor_key(const PropName& key) {
    if (const auto* identifier = key.as<PropNameIdentifier>()) return identifier->name == "constructor";
    if (const auto* string = key.as<PropNameString>()) return string->value == "constructor";
    return false;
}

JsExpected<Stmt> Parser::parse_class_declaration() {
    const Span class_span = token.span;
    JsExpected<std::string> name = parse_class_declaration_name(*this);
    if (!name) return std::unexpected(std::move(name).error());
    ContextSave saved(*this);
    in_class = true;
    strict = true;
    JsExpected<ClassDef> def = parse_class_body(std::move(*name), class_span.start, class_span.end);
    if (!def) return std::unexpected(std::move(def).error());
    return StmtClassDeclaration{std::move(*def)};
}

JsExpected<Expr> Parser::parse_class_expression() {
    const Span class_span = token.span;
    JsExpected<std::optional<std::string>> name = parse_class_expression_name(*this);
    if (!name) return std::unexpected(std::move(name).error());
    ContextSave saved(*this);
    in_class = true;
    strict = true;
    JsExpected<ClassDef> def = parse_class_body(std::move(*name), class_span.start, class_span.end);
    if (!def) return std::unexpected(std::move(def).error());
    return ExprClass{std::move(*def)};
}

JsExpected<ClassDef> Parser::parse_class_body(std::optional<std::string> name, std::uint32_t class_start,
                                              std::uint32_t class_end) {
    // `class extends class extends ...` recurses through heritages that no
    // operator counts, so each class body takes a level itself.
    JsExpected<NestingGuard> depth = nest(k_expression_nesting_message);
    if (!depth) return std::unexpected(std::move(depth).error());
    ClassDef def;
    def.name = std::move(name);
    JS_TRY(parse_class_heritage(*this, def));
    while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
        if (at(TokenTag::Semicolon)) {
            JS_TRY(skip());  // an empty member
            continue;
        }
        JS_TRY(parse_class_member(*this, def));
    }
    JS_TRY(finish_class_body(*this, def, Span{class_start, class_end}));
    return def;
}

JsExpected<PropName> Parser::parse_class_element_name() {
    if (at(TokenTag::LBracket)) return parse_computed_element_name(*this);
    PropName name;
    switch (token.kind.tag()) {
    case TokenTag::Identifier:
        name.node = PropNameIdentifier{std::string(token.kind.text())};
        break;
    case TokenTag::PrivateName:
        name.node = PropNamePrivate{std::string(token.kind.text())};
        break;
    case TokenTag::Keyword:
        name.node = PropNameIdentifier{keyword_to_string(token.kind.keyword())};
        break;
    case TokenTag::Number:
        name.node = PropNameNumber{token.kind.number()};
        break;
    case TokenTag::String:
        name.node = PropNameString{std::string(token.kind.text())};
        break;
    default:
        return error_here("expected a method name in class body");
    }
    JS_TRY(skip());
    return name;
}

}  // namespace js
