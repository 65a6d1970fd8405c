// The class early-error pass: run over the finished program, it checks the
// rules that depend on the classes around a piece of code:
//   - every private name used (`o.#x`, `o?.#x`, `#x in o`) is declared by an
//     enclosing class body, and none is accessed on `super`;
//   - `super(...)` stands only in the constructor of a class with a heritage;
//   - a field initialiser holds neither `super(...)` nor `arguments`.
//
// Every error carries the span of the parser's current token, which is the
// end-of-input token by the time the pass runs.
//
// Only a class or a private name can fail these rules, so a function or a
// method whose span holds neither (the parser's class marks) is not walked,
// and a method's super-call rule searches only a method that holds a
// `super` keyword.
//
// The walk keeps its own work list instead of recursing: an expression tree
// can be as deep as the source is long (`a.b.c...`, `a + b + ...` build one
// node per link without any parser recursion). Binding patterns are walked
// too (their computed keys and defaults), so a private name or a super call
// hidden in a parameter default or a destructuring default is found like any
// other.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "parser/early_errors.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

// The first super call (or, with the switch, `arguments`) in a pattern's
// computed keys and defaults. Pattern nesting is bounded by the parser's
// nesting limit, so plain recursion is safe here.
std::optional<std::string_view> find_super_call_in_pattern(const Pattern& pattern, bool look_for_arguments) {
    // Elements are searched in source order, target before default, and the first hit ends the
    // search. The flag is handed down unchanged, so a field rule also finds `arguments` inside
    // nested defaults.
    if (const auto* array = pattern.as<PatternArray>()) {
        for (const auto& element : array->elements) {
            // A hole, as in `[, a]`, is an empty element and has neither a target nor a default to
            // search.
            if (!element) continue;
            if (auto found = find_super_call_in_pattern(*element->target, look_for_arguments)) return found;
            if (element->default_value) {
                if (auto found = find_super_call(*element->default_value, look_for_arguments)) return found;
            }
        }
        if (array->rest) return find_super_call_in_pattern(*array->rest, look_for_arguments);
    } else if (const auto* object = pattern.as<PatternObject>()) {
        for (const ObjectPatternProperty& property : object->properties) {
            // Only a computed key holds an expression. A plain key such as `a` in `{a: b}` cannot
            // contain a call, so just its value pattern and default are searched.
            if (const auto* computed = property.key.as<PropNameComputed>()) {
                if (auto found = find_super_call(*computed->expr, look_for_arguments)) return found;
            }
            if (auto found = find_super_call_in_pattern(*property.value, look_for_arguments)) return found;
            if (property.default_value) {
                if (auto found = find_super_call(*property.default_value, look_for_arguments)) return found;
            }
        }
    }
    // Reached when nothing was found, and also for a pattern that is neither an array nor an
    // object, which has no nested code to search.
    return std::nullopt;
}

// The first super call in a function's parameters (patterns and defaults)
// and body.
std::optional<std::string_view> find_super_call_in_function(const std::vector<Param>& params,
                                                            const std::vector<Stmt>& body) {
    // The flag is false throughout because `arguments` is legal inside a function; only super
    // calls matter here. Parameters come before the body, so a hit in a default such as `a =
    // super()` is returned first.
    for (const Param& param : params) {
        if (auto found = find_super_call_in_pattern(*param.pattern, false)) return found;
        if (param.default_value) {
            if (auto found = find_super_call(*param.default_value, false)) return found;
        }
    }
    for (const Stmt& stmt : body) {
        if (auto found = find_super_call_in_statement(stmt, false)) return found;
    }
    return std::nullopt;
}

// A depth-first walk over an explicit stack. The visit functions do not descend themselves: they
// push a node's children in reverse, so the first child is popped first and its whole subtree is
// finished before the next child starts. Scope handling and the super-call rules are queued as
// items on the same stack, which is what places them before or after the code they belong to.
class ClassWalk {
public:
    ClassWalk(const Parser& parser, PrivateNameScopes& scopes) : m_parser(parser), m_scopes(scopes) {
        // The caller's scopes count as enclosing classes, so their names are tallied before
        // anything is walked. Without this a private name declared only in a scope that was passed
        // in would be reported as undefined.
        for (const auto& scope : m_scopes) declare(scope);
    }

    // The work list stores bare addresses of tree nodes, so the tree has to stay alive and unmoved
    // until run() returns.
    void push(const Stmt& stmt) { m_work.push_back({Item::Statement, &stmt, nullptr}); }
    void push(const Expr& expr) { m_work.push_back({Item::Expression, &expr, nullptr}); }
    // The address is stored as void* and later cast back to ClassDef, so it must be that of the
    // ClassDef itself. Callers holding a class statement or class expression therefore convert to
    // ClassDef& first, which also selects this overload.
    void push(const ClassDef& cls) { m_work.push_back({Item::Class, &cls, nullptr}); }
    void push_list(const std::vector<Stmt>& stmts) {
        // Pushed last to first, because the back of the list is taken next: for statements A, B, C
        // the pushes are C, B, A and the walk sees A, B, C.
        for (auto it = stmts.rbegin(); it != stmts.rend(); ++it) push(*it);
    }

    // Runs the work list to the end. On failure the scopes pushed by the
    // walk are popped again.
    JsExpected<void> run() {
        // On success each class body has already run its own PopScope item, so the count is back
        // to this value. On an error those items are still waiting in m_work, and the loop below
        // does their job, so the caller gets its scopes back as they were in both cases.
        const std::size_t scope_count = m_scopes.size();
        auto result = drain();
        while (!result && m_scopes.size() > scope_count) pop_scope();
        return result;
    }

private:
    // The tag is the only record of what Work::node points at, so each value must be pushed with
    // the node type that drain() casts to. PopScope has no node.
    enum class Item : std::uint8_t {
        Statement,
        Expression,
        Pattern,
        Class,       // heritage first, then the body
        ClassBody,   // pushes the body's private names, then its members
        Member,      // one class member; `owner` is its ClassDef
        MethodRule,  // the super-call rule of a method, after its code
        FieldRule,   // the initialiser rule of a field, before its code
        AccessorRule,
        PopScope,
    };
    // `owner` is filled in for class members and their rules and is null for other items. It is
    // needed because a member does not itself say whether its class has a heritage.
    struct Work {
        Item item;
        const void* node;
        const ClassDef* owner;
    };

    JsExpected<void> fail(std::string_view message) const { return syntax_error_at(m_parser.token.span, message); }

    void push_pattern(const Pattern& pattern) { m_work.push_back({Item::Pattern, &pattern, nullptr}); }
    void push_optional(const Box<Expr>& expr) {
        if (expr) push(*expr);
    }
    // Parameters in source order: each pattern, then its default.
    void push_params(const std::vector<Param>& params) {
        // The default is pushed before its pattern so that the pattern is popped first. For `(a =
        // 1, {b} = c)` the pushes are c, {b}, 1, a, and the walk visits a, 1, {b}, c.
        for (auto it = params.rbegin(); it != params.rend(); ++it) {
            push_optional(it->default_value);
            push_pattern(*it->pattern);
        }
    }
    void push_key(const PropName& key) {
        if (const auto* computed = key.as<PropNameComputed>()) push(*computed->expr);
    }
    void push_declarators(const std::vector<Declarator>& declarations) {
        for (auto it = declarations.rbegin(); it != declarations.rend(); ++it) {
            push_optional(it->init);
            push_pattern(*it->target);
        }
    }
    void push_for_target(const ForTarget& left) {
        if (const auto* pattern = left.as<ForTargetPattern>()) {
            push_pattern(*pattern->pattern);
        } else {
            // A target that is not a pattern is taken to be an expression without a further test,
            // so a new alternative of ForTarget would need its own branch here.
            push(*left.as<ForTargetExpression>()->expr);
        }
    }

    JsExpected<void> drain() {
        while (!m_work.empty()) {
            // Copied, not referenced: the item is popped at once and the visits push onto the same
            // vector, which may reallocate it.
            const Work work = m_work.back();
            m_work.pop_back();
            switch (work.item) {
            case Item::Statement:
                visit_statement(*static_cast<const Stmt*>(work.node));
                break;
            case Item::Expression:
                // Expressions and the rule items are the steps that can fail. Statements,
                // patterns, class bodies and members only queue more work.
                JS_TRY(visit_expression(*static_cast<const Expr*>(work.node)));
                break;
            case Item::Pattern:
                visit_pattern(*static_cast<const Pattern*>(work.node));
                break;
            case Item::Class: {
                const auto& cls = *static_cast<const ClassDef*>(work.node);
                // The heritage sees only the enclosing classes' names.
                m_work.push_back({Item::ClassBody, &cls, nullptr});
                // The heritage goes on top of the ClassBody item, so all the code in it is
                // finished before the body's names are declared. In `class A extends f(o.#x) { #x;
                // }` the use of #x is checked while A's own #x is still unknown, and it passes
                // only if an outer class declares #x.
                push_optional(cls.heritage);
                break;
            }
            case Item::ClassBody:
                enter_class_body(*static_cast<const ClassDef*>(work.node));
                break;
            case Item::Member:
                visit_member(*static_cast<const ClassMember*>(work.node), *work.owner);
                break;
            case Item::MethodRule:
                JS_TRY(check_method(*static_cast<const ClassMemberMethod*>(work.node), *work.owner));
                break;
            case Item::FieldRule: {
                // The value can be dereferenced because visit_member queues this rule only for a
                // field that has one. Passing true makes the search report `arguments` as well as
                // a super call, and the text found goes into the message.
                const auto& field = *static_cast<const ClassMemberField*>(work.node);
                if (auto found = find_super_call(*field.value, true))
                    return fail("a class field initializer may not contain " + std::string(*found));
                break;
            }
            case Item::AccessorRule: {
                const auto& function = *static_cast<const ClassMemberAccessor*>(work.node)->function->as<ExprFunction>();
                // The span test comes first so that the search through parameters and body is done
                // only when a `super` keyword lies inside. Unlike a method, an accessor has no
                // exemption: a derived class does not make the call legal here.
                if (m_parser.has_super_within(function.span) &&
                    find_super_call_in_function(function.params, function.body))
                    return fail("an accessor may not contain a 'super' call");
                break;
            }
            case Item::PopScope:
                pop_scope();
                break;
            }
        }
        return {};
    }

    // A scope lists a name once per declaration (a getter and setter pair
    // lists it twice), so counts are kept per listing.
    void declare(const std::vector<std::string>& names) {
        // Keeps the invariant that m_declared[name] equals the number of times the name is listed
        // over all of m_scopes. With #x in an outer class and a getter and setter pair #x in an
        // inner one the count is 3; leaving the inner class takes off 2, and #x stays declared.
        for (const std::string& name : names) ++m_declared[name];
    }
    void pop_scope() {
        // The names are read from the innermost scope, so the counts have to be lowered before
        // that scope is removed. The lookup result is used unchecked because every listed name was
        // counted by declare() when its scope was entered.
        for (const std::string& name : m_scopes.back()) {
            const auto entry = m_declared.find(name);
            // An entry is erased at zero rather than kept, since check_private_name tests only
            // whether the key is present.
            if (--entry->second == 0) m_declared.erase(entry);
        }
        m_scopes.pop_back();
    }

    JsExpected<void> check_method(const ClassMemberMethod& method, const ClassDef& owner) const {
        // All three conditions are needed. `static constructor() { super(); }` fails even in a
        // derived class, because a static method of that name is not the constructor, and a real
        // constructor fails when its class has no `extends`.
        const bool derived_constructor = !method.is_static && is_constructor_key(method.key) && owner.heritage;
        if (!derived_constructor && m_parser.has_super_within(method.span) &&
            find_super_call_in_function(method.params, method.body))
            return fail("only a derived constructor may contain a 'super' call");
        return {};
    }

    void enter_class_body(const ClassDef& cls) {
        std::vector<std::string> names;
        // Names are collected from all members before any member is visited, so a use may come
        // before its declaration: `class A { m() { return this.#x; } #x = 1; }` is accepted.
        for (const ClassMember& member : cls.members) {
            const PropName* key = nullptr;
            if (const auto* method = member.as<ClassMemberMethod>()) key = &method->key;
            if (const auto* field = member.as<ClassMemberField>()) key = &field->key;
            if (const auto* accessor = member.as<ClassMemberAccessor>()) key = &accessor->key;
            // A member without a key, such as a static block, declares no name.
            if (key == nullptr) continue;
            if (const auto* name = key->as<PropNamePrivate>()) names.push_back(name->name);
        }
        // Counting has to come before the next line, which moves the list away and leaves `names`
        // with no dependable contents.
        declare(names);
        m_scopes.push_back(std::move(names));
        // Pushed beneath the members, so the scope closes only after every member, and whatever
        // code those members queue, has been walked.
        m_work.push_back({Item::PopScope, nullptr, nullptr});
        for (auto it = cls.members.rbegin(); it != cls.members.rend(); ++it)
            m_work.push_back({Item::Member, &*it, &cls});
    }

    // Pushes a member's parts so that they run in this order: a method's
    // key, parameters and body, then its super-call rule; a field's key, its
    // rule, then its initialiser; an accessor's key and function, then its
    // rule; a static block's statements.
    void visit_member(const ClassMember& member, const ClassDef& owner) {
        if (const auto* method = member.as<ClassMemberMethod>()) {
            // Queued before the early return below, so the rule also runs for a method whose code
            // is not walked. A method may hold `super()` without holding any class or private
            // name.
            m_work.push_back({Item::MethodRule, method, &owner});
            if (!m_parser.has_class_mark_within(method->span)) return;
            push_list(method->body);
            push_params(method->params);
            push_key(method->key);
        } else if (const auto* field = member.as<ClassMemberField>()) {
            // A field without an initialiser, like `#x;`, has no value to search or walk; only its
            // key may contain code.
            if (field->value) {
                push(*field->value);
                // Pushed after the value and so run before it: when an initialiser breaks this
                // rule and also uses an undeclared private name, this rule's error is the one
                // reported.
                m_work.push_back({Item::FieldRule, field, &owner});
            }
            push_key(field->key);
        } else if (const auto* accessor = member.as<ClassMemberAccessor>()) {
            m_work.push_back({Item::AccessorRule, accessor, &owner});
            // The function is queued as an ordinary expression, so the class-mark test in
            // visit_expression decides whether its parameters and body are walked.
            push(*accessor->function);
            push_key(accessor->key);
        } else if (const auto* block = member.as<ClassMemberStaticBlock>()) {
            push_list(block->body);
        }
    }

    void visit_pattern(const Pattern& pattern) {
        if (const auto* array = pattern.as<PatternArray>()) {
            // The rest target stands last in the source, so it is pushed first. A pattern that is
            // neither an array nor an object pushes nothing.
            if (array->rest) push_pattern(*array->rest);
            for (auto it = array->elements.rbegin(); it != array->elements.rend(); ++it) {
                if (!*it) continue;
                push_optional((*it)->default_value);
                push_pattern(*(*it)->target);
            }
        } else if (const auto* object = pattern.as<PatternObject>()) {
            for (auto it = object->properties.rbegin(); it != object->properties.rend(); ++it) {
                // Popped as key, value, default, which for `{[k]: v = d}` is k, v, d.
                push_optional(it->default_value);
                push_pattern(*it->value);
                push_key(it->key);
            }
        }
    }

    void visit_statement(const Stmt& stmt) {
        // Children are only queued here, so a statement cannot fail by itself. There is no default
        // label: a kind without a case would push nothing, and its contents would go unchecked.
        switch (stmt.kind()) {
        case StmtKind::Expression:
            push_optional(stmt.as<StmtExpression>()->expr);
            break;
        case StmtKind::Throw:
            push(*stmt.as<StmtThrow>()->argument);
            break;
        case StmtKind::VariableDeclaration:
            push_declarators(stmt.as<StmtVariableDeclaration>()->declarations);
            break;
        case StmtKind::FunctionDeclaration: {
            const auto& function = *stmt.as<StmtFunctionDeclaration>();
            // Leaving the function out skips its parameters as well as its body, so this is
            // correct only as long as the parser's class marks cover both.
            if (!m_parser.has_class_mark_within(function.span)) break;
            push_list(function.body);
            push_params(function.params);
            break;
        }
        case StmtKind::Return:
            push_optional(stmt.as<StmtReturn>()->argument);
            break;
        case StmtKind::Block:
            push_list(stmt.as<StmtBlock>()->body);
            break;
        case StmtKind::If: {
            const auto& if_stmt = *stmt.as<StmtIf>();
            if (if_stmt.alternate) push(*if_stmt.alternate);
            push(*if_stmt.consequent);
            push(*if_stmt.test);
            break;
        }
        case StmtKind::While:
            push(*stmt.as<StmtWhile>()->body);
            push(*stmt.as<StmtWhile>()->test);
            break;
        case StmtKind::DoWhile:
            push(*stmt.as<StmtDoWhile>()->body);
            // The test is visited before the body, as for `while`. Neither opens a scope, so the
            // order affects only which of two errors is reported.
            push(*stmt.as<StmtDoWhile>()->test);
            break;
        case StmtKind::With:
            push(*stmt.as<StmtWith>()->body);
            push(*stmt.as<StmtWith>()->object);
            break;
        case StmtKind::For: {
            const auto& for_stmt = *stmt.as<StmtFor>();
            // Popped as initialiser, test, update, body. Each of the first three may be missing,
            // as in `for (;;)`.
            push(*for_stmt.body);
            push_optional(for_stmt.update);
            push_optional(for_stmt.test);
            if (for_stmt.init) {
                if (const auto* declaration = for_stmt.init->as<ForInitDeclaration>()) {
                    push_declarators(declaration->declarations);
                } else {
                    push(*for_stmt.init->as<ForInitExpression>()->expr);
                }
            }
            break;
        }
        case StmtKind::ForIn: {
            const auto& for_in = *stmt.as<StmtForIn>();
            push(*for_in.body);
            push(*for_in.right);
            push_for_target(for_in.left);
            break;
        }
        case StmtKind::ForOf: {
            const auto& for_of = *stmt.as<StmtForOf>();
            push(*for_of.body);
            push(*for_of.right);
            push_for_target(for_of.left);
            break;
        }
        case StmtKind::Switch: {
            const auto& switch_stmt = *stmt.as<StmtSwitch>();
            // Pushes run from the last case to the first, body before test, so the walk goes
            // through the discriminant and then each case's test and body in source order. A
            // `default` clause has no test to push.
            for (auto it = switch_stmt.cases.rbegin(); it != switch_stmt.cases.rend(); ++it) {
                push_list(it->body);
                push_optional(it->test);
            }
            push(*switch_stmt.discriminant);
            break;
        }
        case StmtKind::Try: {
            const auto& try_stmt = *stmt.as<StmtTry>();
            // The walk order is block, catch parameter, handler, finaliser. The parameter is
            // tested separately from the handler because `catch { }` has a handler but no
            // parameter.
            if (try_stmt.finalizer) push_list(*try_stmt.finalizer);
            if (try_stmt.handler) push_list(*try_stmt.handler);
            if (try_stmt.handler_param) push_pattern(*try_stmt.handler_param);
            push_list(try_stmt.block);
            break;
        }
        case StmtKind::Labelled:
            push(*stmt.as<StmtLabelled>()->body);
            break;
        case StmtKind::ClassDeclaration:
            push(static_cast<const ClassDef&>(*stmt.as<StmtClassDeclaration>()));
            break;
        case StmtKind::Empty:
        case StmtKind::Break:
        case StmtKind::Continue:
            break;
        }
    }

    JsExpected<void> check_private_name(std::string_view name) const {
        if (m_declared.contains(name)) return {};
        return fail("private name #" + std::string(name) + " is not defined in an enclosing class");
    }

    JsExpected<void> visit_expression(const Expr& expr) {
        switch (expr.kind()) {
        case ExprKind::Member: {
            const auto& member = *expr.as<ExprMember>();
            if (const auto* name = member.property.as<MemberPropPrivate>()) {
                // Tested before the lookup, so `super.#x` gets this message even when #x is
                // declared by an enclosing class.
                if (member.object->is<ExprSuper>()) return fail("a private name can not be accessed on 'super'");
                JS_TRY(check_private_name(name->name));
            } else if (const auto* computed = member.property.as<MemberPropComputed>()) {
                push(*computed->expr);
            }
            // Member chains nest to the left, so the last link is the outermost node and is
            // checked first: in `a.#x.#y` with neither name declared, the error names #y. The
            // object is then queued instead of recursed into, which keeps long chains off the
            // native stack.
            push(*member.object);
            break;
        }
        case ExprKind::PrivateIn: {
            const auto& private_in = *expr.as<ExprPrivateIn>();
            JS_TRY(check_private_name(private_in.name));
            push(*private_in.object);
            break;
        }
        case ExprKind::Template: {
            const auto& exprs = expr.as<ExprTemplate>()->exprs;
            for (auto it = exprs.rbegin(); it != exprs.rend(); ++it) push(*it);
            break;
        }
        case ExprKind::TaggedTemplate: {
            const auto& tagged = *expr.as<ExprTaggedTemplate>();
            for (auto it = tagged.exprs.rbegin(); it != tagged.exprs.rend(); ++it) push(*it);
            push(*tagged.tag);
            break;
        }
        case ExprKind::Object: {
            const auto& members = expr.as<ExprObject>()->members;
            for (auto it = members.rbegin(); it != members.rend(); ++it) {
                if (const auto* entry = it->as<ObjectMemberKeyValue>()) {
                    push(*entry->value);
                    push_key(entry->key);
                } else if (const auto* spread = it->as<ObjectMemberSpread>()) {
                    push(*spread->argument);
                } else if (const auto* accessor = it->as<ObjectMemberAccessor>()) {
                    push(*accessor->function);
                    push_key(accessor->key);
                }
            }
            break;
        }
        case ExprKind::Array: {
            const auto& elements = expr.as<ExprArray>()->elements;
            // Holes in an array literal are empty boxes, which push_optional passes over.
            for (auto it = elements.rbegin(); it != elements.rend(); ++it) push_optional(*it);
            break;
        }
        case ExprKind::Function: {
            const auto& function = *expr.as<ExprFunction>();
            if (!m_parser.has_class_mark_within(function.span)) break;
            push_list(function.body);
            push_params(function.params);
            break;
        }
        case ExprKind::Call: {
            const auto& call = *expr.as<ExprCall>();
            for (auto it = call.arguments.rbegin(); it != call.arguments.rend(); ++it) push(*it);
            // A `super` callee is a leaf for this visit, so a super call is not judged here. That
            // is left to the rule items, which know which member the call stands in.
            push(*call.callee);
            break;
        }
        case ExprKind::New: {
            const auto& new_expr = *expr.as<ExprNew>();
            for (auto it = new_expr.arguments.rbegin(); it != new_expr.arguments.rend(); ++it) push(*it);
            push(*new_expr.callee);
            break;
        }
        case ExprKind::Unary:
            push(*expr.as<ExprUnary>()->operand);
            break;
        case ExprKind::Update:
            push(*expr.as<ExprUpdate>()->operand);
            break;
        case ExprKind::Spread:
            push(*expr.as<ExprSpread>()->argument);
            break;
        case ExprKind::Await:
            push(*expr.as<ExprAwait>()->argument);
            break;
        case ExprKind::Binary:
            push(*expr.as<ExprBinary>()->right);
            push(*expr.as<ExprBinary>()->left);
            break;
        case ExprKind::Logical:
            push(*expr.as<ExprLogical>()->right);
            push(*expr.as<ExprLogical>()->left);
            break;
        case ExprKind::Assign:
            push(*expr.as<ExprAssign>()->value);
            push(*expr.as<ExprAssign>()->target);
            break;
        case ExprKind::Conditional: {
            const auto& conditional = *expr.as<ExprConditional>();
            push(*conditional.alternate);
            push(*conditional.consequent);
            push(*conditional.test);
            break;
        }
        case ExprKind::Sequence: {
            const auto& exprs = expr.as<ExprSequence>()->exprs;
            for (auto it = exprs.rbegin(); it != exprs.rend(); ++it) push(*it);
            break;
        }
        case ExprKind::Yield:
            push_optional(expr.as<ExprYield>()->argument);
            break;
        case ExprKind::Class:
            // A nested class adds its scope on top of those already open, so its body can use the
            // private names of the classes around it.
            push(static_cast<const ClassDef&>(*expr.as<ExprClass>()));
            break;
        // Leaves with no code below them. An `arguments` identifier passes here too, since it is
        // forbidden only in field initialisers and FieldRule looks for it there.
        case ExprKind::Number:
        case ExprKind::BigInt:
        case ExprKind::String:
        case ExprKind::RegExp:
        case ExprKind::Boolean:
        case ExprKind::Null:
        case ExprKind::Identifier:
        case ExprKind::This:
        case ExprKind::NewTarget:
        case ExprKind::Super:
            break;
        }
        return {};
    }

    const Parser& m_parser;
    // Owned by the caller and changed in place during the walk, so nothing else may add or remove
    // scopes until run() has returned.
    PrivateNameScopes& m_scopes;
    // How many scopes of m_scopes declare each name: a use is checked
    // without going through every name of every enclosing class.
    struct NameHash {
        using is_transparent = void;
        // Together with std::equal_to<> and is_transparent this allows a lookup by string_view
        // without building a std::string for each use of a private name. It must hash a view
        // exactly as it hashes the stored key, which holds because both go through the same
        // overload.
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> m_declared;
    // Used as a stack: the back is the next item to run.
    std::vector<Work> m_work;
};

}  // namespace

// `scopes` supplies the names already visible from outside and is also the walk's working stack.
// It comes back with the contents it had on entry, whether the check passes or fails.
JsExpected<void> check_class_early_errors(const Parser& parser, const Stmt& stmt, PrivateNameScopes& scopes) {
    ClassWalk walk(parser, scopes);
    walk.push(stmt);
    return walk.run();
}

JsExpected<void> check_class_early_errors_in_expr(const Parser& parser, const Expr& expr, PrivateNameScopes& scopes) {
    ClassWalk walk(parser, scopes);
    walk.push(expr);
    return walk.run();
}

// The class is treated like one met during a walk: its heritage is checked against `scopes` alone,
// and its own names are added for the body.
JsExpected<void> check_class_early_errors_in_class(const Parser& parser, const ClassDef& cls,
                                                   PrivateNameScopes& scopes) {
    ClassWalk walk(parser, scopes);
    walk.push(cls);
    return walk.run();
}

// One walk serves the whole list, so the names in `scopes` are tallied once, and the first error
// ends the check for the remaining statements.
JsExpected<void> check_class_early_errors_in_list(const Parser& parser, const std::vector<Stmt>& stmts,
                                                  PrivateNameScopes& scopes) {
    ClassWalk walk(parser, scopes);
    walk.push_list(stmts);
    return walk.run();
}

// Searches the lists directly, with no tally to build. Which scope holds the name makes no
// difference, so the first match in any of them is enough, and with no scopes the answer is false.
bool private_name_in_scopes(const PrivateNameScopes& scopes, std::string_view name) {
    for (const auto& scope : scopes) {
        for (const std::string& declared : scope) {
            if (declared == name) return true;
        }
    }
    return false;
}

}  // namespace js
