// Copying and releasing syntax trees without native recursion.
//
// A script decides how deep its tree is, and a chain of a million unary
// minuses must neither copy nor drop by a million nested calls. The three
// node types (Expr, Stmt, Pattern) therefore take part in one scheme:
//
// Release. The outermost node destructor on a thread opens a graveyard (work
// piles, one per node type) and moves its own variant into a local. Every
// node destroyed while the graveyard is open (the local's children, their
// children in turn) does not destroy its children itself: it moves its
// variant onto a pile and leaves an empty shell, whose member-wise
// destruction is shallow (moved-from vectors are empty, moved-from boxes
// null). The outermost destructor then destroys pile entries one at a time
// until the piles are empty. Native depth stays constant whatever the tree.
//
// Copy. The outermost node copy opens a clone work list. Any node copied
// while it is open starts as a placeholder and queues (source, destination);
// its parent's copy is therefore shallow. The outermost copy then fills the
// queued destinations one at a time, which queues their children. Queued
// destinations sit in heap storage (a Box or a vector's buffer that is never
// resized afterwards), so their addresses stay valid until they are filled.
//
// Leaf variants (no node children) skip both schemes.

#include "js/ast.hpp"

#include <utility>

namespace js {

// A script of many small statements pays for these once per node: an
// alternative that would grow them belongs in ast_detail::k_boxed.
static_assert(sizeof(Expr) <= 56, "box the Expr alternative that grew");
static_assert(sizeof(Stmt) <= 32, "box the Stmt alternative that grew");

namespace {

// Variants that own no Expr, Stmt or Pattern.
template <class Alternative>
inline constexpr bool k_is_leaf = false;
template <> inline constexpr bool k_is_leaf<ExprNumber> = true;
template <> inline constexpr bool k_is_leaf<ExprBigInt> = true;
template <> inline constexpr bool k_is_leaf<ExprString> = true;
template <> inline constexpr bool k_is_leaf<ExprRegExp> = true;
template <> inline constexpr bool k_is_leaf<ExprBoolean> = true;
template <> inline constexpr bool k_is_leaf<ExprNull> = true;
template <> inline constexpr bool k_is_leaf<ExprIdentifier> = true;
template <> inline constexpr bool k_is_leaf<ExprThis> = true;
template <> inline constexpr bool k_is_leaf<ExprNewTarget> = true;
template <> inline constexpr bool k_is_leaf<ExprSuper> = true;
template <> inline constexpr bool k_is_leaf<StmtEmpty> = true;
template <> inline constexpr bool k_is_leaf<StmtBreak> = true;
template <> inline constexpr bool k_is_leaf<StmtContinue> = true;
template <> inline constexpr bool k_is_leaf<PatternIdentifier> = true;
template <class Alternative>
inline constexpr bool k_is_leaf<Box<Alternative>> = k_is_leaf<Alternative>;

template <class Variant, std::size_t... I>
constexpr auto make_leaf_table(std::index_sequence<I...>) {
    return std::array<bool, sizeof...(I)>{k_is_leaf<std::variant_alternative_t<I, Variant>>...};
}
template <class Variant>
inline constexpr auto k_leaf_table = make_leaf_table<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});

template <class Variant>
bool is_leaf(const Variant& node) noexcept {
    return node.valueless_by_exception() || k_leaf_table<Variant>[node.index()];
}

// ---- release ----------------------------------------------------------------

struct Graveyard {
    std::vector<Expr::Variant> exprs;
    std::vector<Stmt::Variant> stmts;
    std::vector<Pattern::Variant> patterns;
};

// Open while the outermost node destructor of this thread drains its piles.
thread_local Graveyard* t_graveyard = nullptr;

template <class Variant>
std::vector<Variant>& pile_of(Graveyard& graveyard) {
    if constexpr (std::is_same_v<Variant, Expr::Variant>) {
        return graveyard.exprs;
    } else if constexpr (std::is_same_v<Variant, Stmt::Variant>) {
        return graveyard.stmts;
    } else {
        return graveyard.patterns;
    }
}

// Destroys the top entry of a pile; its children land on the piles.
template <class Variant>
bool bury_one(std::vector<Variant>& pile) {
    if (pile.empty()) return false;
    Variant doomed = std::move(pile.back());
    pile.pop_back();
    return true;
}

// Variants whose destruction is bounded without the graveyard: leaves, and
// an expression statement whose expression is a leaf or gone (moved out),
// the one shape of every statement of a long script of tiny ones.
template <class Variant>
bool is_shallow(const Variant& node) noexcept {
    if (is_leaf(node)) return true;
    if constexpr (std::is_same_v<Variant, Stmt::Variant>) {
        if (const auto* expression = std::get_if<StmtExpression>(&node))
            return !expression->expr || is_leaf(expression->expr->node);
    }
    return false;
}

template <class Variant>
void release(Variant& node) noexcept {
    if (is_shallow(node)) return;
    if (Graveyard* open = t_graveyard) {
        pile_of<Variant>(*open).push_back(std::move(node));
        return;
    }
    Graveyard graveyard;
    t_graveyard = &graveyard;
    {
        Variant doomed = std::move(node);
    }
    while (bury_one(graveyard.exprs) || bury_one(graveyard.stmts) || bury_one(graveyard.patterns)) {
    }
    t_graveyard = nullptr;
}

// ---- copy -------------------------------------------------------------------

struct CloneWork {
    std::vector<std::pair<const Expr*, Expr*>> exprs;
    std::vector<std::pair<const Stmt*, Stmt*>> stmts;
    std::vector<std::pair<const Pattern*, Pattern*>> patterns;
};

// Open while the outermost node copy of this thread fills its queue.
thread_local CloneWork* t_clone = nullptr;

template <class Node>
std::vector<std::pair<const Node*, Node*>>& queue_of(CloneWork& work) {
    if constexpr (std::is_same_v<Node, Expr>) {
        return work.exprs;
    } else if constexpr (std::is_same_v<Node, Stmt>) {
        return work.stmts;
    } else {
        return work.patterns;
    }
}

// Copies the variant member-wise; with the clone work list open, the node
// children inside only queue themselves.
template <class Node>
void copy_variant(const Node& source, Node& destination) {
    std::visit([&destination]<class Alternative>(const Alternative& alternative) {
        destination.node.template emplace<Alternative>(alternative);
    }, source.node);
}

template <class Node>
bool fill_one(std::vector<std::pair<const Node*, Node*>>& queue) {
    if (queue.empty()) return false;
    auto [source, destination] = queue.back();
    queue.pop_back();
    copy_variant(*source, *destination);
    return true;
}

template <class Node>
void clone_into(const Node& source, Node& destination) {
    if (source.node.valueless_by_exception()) return;
    if (is_leaf(source.node)) {
        copy_variant(source, destination);
        return;
    }
    if (CloneWork* open = t_clone) {
        queue_of<Node>(*open).emplace_back(&source, &destination);
        return;
    }
    CloneWork work;
    t_clone = &work;
    copy_variant(source, destination);
    while (fill_one(work.exprs) || fill_one(work.stmts) || fill_one(work.patterns)) {
    }
    t_clone = nullptr;
}

// Moves `other` out before the old value is dropped, so a node may be
// assigned one of its own descendants.
template <class Node>
void move_assign(Node& self, Node& other) noexcept {
    if (&self == &other) return;
    typename Node::Variant taken = std::move(other.node);
    self.node = std::move(taken);
}

}  // namespace

Expr::Expr(const Expr& other) { clone_into(other, *this); }

Expr& Expr::operator=(const Expr& other) {
    if (this != &other) *this = Expr(other);
    return *this;
}

Expr& Expr::operator=(Expr&& other) noexcept {
    move_assign(*this, other);
    return *this;
}

Expr::~Expr() { release(node); }

Span Expr::span() const noexcept {
    return std::visit([](const auto& alternative) { return ast_detail::unboxed(alternative).span; }, node);
}

bool ends_chain(const Expr& expr) noexcept {
    if (const auto* member = expr.as<ExprMember>()) return member->ends_chain;
    if (const auto* call = expr.as<ExprCall>()) return call->ends_chain;
    return false;
}

bool is_optional_chain(const Expr& expr) noexcept {
    const Expr* link = &expr;
    while (true) {
        if (const auto* member = link->as<ExprMember>()) {
            if (member->optional) return true;
            link = member->object.get();
        } else if (const auto* call = link->as<ExprCall>()) {
            if (call->optional) return true;
            link = call->callee.get();
        } else {
            return false;
        }
        if (ends_chain(*link)) return false;
    }
}

Stmt::Stmt(const Stmt& other) { clone_into(other, *this); }

Stmt& Stmt::operator=(const Stmt& other) {
    if (this != &other) *this = Stmt(other);
    return *this;
}

Stmt& Stmt::operator=(Stmt&& other) noexcept {
    move_assign(*this, other);
    return *this;
}

Stmt::~Stmt() { release(node); }

Pattern::Pattern(const Pattern& other) { clone_into(other, *this); }

Pattern& Pattern::operator=(const Pattern& other) {
    if (this != &other) *this = Pattern(other);
    return *this;
}

Pattern& Pattern::operator=(Pattern&& other) noexcept {
    move_assign(*this, other);
    return *this;
}

Pattern::~Pattern() { release(node); }

}  // namespace js
