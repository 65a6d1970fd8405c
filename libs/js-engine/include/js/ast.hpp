#pragma once
// The syntax tree: what the parser produces and the interpreter walks.
//
// Ownership: every child belongs to its parent. A single child is a Box (an
// owning pointer that copies deeply); an optional child is a Box that may be
// empty; a list is a std::vector holding its nodes by value. A few large
// alternatives are held boxed inside their node (ast_detail::k_boxed), which
// as<T>() and is<T>() hide. There are no
// parent links and nothing is shared, so any subtree can be copied out (the
// interpreter keeps function bodies and class definitions after the Program
// is gone) and dropped on its own.
//
// Depth: scripts can nest arbitrarily deep (`-(-(-(...)))`, long `a + b + ...`
// chains), so the three node types Expr, Stmt and Pattern copy and destroy
// their subtrees with an explicit work list instead of native recursion.
// Every other record here copies and destroys member-wise; its node members
// do the iterative work.
//
// Variant order: the alternatives of every node kind are listed once, in an
// X-macro, which generates the kind enum, the variant and the name table, so
// `kind()` numbers always match the documented order.
//
// Spans count Unicode code points of the source, end exclusive.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "js/node_name.hpp"
#include "js/span.hpp"

namespace js {

struct CompiledRegExp;
struct Expr;
struct Stmt;
struct Pattern;

namespace ast_detail {
// std::variant of the types after the first: lets an X-macro emit
// `, A , B , C` after a placeholder without a dangling comma.
template <class Placeholder, class... Alternatives>
struct VariantAfter {
    using type = std::variant<Alternatives...>;
};

template <class T, class Variant>
inline constexpr bool k_is_alternative = false;
template <class T, class... Alternatives>
inline constexpr bool k_is_alternative<T, std::variant<Alternatives...>> = (std::same_as<T, Alternatives> || ...);

// Alternatives kept behind a pointer in their node's variant (specialised
// below, before the holders). A variant is as large as its largest
// alternative, so the few large and rare ones live on the heap and every
// other node, the `0;` of a long script included, stays small.
template <class T>
inline constexpr bool k_boxed = false;
}  // namespace ast_detail

template <class T>
class Box;

namespace ast_detail {
// How an alternative is held in its node's variant.
template <class T>
using Stored = std::conditional_t<k_boxed<T>, Box<T>, T>;

// Whether `T` is an alternative of the node variant `Variant`, held in
// place or boxed.
template <class T, class Variant>
inline constexpr bool k_is_node_alternative = k_is_alternative<Stored<T>, Variant>;
}  // namespace ast_detail

// An owning pointer that copies its pointee deeply and may be empty. Const
// propagates: a const Box gives only const access to its node.
template <class T>
class Box {
public:
    Box() noexcept = default;
    Box(std::nullptr_t) noexcept {}
    // Boxes a node, so `ExprUnary{op, std::move(operand), span}` reads
    // naturally.
    Box(T&& value) : m_ptr(new T(std::move(value))) {}
    Box(const T& value) : m_ptr(new T(value)) {}
    // Boxes one of the node's alternatives: `ExprUnary{op, ExprNumber{1, s}, s}`.
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, Box> && !std::same_as<std::remove_cvref_t<U>, T> &&
                 ast_detail::k_is_node_alternative<std::remove_cvref_t<U>, typename T::Variant>)
    Box(U&& alternative) : m_ptr(new T(std::forward<U>(alternative))) {}

    Box(const Box& other) : m_ptr(other.m_ptr ? new T(*other.m_ptr) : nullptr) {}
    Box(Box&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    Box& operator=(const Box& other) {
        if (this != &other) *this = Box(other);
        return *this;
    }
    // Takes the new pointer before dropping the old one, so a box may be
    // assigned one of its own descendants (`b = std::move(b->child)`).
    Box& operator=(Box&& other) noexcept {
        T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
        delete old;
        return *this;
    }
    Box& operator=(std::nullptr_t) noexcept {
        delete std::exchange(m_ptr, nullptr);
        return *this;
    }
    ~Box() { delete m_ptr; }

    T* get() noexcept { return m_ptr; }
    const T* get() const noexcept { return m_ptr; }
    T& operator*() noexcept { return *m_ptr; }
    const T& operator*() const noexcept { return *m_ptr; }
    T* operator->() noexcept { return m_ptr; }
    const T* operator->() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    friend bool operator==(const Box& box, std::nullptr_t) noexcept { return box.m_ptr == nullptr; }

private:
    T* m_ptr = nullptr;
};

namespace ast_detail {
// A variant alternative as it is, whether held in place or boxed.
template <class T>
const T& unboxed(const T& alternative) noexcept {
    return alternative;
}
template <class T>
const T& unboxed(const Box<T>& alternative) noexcept {
    return *alternative;
}
}  // namespace ast_detail


// The parameters and body of one function definition, as every function
// object made from that definition shares them (defined at the end).
struct FunctionCode;

// Declares `enum class Kind`, its count and its name table from an X-macro
// whose entries are X(Name).
#define VARN_JS_AST_KIND_ENUM(Kind, snake, LIST)                                     \
    enum class Kind : std::uint8_t {                                                 \
        LIST(VARN_JS_AST_ENUMERATOR)                                                 \
    };                                                                               \
    inline constexpr std::array k_##snake##_names = {LIST(VARN_JS_AST_NAME_STRING)}; \
    inline constexpr std::size_t k_##snake##_count = k_##snake##_names.size();       \
    constexpr std::string_view kind_name(Kind k) { return k_##snake##_names[static_cast<std::size_t>(k)]; }
#define VARN_JS_AST_ENUMERATOR(name) name,
#define VARN_JS_AST_NAME_STRING(name) std::string_view(#name),

// Operator enums: X(Name, "source text").
#define VARN_JS_AST_OP_ENUM(Op, snake, LIST)                                   \
    enum class Op : std::uint8_t {                                             \
        LIST(VARN_JS_AST_OP_ENUMERATOR)                                        \
    };                                                                         \
    inline constexpr std::array k_##snake##_texts = {LIST(VARN_JS_AST_OP_TEXT)}; \
    inline constexpr std::size_t k_##snake##_count = k_##snake##_texts.size(); \
    constexpr std::string_view op_text(Op op) { return k_##snake##_texts[static_cast<std::size_t>(op)]; }
#define VARN_JS_AST_OP_ENUMERATOR(name, text) name,
#define VARN_JS_AST_OP_TEXT(name, text) std::string_view(text),

// ---------------------------------------------------------------------------
// Small enumerations

#define VARN_JS_FUNCTION_FORMS(X) X(Normal) X(Arrow) X(Method)
// Normal: a `function` expression; Arrow: an arrow function; Method: an
// object-literal method, getter or setter. Arrows and methods are never
// constructors and get no `prototype`.
VARN_JS_AST_KIND_ENUM(FunctionForm, function_form, VARN_JS_FUNCTION_FORMS)

#define VARN_JS_ACCESSOR_KINDS(X) X(Getter) X(Setter)
VARN_JS_AST_KIND_ENUM(AccessorKind, accessor_kind, VARN_JS_ACCESSOR_KINDS)

#define VARN_JS_DECL_KINDS(X) X(Var) X(Let) X(Const) X(Using) X(AwaitUsing)
VARN_JS_AST_KIND_ENUM(DeclKind, decl_kind, VARN_JS_DECL_KINDS)

#define VARN_JS_UNARY_OPS(X) \
    X(Minus, "-") X(Plus, "+") X(Not, "!") X(BitNot, "~") X(Typeof, "typeof") X(Void, "void") X(Delete, "delete")
VARN_JS_AST_OP_ENUM(UnaryOp, unary_op, VARN_JS_UNARY_OPS)

#define VARN_JS_UPDATE_OPS(X) X(Increment, "++") X(Decrement, "--")
VARN_JS_AST_OP_ENUM(UpdateOp, update_op, VARN_JS_UPDATE_OPS)

#define VARN_JS_BINARY_OPS(X)                                                                          \
    X(Add, "+") X(Sub, "-") X(Mul, "*") X(Div, "/") X(Mod, "%") X(Exp, "**") X(Eq, "==") X(NotEq, "!=") \
    X(StrictEq, "===") X(StrictNotEq, "!==") X(Lt, "<") X(Gt, ">") X(LtEq, "<=") X(GtEq, ">=")          \
    X(In, "in") X(Instanceof, "instanceof") X(BitAnd, "&") X(BitOr, "|") X(BitXor, "^") X(Shl, "<<")   \
    X(Shr, ">>") X(UShr, ">>>")
VARN_JS_AST_OP_ENUM(BinaryOp, binary_op, VARN_JS_BINARY_OPS)

#define VARN_JS_LOGICAL_OPS(X) X(And, "&&") X(Or, "||") X(Nullish, "??")
VARN_JS_AST_OP_ENUM(LogicalOp, logical_op, VARN_JS_LOGICAL_OPS)

// In the order of the assignment punctuators; the last three are the logical
// assignments, which evaluate their value only when the short circuit lets
// them.
#define VARN_JS_ASSIGN_OPS(X)                                                                         \
    X(Assign, "=") X(Add, "+=") X(Sub, "-=") X(Mul, "*=") X(Div, "/=") X(Mod, "%=") X(Exp, "**=")      \
    X(Shl, "<<=") X(Shr, ">>=") X(UShr, ">>>=") X(BitAnd, "&=") X(BitOr, "|=") X(BitXor, "^=")         \
    X(And, "&&=") X(Or, "||=") X(Nullish, "?\?=")
VARN_JS_AST_OP_ENUM(AssignOp, assign_op, VARN_JS_ASSIGN_OPS)

// Where the scope analysis resolved an identifier: `hops` environments up
// the chain, slot `index` there. `plain`: no read or write at this site can
// come before the binding is initialised, and no object environment lies on
// the path, so the slot is used as it is.
// The mark shares a word with `index` so that an identifier stays as small
// as before.
struct BindingSlot {
    std::uint32_t hops = 0;
    std::uint32_t index : 31 = 0;
    std::uint32_t plain : 1 = 0;

    friend bool operator==(const BindingSlot&, const BindingSlot&) = default;
};

// Declares the holder's alias for each alternative, its variant and kind().
// as<T>() and is<T>() look through a boxed alternative, so users of a node
// never see how an alternative is held.
#define VARN_JS_AST_HOLDER_BODY(Holder, Kind, LIST, ALIAS, ALT)                                  \
    LIST(ALIAS)                                                                                  \
    using Variant = typename ast_detail::VariantAfter<void LIST(ALT)>::type;                     \
    Kind kind() const noexcept { return static_cast<Kind>(node.index()); }                       \
    template <class T>                                                                           \
    T* as() noexcept {                                                                           \
        if constexpr (ast_detail::k_boxed<T>) {                                                  \
            auto* boxed = std::get_if<Box<T>>(&node);                                            \
            return boxed != nullptr ? boxed->get() : nullptr;                                    \
        } else {                                                                                 \
            return std::get_if<T>(&node);                                                        \
        }                                                                                        \
    }                                                                                            \
    template <class T>                                                                           \
    const T* as() const noexcept {                                                               \
        if constexpr (ast_detail::k_boxed<T>) {                                                  \
            const auto* boxed = std::get_if<Box<T>>(&node);                                      \
            return boxed != nullptr ? boxed->get() : nullptr;                                    \
        } else {                                                                                 \
            return std::get_if<T>(&node);                                                        \
        }                                                                                        \
    }                                                                                            \
    template <class T>                                                                           \
    bool is() const noexcept {                                                                   \
        return std::holds_alternative<ast_detail::Stored<T>>(node);                              \
    }

// ---------------------------------------------------------------------------
// Property names and member properties

// The key of an object-literal member, a class member or an object-pattern
// property.
#define VARN_JS_PROP_NAME_KINDS(X) X(Identifier) X(String) X(Number) X(Computed) X(Private)
VARN_JS_AST_KIND_ENUM(PropNameKind, prop_name_kind, VARN_JS_PROP_NAME_KINDS)

struct PropNameIdentifier {
    std::string name;  // an identifier, or a keyword written as a name
};
struct PropNameString {
    std::string value;  // cooked string-literal text
};
struct PropNameNumber {
    double value = 0;
};
struct PropNameComputed {
    Box<Expr> expr;  // `[expr]`
};
struct PropNamePrivate {
    std::string name;  // `#name` without the `#`; class members only
};

struct PropName {
#define VARN_JS_PROP_NAME_ALIAS(name) using name = PropName##name;
#define VARN_JS_PROP_NAME_ALT(name) , PropName##name
    VARN_JS_AST_HOLDER_BODY(PropName, PropNameKind, VARN_JS_PROP_NAME_KINDS, VARN_JS_PROP_NAME_ALIAS,
                            VARN_JS_PROP_NAME_ALT)
    Variant node;
};

// What follows `.`, `?.` or stands in brackets in a member access.
#define VARN_JS_MEMBER_PROP_KINDS(X) X(Named) X(Computed) X(Private)
VARN_JS_AST_KIND_ENUM(MemberPropKind, member_prop_kind, VARN_JS_MEMBER_PROP_KINDS)

struct MemberPropNamed {
    std::string name;  // identifier or keyword after `.` / `?.`
};
// Boxed: in place its name would grow every member expression, and with it
// every Expr.
template <> inline constexpr bool ast_detail::k_boxed<MemberPropNamed> = true;
struct MemberPropComputed {
    Box<Expr> expr;
};
struct MemberPropPrivate {
    std::string name;  // without the `#`
};
// Boxed: rare, and in place its name would make every member expression,
// and with it every Expr, larger.
template <> inline constexpr bool ast_detail::k_boxed<MemberPropPrivate> = true;

struct MemberProp {
#define VARN_JS_MEMBER_PROP_ALIAS(name) using name = MemberProp##name;
#define VARN_JS_MEMBER_PROP_ALT(name) , ast_detail::Stored<MemberProp##name>
    VARN_JS_AST_HOLDER_BODY(MemberProp, MemberPropKind, VARN_JS_MEMBER_PROP_KINDS, VARN_JS_MEMBER_PROP_ALIAS,
                            VARN_JS_MEMBER_PROP_ALT)
    Variant node;
};

// ---------------------------------------------------------------------------
// Parameters and patterns

// One formal parameter. A rest parameter has no default and comes last.
struct Param {
    Box<Pattern> pattern;
    Box<Expr> default_value;  // optional
    bool is_rest = false;
};

struct ArrayPatternElement {
    Box<Pattern> target;
    Box<Expr> default_value;  // optional
};

struct ObjectPatternProperty {
    PropName key;
    Box<Pattern> value;       // for a shorthand `{a}`, the identifier pattern `a`
    Box<Expr> default_value;  // optional
};

#define VARN_JS_PATTERN_KINDS(X) X(Identifier) X(Array) X(Object)
VARN_JS_AST_KIND_ENUM(PatternKind, pattern_kind, VARN_JS_PATTERN_KINDS)

// `slot`: where the scope analysis resolved the name at the pattern, as
// for an identifier read there (see ExprIdentifier).
struct PatternIdentifier {
    std::string name;
    std::optional<BindingSlot> slot = std::nullopt;
};
// `[a, , b = 1, ...r]`; an empty element is a hole.
struct PatternArray {
    std::vector<std::optional<ArrayPatternElement>> elements;
    Box<Pattern> rest;  // optional
};
// `{a, b: c = 1, ...r}`; the rest target is a plain name.
struct PatternObject {
    std::vector<ObjectPatternProperty> properties;
    std::optional<std::string> rest;
};

// ---------------------------------------------------------------------------
// Object-literal members and classes

#define VARN_JS_OBJECT_MEMBER_KINDS(X) X(KeyValue) X(Spread) X(Accessor)
VARN_JS_AST_KIND_ENUM(ObjectMemberKind, object_member_kind, VARN_JS_OBJECT_MEMBER_KINDS)

// `key: value`, shorthand `x` (value is the identifier) or a method (value is
// a Function of the Method form). `is_proto_setter` marks the non-shorthand,
// non-computed `__proto__: value`, which sets the prototype instead of
// defining a property.
struct ObjectMemberKeyValue {
    PropName key;
    Box<Expr> value;
    bool is_proto_setter = false;
    Span span;
};
struct ObjectMemberSpread {
    Box<Expr> argument;
};
// `get key() {}` / `set key(v) {}`; `function` is a Function of the Method form.
struct ObjectMemberAccessor {
    AccessorKind kind = AccessorKind::Getter;
    PropName key;
    Box<Expr> function;
    Span span;
};

struct ObjectMember {
#define VARN_JS_OBJECT_MEMBER_ALIAS(name) using name = ObjectMember##name;
#define VARN_JS_OBJECT_MEMBER_ALT(name) , ObjectMember##name
    VARN_JS_AST_HOLDER_BODY(ObjectMember, ObjectMemberKind, VARN_JS_OBJECT_MEMBER_KINDS,
                            VARN_JS_OBJECT_MEMBER_ALIAS, VARN_JS_OBJECT_MEMBER_ALT)
    Variant node;
};

#define VARN_JS_CLASS_MEMBER_KINDS(X) X(Method) X(Field) X(Accessor) X(StaticBlock)
VARN_JS_AST_KIND_ENUM(ClassMemberKind, class_member_kind, VARN_JS_CLASS_MEMBER_KINDS)

// The non-static method keyed by the identifier `constructor` is the class
// constructor.
struct ClassMemberMethod {
    PropName key;
    std::vector<Param> params;
    std::vector<Stmt> body;
    bool is_static = false;
    bool is_generator = false;
    bool is_async = false;
    Span span;
    // Whether the identifier `arguments` occurs anywhere in the function's
    // parameters or body (nested functions included): without it, no code
    // can reach the activation's arguments object. True unless the parser
    // saw none.
    bool mentions_arguments = true;
};
struct ClassMemberField {
    PropName key;
    Box<Expr> value;  // optional initialiser
    bool is_static = false;
    Span span;
};
// `function` is a Function expression.
struct ClassMemberAccessor {
    PropName key;
    AccessorKind kind = AccessorKind::Getter;
    Box<Expr> function;
    bool is_static = false;
    Span span;
};
struct ClassMemberStaticBlock {
    std::vector<Stmt> body;
    Span span;
};

struct ClassMember {
#define VARN_JS_CLASS_MEMBER_ALIAS(name) using name = ClassMember##name;
#define VARN_JS_CLASS_MEMBER_ALT(name) , ClassMember##name
    VARN_JS_AST_HOLDER_BODY(ClassMember, ClassMemberKind, VARN_JS_CLASS_MEMBER_KINDS, VARN_JS_CLASS_MEMBER_ALIAS,
                            VARN_JS_CLASS_MEMBER_ALT)
    Variant node;
};

// A class, shared by class expressions and declarations. Class bodies are
// strict code.
struct ClassDef {
    std::optional<std::string> name;  // always present in a declaration
    Box<Expr> heritage;               // optional `extends` expression
    std::vector<ClassMember> members;
    Span span;
};

// ---------------------------------------------------------------------------
// Expressions

#define VARN_JS_EXPR_KINDS(X)                                                                                 \
    X(Number) X(BigInt) X(String) X(RegExp) X(Template) X(TaggedTemplate) X(Boolean) X(Null) X(Identifier)    \
    X(This) X(Object) X(Array) X(Member) X(Function) X(Call) X(New) X(NewTarget) X(Unary) X(Update) X(Binary) \
    X(Logical) X(Assign) X(Conditional) X(Sequence) X(Spread) X(Class) X(Super) X(Yield) X(Await)             \
    X(PrivateIn)
VARN_JS_AST_KIND_ENUM(ExprKind, expr_kind, VARN_JS_EXPR_KINDS)

struct ExprNumber {
    double value = 0;
    Span span;
};
// The digits as written, without the `n` (decimal, or a lower-case radix
// prefix and its digits); converted when evaluated.
struct ExprBigInt {
    std::string digits;
    Span span;
};
struct ExprString {
    std::string value;  // after escape processing
    Span span;
};
// Compiled once at parse time, so a bad pattern is a syntax error. The
// compiled pattern is immutable and shared by every evaluation.
struct ExprRegExp {
    std::string pattern;
    std::string flags;
    Span span;
    std::shared_ptr<const CompiledRegExp> compiled;
};
// Untagged template: `cooked` has one entry more than `exprs`.
struct ExprTemplate {
    std::vector<std::string> cooked;
    std::vector<Expr> exprs;
    Span span;
};
// A cooked text is absent for a part holding an escape that the template
// grammar refuses: the strings array holds undefined there.
struct ExprTaggedTemplate {
    Box<Expr> tag;
    std::vector<std::optional<std::string>> cooked;
    std::vector<std::string> raw;
    std::vector<Expr> exprs;
    Span span;
};
struct ExprBoolean {
    bool value = false;
    Span span;
};
struct ExprNull {
    Span span;
};
// `slot` is empty when parsed; the scope analysis fills it. Names inside a
// `with` body or declared nowhere keep it empty and are looked up by name.
struct ExprIdentifier {
    NodeName name;
    std::optional<BindingSlot> slot;
    Span span;
};
struct ExprThis {
    Span span;
};
struct ExprObject {
    std::vector<ObjectMember> members;
    Span span;
};
// An empty element is a hole; spread elements are Spread expressions.
struct ExprArray {
    std::vector<Box<Expr>> elements;
    Span span;
};
// `a.b`, `a[b]`, `a.#b`; `optional` marks a link written `?.`.
// `ends_chain`: the member closes a parenthesised optional chain, `(a?.b)`.
// A link cut short inside answers undefined here, where the chain ends: the
// links outside the parentheses run on that value (`(a?.b).c` reads `c` of
// undefined), and a call of the member has it as its callee.
struct ExprMember {
    Box<Expr> object;
    MemberProp property;
    bool optional = false;
    Span span;
    bool ends_chain = false;
};
// Function expression, arrow function or object-literal method/accessor. An
// arrow with an expression body has one Return statement spanning the
// expression. `is_strict` is the strictness at the end of the body.
struct ExprFunction {
    std::optional<std::string> name;
    std::vector<Param> params;
    std::vector<Stmt> body;
    FunctionForm form = FunctionForm::Normal;
    bool is_generator = false;
    bool is_async = false;
    bool is_strict = false;
    Span span;
    // Whether the identifier `arguments` occurs anywhere in the function's
    // parameters or body (nested functions included): without it, no code
    // can reach the activation's arguments object. True unless the parser
    // saw none.
    bool mentions_arguments = true;
};
// How the stepper's lowering takes apart a call whose callee or arguments
// suspend: the callee and its `this` are read before the arguments, as the
// call reads them, and kept in temporaries across the suspension. The
// parser makes every call `None`.
enum class CalleeRead : std::uint8_t {
    None,
    // The call of a callee read before it: `arguments[0]` is its `this`,
    // `arguments[1]` the function, the rest are passed. `callee` only names
    // the call in a refusal; it is not evaluated.
    Called,
    // No call: reads `callee`, a name or a named member of an object, as a
    // call by it does (inside a `with`, the object that holds the name is
    // the `this`; a member's object is its `this`), into the temporaries
    // `arguments[1]` (the function) and `arguments[0]` (the `this`).
    Read,
};
// `optional` marks `f?.()`; `super(...)` is a call whose callee is Super.
// `ends_chain` as for a member: `(a?.b())`.
struct ExprCall {
    Box<Expr> callee;
    std::vector<Expr> arguments;
    bool optional = false;
    Span span;
    bool ends_chain = false;
    CalleeRead callee_read = CalleeRead::None;
};
// `callee_read`, made only by the stepper's lowering for a `new` whose
// callee or arguments suspend: the constructor was read before them into
// `arguments[0]` (not passed); `callee` only names it in a refusal.
struct ExprNew {
    Box<Expr> callee;
    std::vector<Expr> arguments;
    Span span;
    bool callee_read = false;
};
struct ExprNewTarget {
    Span span;
};
struct ExprUnary {
    UnaryOp op = UnaryOp::Minus;
    Box<Expr> operand;
    Span span;
};
struct ExprUpdate {
    UpdateOp op = UpdateOp::Increment;
    bool prefix = false;
    Box<Expr> operand;
    Span span;
};
struct ExprBinary {
    BinaryOp op = BinaryOp::Add;
    Box<Expr> left;
    Box<Expr> right;
    Span span;
};
struct ExprLogical {
    LogicalOp op = LogicalOp::And;
    Box<Expr> left;
    Box<Expr> right;
    Span span;
};
// `target` is the checked target (an Object or Array target destructures).
// `name_anonymous`: the target is a plain, unparenthesised identifier, which
// names an anonymous function or class produced by `value`.
struct ExprAssign {
    AssignOp op = AssignOp::Assign;
    Box<Expr> target;
    Box<Expr> value;
    bool name_anonymous = false;
    Span span;
};
struct ExprConditional {
    Box<Expr> test;
    Box<Expr> consequent;
    Box<Expr> alternate;
    Span span;
};
// At least two members; the value is the last one's.
struct ExprSequence {
    std::vector<Expr> exprs;
    Span span;
};
// Valid only as an array element or a call or `new` argument.
struct ExprSpread {
    Box<Expr> argument;
    Span span;
};
struct ExprClass : ClassDef {};
// Valid only as a callee or the object of a member access.
struct ExprSuper {
    Span span;
};
struct ExprYield {
    Box<Expr> argument;  // optional
    bool delegate = false;
    Span span;
};
struct ExprAwait {
    Box<Expr> argument;
    Span span;
};
// `#name in object`; `name` without the `#`.
struct ExprPrivateIn {
    std::string name;
    Box<Expr> object;
    Span span;
};

// Boxed: the expressions larger than a call, all rare beside it.
template <> inline constexpr bool ast_detail::k_boxed<ExprRegExp> = true;
template <> inline constexpr bool ast_detail::k_boxed<ExprTemplate> = true;
template <> inline constexpr bool ast_detail::k_boxed<ExprTaggedTemplate> = true;
template <> inline constexpr bool ast_detail::k_boxed<ExprFunction> = true;
template <> inline constexpr bool ast_detail::k_boxed<ExprClass> = true;

struct Expr {
#define VARN_JS_EXPR_ALIAS(name) using name = Expr##name;
#define VARN_JS_EXPR_ALT(name) , ast_detail::Stored<Expr##name>
    VARN_JS_AST_HOLDER_BODY(Expr, ExprKind, VARN_JS_EXPR_KINDS, VARN_JS_EXPR_ALIAS, VARN_JS_EXPR_ALT)
    Variant node;

    Expr() noexcept = default;  // the number 0 at 0..0
    template <class T>
        requires ast_detail::k_is_node_alternative<std::remove_cvref_t<T>, Variant>
    Expr(T&& alternative)
        : node(std::in_place_type<ast_detail::Stored<std::remove_cvref_t<T>>>, std::forward<T>(alternative)) {}
    Expr(const Expr& other);
    Expr(Expr&& other) noexcept = default;
    Expr& operator=(const Expr& other);
    Expr& operator=(Expr&& other) noexcept;
    ~Expr();

    // The span of whichever variant this is (a class's ClassDef span).
    Span span() const noexcept;
};

// Whether `expr` is a member or call that closes a parenthesised optional
// chain (its `ends_chain`): a walk along a chain stops there.
bool ends_chain(const Expr& expr) noexcept;
// Whether `expr` is a member or call with a `?.` link anywhere in its
// chain, up to a parenthesised chain inside it (which ends its own): such
// a chain may be cut short, so it is no assignment target (`a?.b.c = 1`
// has nothing to write when `a` is nullish) and a `delete` of it may
// delete nothing.
bool is_optional_chain(const Expr& expr) noexcept;

// ---------------------------------------------------------------------------
// Statements

// One binding of a declaration. `span` runs from the target's first token to
// the end of the token after the declarator.
struct Declarator {
    Box<Pattern> target;
    Box<Expr> init;  // optional
    Span span;
};

#define VARN_JS_FOR_INIT_KINDS(X) X(Expression) X(Declaration)
VARN_JS_AST_KIND_ENUM(ForInitKind, for_init_kind, VARN_JS_FOR_INIT_KINDS)

struct ForInitExpression {
    Box<Expr> expr;
};
struct ForInitDeclaration {
    std::vector<Declarator> declarations;
    DeclKind kind = DeclKind::Var;
    Span span;
};

struct ForInit {
#define VARN_JS_FOR_INIT_ALIAS(name) using name = ForInit##name;
#define VARN_JS_FOR_INIT_ALT(name) , ForInit##name
    VARN_JS_AST_HOLDER_BODY(ForInit, ForInitKind, VARN_JS_FOR_INIT_KINDS, VARN_JS_FOR_INIT_ALIAS,
                            VARN_JS_FOR_INIT_ALT)
    Variant node;
};

#define VARN_JS_FOR_TARGET_KINDS(X) X(Expression) X(Pattern)
VARN_JS_AST_KIND_ENUM(ForTargetKind, for_target_kind, VARN_JS_FOR_TARGET_KINDS)

// An assignment target written without a declaration; an object or array
// literal here destructures.
struct ForTargetExpression {
    Box<Expr> expr;
};
// The binding of a declared head; the declaration kind is the statement's.
struct ForTargetPattern {
    Box<Pattern> pattern;
};

struct ForTarget {
#define VARN_JS_FOR_TARGET_ALIAS(name) using name = ForTarget##name;
#define VARN_JS_FOR_TARGET_ALT(name) , ForTarget##name
    VARN_JS_AST_HOLDER_BODY(ForTarget, ForTargetKind, VARN_JS_FOR_TARGET_KINDS, VARN_JS_FOR_TARGET_ALIAS,
                            VARN_JS_FOR_TARGET_ALT)
    Variant node;
};

struct SwitchCase {
    Box<Expr> test;  // empty for `default`
    std::vector<Stmt> body;
    Span span;
};

#define VARN_JS_STMT_KINDS(X)                                                                                  \
    X(Expression) X(Empty) X(VariableDeclaration) X(FunctionDeclaration) X(Return) X(Block) X(If) X(While)     \
    X(DoWhile) X(With) X(For) X(Break) X(Continue) X(Try) X(Throw) X(ForOf) X(ForIn) X(Switch) X(Labelled)     \
    X(ClassDeclaration)
VARN_JS_AST_KIND_ENUM(StmtKind, stmt_kind, VARN_JS_STMT_KINDS)

struct StmtExpression {
    Box<Expr> expr;
};
struct StmtEmpty {};
// `var`, `let`, `const`, `using` or `await using`.
struct StmtVariableDeclaration {
    std::vector<Declarator> declarations;
    DeclKind kind = DeclKind::Var;
    Span span;
};
struct StmtFunctionDeclaration {
    std::string name;
    std::vector<Param> params;
    std::vector<Stmt> body;
    bool is_generator = false;
    bool is_async = false;
    bool is_strict = false;
    Span span;
    // Whether the identifier `arguments` occurs anywhere in the function's
    // parameters or body (nested functions included): without it, no code
    // can reach the activation's arguments object. True unless the parser
    // saw none.
    bool mentions_arguments = true;
};
struct StmtReturn {
    Box<Expr> argument;  // optional
    Span span;
};
struct StmtBlock {
    std::vector<Stmt> body;
};
struct StmtIf {
    Box<Expr> test;
    Box<Stmt> consequent;
    Box<Stmt> alternate;  // optional
    Span span;
};
struct StmtWhile {
    Box<Expr> test;
    Box<Stmt> body;
    Span span;
};
struct StmtDoWhile {
    Box<Expr> test;
    Box<Stmt> body;
    Span span;
};
struct StmtWith {
    Box<Expr> object;
    Box<Stmt> body;
    Span span;
};
struct StmtFor {
    std::optional<ForInit> init;
    Box<Expr> test;    // optional
    Box<Expr> update;  // optional
    Box<Stmt> body;
    Span span;
};
struct StmtBreak {
    std::optional<std::string> label;
    Span span;
};
struct StmtContinue {
    std::optional<std::string> label;
    Span span;
};
// `handler_param` is empty for `catch {}` and when there is no `catch`.
struct StmtTry {
    std::vector<Stmt> block;
    Box<Pattern> handler_param;
    std::optional<std::vector<Stmt>> handler;
    std::optional<std::vector<Stmt>> finalizer;
    Span span;
};
struct StmtThrow {
    Box<Expr> argument;
    Span span;
};
// `kind` is empty when the head declares nothing (`for (x.y of z)`).
struct StmtForOf {
    ForTarget left;
    Box<Expr> right;
    Box<Stmt> body;
    std::optional<DeclKind> kind;
    bool is_await = false;
    Span span;
};
struct StmtForIn {
    ForTarget left;
    Box<Expr> right;
    Box<Stmt> body;
    std::optional<DeclKind> kind;
    Span span;
};
struct StmtSwitch {
    Box<Expr> discriminant;
    std::vector<SwitchCase> cases;
    Span span;
};
struct StmtLabelled {
    std::string label;
    Box<Stmt> body;
    Span span;
};
struct StmtClassDeclaration : ClassDef {};

// Boxed: the statements larger than a list of statements, and a block (as
// large as one). Statement lists hold their statements by value, so every
// statement of a long script of tiny ones (`a;` repeated) pays the largest
// inline alternative's size.
template <> inline constexpr bool ast_detail::k_boxed<StmtBlock> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtIf> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtWhile> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtDoWhile> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtWith> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtVariableDeclaration> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtFunctionDeclaration> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtFor> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtBreak> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtContinue> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtTry> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtForOf> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtForIn> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtSwitch> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtLabelled> = true;
template <> inline constexpr bool ast_detail::k_boxed<StmtClassDeclaration> = true;

struct Stmt {
#define VARN_JS_STMT_ALIAS(name) using name = Stmt##name;
#define VARN_JS_STMT_ALT(name) , ast_detail::Stored<Stmt##name>
    VARN_JS_AST_HOLDER_BODY(Stmt, StmtKind, VARN_JS_STMT_KINDS, VARN_JS_STMT_ALIAS, VARN_JS_STMT_ALT)
    Variant node;

    Stmt() noexcept = default;  // an expression statement without expression; placeholder only
    template <class T>
        requires ast_detail::k_is_node_alternative<std::remove_cvref_t<T>, Variant>
    Stmt(T&& alternative)
        : node(std::in_place_type<ast_detail::Stored<std::remove_cvref_t<T>>>, std::forward<T>(alternative)) {}
    Stmt(const Stmt& other);
    Stmt(Stmt&& other) noexcept = default;
    Stmt& operator=(const Stmt& other);
    Stmt& operator=(Stmt&& other) noexcept;
    ~Stmt();
};

// ---------------------------------------------------------------------------
// Patterns

struct Pattern {
#define VARN_JS_PATTERN_ALIAS(name) using name = Pattern##name;
#define VARN_JS_PATTERN_ALT(name) , Pattern##name
    VARN_JS_AST_HOLDER_BODY(Pattern, PatternKind, VARN_JS_PATTERN_KINDS, VARN_JS_PATTERN_ALIAS,
                            VARN_JS_PATTERN_ALT)
    Variant node;

    Pattern() noexcept = default;  // the identifier with the empty name
    template <class T>
        requires ast_detail::k_is_alternative<std::remove_cvref_t<T>, Variant>
    Pattern(T&& alternative) : node(std::forward<T>(alternative)) {}
    Pattern(const Pattern& other);
    Pattern(Pattern&& other) noexcept = default;
    Pattern& operator=(const Pattern& other);
    Pattern& operator=(Pattern&& other) noexcept;
    ~Pattern();
};

// ---------------------------------------------------------------------------

struct FunctionCode {
    std::vector<Param> params;
    std::vector<Stmt> body;
    // As on the definition node.
    bool mentions_arguments = true;
};

// A parsed script.
struct Program {
    std::vector<Stmt> body;
    bool is_strict = false;  // the directive prologue holds "use strict"
    // What compiling its regular-expression literals cost, in steps, at the
    // price a compile pays at run time: a run pays it before its first
    // statement.
    std::uint64_t pattern_steps = 0;
};

}  // namespace js
