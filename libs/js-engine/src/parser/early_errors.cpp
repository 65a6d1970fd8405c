// Early errors: the searches and name checks the parser runs over pieces of
// the tree it has just built.
//
// Every search that enters expressions runs on a work list: a node is popped,
// answers or pushes its children, and children are pushed in reverse so that
// they pop in source order. "First" is therefore always first in source
// order, and a left chain of any length costs heap, not stack.

#include "parser/early_errors.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "parser/parser.hpp"

namespace js {

namespace {

// A stack that hands out children in the order they were added: each batch
// of children goes between begin() and end(), which reverses the batch.
template <class Item>
class WorkList {
public:
    // The list starts with one item, so the first pop() is valid and needs no order() before it.
    explicit WorkList(Item root) { m_items.push_back(std::move(root)); }

    bool empty() const noexcept { return m_items.empty(); }
    // The list must not be empty, since back() on an empty vector is undefined; the loops here
    // test empty() before each pop. The item is moved out, so it stays usable while its children
    // are being added.
    Item pop() {
        Item item = std::move(m_items.back());
        m_items.pop_back();
        // Everything at or above the mark is a child of the item just popped. With [X, P], popping
        // P leaves size 1 and mark 1; adding A and B gives [X, A, B], and order() turns that into
        // [X, B, A], so A pops next, then B, then X.
        m_mark = m_items.size();
        return item;
    }
    // Children are added in source order. Until order() runs they lie the wrong way round, so it
    // must run before the next pop; a step that adds nothing may leave it out.
    void add(Item item) { m_items.push_back(std::move(item)); }
    // Call after adding the children of the item last popped.
    void order() { std::reverse(m_items.begin() + static_cast<std::ptrdiff_t>(m_mark), m_items.end()); }

private:
    // The next item to pop is at the back.
    std::vector<Item> m_items;
    // Size of the list right after the last pop, which is the index where the current batch of
    // children begins.
    std::size_t m_mark = 0;
};

// Answers null for a name that is not computed. Such a key holds no expression to search; the
// pointer is borrowed from the tree.
const Expr* computed_key(const PropName& key) {
    const auto* computed = key.as<PropNameComputed>();
    return computed != nullptr ? computed->expr.get() : nullptr;
}

// The member must not be a static block: it has no key, and std::get throws
// std::bad_variant_access when the member is not an accessor.
const PropName& class_member_key(const ClassMember& member) {
    if (const auto* method = member.as<ClassMemberMethod>()) return method->key;
    if (const auto* field = member.as<ClassMemberField>()) return field->key;
    return std::get<ClassMemberAccessor>(member.node).key;
}

// The parts of a class evaluated where the class stands: the heritage, then
// each member's computed key and, when `field_values`, each field's
// initialiser.
template <class Fn>
void for_each_class_expr(const ClassDef& cls, bool field_values, Fn&& fn) {
    if (cls.heritage) fn(*cls.heritage);
    for (const ClassMember& member : cls.members) {
        // This skip has to come before the key is read, because class_member_key cannot answer for
        // a static block. The statements of a nested static block are therefore not part of any
        // search that goes through here.
        if (member.is<ClassMemberStaticBlock>()) continue;
        if (const Expr* key = computed_key(class_member_key(member))) fn(*key);
        // Without field values only the computed key counts: in `class { [k] = v }`, `k` is passed
        // on and `v` is not.
        if (!field_values) continue;
        // A field without an initialiser, as in `x;`, has a null value.
        if (const auto* field = member.as<ClassMemberField>(); field != nullptr && field->value) fn(*field->value);
    }
}

// Sub-expressions in source order of the kinds that every search enters
// alike. Answers false for the other kinds (leaves, functions, classes),
// which each search handles itself.
template <class Fn>
bool for_each_common_child(const Expr& expr, Fn&& fn) {
    // Children are handed to `fn` one level deep; going deeper is left to the caller's work list.
    // A search that needs special treatment for a kind handled below must test for it before
    // calling this.
    switch (expr.kind()) {
    case ExprKind::Object:
        for (const ObjectMember& member : expr.as<ExprObject>()->members) {
            // Members are told apart by elimination: what is neither a key with a value nor a
            // spread is taken to be an accessor. For an accessor only a computed key is passed on,
            // not its function.
            if (const auto* kv = member.as<ObjectMemberKeyValue>()) {
                if (const Expr* key = computed_key(kv->key)) fn(*key);
                if (kv->value) fn(*kv->value);
            } else if (const auto* spread = member.as<ObjectMemberSpread>()) {
                if (spread->argument) fn(*spread->argument);
            } else if (const Expr* key = computed_key(member.as<ObjectMemberAccessor>()->key)) {
                fn(*key);
            }
        }
        return true;
    case ExprKind::Array:
        // A null element is a hole, as in `[a, , b]`, and is stepped over.
        for (const Box<Expr>& element : expr.as<ExprArray>()->elements)
            if (element) fn(*element);
        return true;
    case ExprKind::Member: {
        const auto& member = *expr.as<ExprMember>();
        fn(*member.object);
        // In `a.b` the property is a plain name with nothing to search; in `a[b]` the `b` is an
        // expression of its own and comes after the object.
        if (const auto* computed = member.property.as<MemberPropComputed>()) fn(*computed->expr);
        return true;
    }
    case ExprKind::Call: {
        const auto& call = *expr.as<ExprCall>();
        fn(*call.callee);
        for (const Expr& argument : call.arguments) fn(argument);
        return true;
    }
    case ExprKind::New: {
        const auto& call = *expr.as<ExprNew>();
        fn(*call.callee);
        for (const Expr& argument : call.arguments) fn(argument);
        return true;
    }
    case ExprKind::Template:
        for (const Expr& part : expr.as<ExprTemplate>()->exprs) fn(part);
        return true;
    case ExprKind::TaggedTemplate: {
        const auto& tagged = *expr.as<ExprTaggedTemplate>();
        fn(*tagged.tag);
        for (const Expr& part : tagged.exprs) fn(part);
        return true;
    }
    case ExprKind::Conditional: {
        const auto& conditional = *expr.as<ExprConditional>();
        fn(*conditional.test);
        fn(*conditional.consequent);
        fn(*conditional.alternate);
        return true;
    }
    case ExprKind::Sequence:
        for (const Expr& member : expr.as<ExprSequence>()->exprs) fn(member);
        return true;
    case ExprKind::Binary:
        fn(*expr.as<ExprBinary>()->left);
        fn(*expr.as<ExprBinary>()->right);
        return true;
    case ExprKind::Logical:
        fn(*expr.as<ExprLogical>()->left);
        fn(*expr.as<ExprLogical>()->right);
        return true;
    case ExprKind::Assign:
        fn(*expr.as<ExprAssign>()->target);
        fn(*expr.as<ExprAssign>()->value);
        return true;
    case ExprKind::Unary:
        fn(*expr.as<ExprUnary>()->operand);
        return true;
    case ExprKind::Update:
        fn(*expr.as<ExprUpdate>()->operand);
        return true;
    case ExprKind::Spread:
        fn(*expr.as<ExprSpread>()->argument);
        return true;
    case ExprKind::Await:
        fn(*expr.as<ExprAwait>()->argument);
        return true;
    case ExprKind::Yield:
        // A bare `yield` has no argument.
        if (expr.as<ExprYield>()->argument) fn(*expr.as<ExprYield>()->argument);
        return true;
    case ExprKind::PrivateIn:
        // In `#x in obj` the left side is a private name, not an expression, so the object is the
        // single child.
        fn(*expr.as<ExprPrivateIn>()->object);
        return true;
    default:
        // These kinds add no children here. A caller that wants to look inside a function or a
        // class must do so before it gets this far.
        return false;
    }
}

// ---- find_super_call -------------------------------------------------------

struct SuperItem {
    // Exactly one of the two pointers is set. The search tests `stmt` first and otherwise
    // dereferences `expr` without a check.
    const Expr* expr = nullptr;
    const Stmt* stmt = nullptr;
};

// Children of a statement for the `super` search, in source order.
template <class ExprFn, class StmtFn>
void for_each_super_stmt_child(const Stmt& stmt, ExprFn&& expr_fn, StmtFn&& stmt_fn) {
    // Expressions and statements go to separate callbacks so that the caller can wrap each in the
    // right kind of work item. Nothing is searched here, and optional parts are tested for null
    // before they are passed on.
    switch (stmt.kind()) {
    case StmtKind::Expression:
        // The expression may be null, so it is tested first.
        if (stmt.as<StmtExpression>()->expr) expr_fn(*stmt.as<StmtExpression>()->expr);
        break;
    case StmtKind::Throw:
        expr_fn(*stmt.as<StmtThrow>()->argument);
        break;
    case StmtKind::VariableDeclaration:
        for (const Declarator& declarator : stmt.as<StmtVariableDeclaration>()->declarations)
            if (declarator.init) expr_fn(*declarator.init);
        break;
    case StmtKind::Return:
        if (stmt.as<StmtReturn>()->argument) expr_fn(*stmt.as<StmtReturn>()->argument);
        break;
    case StmtKind::Block:
        for (const Stmt& inner : stmt.as<StmtBlock>()->body) stmt_fn(inner);
        break;
    case StmtKind::If: {
        const auto& s = *stmt.as<StmtIf>();
        expr_fn(*s.test);
        stmt_fn(*s.consequent);
        if (s.alternate) stmt_fn(*s.alternate);
        break;
    }
    case StmtKind::While:
        expr_fn(*stmt.as<StmtWhile>()->test);
        stmt_fn(*stmt.as<StmtWhile>()->body);
        break;
    case StmtKind::DoWhile:
        expr_fn(*stmt.as<StmtDoWhile>()->test);
        stmt_fn(*stmt.as<StmtDoWhile>()->body);
        break;
    case StmtKind::With:
        expr_fn(*stmt.as<StmtWith>()->object);
        stmt_fn(*stmt.as<StmtWith>()->body);
        break;
    case StmtKind::For: {
        const auto& s = *stmt.as<StmtFor>();
        // Each of the three parts of the head may be missing, as in `for (;;)`, and then just the
        // body is passed on.
        if (s.init) {
            if (const auto* init = s.init->as<ForInitExpression>()) {
                expr_fn(*init->expr);
            } else {
                // An initialiser that is not an expression must be a declaration; the pointer is
                // dereferenced without a check.
                for (const Declarator& declarator : s.init->as<ForInitDeclaration>()->declarations)
                    if (declarator.init) expr_fn(*declarator.init);
            }
        }
        if (s.test) expr_fn(*s.test);
        if (s.update) expr_fn(*s.update);
        stmt_fn(*s.body);
        break;
    }
    case StmtKind::ForOf:
        expr_fn(*stmt.as<StmtForOf>()->right);
        stmt_fn(*stmt.as<StmtForOf>()->body);
        break;
    case StmtKind::ForIn:
        expr_fn(*stmt.as<StmtForIn>()->right);
        stmt_fn(*stmt.as<StmtForIn>()->body);
        break;
    case StmtKind::Try: {
        const auto& s = *stmt.as<StmtTry>();
        for (const Stmt& inner : s.block) stmt_fn(inner);
        // The handler and the finalizer are optional lists: `try {} finally {}` has no handler.
        if (s.handler)
            for (const Stmt& inner : *s.handler) stmt_fn(inner);
        if (s.finalizer)
            for (const Stmt& inner : *s.finalizer) stmt_fn(inner);
        break;
    }
    case StmtKind::Switch: {
        const auto& s = *stmt.as<StmtSwitch>();
        expr_fn(*s.discriminant);
        for (const SwitchCase& c : s.cases) {
            // The `default` clause has no test.
            if (c.test) expr_fn(*c.test);
            for (const Stmt& inner : c.body) stmt_fn(inner);
        }
        break;
    }
    case StmtKind::Labelled:
        stmt_fn(*stmt.as<StmtLabelled>()->body);
        break;
    default:
        break;  // Empty, Break, Continue, function and class declarations
    }
}

// Walks expressions and statements on one list until it meets a `super(...)` call or, if asked,
// the identifier `arguments`. The answer views a string literal, so it stays valid after the work
// list and the tree are gone.
std::optional<std::string_view> run_super_search(SuperItem root, bool look_for_arguments) {
    WorkList<SuperItem> work(root);
    auto add_expr = [&](const Expr& e) { work.add(SuperItem{&e, nullptr}); };
    auto add_stmt = [&](const Stmt& s) { work.add(SuperItem{nullptr, &s}); };
    while (!work.empty()) {
        // The item is a copy, since adding children may reallocate the list's storage.
        const SuperItem item = work.pop();
        if (item.stmt != nullptr) {
            for_each_super_stmt_child(*item.stmt, add_expr, add_stmt);
            work.order();
            continue;
        }
        const Expr& expr = *item.expr;
        // Inside this switch `continue` drops the node or has already queued its children, while
        // `break` goes on to the common children below.
        switch (expr.kind()) {
        case ExprKind::Call:
            // The test is on the callee, so `super.x` alone does not match. Any other call falls
            // through to its children: `f(super())` is no match itself, but its argument pops
            // later and is.
            if (expr.as<ExprCall>()->callee->is<ExprSuper>()) return "a 'super' call";
            break;
        case ExprKind::Identifier:
            if (look_for_arguments && expr.as<ExprIdentifier>()->name == "arguments") return "arguments";
            // An identifier has no children, so order() is not needed.
            continue;
        case ExprKind::Function: {
            const auto& function = *expr.as<ExprFunction>();
            // A function that is not an arrow has its own `arguments`, and a `super(...)` inside
            // it does not belong to the code being searched. An arrow shares both with the code
            // around it, so `() => super()` is entered and reported.
            if (function.form != FunctionForm::Arrow) continue;
            for (const Param& param : function.params)
                if (param.default_value) add_expr(*param.default_value);
            for (const Stmt& stmt : function.body) add_stmt(stmt);
            // Defaults and body statements form a single batch, so one order() call puts the
            // parameters ahead of the body.
            work.order();
            continue;
        }
        case ExprKind::Class:
            // Heritage and computed keys run where the class stands; field
            // initialisers are the nested class's own.
            for_each_class_expr(*expr.as<ExprClass>(), false, add_expr);
            work.order();
            continue;
        default:
            break;
        }
        for_each_common_child(expr, add_expr);
        work.order();
    }
    return std::nullopt;
}

// ---- static-block search ---------------------------------------------------

struct ForbiddenItem {
    // The kind says what `node` points to, and run() casts by it. An item built with a kind that
    // does not match its pointer is undefined behaviour, so new items should go through the add
    // overloads.
    enum class Kind : std::uint8_t { Expr, Stmt, Pattern, Name };
    Kind kind = Kind::Expr;
    // True while the search is in the block's own code and false once it has entered an arrow
    // function's body. It travels with each item, because items of both sorts can be on the list
    // at the same time.
    bool block_mode = false;
    // Null for Kind::Name, which uses `name` instead.
    const void* node = nullptr;
    std::string_view name;  // Kind::Name: a bound name to test
};

// Answers a message only in block mode and only for `await` and `yield`; other names pass. Inside
// an arrow body the mode is false, so the same names pass there.
std::optional<std::string> forbidden_binding_name(std::string_view name, bool block_mode) {
    if (!block_mode || (name != "await" && name != "yield")) return std::nullopt;
    return "'" + std::string(name) + "' as a binding name";
}

// Searches a tree for what a static block may not hold. run() pops an item and calls the visit
// overload for its kind; visit either answers a message, which ends the search, or queues the
// children with the mode they are to be judged in. Some findings depend on that mode (`return`,
// `yield`, `await` and those two as names), while `arguments` and a `super` call are refused in
// both modes.
class ForbiddenSearch {
public:
    explicit ForbiddenSearch(ForbiddenItem root) : m_work(root) {}

    std::optional<std::string> run() {
        while (!m_work.empty()) {
            const ForbiddenItem item = m_work.pop();
            std::optional<std::string> found;
            switch (item.kind) {
            case ForbiddenItem::Kind::Expr: found = visit(*static_cast<const Expr*>(item.node), item.block_mode); break;
            case ForbiddenItem::Kind::Stmt: found = visit(*static_cast<const Stmt*>(item.node), item.block_mode); break;
            case ForbiddenItem::Kind::Pattern:
                found = visit(*static_cast<const Pattern*>(item.node), item.block_mode);
                break;
            case ForbiddenItem::Kind::Name: found = forbidden_binding_name(item.name, item.block_mode); break;
            }
            if (found) return found;
            // This one call serves every visit overload, so none of them orders the list itself.
            // It is not needed when something was found, as the search stops there.
            m_work.order();
        }
        return std::nullopt;
    }

private:
    // The overloads pick the kind from the argument's type, which keeps the kind and the untyped
    // pointer in step. Only addresses are stored, so the tree must outlive the search.
    void add(const Expr& expr, bool mode) { m_work.add({ForbiddenItem::Kind::Expr, mode, &expr, {}}); }
    void add(const Stmt& stmt, bool mode) { m_work.add({ForbiddenItem::Kind::Stmt, mode, &stmt, {}}); }
    void add(const Pattern& pattern, bool mode) { m_work.add({ForbiddenItem::Kind::Pattern, mode, &pattern, {}}); }
    void add_name(std::string_view name, bool mode) { m_work.add({ForbiddenItem::Kind::Name, mode, nullptr, name}); }

    // The class name is tested at once rather than queued, as it stands ahead of the heritage and
    // the members. Field initialisers are searched too, in the mode of the surrounding code.
    std::optional<std::string> visit_class(const ClassDef& cls, bool mode) {
        if (cls.name)
            if (auto found = forbidden_binding_name(*cls.name, mode)) return found;
        for_each_class_expr(cls, true, [&](const Expr& e) { add(e, mode); });
        return std::nullopt;
    }

    std::optional<std::string> visit(const Expr& expr, bool mode) {
        switch (expr.kind()) {
        case ExprKind::Identifier: {
            const std::string_view name = expr.as<ExprIdentifier>()->name;
            // Tested before the mode is looked at, because an arrow has no `arguments` of its own:
            // `static { () => arguments; }` is refused although the arrow's body is searched with
            // the mode off.
            if (name == "arguments") return "'arguments'";
            if (mode && (name == "await" || name == "yield")) return "the identifier '" + std::string(name) + "'";
            return std::nullopt;
        }
        case ExprKind::Call:
            if (expr.as<ExprCall>()->callee->is<ExprSuper>()) return "a 'super' call";
            break;
        case ExprKind::Yield:
            // With the mode off the expression itself is accepted, but `break` still leads to its
            // argument, which may hold a `super` call or `arguments`. The `await` case below works
            // the same way.
            if (mode) return "a 'yield' expression";
            break;
        case ExprKind::Await:
            if (mode) return "an 'await' expression";
            break;
        case ExprKind::Function: {
            const auto& function = *expr.as<ExprFunction>();
            // A function of another form is not entered at all, not even its parameter defaults.
            if (function.form != FunctionForm::Arrow) return std::nullopt;
            for (const Param& param : function.params) {
                // The parameters keep the mode of the surrounding code, so in a static block `(x =
                // await) => {}` is refused.
                if (param.pattern) add(*param.pattern, mode);
                if (param.default_value) add(*param.default_value, mode);
            }
            // The body is judged with the mode off: there a `return` belongs to the arrow. Once
            // off, the mode stays off for everything nested below.
            for (const Stmt& stmt : function.body) add(stmt, false);
            return std::nullopt;
        }
        case ExprKind::Class:
            return visit_class(*expr.as<ExprClass>(), mode);
        default:
            break;
        }
        for_each_common_child(expr, [&](const Expr& e) { add(e, mode); });
        return std::nullopt;
    }

    // The target is queued ahead of the initialiser, so in `let await = arguments` the binding
    // name is what gets reported in block mode.
    void add_declarators(const std::vector<Declarator>& declarators, bool mode) {
        for (const Declarator& declarator : declarators) {
            if (declarator.target) add(*declarator.target, mode);
            if (declarator.init) add(*declarator.init, mode);
        }
    }

    // The left side of a `for-of` or `for-in` is either a binding pattern, whose names are tested
    // as bindings, or an expression, which is searched like any other. What is not a pattern is
    // dereferenced as an expression without a check.
    void add_for_target(const ForTarget& left, bool mode) {
        if (const auto* pattern = left.as<ForTargetPattern>()) {
            add(*pattern->pattern, mode);
        } else {
            add(*left.as<ForTargetExpression>()->expr, mode);
        }
    }

    // Except for function and class declarations, whose names are tested here, statements queue
    // their parts in the mode they were given and answer nothing themselves.
    std::optional<std::string> visit(const Stmt& stmt, bool mode) {
        switch (stmt.kind()) {
        case StmtKind::Return: {
            // In block mode the statement is refused whatever its argument. With the mode off it
            // is an arrow's own return, and just its argument is searched.
            if (mode) return "a 'return' statement";
            if (const auto& argument = stmt.as<StmtReturn>()->argument) add(*argument, false);
            break;
        }
        case StmtKind::FunctionDeclaration:
            // Only the declared name belongs to the surrounding code; the parameters and the body
            // are not searched.
            return forbidden_binding_name(stmt.as<StmtFunctionDeclaration>()->name, mode);
        case StmtKind::ClassDeclaration:
            return visit_class(*stmt.as<StmtClassDeclaration>(), mode);
        case StmtKind::VariableDeclaration:
            add_declarators(stmt.as<StmtVariableDeclaration>()->declarations, mode);
            break;
        case StmtKind::Expression:
            if (const auto& e = stmt.as<StmtExpression>()->expr) add(*e, mode);
            break;
        case StmtKind::Throw:
            add(*stmt.as<StmtThrow>()->argument, mode);
            break;
        case StmtKind::Block:
            for (const Stmt& inner : stmt.as<StmtBlock>()->body) add(inner, mode);
            break;
        case StmtKind::If: {
            const auto& s = *stmt.as<StmtIf>();
            add(*s.test, mode);
            add(*s.consequent, mode);
            if (s.alternate) add(*s.alternate, mode);
            break;
        }
        case StmtKind::While:
            add(*stmt.as<StmtWhile>()->test, mode);
            add(*stmt.as<StmtWhile>()->body, mode);
            break;
        case StmtKind::DoWhile:
            add(*stmt.as<StmtDoWhile>()->test, mode);
            add(*stmt.as<StmtDoWhile>()->body, mode);
            break;
        case StmtKind::With:
            add(*stmt.as<StmtWith>()->object, mode);
            add(*stmt.as<StmtWith>()->body, mode);
            break;
        case StmtKind::For: {
            const auto& s = *stmt.as<StmtFor>();
            if (s.init) {
                if (const auto* init = s.init->as<ForInitExpression>()) {
                    add(*init->expr, mode);
                } else {
                    // An initialiser that is not an expression is a declaration, and here its
                    // patterns are searched as well as its initial values.
                    add_declarators(s.init->as<ForInitDeclaration>()->declarations, mode);
                }
            }
            if (s.test) add(*s.test, mode);
            if (s.update) add(*s.update, mode);
            add(*s.body, mode);
            break;
        }
        case StmtKind::ForOf: {
            const auto& s = *stmt.as<StmtForOf>();
            add_for_target(s.left, mode);
            add(*s.right, mode);
            add(*s.body, mode);
            break;
        }
        case StmtKind::ForIn: {
            const auto& s = *stmt.as<StmtForIn>();
            add_for_target(s.left, mode);
            add(*s.right, mode);
            add(*s.body, mode);
            break;
        }
        case StmtKind::Try: {
            const auto& s = *stmt.as<StmtTry>();
            for (const Stmt& inner : s.block) add(inner, mode);
            // The catch parameter is queued between the block and the handler, where it stands in
            // the source. It is null when the clause binds nothing.
            if (s.handler_param) add(*s.handler_param, mode);
            if (s.handler)
                for (const Stmt& inner : *s.handler) add(inner, mode);
            if (s.finalizer)
                for (const Stmt& inner : *s.finalizer) add(inner, mode);
            break;
        }
        case StmtKind::Switch: {
            const auto& s = *stmt.as<StmtSwitch>();
            add(*s.discriminant, mode);
            for (const SwitchCase& c : s.cases) {
                if (c.test) add(*c.test, mode);
                for (const Stmt& inner : c.body) add(inner, mode);
            }
            break;
        }
        case StmtKind::Labelled:
            add(*stmt.as<StmtLabelled>()->body, mode);
            break;
        default:
            break;  // Empty, Break, Continue
        }
        return std::nullopt;
    }

    // A pattern both declares names and holds expressions, namely computed keys and default
    // values. Names are tested as bindings and the expressions are queued for the expression
    // visit.
    std::optional<std::string> visit(const Pattern& pattern, bool mode) {
        if (const auto* identifier = pattern.as<PatternIdentifier>()) return forbidden_binding_name(identifier->name, mode);
        if (const auto* object = pattern.as<PatternObject>()) {
            for (const ObjectPatternProperty& property : object->properties) {
                if (const Expr* key = computed_key(property.key)) add(*key, mode);
                if (property.value) add(*property.value, mode);
                if (property.default_value) add(*property.default_value, mode);
            }
            // The rest of an object pattern is a bare name without a Pattern node, so it gets an
            // item of its own kind. Testing it at once would report it ahead of the properties in
            // front of it.
            if (object->rest) add_name(*object->rest, mode);
            return std::nullopt;
        }
        // What is neither an identifier nor an object is taken to be an array pattern, without a
        // check.
        const auto& array = *pattern.as<PatternArray>();
        for (const auto& element : array.elements) {
            if (!element) continue;
            if (element->target) add(*element->target, mode);
            if (element->default_value) add(*element->default_value, mode);
        }
        // Unlike an object's rest, an array's rest is a full pattern and can nest, as in `[...[a,
        // b]]`.
        if (array.rest) add(*array.rest, mode);
        return std::nullopt;
    }

    WorkList<ForbiddenItem> m_work;
};

// ---- yield and await in parameters ----------------------------------------

struct YieldAwaitItem {
    // Exactly one of the two is set; the search tests `pattern` first.
    const Expr* expr = nullptr;
    const Pattern* pattern = nullptr;
};

// Finds the first `yield` or `await` expression in an expression or a pattern. Patterns matter for
// their computed keys and defaults: in `{[k]: a = yield}` the key `k`, the target `a` and the
// default are queued in that order. A plain identifier pattern matches neither branch and adds
// nothing.
std::optional<std::string_view> run_yield_await_search(YieldAwaitItem root) {
    WorkList<YieldAwaitItem> work(root);
    auto add_expr = [&](const Expr& e) { work.add(YieldAwaitItem{&e, nullptr}); };
    auto add_pattern = [&](const Pattern& p) { work.add(YieldAwaitItem{nullptr, &p}); };
    while (!work.empty()) {
        const YieldAwaitItem item = work.pop();
        if (item.pattern != nullptr) {
            const Pattern& pattern = *item.pattern;
            if (const auto* object = pattern.as<PatternObject>()) {
                for (const ObjectPatternProperty& property : object->properties) {
                    if (const Expr* key = computed_key(property.key)) add_expr(*key);
                    if (property.value) add_pattern(*property.value);
                    if (property.default_value) add_expr(*property.default_value);
                }
            } else if (const auto* array = pattern.as<PatternArray>()) {
                for (const auto& element : array->elements) {
                    if (!element) continue;
                    if (element->target) add_pattern(*element->target);
                    if (element->default_value) add_expr(*element->default_value);
                }
                // The rest element is a parameter's own binding too:
                // `function* g([...[a = yield]]) {}` is refused like the
                // other elements.
                if (array->rest) add_pattern(*array->rest);
            }
            work.order();
            continue;
        }
        const Expr& expr = *item.expr;
        switch (expr.kind()) {
        case ExprKind::Yield: return "a 'yield' expression";
        case ExprKind::Await: return "an 'await' expression";
        // Functions of every form are stepped over here, arrows and their parameters included,
        // which differs from the other two searches.
        case ExprKind::Function: continue;
        // Passing true takes field initialisers along with the heritage and the computed keys.
        case ExprKind::Class: for_each_class_expr(*expr.as<ExprClass>(), true, add_expr); break;
        default: for_each_common_child(expr, add_expr); break;
        }
        work.order();
    }
    return std::nullopt;
}

// Builds the message shared by the two redeclaration checks, for `switch` cases and for a pattern
// against a body.
std::string already_declared(std::string_view name) {
    return "Identifier '" + std::string(name) + "' has already been declared";
}

// Whether a labelled statement's body, looking through directly nested
// labels, is a loop.
bool labels_loop(const Stmt& body) {
    // In `a: b: while (x) {}` the body of `a` is the label `b`; following the chain reaches the
    // loop, so `continue a` is as valid as `continue b`.
    const Stmt* stmt = &body;
    while (const auto* labelled = stmt->as<StmtLabelled>()) stmt = labelled->body.get();
    switch (stmt->kind()) {
    case StmtKind::While:
    case StmtKind::DoWhile:
    case StmtKind::For:
    case StmtKind::ForOf:
    case StmtKind::ForIn:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Appends to `names` in source order without clearing it, and keeps repeats for the caller to
// judge: `[a, {x: b, ...c}, ...d]` adds a, b, c, d. The entries are views into the pattern, so it
// must outlive them. Default values and computed keys bind nothing and are not visited.
void collect_bound_names(const Pattern& pattern, std::vector<std::string_view>& names) {
    struct Item {
        const Pattern* pattern = nullptr;
        std::string_view rest_name;  // an object pattern's rest, when pattern is null
    };
    WorkList<Item> work(Item{&pattern, {}});
    while (!work.empty()) {
        const Item item = work.pop();
        if (item.pattern == nullptr) {
            // A null pattern marks an object's rest name. It is queued instead of being appended
            // directly so that it lands after the names of the properties before it.
            names.push_back(item.rest_name);
            continue;
        }
        if (const auto* identifier = item.pattern->as<PatternIdentifier>()) {
            names.push_back(identifier->name);
            continue;
        }
        if (const auto* array = item.pattern->as<PatternArray>()) {
            for (const auto& element : array->elements)
                if (element && element->target) work.add(Item{element->target.get(), {}});
            if (array->rest) work.add(Item{array->rest.get(), {}});
        } else {
            // The remaining kind is an object pattern, dereferenced without a check. The property
            // key is not a binding: in `{x: b}` only `b` is collected.
            const auto& object = *item.pattern->as<PatternObject>();
            for (const ObjectPatternProperty& property : object.properties)
                if (property.value) work.add(Item{property.value.get(), {}});
            if (object.rest) work.add(Item{nullptr, *object.rest});
        }
        work.order();
    }
}

// Stops at the first repeat; an empty list answers false. The set holds views, so the names are
// not copied.
bool has_duplicate_names(const std::vector<std::string_view>& names) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(names.size());
    for (const std::string_view name : names)
        if (!seen.insert(name).second) return true;
    return false;
}

// Matches a bare identifier only: `arguments[0]` is a member expression and answers false.
bool is_eval_or_arguments(const Expr& expr) {
    const auto* identifier = expr.as<ExprIdentifier>();
    return identifier != nullptr && (identifier->name == "eval" || identifier->name == "arguments");
}

// Empty means nothing was found. With `look_for_arguments` the answer is whichever of the two
// comes up first, not necessarily the `super` call.
std::optional<std::string_view> find_super_call(const Expr& expr, bool look_for_arguments) {
    return run_super_search(SuperItem{&expr, nullptr}, look_for_arguments);
}

std::optional<std::string_view> find_super_call_in_statement(const Stmt& stmt, bool look_for_arguments) {
    return run_super_search(SuperItem{nullptr, &stmt}, look_for_arguments);
}

// `block_mode` is the mode the root starts in. Pass true for a statement that stands directly in
// the block and false for code already inside an arrow function there.
std::optional<std::string> find_forbidden_in_static_block(const Stmt& stmt, bool block_mode) {
    return ForbiddenSearch({ForbiddenItem::Kind::Stmt, block_mode, &stmt, {}}).run();
}

std::optional<std::string> find_forbidden_in_class_expr(const Expr& expr, bool block_mode) {
    return ForbiddenSearch({ForbiddenItem::Kind::Expr, block_mode, &expr, {}}).run();
}

std::optional<std::string> find_forbidden_in_static_block_pattern(const Pattern& pattern, bool block_mode) {
    return ForbiddenSearch({ForbiddenItem::Kind::Pattern, block_mode, &pattern, {}}).run();
}

// Recurses on statements only, which the parser's nesting limit bounds;
// expressions are never entered.
std::optional<std::string> check_static_block_break_continue(const Stmt& stmt, std::vector<StaticBlockLabel>& labels,
                                                             bool in_loop, bool in_switch) {
    // The pointer refers into `labels` and may dangle after the next push_back, so it is used
    // right away and not kept across a recursive call.
    auto find_label = [&](std::string_view name) -> const StaticBlockLabel* {
        for (const StaticBlockLabel& label : labels)
            if (label.name == name) return &label;
        return nullptr;
    };
    // Checks statements that share one context and stops at the first message. The flags are
    // parameters because a switch changes one of them for its cases.
    auto check_list = [&](const std::vector<Stmt>& list, bool loop, bool sw) -> std::optional<std::string> {
        for (const Stmt& inner : list)
            if (auto message = check_static_block_break_continue(inner, labels, loop, sw)) return message;
        return std::nullopt;
    };
    switch (stmt.kind()) {
    case StmtKind::Break: {
        const auto& label = stmt.as<StmtBreak>()->label;
        if (label) {
            // Any enclosing label will do for `break`, whether or not it names a loop: `a: { break
            // a; }` passes even outside a loop or switch.
            if (find_label(*label) == nullptr)
                return "an undefined 'break' target '" + *label + "' in a class static block";
        } else if (!in_loop && !in_switch) {
            return std::string("a 'break' outside a loop or switch in a class static block");
        }
        return std::nullopt;
    }
    case StmtKind::Continue: {
        const auto& label = stmt.as<StmtContinue>()->label;
        if (label) {
            const StaticBlockLabel* target = find_label(*label);
            // `continue` needs a label that names a loop, so `a: { continue a; }` is refused
            // although `a` is in scope.
            if (target == nullptr || !target->names_loop)
                return "an undefined 'continue' target '" + *label + "' in a class static block";
        } else if (!in_loop) {
            return std::string("a 'continue' outside a loop in a class static block");
        }
        return std::nullopt;
    }
    case StmtKind::Labelled: {
        const auto& labelled = *stmt.as<StmtLabelled>();
        // Only enclosing labels are in the list, so `a: a: ;` is a duplicate while `a: ; a: ;` is
        // not.
        if (find_label(labelled.label) != nullptr)
            return "duplicate label '" + labelled.label + "' in a class static block";
        // The label is in scope for its own body alone. The pop below must run whether or not the
        // body had a fault, which is why the message is held in a variable first; the caller gets
        // `labels` back as it was.
        labels.push_back(StaticBlockLabel{labelled.label, labels_loop(*labelled.body)});
        auto message = check_static_block_break_continue(*labelled.body, labels, in_loop, in_switch);
        labels.pop_back();
        return message;
    }
    case StmtKind::While:
        // A loop turns `in_loop` on for its body and passes `in_switch` through. Neither flag is
        // turned off further down, since functions, which would reset them, are not entered.
        return check_static_block_break_continue(*stmt.as<StmtWhile>()->body, labels, true, in_switch);
    case StmtKind::DoWhile:
        return check_static_block_break_continue(*stmt.as<StmtDoWhile>()->body, labels, true, in_switch);
    case StmtKind::For:
        return check_static_block_break_continue(*stmt.as<StmtFor>()->body, labels, true, in_switch);
    case StmtKind::ForOf:
        return check_static_block_break_continue(*stmt.as<StmtForOf>()->body, labels, true, in_switch);
    case StmtKind::ForIn:
        return check_static_block_break_continue(*stmt.as<StmtForIn>()->body, labels, true, in_switch);
    case StmtKind::Switch:
        // The cases may `break`, so `in_switch` is on; `in_loop` keeps its value, which lets a
        // `continue` reach a loop around the switch.
        for (const SwitchCase& c : stmt.as<StmtSwitch>()->cases)
            if (auto message = check_list(c.body, in_loop, true)) return message;
        return std::nullopt;
    case StmtKind::Block:
        return check_list(stmt.as<StmtBlock>()->body, in_loop, in_switch);
    case StmtKind::If: {
        const auto& s = *stmt.as<StmtIf>();
        if (auto message = check_static_block_break_continue(*s.consequent, labels, in_loop, in_switch))
            return message;
        if (s.alternate) return check_static_block_break_continue(*s.alternate, labels, in_loop, in_switch);
        return std::nullopt;
    }
    case StmtKind::Try: {
        const auto& s = *stmt.as<StmtTry>();
        if (auto message = check_list(s.block, in_loop, in_switch)) return message;
        if (s.handler)
            if (auto message = check_list(*s.handler, in_loop, in_switch)) return message;
        if (s.finalizer) return check_list(*s.finalizer, in_loop, in_switch);
        return std::nullopt;
    }
    default:
        // The remaining kinds are accepted without looking inside; function and class declarations
        // among them have jump targets of their own.
        return std::nullopt;
    }
}

// All cases of a switch share one scope, so names are gathered across the whole list before
// anything is compared. Two rules are checked in turn: lexical names may not repeat, and none may
// also be var-declared. A fault in the first is reported ahead of one in the second.
std::optional<std::string> check_switch_redeclaration(const std::vector<SwitchCase>& cases, bool strict) {
    struct LexicalName {
        std::string_view name;
        // True for a function that is neither a generator nor async, the one sort that may repeat
        // in sloppy code.
        bool plain_function = false;
    };
    std::vector<LexicalName> lexical;
    std::vector<std::string_view> bound;
    for (const SwitchCase& c : cases) {
        for (const Stmt& stmt : c.body) {
            if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
                // `var` names are not lexical; they are collected in the second half.
                if (declaration->kind == DeclKind::Var) continue;
                for (const Declarator& declarator : declaration->declarations) {
                    // The buffer is reused between declarators, and collect_bound_names appends,
                    // so it has to be emptied first.
                    bound.clear();
                    if (declarator.target) collect_bound_names(*declarator.target, bound);
                    for (const std::string_view name : bound) lexical.push_back({name, false});
                }
            } else if (const auto* function = stmt.as<StmtFunctionDeclaration>()) {
                lexical.push_back({function->name, !function->is_generator && !function->is_async});
            } else if (const auto* cls = stmt.as<StmtClassDeclaration>()) {
                if (cls->name) lexical.push_back({*cls->name, false});
            }
        }
    }

    // For each name: whether an earlier entry of it is not a plain function.
    std::unordered_map<std::string_view, bool> earlier_non_plain;
    for (const LexicalName& entry : lexical) {
        const auto found = earlier_non_plain.find(entry.name);
        if (found != earlier_non_plain.end()) {
            // A repeat passes only in sloppy code with both entries plain functions. `function
            // f(){}` twice stores false and then passes; `let f` followed by `function f(){}`
            // stores true and is refused; `function f(){}` followed by `let f` is refused because
            // the later entry is not plain.
            if (strict || !entry.plain_function || found->second) return already_declared(entry.name);
            // The stored flag needs no update: getting here means that both the earlier and this
            // entry are plain functions, so false is still right.
            continue;
        }
        earlier_non_plain.emplace(entry.name, !entry.plain_function);
    }

    // Done as a pass of its own because the clash does not depend on order: a `var` in one case
    // conflicts with a `let` in an earlier or a later one.
    std::vector<std::string_view> var_names;
    for (const SwitchCase& c : cases)
        for (const Stmt& stmt : c.body) collect_var_declared_names(stmt, var_names);
    const std::unordered_set<std::string_view> var_set(var_names.begin(), var_names.end());
    // Walks the lexical list rather than the set, so the name reported is the first in source
    // order and not one picked by hash order.
    for (const LexicalName& entry : lexical)
        if (var_set.contains(entry.name)) return already_declared(entry.name);
    return std::nullopt;
}

// First refuses a pattern that binds a name twice, such as `[a, a]`, then a `var` in the body that
// repeats one of the pattern's names. The sets hold views into both trees, while the answer is a
// string of its own.
std::optional<std::string> check_lexical_redeclaration(const Pattern& pattern, const Stmt& body) {
    std::vector<std::string_view> names;
    collect_bound_names(pattern, names);
    std::unordered_set<std::string_view> bound;
    for (const std::string_view name : names)
        if (!bound.insert(name).second) return already_declared(name);
    std::vector<std::string_view> var_names;
    collect_var_declared_names(body, var_names);
    for (const std::string_view name : var_names)
        if (bound.contains(name)) return already_declared(name);
    return std::nullopt;
}

// The root itself is tested too, so passing a `yield` expression directly is a match. The answer
// views a literal and may outlive `expr`.
std::optional<std::string_view> find_yield_or_await_expr(const Expr& expr) {
    return run_yield_await_search(YieldAwaitItem{&expr, nullptr});
}

std::optional<std::string_view> find_yield_or_await_pattern(const Pattern& pattern) {
    return run_yield_await_search(YieldAwaitItem{nullptr, &pattern});
}

}  // namespace js
