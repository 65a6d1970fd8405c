// Scope analysis over a finished program (see scope_analysis.hpp for the
// contract with the interpreter's environments).
//
// The resolver keeps, per name, the stack of scopes that declare it, so an
// identifier finds its innermost binding in constant time. Work items are
// taken from an explicit stack; a construct schedules its parts in the
// order they are to be visited, with scope pushes and pops and the raising
// and lowering of the unresolved-region counter as items of their own.

#include "parser/scope_analysis.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parser/early_errors.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

using Names = std::vector<std::string_view>;

bool is_lexical(DeclKind kind) { return kind != DeclKind::Var; }

const Stmt& unlabelled(const Stmt& stmt) {
    const Stmt* at = &stmt;
    while (const auto* labelled = at->as<StmtLabelled>()) at = labelled->body.get();
    return *at;
}

void declarator_names(const std::vector<Declarator>& declarators, Names& out) {
    for (const Declarator& declarator : declarators)
        if (declarator.target) collect_bound_names(*declarator.target, out);
}

// The lexical names a statement list declares directly (labelled
// statements are not looked into).
void lexical_names(const std::vector<Stmt>& statements, Names& out) {
    for (const Stmt& stmt : statements) {
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
            if (is_lexical(declaration->kind)) declarator_names(declaration->declarations, out);
        } else if (const auto* function = stmt.as<StmtFunctionDeclaration>()) {
            out.push_back(function->name);
        } else if (const auto* klass = stmt.as<StmtClassDeclaration>()) {
            if (klass->name) out.push_back(*klass->name);
        }
    }
}

// The names a statement list declares with let, const, using or class:
// the ones that start uninitialised when its scope begins.
void uninitialised_names(const std::vector<Stmt>& statements, Names& out) {
    for (const Stmt& stmt : statements) {
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
            if (is_lexical(declaration->kind)) declarator_names(declaration->declarations, out);
        } else if (const auto* klass = stmt.as<StmtClassDeclaration>()) {
            if (klass->name) out.push_back(*klass->name);
        }
    }
}

bool has_lexical_declaration(const std::vector<Stmt>& statements) {
    for (const Stmt& stmt : statements) {
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
            if (is_lexical(declaration->kind)) return true;
        } else if (stmt.is<StmtFunctionDeclaration>() || stmt.is<StmtClassDeclaration>()) {
            return true;
        }
    }
    return false;
}

// The activation's names in binding order: "arguments" (not for arrows),
// parameters, then what hoisting the body declares.
Names function_scope_names(const std::vector<Param>& params, const std::vector<Stmt>& body, bool is_arrow) {
    Names names;
    if (!is_arrow) names.emplace_back("arguments");
    for (const Param& param : params)
        if (param.pattern) collect_bound_names(*param.pattern, names);
    for (const Stmt& outer : body) {
        const Stmt& stmt = unlabelled(outer);
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
            declarator_names(declaration->declarations, names);
        } else if (const auto* function = stmt.as<StmtFunctionDeclaration>()) {
            names.push_back(function->name);
        } else if (const auto* klass = stmt.as<StmtClassDeclaration>()) {
            if (klass->name) names.push_back(*klass->name);
        } else {
            collect_nested_var_names(stmt, names);
        }
    }
    return names;
}

class ScopeResolver {
public:
    void run(std::vector<Stmt>& program) {
        schedule_statements(program);
        drain();
    }

private:
    // A statement list is one item that visits its statements in turn
    // (`next` is the one to visit), not an item per statement: a script of
    // a million statements must not queue a million items up front.
    struct Task {
        // PushFunction: a Push that opens a function's own scope. Ready: the
        // declaration of `names` in the innermost scope has run.
        enum class Kind : std::uint8_t {
            Stmt, Statements, Expr, Pattern, Push, PushFunction, Pop, Raise, Lower, Ready
        };
        Kind kind;
        void* node = nullptr;
        Names names;  // Push, Ready
        std::size_t next = 0;  // Statements
        bool stepped = false;  // PushFunction: a generator's or async function's scope
        // Push: the names that start uninitialised when the scope begins.
        Names pending;
        // PushFunction: a function declaration, made when the scope around
        // it begins, so its body may run before anything written above it.
        bool hoisted = false;
        // Push: no name of the scope is ever taken as initialised (a switch,
        // whose cases may be entered past a declaration; a class's name).
        bool sealed = false;
    };
    // Where a name is bound: the scope's depth in the stack and the slot.
    // `ready`: the binding is initialised before anything the walk visits
    // from here on (in the same activation of the scope) can run.
    struct Binding {
        std::uint32_t depth;
        std::uint32_t slot;
        bool ready = true;
    };
    struct Scope {
        Names names;  // distinct, in slot order
        // Inside a generator's or async function's own body (not a
        // function nested in it): run by the stepper.
        bool stepped = false;
        bool hoisted = false;  // see Task
        bool sealed = false;   // see Task
    };

    // Work is pushed in reverse so that it is taken in the order written.
    // Every construct collects its items in `batch` first.
    void flush(std::vector<Task>& batch) {
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) m_work.push_back(std::move(*it));
        batch.clear();
    }
    static Task stmt_task(Stmt& stmt) { return Task{Task::Kind::Stmt, &stmt, {}}; }
    static Task expr_task(Expr& expr) { return Task{Task::Kind::Expr, &expr, {}}; }
    static Task pattern_task(Pattern& pattern) { return Task{Task::Kind::Pattern, &pattern, {}}; }
    static Task push_task(Names names) { return Task{Task::Kind::Push, nullptr, std::move(names)}; }
    // A scope whose names all start uninitialised.
    static Task pending_push_task(Names names, bool sealed) {
        Task task = push_task(names);
        task.pending = std::move(names);
        task.sealed = sealed;
        return task;
    }
    static Task ready_task(Names names) { return Task{Task::Kind::Ready, nullptr, std::move(names)}; }
    static Task marker(Task::Kind kind) { return Task{kind, nullptr, {}}; }

    // The expressions whose visit schedules no further work.
    static bool is_leaf_expr(const Expr& expr) {
        switch (expr.kind()) {
        case ExprKind::Identifier:
        case ExprKind::Number:
        case ExprKind::BigInt:
        case ExprKind::String:
        case ExprKind::RegExp:
        case ExprKind::Boolean:
        case ExprKind::Null:
        case ExprKind::This:
        case ExprKind::NewTarget:
        case ExprKind::Super: return true;
        default: return false;
        }
    }
    static void add_expr(std::vector<Task>& batch, Box<Expr>& expr) {
        if (expr) batch.push_back(expr_task(*expr));
    }
    static void add_statements(std::vector<Task>& batch, std::vector<Stmt>& statements) {
        if (!statements.empty()) batch.push_back(Task{Task::Kind::Statements, &statements, {}});
    }
    // A block, try block, catch body or finally block.
    static void add_block(std::vector<Task>& batch, std::vector<Stmt>& statements) {
        if (!has_lexical_declaration(statements)) {
            add_statements(batch, statements);
            return;
        }
        Names names;
        lexical_names(statements, names);
        Task push = push_task(std::move(names));
        // Function declarations are made as the block begins.
        uninitialised_names(statements, push.pending);
        batch.push_back(std::move(push));
        add_statements(batch, statements);
        batch.push_back(marker(Task::Kind::Pop));
    }
    static void add_function(std::vector<Task>& batch, std::vector<Param>& params, std::vector<Stmt>& body,
                             bool is_arrow, bool stepped, bool hoisted = false) {
        Task push{Task::Kind::PushFunction, nullptr, function_scope_names(params, body, is_arrow), 0, stepped};
        // "arguments", the parameters and the var and function names are
        // initialised before the body runs, and nothing else reads them.
        uninitialised_names(body, push.pending);
        push.hoisted = hoisted;
        batch.push_back(std::move(push));
        batch.push_back(marker(Task::Kind::Raise));
        for (Param& param : params) {
            if (param.pattern) batch.push_back(pattern_task(*param.pattern));
            add_expr(batch, param.default_value);
        }
        batch.push_back(marker(Task::Kind::Lower));
        add_statements(batch, body);
        batch.push_back(marker(Task::Kind::Pop));
    }
    static void add_computed_key(std::vector<Task>& batch, PropName& key) {
        if (auto* computed = key.as<PropNameComputed>()) add_expr(batch, computed->expr);
    }
    static void add_class(std::vector<Task>& batch, ClassDef& def) {
        add_expr(batch, def.heritage);
        if (def.name) batch.push_back(pending_push_task(Names{*def.name}, true));
        for (ClassMember& member : def.members) {
            if (auto* method = member.as<ClassMemberMethod>()) {
                batch.push_back(marker(Task::Kind::Raise));
                add_computed_key(batch, method->key);
                batch.push_back(marker(Task::Kind::Lower));
                add_function(batch, method->params, method->body, false, method->is_generator || method->is_async);
            } else if (auto* field = member.as<ClassMemberField>()) {
                batch.push_back(marker(Task::Kind::Raise));
                add_computed_key(batch, field->key);
                add_expr(batch, field->value);
                batch.push_back(marker(Task::Kind::Lower));
            } else if (auto* accessor = member.as<ClassMemberAccessor>()) {
                batch.push_back(marker(Task::Kind::Raise));
                add_computed_key(batch, accessor->key);
                batch.push_back(marker(Task::Kind::Lower));
                add_expr(batch, accessor->function);
            } else if (auto* block = member.as<ClassMemberStaticBlock>()) {
                batch.push_back(marker(Task::Kind::Raise));
                add_statements(batch, block->body);
                batch.push_back(marker(Task::Kind::Lower));
            }
        }
        if (def.name) batch.push_back(marker(Task::Kind::Pop));
    }
    static void add_declarators(std::vector<Task>& batch, std::vector<Declarator>& declarators) {
        for (Declarator& declarator : declarators) {
            if (declarator.target) batch.push_back(pattern_task(*declarator.target));
            add_expr(batch, declarator.init);
        }
    }

    void schedule_statements(std::vector<Stmt>& statements) {
        std::vector<Task> batch;
        add_statements(batch, statements);
        flush(batch);
    }

    void drain() {
        while (!m_work.empty()) {
            if (Task& top = m_work.back(); top.kind == Task::Kind::Statements) {
                // The rest of the list waits, in place, under the statement's
                // own items.
                auto& statements = *static_cast<std::vector<Stmt>*>(top.node);
                Stmt& stmt = statements[top.next];
                if (++top.next == statements.size()) m_work.pop_back();
                visit(stmt);
                continue;
            }
            Task task = std::move(m_work.back());
            m_work.pop_back();
            switch (task.kind) {
            case Task::Kind::Stmt: visit(*static_cast<Stmt*>(task.node)); break;
            case Task::Kind::Statements: break;  // taken above
            case Task::Kind::Expr: visit(*static_cast<Expr*>(task.node)); break;
            case Task::Kind::Pattern: visit(*static_cast<Pattern*>(task.node)); break;
            case Task::Kind::Push: push_scope(task, in_stepped_body()); break;
            case Task::Kind::PushFunction:
                push_scope(task, task.stepped);
                // The first function inside a region left unresolved
                // resolves the names its own scopes bind.
                if (!m_floors.empty() && m_floors.back() == k_unresolved)
                    m_floors.back() = static_cast<std::uint32_t>(m_scopes.size() - 1);
                break;
            case Task::Kind::Pop:
                if (!m_floors.empty() && m_floors.back() == m_scopes.size() - 1) m_floors.back() = k_unresolved;
                pop_scope();
                break;
            case Task::Kind::Raise: m_floors.push_back(k_unresolved); break;
            case Task::Kind::Lower: m_floors.pop_back(); break;
            case Task::Kind::Ready: mark_ready(task.names); break;
            }
        }
    }

    bool in_stepped_body() const { return !m_scopes.empty() && m_scopes.back().stepped; }

    void push_scope(Task& task, bool stepped) {
        const auto depth = static_cast<std::uint32_t>(m_scopes.size());
        Scope scope;
        scope.stepped = stepped;
        scope.hoisted = task.hoisted;
        scope.sealed = task.sealed;
        for (std::string_view name : task.names) {
            std::vector<Binding>& bound = m_visible[name];
            if (!bound.empty() && bound.back().depth == depth) continue;  // first occurrence keeps its slot
            bound.push_back(Binding{depth, static_cast<std::uint32_t>(scope.names.size())});
            scope.names.push_back(name);
        }
        // A name declared both ways (`arguments` and a `let arguments`)
        // starts uninitialised: the lexical declaration replaces it.
        for (std::string_view name : task.pending) m_visible[name].back().ready = false;
        m_scopes.push_back(std::move(scope));
    }

    // The declaration of `names` in the innermost scope has run: a use the
    // walk meets later reads them initialised, unless it runs in a function
    // made before that point (see resolve).
    void mark_ready(const Names& names) {
        if (m_scopes.empty() || m_scopes.back().sealed) return;
        const auto innermost = static_cast<std::uint32_t>(m_scopes.size() - 1);
        // Statements in a region left unresolved (a static block) declare in
        // a record the analysis has no scope for: the innermost scope is not
        // theirs.
        if (!m_floors.empty() && (m_floors.back() == k_unresolved || innermost < m_floors.back())) return;
        for (std::string_view name : names) {
            auto found = m_visible.find(name);
            if (found == m_visible.end() || found->second.empty()) continue;
            Binding& binding = found->second.back();
            if (binding.depth == innermost) binding.ready = true;
        }
    }

    // Whether a use that resolves to `binding` always finds it initialised:
    // the walk met the use after the declaration ran, and no function on the
    // way from the use to the binding's scope is a declaration (made when
    // its scope begins, so callable before the declaration). A function
    // expression the walk meets after the declaration is made after it.
    bool is_plain(const Binding& binding) const {
        if (!binding.ready) return false;
        for (std::size_t depth = m_scopes.size() - 1; depth > binding.depth; --depth)
            if (m_scopes[depth].hoisted) return false;
        return true;
    }

    void pop_scope() {
        for (std::string_view name : m_scopes.back().names) {
            // An emptied entry stays, with its capacity, for the next scope
            // that binds the name.
            m_visible.find(name)->second.pop_back();
        }
        m_scopes.pop_back();
    }

    void resolve(ExprIdentifier& identifier) { identifier.slot = resolve(identifier.name); }
    std::optional<BindingSlot> resolve(std::string_view name) const {
        // Without a scope nothing is visible (program-level names stay
        // unresolved), and no name need be looked up.
        if (m_scopes.empty() || (!m_floors.empty() && m_floors.back() == k_unresolved)) return std::nullopt;
        auto found = m_visible.find(name);
        if (found == m_visible.end() || found->second.empty()) return std::nullopt;
        const Binding& binding = found->second.back();
        // Inside a region left unresolved, only a function's own records
        // are laid out as the analysis sees them.
        if (!m_floors.empty() && binding.depth < m_floors.back()) return std::nullopt;
        const auto innermost = static_cast<std::uint32_t>(m_scopes.size() - 1);
        return BindingSlot{innermost - binding.depth, binding.slot, is_plain(binding)};
    }

    void visit(Stmt& stmt) {
        std::vector<Task>& batch = m_batch;
        switch (stmt.kind()) {
        case StmtKind::Expression: {
            // A name or literal is visited at once: it schedules nothing.
            Box<Expr>& expr = stmt.as<StmtExpression>()->expr;
            if (expr && is_leaf_expr(*expr)) {
                visit(*expr);
                return;
            }
            add_expr(batch, expr);
            break;
        }
        case StmtKind::Throw: add_expr(batch, stmt.as<StmtThrow>()->argument); break;
        case StmtKind::Return: add_expr(batch, stmt.as<StmtReturn>()->argument); break;
        case StmtKind::Empty:
        case StmtKind::Break:
        case StmtKind::Continue: break;
        case StmtKind::VariableDeclaration: {
            auto& declaration = *stmt.as<StmtVariableDeclaration>();
            add_declarators(batch, declaration.declarations);
            if (is_lexical(declaration.kind)) {
                Names names;
                declarator_names(declaration.declarations, names);
                batch.push_back(ready_task(std::move(names)));
            }
            break;
        }
        case StmtKind::FunctionDeclaration: {
            auto& function = *stmt.as<StmtFunctionDeclaration>();
            add_function(batch, function.params, function.body, false, function.is_generator || function.is_async,
                         true);
            break;
        }
        case StmtKind::ClassDeclaration: {
            auto& klass = *stmt.as<StmtClassDeclaration>();
            add_class(batch, klass);
            if (klass.name) batch.push_back(ready_task(Names{*klass.name}));
            break;
        }
        case StmtKind::Block: add_block(batch, stmt.as<StmtBlock>()->body); break;
        case StmtKind::If: {
            auto& s = *stmt.as<StmtIf>();
            add_expr(batch, s.test);
            batch.push_back(stmt_task(*s.consequent));
            if (s.alternate) batch.push_back(stmt_task(*s.alternate));
            break;
        }
        case StmtKind::While: {
            auto& s = *stmt.as<StmtWhile>();
            add_expr(batch, s.test);
            batch.push_back(stmt_task(*s.body));
            break;
        }
        case StmtKind::DoWhile: {
            auto& s = *stmt.as<StmtDoWhile>();
            batch.push_back(stmt_task(*s.body));
            add_expr(batch, s.test);
            break;
        }
        case StmtKind::With: {
            auto& s = *stmt.as<StmtWith>();
            add_expr(batch, s.object);
            batch.push_back(push_task({}));
            batch.push_back(marker(Task::Kind::Raise));
            batch.push_back(stmt_task(*s.body));
            batch.push_back(marker(Task::Kind::Lower));
            batch.push_back(marker(Task::Kind::Pop));
            break;
        }
        case StmtKind::For: add_for(batch, *stmt.as<StmtFor>()); break;
        case StmtKind::ForOf: {
            auto& s = *stmt.as<StmtForOf>();
            add_for_in_of(batch, s.left, s.kind, s.right, *s.body, in_stepped_body());
            break;
        }
        case StmtKind::ForIn: {
            auto& s = *stmt.as<StmtForIn>();
            add_for_in_of(batch, s.left, s.kind, s.right, *s.body, in_stepped_body());
            break;
        }
        case StmtKind::Try: {
            auto& s = *stmt.as<StmtTry>();
            add_block(batch, s.block);
            if (s.handler) {
                Names names;
                if (s.handler_param) collect_bound_names(*s.handler_param, names);
                batch.push_back(push_task(std::move(names)));
                add_block(batch, *s.handler);
                batch.push_back(marker(Task::Kind::Pop));
            }
            if (s.finalizer) add_block(batch, *s.finalizer);
            break;
        }
        case StmtKind::Switch: {
            auto& s = *stmt.as<StmtSwitch>();
            add_expr(batch, s.discriminant);
            Names names;
            for (SwitchCase& c : s.cases) lexical_names(c.body, names);
            batch.push_back(pending_push_task(std::move(names), true));
            for (SwitchCase& c : s.cases) {
                add_expr(batch, c.test);
                add_statements(batch, c.body);
            }
            batch.push_back(marker(Task::Kind::Pop));
            break;
        }
        case StmtKind::Labelled: batch.push_back(stmt_task(*stmt.as<StmtLabelled>()->body)); break;
        }
        flush(batch);
    }

    static void add_for(std::vector<Task>& batch, StmtFor& s) {
        Names names;
        if (s.init) {
            if (auto* declaration = s.init->as<ForInitDeclaration>())
                if (is_lexical(declaration->kind)) declarator_names(declaration->declarations, names);
        }
        Names declared = names;
        batch.push_back(pending_push_task(std::move(names), false));
        if (s.init) {
            if (auto* declaration = s.init->as<ForInitDeclaration>()) {
                add_declarators(batch, declaration->declarations);
            } else if (auto* expression = s.init->as<ForInitExpression>()) {
                add_expr(batch, expression->expr);
            }
        }
        // Every later iteration's record is a copy of an initialised one.
        if (!declared.empty()) batch.push_back(ready_task(std::move(declared)));
        add_expr(batch, s.test);
        add_expr(batch, s.update);
        batch.push_back(stmt_task(*s.body));
        batch.push_back(marker(Task::Kind::Pop));
    }

    static void add_for_in_of(std::vector<Task>& batch, ForTarget& left, std::optional<DeclKind> kind,
                              Box<Expr>& right, Stmt& body, bool stepped) {
        auto* pattern = left.as<ForTargetPattern>();
        Names names;
        if (kind && is_lexical(*kind) && pattern && pattern->pattern) collect_bound_names(*pattern->pattern, names);
        const bool right_inside = kind == DeclKind::Let || kind == DeclKind::Const;
        // Each iteration's record is bound before its body runs.
        Names declared = names;
        if (right_inside) {
            batch.push_back(pending_push_task(std::move(names), false));
            // The stepper evaluates a head that suspends before it makes the
            // head's record, so there its names are looked up by name.
            if (stepped) batch.push_back(marker(Task::Kind::Raise));
            add_expr(batch, right);
            if (stepped) batch.push_back(marker(Task::Kind::Lower));
        } else {
            add_expr(batch, right);
            batch.push_back(pending_push_task(std::move(names), false));
        }
        if (pattern) {
            batch.push_back(marker(Task::Kind::Raise));
            if (pattern->pattern) batch.push_back(pattern_task(*pattern->pattern));
            batch.push_back(marker(Task::Kind::Lower));
        } else if (auto* target = left.as<ForTargetExpression>()) {
            add_expr(batch, target->expr);
        }
        if (!declared.empty()) batch.push_back(ready_task(std::move(declared)));
        batch.push_back(stmt_task(body));
        batch.push_back(marker(Task::Kind::Pop));
    }

    void visit(Expr& expr) {
        std::vector<Task>& batch = m_batch;
        switch (expr.kind()) {
        case ExprKind::Identifier: resolve(*expr.as<ExprIdentifier>()); return;
        case ExprKind::Number:
        case ExprKind::BigInt:
        case ExprKind::String:
        case ExprKind::RegExp:
        case ExprKind::Boolean:
        case ExprKind::Null:
        case ExprKind::This:
        case ExprKind::NewTarget:
        case ExprKind::Super: return;
        case ExprKind::Template:
            for (Expr& part : expr.as<ExprTemplate>()->exprs) batch.push_back(expr_task(part));
            break;
        case ExprKind::TaggedTemplate: {
            auto& e = *expr.as<ExprTaggedTemplate>();
            add_expr(batch, e.tag);
            for (Expr& part : e.exprs) batch.push_back(expr_task(part));
            break;
        }
        case ExprKind::Object:
            for (ObjectMember& member : expr.as<ExprObject>()->members) {
                if (auto* pair = member.as<ObjectMemberKeyValue>()) {
                    add_computed_key(batch, pair->key);
                    add_expr(batch, pair->value);
                } else if (auto* spread = member.as<ObjectMemberSpread>()) {
                    add_expr(batch, spread->argument);
                } else if (auto* accessor = member.as<ObjectMemberAccessor>()) {
                    add_computed_key(batch, accessor->key);
                    add_expr(batch, accessor->function);
                }
            }
            break;
        case ExprKind::Array:
            for (Box<Expr>& element : expr.as<ExprArray>()->elements) add_expr(batch, element);
            break;
        case ExprKind::Member: {
            auto& e = *expr.as<ExprMember>();
            add_expr(batch, e.object);
            if (auto* computed = e.property.as<MemberPropComputed>()) add_expr(batch, computed->expr);
            break;
        }
        case ExprKind::Function: {
            auto& e = *expr.as<ExprFunction>();
            // A named function expression's record of its own name.
            const bool binds_name = e.name && e.form == FunctionForm::Normal;
            if (binds_name) batch.push_back(push_task(Names{*e.name}));
            add_function(batch, e.params, e.body, e.form == FunctionForm::Arrow, e.is_generator || e.is_async);
            if (binds_name) batch.push_back(marker(Task::Kind::Pop));
            break;
        }
        case ExprKind::Call: {
            auto& e = *expr.as<ExprCall>();
            add_expr(batch, e.callee);
            for (Expr& argument : e.arguments) batch.push_back(expr_task(argument));
            break;
        }
        case ExprKind::New: {
            auto& e = *expr.as<ExprNew>();
            add_expr(batch, e.callee);
            for (Expr& argument : e.arguments) batch.push_back(expr_task(argument));
            break;
        }
        case ExprKind::Unary: add_expr(batch, expr.as<ExprUnary>()->operand); break;
        case ExprKind::Update: add_expr(batch, expr.as<ExprUpdate>()->operand); break;
        case ExprKind::Spread: add_expr(batch, expr.as<ExprSpread>()->argument); break;
        case ExprKind::Await: add_expr(batch, expr.as<ExprAwait>()->argument); break;
        case ExprKind::Binary: {
            auto& e = *expr.as<ExprBinary>();
            add_expr(batch, e.left);
            add_expr(batch, e.right);
            break;
        }
        case ExprKind::Logical: {
            auto& e = *expr.as<ExprLogical>();
            add_expr(batch, e.left);
            add_expr(batch, e.right);
            break;
        }
        case ExprKind::Assign: {
            auto& e = *expr.as<ExprAssign>();
            add_expr(batch, e.target);
            add_expr(batch, e.value);
            break;
        }
        case ExprKind::Conditional: {
            auto& e = *expr.as<ExprConditional>();
            add_expr(batch, e.test);
            add_expr(batch, e.consequent);
            add_expr(batch, e.alternate);
            break;
        }
        case ExprKind::Sequence:
            for (Expr& item : expr.as<ExprSequence>()->exprs) batch.push_back(expr_task(item));
            break;
        case ExprKind::Class: add_class(batch, *expr.as<ExprClass>()); break;
        case ExprKind::Yield: add_expr(batch, expr.as<ExprYield>()->argument); break;
        case ExprKind::PrivateIn: add_expr(batch, expr.as<ExprPrivateIn>()->object); break;
        }
        flush(batch);
    }

    void visit(Pattern& pattern) {
        std::vector<Task>& batch = m_batch;
        if (auto* identifier = pattern.as<PatternIdentifier>()) {
            identifier->slot = resolve(identifier->name);
        } else if (auto* array = pattern.as<PatternArray>()) {
            for (std::optional<ArrayPatternElement>& element : array->elements) {
                if (!element) continue;
                if (element->target) batch.push_back(pattern_task(*element->target));
                add_expr(batch, element->default_value);
            }
            if (array->rest) batch.push_back(pattern_task(*array->rest));
        } else if (auto* object = pattern.as<PatternObject>()) {
            for (ObjectPatternProperty& property : object->properties) {
                add_computed_key(batch, property.key);
                if (property.value) batch.push_back(pattern_task(*property.value));
                add_expr(batch, property.default_value);
            }
        }
        flush(batch);
    }

    std::vector<Task> m_work;
    // The items of the construct being visited, before they join m_work;
    // one buffer for every visit (visits do not nest).
    std::vector<Task> m_batch;
    std::vector<Scope> m_scopes;
    std::unordered_map<std::string_view, std::vector<Binding>> m_visible;
    // One entry per region left unresolved (parameter lists, `with` bodies,
    // class elements, a stepped loop head's right-hand side), innermost
    // last: the depth of the function scope opened inside it that names may
    // resolve to, or k_unresolved outside any such function. A `with` body
    // looks names up in an object first, and the others run in records laid
    // out otherwise than the analysis sees, so a name resolves only when its
    // binding lies in a function nested in the region.
    static constexpr std::uint32_t k_unresolved = UINT32_MAX;
    std::vector<std::uint32_t> m_floors;
};

}  // namespace

VARN_EVERY_RUN Program analyze_function_scope(Program program) {
    ScopeResolver resolver;
    resolver.run(program.body);
    return program;
}

// Statement nesting is bounded by the parser, so this recursion is too.
void collect_nested_var_names(const Stmt& stmt, std::vector<std::string_view>& out) {
    switch (stmt.kind()) {
    case StmtKind::VariableDeclaration: {
        const auto& declaration = *stmt.as<StmtVariableDeclaration>();
        if (declaration.kind == DeclKind::Var) declarator_names(declaration.declarations, out);
        return;
    }
    case StmtKind::Block:
        for (const Stmt& inner : stmt.as<StmtBlock>()->body) collect_nested_var_names(inner, out);
        return;
    case StmtKind::If: {
        const auto& s = *stmt.as<StmtIf>();
        collect_nested_var_names(*s.consequent, out);
        if (s.alternate) collect_nested_var_names(*s.alternate, out);
        return;
    }
    case StmtKind::While: collect_nested_var_names(*stmt.as<StmtWhile>()->body, out); return;
    case StmtKind::DoWhile: collect_nested_var_names(*stmt.as<StmtDoWhile>()->body, out); return;
    case StmtKind::With: collect_nested_var_names(*stmt.as<StmtWith>()->body, out); return;
    case StmtKind::For: {
        const auto& s = *stmt.as<StmtFor>();
        if (s.init) {
            if (const auto* declaration = s.init->as<ForInitDeclaration>())
                if (declaration->kind == DeclKind::Var) declarator_names(declaration->declarations, out);
        }
        collect_nested_var_names(*s.body, out);
        return;
    }
    case StmtKind::ForOf:
    case StmtKind::ForIn: {
        const bool is_of = stmt.is<StmtForOf>();
        const ForTarget& left = is_of ? stmt.as<StmtForOf>()->left : stmt.as<StmtForIn>()->left;
        const std::optional<DeclKind> kind = is_of ? stmt.as<StmtForOf>()->kind : stmt.as<StmtForIn>()->kind;
        if (kind == DeclKind::Var) {
            if (const auto* pattern = left.as<ForTargetPattern>(); pattern && pattern->pattern)
                collect_bound_names(*pattern->pattern, out);
        }
        collect_nested_var_names(is_of ? *stmt.as<StmtForOf>()->body : *stmt.as<StmtForIn>()->body, out);
        return;
    }
    case StmtKind::Try: {
        const auto& s = *stmt.as<StmtTry>();
        for (const Stmt& inner : s.block) collect_nested_var_names(inner, out);
        if (s.handler)
            for (const Stmt& inner : *s.handler) collect_nested_var_names(inner, out);
        if (s.finalizer)
            for (const Stmt& inner : *s.finalizer) collect_nested_var_names(inner, out);
        return;
    }
    case StmtKind::Switch:
        for (const SwitchCase& c : stmt.as<StmtSwitch>()->cases)
            for (const Stmt& inner : c.body) collect_nested_var_names(inner, out);
        return;
    case StmtKind::Labelled: collect_nested_var_names(*stmt.as<StmtLabelled>()->body, out); return;
    default: return;
    }
}


}  // namespace js
