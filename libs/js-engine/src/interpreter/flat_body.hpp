#pragma once
// The flat form of code, the one way code runs: a function body's
// statements and expressions made, at the first call, into nodes that hold
// their rule's entry point, their operands' nodes and what would otherwise
// be worked out again at every visit (which operator, a binding's slot, a
// literal's value, whether an operand is a link of the same member chain).
// Every later call runs the nodes. A program's top level, class fields and
// parameter defaults run through nodes too.
//
// Each node charges one step as it starts, before its operands' nodes run.
// Every expression and statement kind has its node. Making the nodes recurses, so where the
// native stack runs short while they are made (a first call deep in
// recursion) a node stands in that makes its subtree when it first runs,
// from a stack that has room again or else refused as any run that deep.

#include <cassert>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/compiled_code.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/member_site.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

struct FlatBody;
struct FlatExpr;
struct FlatStmt;

using FlatExprRule = JsResult (*)(Interpreter& interp, const FlatExpr& node, EnvId env);
using FlatStmtRule = StmtCompletion (*)(Interpreter& interp, const FlatStmt& node, EnvId env);

// What a node of one kind keeps beside its operands, at most one of: a
// literal's value, an unresolved name's memo of the global slot it was
// found in (a read, a write or a step of the name), a function definition's
// shared code or a class definition's members' code (made at the first
// evaluation), an object literal's key memos (one per member, used by its
// entries with a name or string key), a tagged template's site (the index
// of its template object in Interpreter::template_objects, once made), a
// private name's memo of its identity (a private member, `#x in o`). No
// node needs two, so they share one
// place and a node stays within two cache lines. The maker chooses which
// when it makes the node; reading another is a broken invariant.
class FlatPayload {
public:
    enum class Kind : std::uint8_t { None, Constant, Global, Code, ClassCode, Keys, TemplateSite, PrivateName };

    FlatPayload() noexcept {}
    FlatPayload(const FlatPayload&) = delete;
    FlatPayload& operator=(const FlatPayload&) = delete;
    ~FlatPayload() { reset(); }

    Kind kind() const noexcept { return m_kind; }

    void hold_constant(JsValue value) { hold(Kind::Constant, m_constant, std::move(value)); }
    void hold_global() { hold(Kind::Global, m_global); }
    void hold_code() { hold(Kind::Code, m_code); }
    void hold_class_code() { hold(Kind::ClassCode, m_class_code); }
    // The keys are made before the old payload goes.
    void hold_keys(std::size_t count) { hold(Kind::Keys, m_keys, std::make_unique<KeyMemo[]>(count)); }
    void hold_template_site() { hold(Kind::TemplateSite, m_template_site); }
    void hold_private_name() { hold(Kind::PrivateName, m_private_name); }

    const JsValue& constant() const noexcept {
        assert(m_kind == Kind::Constant);
        return m_constant;
    }
    GlobalSlotMemo* global() noexcept {
        assert(m_kind == Kind::Global);
        return &m_global;
    }
    std::shared_ptr<const CompiledCode>* code() noexcept {
        assert(m_kind == Kind::Code);
        return &m_code;
    }
    std::unique_ptr<const ClassCode>& class_code() noexcept {
        assert(m_kind == Kind::ClassCode);
        return m_class_code;
    }
    KeyMemo* keys() noexcept {
        assert(m_kind == Kind::Keys);
        return m_keys.get();
    }
    std::optional<std::uint32_t>& template_site() noexcept {
        assert(m_kind == Kind::TemplateSite);
        return m_template_site;
    }
    PrivateNameMemo* private_name() noexcept {
        assert(m_kind == Kind::PrivateName);
        return &m_private_name;
    }

private:
    template <class T, class... Args>
    void hold(Kind kind, T& member, Args&&... args) {
        reset();
        std::construct_at(&member, std::forward<Args>(args)...);
        m_kind = kind;
    }

    void reset() noexcept {
        switch (m_kind) {
        case Kind::None:
        case Kind::Global:
        case Kind::TemplateSite:
        case Kind::PrivateName: break;
        case Kind::Constant: std::destroy_at(&m_constant); break;
        case Kind::Code: std::destroy_at(&m_code); break;
        case Kind::ClassCode: std::destroy_at(&m_class_code); break;
        case Kind::Keys: std::destroy_at(&m_keys); break;
        }
        m_kind = Kind::None;
    }

    union {
        JsValue m_constant;
        GlobalSlotMemo m_global;
        std::shared_ptr<const CompiledCode> m_code;
        std::unique_ptr<const ClassCode> m_class_code;
        std::unique_ptr<KeyMemo[]> m_keys;
        std::optional<std::uint32_t> m_template_site;
        PrivateNameMemo m_private_name;
    };
    Kind m_kind = Kind::None;
};

// Aligned to a cache line, with what the commonest rules read (operands,
// a name's slot, a named member's property and cache, the link flags) in
// the first: a member read touches one line of its node.
struct alignas(64) FlatExpr {
    FlatExprRule rule = nullptr;
    const Expr* source = nullptr;
    // The operands, in the order the rule evaluates them (`third` below).
    const FlatExpr* first = nullptr;
    const FlatExpr* second = nullptr;
    // A name's slot, beside the fields every rule reads first.
    BindingSlot slot;
    // A named member's property (a member read, a call's callee, an
    // assignment's target).
    const MemberPropNamed* named = nullptr;
    // That member's cache, kept through const nodes by the one thread that
    // runs the body; out of line, since most nodes have no named member.
    std::unique_ptr<MemberSite> site;
    // `first` is the next link of a member chain: evaluated without a step
    // of its own (a chain charges one step, at its outermost link).
    bool first_is_link = false;
    // A call's or construction's arguments hold a spread or more than fit
    // a frame: they are gathered into a list.
    bool arguments_as_list = false;
    // Where among `arguments` the search for the next sub-expression its
    // rule meets starts: one past the last found, since a rule meets them
    // in their order (flat_expressions.cpp). Kept through const nodes as
    // `site` is.
    mutable std::uint32_t next_sub_expression = 0;
    const FlatExpr* third = nullptr;
    // A call's arguments; an array literal's elements, an object literal's
    // entries, a template's substitutions (see their rules).
    std::vector<const FlatExpr*> arguments;
    // The kind's own memo or value, kept through const nodes as `site` is.
    mutable FlatPayload payload;
    // The body the node belongs to, which the nodes made after it join: a
    // deferred node's subtree (made into `first`), or a sub-expression its
    // rule meets without a node among `arguments`.
    FlatBody* owner = nullptr;
};
// Four nodes to a chunk (see NodeChunks), each two lines.
static_assert(sizeof(FlatExpr) == 128);

// What the stepper does with a statement (see StepperIndexer): Whole runs
// it through its rule; every other kind is a statement holding a
// suspension, taken apart by the stepper, or a list the stepper pushes.
enum class StepKind : std::uint8_t {
    Whole,
    // `yield v;`, `x = yield v;`, `x = await v;`, `let x = yield v;`,
    // `return yield v;`, and the same with `await`: `first` is the operand
    // (none: undefined).
    Yield,
    AssignYield,
    AssignAwait,
    DeclareYield,
    ReturnYield,
    Await,
    DeclareAwait,
    ReturnAwait,
    // yield* v, its result discarded, assigned, declared or returned.
    DelegateDiscard,
    DelegateAssign,
    DelegateDeclare,
    DelegateReturn,
    // `statements`, with their block_scope flags in `scope`.
    Block,
    List,
    // `first` the test, `body` and `other` the branches.
    If,
    // `body`, `other` and `last` the lists of the block, handler and
    // finalizer.
    Try,
    // `labels`, and the statement they stand in front of in `body`.
    Labelled,
    // Loops and switches carry their own labels. A head expression that
    // suspends (under a label) is k_refused_expression.
    While,
    DoWhile,
    For,
    ForIn,
    ForOf,
    ForAwait,
    Switch,
    // Rewritten at its first visit (lowering.hpp) into the list `body`,
    // using `temporaries` temporaries.
    Lowered,
    // Made when first visited into `body`: the native stack ran short.
    Unmade,
};

// A statement's own labels, as a list the control-flow rules walk: out of
// line, since most statements have none.
class StatementLabels {
public:
    StatementLabels& operator=(std::vector<const std::string*> labels) {
        m_labels = labels.empty() ? nullptr : std::make_unique<const std::vector<const std::string*>>(std::move(labels));
        return *this;
    }
    const std::string* const* begin() const noexcept { return m_labels ? m_labels->data() : nullptr; }
    const std::string* const* end() const noexcept { return m_labels ? m_labels->data() + m_labels->size() : nullptr; }
    operator std::span<const std::string* const>() const noexcept { return {begin(), end()}; }

private:
    std::unique_ptr<const std::vector<const std::string*>> m_labels;
};

struct FlatStmt {
    FlatStmtRule rule = nullptr;
    const Stmt* source = nullptr;
    // The expression, argument, test or a for loop's head expression.
    const FlatExpr* first = nullptr;
    // A for loop's update, or its head expression.
    const FlatExpr* second = nullptr;
    const FlatExpr* third = nullptr;
    // The branch or loop body taken, and the alternate; a try statement's
    // block, handler and finalizer.
    const FlatStmt* body = nullptr;
    const FlatStmt* other = nullptr;
    const FlatStmt* last = nullptr;
    // A list of statements run as a block: its block_scope flags.
    std::uint8_t scope = 0;
    StepKind step = StepKind::Whole;
    std::uint32_t temporaries = 0;
    // The plan of the record a lexical block, or a loop's lexical head,
    // makes each time it runs; made on the first.
    mutable std::shared_ptr<const BlockPlan> plan;
    // A declaration's memos of where its names' slots are, one per
    // declarator (a class declaration: one, of its name).
    std::unique_ptr<OwnSlotMemo[]> own_slots;
    // A block's statements; a switch's case bodies, one list each.
    std::vector<const FlatStmt*> statements;
    // A declaration's initialisers, one per declarator (none: no initialiser);
    // a switch's case tests (none: `default`).
    std::vector<const FlatExpr*> initialisers;
    // A loop's or switch's own labels (a labelled statement's, around it).
    StatementLabels labels;
    // The sub-expressions its rule meets in syntax it takes (a pattern's
    // defaults and computed keys, a class's heritage and keys, a for-in or
    // for-of head's target), as a holder's `arguments` (see
    // flat_sub_expressions).
    const FlatExpr* operands = nullptr;
    // As FlatExpr::owner (a deferred node's subtree is made into `body`).
    FlatBody* owner = nullptr;
};
// Three nodes to a chunk (see NodeChunks).
static_assert(sizeof(FlatStmt) <= 168);

// The nodes made for syntax nodes, found by the syntax node's address: an
// open-addressed table, looked up by the syntax-taking services at every use.
class FlatIndex {
public:
    // `key` must not be present yet.
    void add(const void* key, const void* node);
    // The node made for `key`, or null.
    const void* find(const void* key) const noexcept {
        if (m_slots.empty()) return nullptr;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask) {
            const std::pair<const void*, const void*>& slot = m_slots[i];
            if (slot.first == key) return slot.second;
            if (!slot.first) return nullptr;
        }
    }

private:
    std::size_t slot_of(const void* key) const noexcept {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ULL) >> m_shift);
    }
    void place(const void* key, const void* node);
    // A power of two, at least twice the entries: a probe ends at an empty
    // slot.
    std::vector<std::pair<const void*, const void*>> m_slots;
    std::size_t m_count = 0;
    unsigned m_shift = 64;
};

// A body's nodes of one kind, each keeping its address as later ones are
// added: in chunks of about 512 bytes, of which the first is half as large
// and made with the first node, so that a body with few nodes of the kind
// (a field's initialiser, a short function) takes little, and one with none
// nothing.
template <class T>
class NodeChunks {
    struct Chunk {
        std::unique_ptr<T[]> nodes;
        std::size_t count;
    };

public:
    static constexpr std::size_t k_chunk_nodes = sizeof(T) < 512 ? 512 / sizeof(T) : 1;

    T& emplace_back() {
        if (m_chunks.empty() || m_chunks.back().count == capacity(m_chunks.size() - 1)) {
            const std::size_t nodes = capacity(m_chunks.size());
            m_chunks.push_back(Chunk{std::make_unique<T[]>(nodes), 0});
        }
        Chunk& chunk = m_chunks.back();
        return chunk.nodes[chunk.count++];
    }
    bool empty() const noexcept { return m_chunks.empty(); }

    class const_iterator {
    public:
        const_iterator(const NodeChunks& chunks, std::size_t chunk) : m_chunks(&chunks.m_chunks), m_chunk(chunk) {}
        const T& operator*() const noexcept { return (*m_chunks)[m_chunk].nodes[m_index]; }
        const_iterator& operator++() noexcept {
            if (++m_index == (*m_chunks)[m_chunk].count) {
                ++m_chunk;
                m_index = 0;
            }
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const std::vector<Chunk>* m_chunks;
        std::size_t m_chunk;
        std::size_t m_index = 0;
    };
    const_iterator begin() const noexcept { return const_iterator(*this, 0); }
    const_iterator end() const noexcept { return const_iterator(*this, m_chunks.size()); }

private:
    static constexpr std::size_t capacity(std::size_t chunk) noexcept {
        return chunk == 0 ? (k_chunk_nodes + 1) / 2 : k_chunk_nodes;
    }
    std::vector<Chunk> m_chunks;
};

struct FlatBody {
    NodeChunks<FlatExpr> exprs;
    NodeChunks<FlatStmt> stmts;
    // The body's statements; for the stepper (for_stepper), the nodes of
    // StepperIndexer, which its cursors walk.
    std::vector<const FlatStmt*> statements;
    bool for_stepper = false;
    // The statements the stepper rewrote statements holding a suspension
    // into (see StepKind::Lowered), made at their first visit.
    std::list<std::vector<Stmt>> lowerings;
    // Sub-expressions met by syntax-taking services past the nodes made with
    // the body (a parameter's default, one made short of stack), found by
    // their syntax.
    FlatIndex expression_nodes;
    // The form of the other use, should one code be run both ways.
    mutable std::shared_ptr<const FlatBody> other;

    const FlatExpr* expression_node(const Expr& expr) const noexcept {
        return static_cast<const FlatExpr*>(expression_nodes.find(&expr));
    }
};

// A loop or switch head expression holding a suspension, under a label:
// refused when the stepper comes to evaluate it.
extern const FlatExpr k_refused_expression;

// The flat form of `code`'s body, made now if it has none.
const FlatBody& flat_body(const CompiledCode& code);

// The flat form of a generator's or async function's body, for the
// stepper, made now if it has none.
std::shared_ptr<const FlatBody> flat_stepper_body(const CompiledCode& code);

// The nodes of a suspending statement first visited short of native stack
// (StepKind::Unmade), or of the statements a suspending statement was
// rewritten into (StepKind::Lowered, the list then owned by `body`): a list
// node. Null when the stack is short again.
const FlatStmt* make_unmade_statement(const FlatBody& body, const Stmt& stmt, bool branch);
const FlatStmt* make_lowered_list(const FlatBody& body, std::vector<Stmt> statements);

// Runs one node: its step first.
StmtCompletion run_flat_statement_node(Interpreter& interp, const FlatStmt& node, EnvId env);
JsResult run_flat_expression(Interpreter& interp, const FlatExpr& node, EnvId env);

// The node of `expr` in `body`'s index, made and indexed now if it has
// none: for syntax met past the nodes made with the body (a parameter's
// default).
const FlatExpr& indexed_expression_node(const FlatBody& body, const Expr& expr);
// Sub-expressions run by their nodes in `body`'s index, made as above.
SubExpressions indexed_sub_expressions(const FlatBody& body);

// The flat form `code` runs in (the stepper's for a generator or async
// function), made now if it has none: what its parameters' defaults and
// patterns are run by, through indexed_sub_expressions.
const FlatBody& flat_body_for(const CompiledCode& code, bool for_stepper);

// A class field's initialiser, shared by every evaluation of its class: a
// copy of the expression (the class outlives the tree it was written in)
// and the node made for it.
struct FieldInitializer {
    explicit FieldInitializer(const Expr& source) : expr(source) {}
    Expr expr;
    FlatBody body;
    const FlatExpr* node = nullptr;
};
std::shared_ptr<const FieldInitializer> make_field_initializer(const Expr& expr);

// For tests: how many expression nodes of `body` wait to make their
// subtree.
std::size_t syntax_expression_count(const FlatBody& body);

// The flat form of a program's statements, made for one run and dropped
// after it: a program's top level runs once.
std::unique_ptr<const FlatBody> flat_program_body(std::span<const Stmt> statements);

// How many statement nodes of `body` wait to make their subtree (for
// tests).
std::size_t fallback_statement_count(const FlatBody& body);

// Runs a body's statements in `env`, in order, until one completes
// abruptly.
StmtCompletion run_flat_statements(Interpreter& interp, std::span<const FlatStmt* const> statements, EnvId env);
// The same for a function's body, whose normal completion has no value: a
// call answers undefined for it, so no statement's value is carried along.
StmtCompletion run_flat_function_statements(Interpreter& interp, std::span<const FlatStmt* const> statements,
                                            EnvId env);

}  // namespace js
