#pragma once
// The parser's state and the operations every parse routine shares.
//
// A recursive-descent parser that holds exactly one token, the current one.
// There is no token buffer: looking further ahead scans on a copy of the
// lexer (cheap: a cursor over the source text) and drops the copy, so a
// lookahead never moves the parser.
//
// Every parse routine is a member taking the parser by `this`; it consumes
// the tokens of its construct and answers the node or the first syntax
// error. There is no recovery: after an error the parser is not used again,
// so a routine need not restore the cursor on failure. Context flags and
// counters, though, are always put back (ContextSave, NestingGuard), because
// the routines that catch nothing still rely on them on their own success
// paths.
//
// Strict code: `strict || in_class` everywhere (is_strict_code()). The one
// exception is `delete identifier`, which tests `strict` alone.
//
// Routines are defined across src/parser/: parser.cpp (this cursor, the
// lookaheads, the identifier rule), program.cpp, expressions.cpp, calls.cpp,
// primary.cpp, templates.cpp, new_expression.cpp, early_errors.cpp, and the
// statement, pattern, function and class files declared in the last section.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "js/ast.hpp"
#include "js/engine_error.hpp"
#include "lexer/lexer.hpp"
#include "lexer/token.hpp"

namespace js {

// Nesting of statements and expressions, counted together by one counter.
// 512 levels parse; the 513th fails. Every recursive descent of the parser
// passes through a counted level, so the parser's native depth is bounded
// by this limit times a fixed number of frames.
inline constexpr std::uint32_t k_max_nesting_depth = 512;

inline constexpr std::string_view k_statement_nesting_message = "maximum statement nesting depth exceeded";
inline constexpr std::string_view k_expression_nesting_message = "maximum expression nesting depth exceeded";

// A cover-grammar error that stands unless its literal becomes an assignment
// pattern. The message is one of the parser's fixed texts.
struct PendingError {
    std::string_view message;
    Span span;
};

// The parts of one template literal: `cooked` and `raw` have one entry more
// than `expressions`; part i comes before expression i. A cooked text is
// absent only in a tagged template, for a part holding an escape that the
// template grammar refuses.
struct TemplateParts {
    std::vector<std::optional<std::string>> cooked;
    std::vector<std::string> raw;
    std::vector<Expr> expressions;
    Span span;  // first token to the end of the token after the template
};

// The parameters and body of a function; `strict` is the strictness at the
// end of the body, before the caller's flags are restored.
struct FunctionParts {
    std::vector<Param> params;
    std::vector<Stmt> body;
    bool strict = false;
    // The identifier `arguments` occurs in the parameters or the body.
    bool mentions_arguments = true;
};

// A function body's statements and whether its prologue held "use strict".
struct FunctionBody {
    std::vector<Stmt> statements;
    bool has_use_strict = false;
};

// An arrow body: a block's statements, or one Return of the expression.
struct ArrowBody {
    std::vector<Stmt> statements;
    bool strict = false;          // strictness right after the body
    bool has_use_strict = false;  // a block body's prologue held "use strict"
};

// A `(` the arrow decision has scanned past: its offset, and whether `=>`
// follows its matching `)`.
struct ArrowHead {
    std::uint32_t open = 0;
    bool is_arrow = false;
};

// What the head of a `for` statement is, read ahead without moving.
enum class ForHeadKind : std::uint8_t { In, Of, Plain };

// The answer of Parser::is_use_strict_directive.
enum class DirectiveCheck : std::uint8_t { NotUseStrict = 0, UseStrict = 1, NotAString = 2 };

// The private names each enclosing class body declares (no `#`), innermost
// last.
using PrivateNameScopes = std::vector<std::vector<std::string>>;

// The error side of a parse result: EngineError::Syntax with a copy of
// `message` spanning [start, end).
std::unexpected<EngineError> syntax_error_at(std::uint32_t start, std::uint32_t end, std::string_view message);
inline std::unexpected<EngineError> syntax_error_at(Span span, std::string_view message) {
    return syntax_error_at(span.start, span.end, message);
}

// The smallest span covering both.
constexpr Span merge_spans(Span a, Span b) noexcept {
    return Span{a.start < b.start ? a.start : b.start, a.end > b.end ? a.end : b.end};
}

// One row of the binding-power table of the binary and logical operators.
struct BinaryOperator {
    std::uint8_t lbp = 0;
    std::uint8_t rbp = 0;
    bool logical = false;
    BinaryOp binary = BinaryOp::Add;
    LogicalOp logical_op = LogicalOp::And;
};

// An object-literal key as read, with what the member parser needs of it.
struct MemberKey {
    PropName name;
    std::optional<std::string> shorthand;  // the name, when the key may stand alone
    Span span;                             // the key's token (the `[` of a computed key)
    bool proto = false;                    // `__proto__` as an identifier or a string
};

// The three prefix forms that share one routine.
enum class PrefixForm : std::uint8_t { Operator, Update, Await };

struct Parser;

// Holds one level of Parser::nesting_depth and gives it back when dropped.
class NestingGuard {
public:
    explicit NestingGuard(Parser& parser) noexcept : m_parser(&parser) {}
    NestingGuard(NestingGuard&& other) noexcept : m_parser(std::exchange(other.m_parser, nullptr)) {}
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    NestingGuard& operator=(NestingGuard&&) = delete;
    ~NestingGuard();

private:
    Parser* m_parser;
};

// A label in force. Directly nested labels (`a: b: while ...`) all label
// the statement after the last of them; `body_start` (where the labelled
// item starts) lets a label find the ones written just before it.
struct JumpLabel {
    std::string name;
    std::uint32_t label_start = 0;
    std::uint32_t body_start = 0;
    bool loop = false;
};

// Whether a function body's `break L` and `continue L` are checked against
// its labels as it is parsed (a class static block checks its own).
enum class JumpLabels : std::uint8_t { Checked, LeftToStaticBlock };

// Gives a function body an empty set of labels and puts the enclosing
// body's labels back when dropped, on every way out.
class JumpLabelScope {
public:
    JumpLabelScope(Parser& parser, JumpLabels jumps);
    JumpLabelScope(const JumpLabelScope&) = delete;
    JumpLabelScope& operator=(const JumpLabelScope&) = delete;
    ~JumpLabelScope();

private:
    Parser& m_parser;
    std::vector<JumpLabel> m_labels;
    bool m_check;
};

// Saves the context flags and block_depth of a parser and puts them back
// when dropped, on every way out of the routine that made it.
class ContextSave {
public:
    explicit ContextSave(Parser& parser) noexcept;
    ContextSave(const ContextSave&) = delete;
    ContextSave& operator=(const ContextSave&) = delete;
    ~ContextSave();

private:
    Parser& m_parser;
    std::uint32_t m_block_depth;
    bool m_in_generator;
    bool m_in_async;
    bool m_in_class;
    bool m_strict;
};

// A list being parsed, its items kept on one of the parser's pending
// stacks above those of the lists enclosing it. take() moves them into a
// vector of the list's exact size: one allocation per list, where a vector
// grown item by item would allocate at every doubling and keep up to half
// its capacity unused in the tree. Whatever the list pushed leaves the
// stack when it ends, also on an error.
template <class T>
class PendingList {
public:
    explicit PendingList(std::vector<T>& stack) noexcept : m_stack(stack), m_base(stack.size()) {}
    PendingList(const PendingList&) = delete;
    PendingList& operator=(const PendingList&) = delete;
    ~PendingList() { m_stack.resize(m_base); }

    void push(T&& item) { m_stack.push_back(std::move(item)); }
    const T& back() const noexcept { return m_stack.back(); }
    std::vector<T> take() {
        std::vector<T> list;
        list.reserve(m_stack.size() - m_base);
        for (std::size_t i = m_base; i < m_stack.size(); ++i) list.push_back(std::move(m_stack[i]));
        m_stack.resize(m_base);
        return list;
    }

private:
    std::vector<T>& m_stack;
    std::size_t m_base;
};

struct Parser {
    // Cover-grammar errors (see PendingError), ordered by span start; among
    // equal starts, in the order recorded. Kept through the two routines
    // below, so that dropping the errors of a literal costs the errors it
    // holds, not every error recorded so far.
    std::vector<PendingError> pending_errors;
    // Array literals with a comma after a spread element (`[...a,]`); such a
    // literal cannot become an assignment pattern. Never shrinks; ordered by
    // span end (each is recorded when its literal closes).
    std::vector<Span> rest_elision_spans;
    // Object and array literals written in parentheses, which are
    // expressions and never patterns (`[({a})] = b` is refused). Ordered by
    // span end (each is recorded at its closing parenthesis).
    std::vector<Span> parenthesized_literals;
    // Offsets of the `class` keywords and private names the parse has
    // consumed, in source order: the class early-error pass skips every
    // function whose span holds none, as nothing in it can fail that pass.
    std::vector<std::uint32_t> class_marks;
    // Offsets of the `super` keywords consumed, in source order: a method
    // without one holds no super call, and its super-call rule needs no
    // search.
    std::vector<std::uint32_t> super_marks;
    // What the regular-expression literals met so far cost, in steps
    // (Program::pattern_steps), and the bound past which they are no
    // longer compiled (parse_program).
    std::uint64_t pattern_steps = 0;
    std::uint64_t pattern_step_limit = ~std::uint64_t{0};
    Token token;  // the current token
    Lexer lexer;  // positioned just after the current token
    // Enclosing blocks, function bodies, `for` statements, switch bodies and
    // static blocks; `using` declarations need it above 0.
    std::uint32_t block_depth = 0;
    // The one recursion counter of statements and expressions.
    std::uint32_t nesting_depth = 0;
    bool in_generator = false;   // `yield` is an operator
    bool in_async = false;       // `await` is an operator and reserved
    bool in_class = false;       // inside a class body
    bool strict = false;         // strict code (also implied by in_class)
    bool parenthesized = false;  // the last primary expression was `( ... )`
    // Identifier tokens spelled `arguments` made current so far (a token read
    // again after a rewind counts again): a function whose tokens add none
    // cannot name its arguments object.
    std::uint64_t arguments_tokens = 0;
    // The labels of the statements enclosing the current one in the
    // function body (or program) being parsed, innermost last: `break L`
    // must name one of them and `continue L` one that labels a loop. A
    // function body starts with none.
    std::vector<JumpLabel> jump_labels;
    // Off directly inside a class static block, whose own check reports
    // its jumps with its own messages.
    bool check_jump_labels = true;
    // Assignments written in parentheses (`(a = 0)`), ordered by span end
    // like parenthesized_literals: such an element of a literal is an
    // expression, not a target with a default (`[(a = 0)] = b` is refused).
    std::vector<Span> parenthesized_assignments;
    // The pending stacks of statement lists and argument lists (see
    // PendingList).
    std::vector<Stmt> pending_statements;
    std::vector<Expr> pending_arguments;

    // Reads the first token. A lexical error there is the result. The
    // parser reads `source` in place: it must outlive the parser.
    static JsExpected<Parser> create(std::string_view source);

    // ---- cursor ---------------------------------------------------------

    // Moves to the next token and hands back the previous one. On a lexical
    // error the current token stays.
    JsExpected<Token> advance();
    // advance() for callers that drop the previous token: no Token crosses
    // the call, which keeps the frames of the recursive routines small.
    JsExpected<void> skip();
    // Notes the current token in class_marks or super_marks if it is one;
    // both advances call it before they move on.
    void note_class_mark() {
        if (token.kind.is(TokenTag::PrivateName) || token.kind.is(Keyword::Class)) {
            class_marks.push_back(token.span.start);
        } else if (token.kind.is(Keyword::Super)) {
            super_marks.push_back(token.span.start);
        }
    }
    // Whether a class mark, or a super mark, lies in [span.start, span.end).
    bool has_class_mark_within(Span span) const noexcept;
    bool has_super_within(Span span) const noexcept;
    // Advances past the current token when it is `kind`; answers whether it
    // did.
    JsExpected<bool> eat(const TokenKind& kind);
    // Advances past the current token when it is `kind`, else fails with
    // "expected " + description at the current token.
    JsExpected<void> expect(const TokenKind& kind, std::string_view description);
    // expect() of the `)` that ends a statement's head (or a do-while): a
    // statement follows it, so a `/` there begins a regular expression.
    JsExpected<void> expect_head_end(std::string_view description);
    // The kind of the token after the current one; changes nothing.
    JsExpected<TokenKind> peek_token() const;

    bool at(TokenTag tag) const noexcept { return token.kind.is(tag); }
    bool at(Keyword keyword) const noexcept { return token.kind.is(keyword); }
    bool is_strict_code() const noexcept { return strict || in_class; }
    // An error with `message` at the current token's span. A template part
    // with a malformed escape that no tagged template took answers the
    // lexical error instead, which is where the parse stops at such a part.
    std::unexpected<EngineError> error_here(std::string_view message) const {
        if (token.template_escape != TemplateEscape::Valid) [[unlikely]]
            if (std::optional<EngineError> lexical = untagged_template_error(token))
                return std::unexpected(std::move(*lexical));
        return syntax_error_at(token.span, message);
    }

    // Records a cover-grammar error.
    void record_pending_error(std::string_view message, Span span);
    // Drops the cover-grammar errors whose spans lie inside `literal` (an
    // object or array literal that has become a pattern).
    void drop_pending_errors_within(Span literal);

    // Takes one level of nesting_depth, or fails with `message` (one of the
    // two nesting messages) at the current token, leaving the counter as it
    // was.
    JsExpected<NestingGuard> nest(std::string_view message);

    // Refuses a reserved word used as a name: "'{}' is a reserved word and
    // may not be used as an identifier here", at the current token.
    JsExpected<void> check_identifier_name(std::string_view name) const;

    // ---- lookaheads (current token already checked by the caller) ---------

    // At `async`: `function` follows on the same line.
    bool at_async_function() const;
    // At `async`: a method name, `[` or `*` follows on the same line (a
    // private name only when `in_class_body`).
    JsExpected<bool> at_async_method(bool in_class_body) const;
    // At `using`: a binding name follows on the same line.
    bool at_using_declaration() const;
    // At `await` inside async code: `using` and then a binding name follow,
    // each on the same line as the token before it.
    bool at_await_using() const;
    // At `get` or `set`: a property name follows (a private name only when
    // `in_class_body`), so the word introduces an accessor.
    bool at_accessor_name(bool in_class_body) const;

    // ---- program frame --------------------------------------------------

    // Automatic semicolon insertion: `;` is consumed; `}`, end of input or a
    // token on a new line end the statement unconsumed; anything else fails
    // with "expected ';'".
    JsExpected<void> consume_semicolon();
    // Whether the current token is the directive 'use strict' or
    // "use strict" written without escapes.
    DirectiveCheck is_use_strict_directive() const;

    // ---- expressions ----------------------------------------------------

    // Comma expression; a Sequence when there are two or more members.
    JsExpected<Expr> parse_expression();
    // One assignment expression (yield, arrow, conditional, assignment).
    JsExpected<Expr> parse_assignment();
    JsExpected<Expr> parse_yield();
    JsExpected<Expr> parse_conditional();
    // Precedence climbing from minimum binding power `min_bp`.
    JsExpected<Expr> parse_binary(std::uint8_t min_bp);
    // `#name in object`, the current token on the private name.
    JsExpected<Expr> parse_private_in();
    // Prefix operators, `await`, prefix and postfix `++`/`--`.
    JsExpected<Expr> parse_unary();
    // Pieces of the routines above, apart so that the frames on the
    // recursive path stay small: each `_rest` takes the result so far and
    // replaces it by the larger expression (or the error).
    void parse_sequence_rest(JsExpected<Expr>& result);
    JsExpected<Expr> parse_arrow_or_conditional(bool& is_arrow);
    void parse_assignment_rest(JsExpected<Expr>& result, AssignOp op);
    JsExpected<Expr> build_assignment(Expr target, AssignOp op);
    void parse_conditional_rest(JsExpected<Expr>& result);
    JsExpected<Expr> build_conditional(Expr test);
    JsExpected<Expr> parse_binary_operand();
    void parse_binary_rest(JsExpected<Expr>& result, BinaryOperator op);
    JsExpected<Expr> build_binary(Expr left, BinaryOperator op);
    JsExpected<Expr> parse_prefix(PrefixForm form);
    void parse_postfix(JsExpected<Expr>& result);
    // Left-hand-side expression: primary or `new`, then members, calls,
    // tagged templates and optional links.
    JsExpected<Expr> parse_call_member();
    // Whether the current token continues a left-hand-side chain, and the
    // link it starts, which replaces `result` by the longer expression.
    bool at_chain_link() const noexcept;
    void parse_chain_link(JsExpected<Expr>& result);
    void parse_tagged_template_link(JsExpected<Expr>& result);
    void parse_call_link(JsExpected<Expr>& result, bool optional);
    void parse_computed_link(JsExpected<Expr>& result, bool optional);
    void parse_named_link(JsExpected<Expr>& result, bool optional);
    // The name after `.` or `?.`: an identifier's or keyword's text.
    JsExpected<std::string> parse_member_name();
    // `( args )`, spread arguments included; a trailing comma is allowed.
    JsExpected<std::vector<Expr>> parse_arguments();
    JsExpected<Expr> parse_primary();
    JsExpected<Expr> parse_parenthesized();
    JsExpected<Expr> parse_async_function_expression();
    JsExpected<Expr> parse_literal_or_name();
    JsExpected<Expr> parse_template_literal();
    JsExpected<Expr> parse_array_literal();
    JsExpected<Expr> parse_object_literal();
    JsExpected<void> parse_object_member(std::vector<ObjectMember>& members, bool& proto_seen);
    JsExpected<MemberKey> parse_member_key();
    JsExpected<void> parse_object_accessor(std::vector<ObjectMember>& members);
    JsExpected<void> parse_object_method(std::vector<ObjectMember>& members, PropName key, std::uint32_t start,
                                         bool is_generator, bool is_async);
    JsExpected<void> parse_object_shorthand(std::vector<ObjectMember>& members, MemberKey key,
                                            std::uint32_t start);
    // One template literal, the current token on its first part. Only a
    // tagged one takes a part with a malformed escape.
    enum class TemplateUse : std::uint8_t { Untagged, Tagged };
    JsExpected<TemplateParts> parse_template(TemplateUse use);
    // `new` with its callee and arguments, or `new.target`.
    JsExpected<Expr> parse_new();

    // ---- Statements, patterns, functions and classes --------------------

    // Statements
    JsExpected<Stmt> parse_statement();
    // `var`, `let`, `const`, `using` or `await using` declarators, without
    // the closing semicolon.
    JsExpected<StmtVariableDeclaration> parse_declarations();
    JsExpected<Stmt> parse_while();
    JsExpected<Stmt> parse_do_while();
    JsExpected<Stmt> parse_with();
    JsExpected<Stmt> parse_throw();
    JsExpected<Stmt> parse_return();
    JsExpected<Stmt> parse_switch();
    JsExpected<std::optional<std::string>> take_same_line_identifier();
    JsExpected<std::vector<Stmt>> parse_block_body(std::string_view open_description);
    // At a keyword such as `while`: moves past it and reads `( expression )`,
    // the two descriptions naming the parentheses in "expected ..." errors.
    JsExpected<Expr> parse_parenthesized_condition(std::string_view open_description,
                                                   std::string_view close_description);
    JsExpected<Stmt> parse_substatement(bool allow_function, bool check_labelled_function);
    JsExpected<Stmt> parse_if();
    JsExpected<Stmt> parse_for();
    JsExpected<ForHeadKind> classify_for_head() const;
    JsExpected<Stmt> parse_for_in_of_rest(Span for_span);
    JsExpected<ForTarget> parse_for_left_pattern(std::optional<DeclKind> kind);
    JsExpected<Stmt> parse_try();

    // Binding names, parameters and patterns
    JsExpected<std::string> parse_binding_identifier(std::string_view description, bool is_binding);
    JsExpected<std::vector<Param>> parse_formal_parameters();
    JsExpected<Pattern> parse_binding_target();
    JsExpected<Pattern> parse_array_pattern();
    JsExpected<Pattern> parse_object_pattern();
    // `...` and an assignment expression (a Spread), or one assignment
    // expression.
    JsExpected<Expr> parse_spread_or_assignment();

    // Functions and arrows
    JsExpected<Stmt> parse_function_declaration(bool is_async);
    JsExpected<Expr> parse_function_expression(bool is_async);
    JsExpected<FunctionParts> parse_function_params_and_body(bool is_generator, bool is_async);
    JsExpected<FunctionBody> parse_function_body(JumpLabels jumps = JumpLabels::Checked);
    // An arrow function, nothing when the expression ahead is not one (the
    // parser then unchanged), or an error.
    JsExpected<std::optional<Expr>> parse_arrow_or_assignment();
    JsExpected<Expr> parse_arrow_single_param(Span start, bool is_async);
    JsExpected<Expr> parse_arrow_params(Span start, bool is_async);
    JsExpected<ArrowBody> parse_arrow_body(bool is_async);

    // Classes
    JsExpected<Stmt> parse_class_declaration();
    JsExpected<Expr> parse_class_expression();
    JsExpected<ClassDef> parse_class_body(std::optional<std::string> name, std::uint32_t class_start,
                                          std::uint32_t class_end);
    JsExpected<PropName> parse_class_element_name();

    // Arrow heads already scanned: the offset of a `(` and whether `=>`
    // follows its matching `)`, ordered by offset. One scan settles every
    // parenthesis inside it, so nested parentheses are not rescanned at
    // each level; a scan starts only at a parenthesis no earlier scan
    // reached, which (as the scans read the source as the parse does) lies
    // after all of them, so a scan's sorted verdicts are appended. Verdicts
    // behind the current token are never asked for again and are dropped
    // as the parse moves on.
    std::vector<ArrowHead> arrow_heads;
};

// Statements, patterns, functions and classes: free functions

// Checks an expression that is to be an assignment target: an object or
// array literal as a destructuring pattern, anything else as a simple
// target. Reads the parser's flags, rest_elision_spans and current token.
JsExpected<void> check_assignment_pattern(const Parser& parser, const Expr& target);
JsExpected<void> check_assignment_target(const Parser& parser, const Expr& target);

// A class member keyed by the identifier or string `constructor` (which,
// when not static, is the class constructor).
bool is_constructor_key(const PropName& key);

// Appends the names a statement declares with `var`, in source order.
void collect_var_declared_names(const Stmt& stmt, std::vector<std::string_view>& names);

// The class early-error pass, run over the finished program.
JsExpected<void> check_class_early_errors(const Parser& parser, const Stmt& stmt, PrivateNameScopes& scopes);
JsExpected<void> check_class_early_errors_in_expr(const Parser& parser, const Expr& expr,
                                                  PrivateNameScopes& scopes);
JsExpected<void> check_class_early_errors_in_class(const Parser& parser, const ClassDef& cls,
                                                   PrivateNameScopes& scopes);
JsExpected<void> check_class_early_errors_in_list(const Parser& parser, const std::vector<Stmt>& stmts,
                                                  PrivateNameScopes& scopes);
bool private_name_in_scopes(const PrivateNameScopes& scopes, std::string_view name);

}  // namespace js
