// Syntax tree: variant order, spans, deep copy, and copy and release of very
// deep trees without native recursion.

#include "js/ast.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace js {
namespace {

Span sp(std::uint32_t start, std::uint32_t end) { return Span{start, end}; }

Expr num(double value, Span span = {}) { return ExprNumber{value, span}; }
// The two braced fields are positional, so the empty optional between the name and the span has to
// be spelled out for the span to land in its own field.
Expr ident(std::string name, Span span = {}) { return ExprIdentifier{std::move(name), std::nullopt, span}; }

// The name tables are compared whole, so adding, dropping or swapping a kind fails here. The casts
// below then pin the enum itself at its far end: thirty expression names put PrivateIn at 29, and
// twenty statement names put ClassDeclaration at 19. A kind inserted earlier shifts those numbers
// and must be added to the lists in the same position.
TEST(AstTest, VariantOrderMatchesTheDocumentedNumbering) {
    const std::vector<std::string_view> exprs = {
        "Number", "BigInt", "String", "RegExp", "Template", "TaggedTemplate", "Boolean", "Null",
        "Identifier", "This", "Object", "Array", "Member", "Function", "Call", "New", "NewTarget", "Unary",
        "Update", "Binary", "Logical", "Assign", "Conditional", "Sequence", "Spread", "Class", "Super",
        "Yield", "Await", "PrivateIn"};
    const std::vector<std::string_view> stmts = {
        "Expression", "Empty", "VariableDeclaration", "FunctionDeclaration", "Return", "Block", "If",
        "While", "DoWhile", "With", "For", "Break", "Continue", "Try", "Throw", "ForOf", "ForIn", "Switch",
        "Labelled", "ClassDeclaration"};
    EXPECT_EQ(std::vector<std::string_view>(k_expr_kind_names.begin(), k_expr_kind_names.end()), exprs);
    EXPECT_EQ(std::vector<std::string_view>(k_stmt_kind_names.begin(), k_stmt_kind_names.end()), stmts);
    EXPECT_EQ(static_cast<int>(Expr(ExprPrivateIn{}).kind()), 29);
    EXPECT_EQ(static_cast<int>(Stmt(StmtClassDeclaration{}).kind()), 19);
    EXPECT_EQ(static_cast<int>(Pattern(PatternObject{}).kind()), 2);
    EXPECT_EQ(static_cast<int>(AssignOp::Nullish), 15);
    // The backslash keeps the two question marks and the equals sign from forming a trigraph,
    // which a compiler with trigraphs enabled would turn into a hash sign. The string compared is
    // still the plain three-character operator.
    EXPECT_EQ(op_text(AssignOp::Nullish), "?\?=");
    EXPECT_EQ(static_cast<int>(BinaryOp::UShr), 21);
    EXPECT_EQ(op_text(BinaryOp::Instanceof), "instanceof");
    EXPECT_EQ(static_cast<int>(DeclKind::AwaitUsing), 4);
}

// Sample i is built with the span from i to i + 1 and must sit at the index of its own kind, so
// one loop checks both the kind number and the span lookup. For instance the regular expression is
// sample 3 and carries span 3 to 4. A new kind needs its sample at the matching position, with the
// later spans moved up by one.
TEST(AstTest, SpanOfEveryExpressionKind) {
    std::vector<Expr> samples;
    samples.push_back(num(1, sp(0, 1)));
    samples.push_back(ExprBigInt{"0x10", sp(1, 2)});
    samples.push_back(ExprString{"s", sp(2, 3)});
    samples.push_back(ExprRegExp{"a", "g", sp(3, 4)});
    samples.push_back(ExprTemplate{{"a"}, {}, sp(4, 5)});
    samples.push_back(ExprTaggedTemplate{ident("t"), {"a"}, {"a"}, {}, sp(5, 6)});
    samples.push_back(ExprBoolean{true, sp(6, 7)});
    samples.push_back(ExprNull{sp(7, 8)});
    samples.push_back(ident("x", sp(8, 9)));
    samples.push_back(ExprThis{sp(9, 10)});
    samples.push_back(ExprObject{{}, sp(10, 11)});
    samples.push_back(ExprArray{{}, sp(11, 12)});
    samples.push_back(ExprMember{ident("o"), MemberProp{MemberPropNamed{"p"}}, false, sp(12, 13)});
    samples.push_back(ExprFunction{{}, {}, {}, FunctionForm::Arrow, false, false, false, sp(13, 14)});
    samples.push_back(ExprCall{ident("f"), {}, false, sp(14, 15)});
    samples.push_back(ExprNew{ident("C"), {}, sp(15, 16)});
    samples.push_back(ExprNewTarget{sp(16, 17)});
    // The operand keeps the default span, so a span() that answered with a child's span instead of
    // the node's own would fail the comparison in the loop.
    samples.push_back(ExprUnary{UnaryOp::Not, num(0), sp(17, 18)});
    samples.push_back(ExprUpdate{UpdateOp::Decrement, true, ident("i"), sp(18, 19)});
    samples.push_back(ExprBinary{BinaryOp::Add, num(1), num(2), sp(19, 20)});
    samples.push_back(ExprLogical{LogicalOp::Or, num(1), num(2), sp(20, 21)});
    samples.push_back(ExprAssign{AssignOp::Assign, ident("a"), num(1), true, sp(21, 22)});
    samples.push_back(ExprConditional{num(1), num(2), num(3), sp(22, 23)});
    samples.push_back(ExprSequence{{}, sp(23, 24)});
    samples.push_back(ExprSpread{ident("xs"), sp(24, 25)});
    {
        ExprClass cls;
        cls.span = sp(25, 26);
        samples.push_back(std::move(cls));
    }
    samples.push_back(ExprSuper{sp(26, 27)});
    // A yield may have no operand, so its span has to be found without looking at a child.
    samples.push_back(ExprYield{nullptr, true, sp(27, 28)});
    samples.push_back(ExprAwait{num(1), sp(28, 29)});
    samples.push_back(ExprPrivateIn{"p", ident("o"), sp(29, 30)});
    // Together with the index check in the loop this proves that no kind is left out: there are as
    // many samples as kinds, and each one sits at its own number. It is fatal because the loop
    // means little when the list is short.
    ASSERT_EQ(samples.size(), k_expr_kind_count);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(kind_name(samples[i].kind()));
        EXPECT_EQ(static_cast<std::size_t>(samples[i].kind()), i);
        const auto at = static_cast<std::uint32_t>(i);
        EXPECT_EQ(samples[i].span(), sp(at, at + 1));
    }
}

// A function expression whose parameters, body and class cover every kind of
// record that holds nodes.
Expr rich_function() {
    // The vectors here are filled by push_back and then moved in. A braced list of nodes would
    // copy them, since the elements of an initializer list are const and cannot be moved from.
    std::vector<Param> params;
    // The value 1 and the span 1 to 2 are read back by the deep copy test, which overwrites this
    // value in the original first.
    params.push_back(Param{Pattern(PatternIdentifier{"a"}), num(1, sp(1, 2)), false});
    {
        PatternArray array;
        array.elements.push_back(ArrayPatternElement{Pattern(PatternIdentifier{"b"}), num(2)});
        // An empty optional is a hole in the pattern, as in [b = 2, , ...r]. The copy has to keep
        // it as an element of its own, so that the size stays 2.
        array.elements.push_back(std::nullopt);
        array.rest = Pattern(PatternIdentifier{"r"});
        params.push_back(Param{Pattern(std::move(array)), nullptr, false});
    }
    {
        PatternObject object;
        // A computed key owns an expression, so copying a property has to follow its key as well
        // as its target and its default.
        object.properties.push_back(ObjectPatternProperty{PropName{PropNameComputed{ident("k")}},
                                                          Pattern(PatternIdentifier{"c"}), num(3)});
        // The rest of an object pattern is a plain name, while the rest of an array pattern above
        // is a whole pattern with nodes of its own.
        object.rest = "rest";
        params.push_back(Param{Pattern(std::move(object)), nullptr, true});
    }

    std::vector<Stmt> body;
    {
        std::vector<Declarator> declarations;
        declarations.push_back(Declarator{Pattern(PatternIdentifier{"v"}), num(4), sp(10, 12)});
        body.push_back(StmtVariableDeclaration{std::move(declarations), DeclKind::Let, sp(10, 13)});
    }
    {
        ClassDef def;
        def.name = "K";
        def.heritage = ident("Base");
        def.members.push_back(ClassMember{ClassMemberField{PropName{PropNamePrivate{"f"}}, num(5), true, {}}});
        std::vector<Stmt> block;
        block.push_back(StmtReturn{ident("v"), {}});
        // A static block holds statements directly in the class member, which gives the copy a
        // path from a class back into a statement list.
        def.members.push_back(ClassMember{ClassMemberStaticBlock{std::move(block), {}}});
        body.push_back(StmtClassDeclaration{std::move(def)});
    }
    {
        StmtTry stmt;
        stmt.block.push_back(StmtThrow{ident("e"), {}});
        stmt.handler_param = Pattern(PatternIdentifier{"err"});
        // The handler is an optional list, so it must be given an empty vector before anything can
        // be pushed through it. A present but empty list is a different state from an absent one.
        stmt.handler = std::vector<Stmt>{};
        stmt.handler->push_back(StmtBreak{"label", {}});
        // Left empty on purpose: the copy must still report a finalizer, which a copy that looked
        // only at the statements inside would lose.
        stmt.finalizer = std::vector<Stmt>{};
        body.push_back(std::move(stmt));
    }
    {
        std::vector<Declarator> declarations;
        declarations.push_back(Declarator{Pattern(PatternIdentifier{"i"}), num(0), {}});
        body.push_back(StmtFor{ForInit{ForInitDeclaration{std::move(declarations), DeclKind::Let, {}}},
                               ident("i"), ExprUpdate{UpdateOp::Increment, false, ident("i"), {}},
                               Stmt(StmtEmpty{}), {}});
        body.push_back(StmtForOf{ForTarget{ForTargetPattern{Pattern(PatternIdentifier{"x"})}}, ident("xs"),
                                 Stmt(StmtBlock{}), DeclKind::Const, true, {}});
    }
    {
        std::vector<SwitchCase> cases;
        cases.push_back(SwitchCase{num(1), {}, {}});
        cases.back().body.push_back(StmtExpression{ExprString{"one", {}}});
        // The null test marks the default clause, so the walk over cases has to accept a case
        // without an expression.
        cases.push_back(SwitchCase{nullptr, {}, {}});
        body.push_back(StmtSwitch{ident("n"), std::move(cases), {}});
    }
    {
        ExprObject object;
        // The flag is set next to a "__proto__" key, and the copy test reads it back as
        // is_proto_setter, so it has to travel with the member and not only with the key and
        // value.
        object.members.push_back(ObjectMember{ObjectMemberKeyValue{PropName{PropNameString{"__proto__"}},
                                                                   ExprNull{}, true, {}}});
        object.members.push_back(ObjectMember{ObjectMemberSpread{ident("more")}});
        object.members.push_back(ObjectMember{ObjectMemberAccessor{
            AccessorKind::Setter, PropName{PropNameIdentifier{"s"}},
            ExprFunction{{}, {}, {}, FunctionForm::Method, false, false, true, {}}, {}}});
        body.push_back(StmtReturn{std::move(object), sp(40, 50)});
    }
    return ExprFunction{"rich", std::move(params), std::move(body), FunctionForm::Normal, true, false, true,
                        sp(0, 60)};
}

// The copy is taken first, then the original is altered and destroyed, and only after that is the
// copy inspected. Any node shared between the two would show up as a changed value, a missing
// statement or a read of freed memory.
TEST(AstTest, DeepCopyIsCompleteAndIndependent) {
    // Held by pointer so that the original can be destroyed in the middle of the test, before the
    // copy is read.
    auto original = std::make_unique<Expr>(rich_function());
    Expr copy = *original;
    // Change the original's innards, then drop it: the copy must not share
    // anything (the sanitizer build would flag a shared node).
    auto* fn = original->as<ExprFunction>();
    ASSERT_NE(fn, nullptr);
    // The copy must still read 1 here. Seeing 99 would mean that the default value's node is
    // shared.
    fn->params[0].default_value->as<ExprNumber>()->value = 99;
    fn->body.clear();
    original.reset();

    const auto* f = copy.as<ExprFunction>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, "rich");
    EXPECT_TRUE(f->is_generator);
    EXPECT_TRUE(f->is_strict);
    EXPECT_EQ(copy.span(), sp(0, 60));
    ASSERT_EQ(f->params.size(), 3u);
    EXPECT_EQ(f->params[0].default_value->as<ExprNumber>()->value, 1);
    EXPECT_EQ(f->params[0].default_value->span(), sp(1, 2));
    const auto* array = f->params[1].pattern->as<PatternArray>();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->elements.size(), 2u);
    EXPECT_EQ(array->elements[0]->target->as<PatternIdentifier>()->name, "b");
    // The hole must come back as an empty optional, not as an element holding an empty pattern.
    EXPECT_FALSE(array->elements[1].has_value());
    EXPECT_EQ(array->rest->as<PatternIdentifier>()->name, "r");
    const auto* object_pattern = f->params[2].pattern->as<PatternObject>();
    ASSERT_NE(object_pattern, nullptr);
    EXPECT_TRUE(f->params[2].is_rest);
    EXPECT_EQ(object_pattern->rest, "rest");
    EXPECT_EQ(object_pattern->properties[0].key.as<PropNameComputed>()->expr->as<ExprIdentifier>()->name, "k");

    // Fatal, because the checks below index the body directly up to statement 6.
    ASSERT_EQ(f->body.size(), 7u);
    const std::vector<StmtKind> kinds = {StmtKind::VariableDeclaration, StmtKind::ClassDeclaration,
                                         StmtKind::Try,   StmtKind::For,
                                         StmtKind::ForOf, StmtKind::Switch,
                                         StmtKind::Return};
    // The order is that of the push_back calls in rich_function, and the accesses by index below
    // rely on it. The streamed index tells which statement differs.
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(f->body[i].kind(), kinds[i]) << i;
    const auto* cls = f->body[1].as<StmtClassDeclaration>();
    EXPECT_EQ(cls->name, "K");
    EXPECT_EQ(cls->heritage->as<ExprIdentifier>()->name, "Base");
    EXPECT_EQ(cls->members[0].as<ClassMemberField>()->key.as<PropNamePrivate>()->name, "f");
    EXPECT_EQ(cls->members[1].as<ClassMemberStaticBlock>()->body[0].kind(), StmtKind::Return);
    const auto* try_stmt = f->body[2].as<StmtTry>();
    EXPECT_EQ(try_stmt->handler_param->as<PatternIdentifier>()->name, "err");
    EXPECT_EQ(try_stmt->handler->at(0).as<StmtBreak>()->label, "label");
    EXPECT_TRUE(try_stmt->finalizer.has_value());
    const auto* for_stmt = f->body[3].as<StmtFor>();
    EXPECT_EQ(for_stmt->init->as<ForInitDeclaration>()->declarations[0].init->as<ExprNumber>()->value, 0);
    EXPECT_EQ(for_stmt->update->kind(), ExprKind::Update);
    EXPECT_EQ(f->body[4].as<StmtForOf>()->kind, DeclKind::Const);
    EXPECT_EQ(f->body[5].as<StmtSwitch>()->cases[0].body[0].as<StmtExpression>()->expr->as<ExprString>()->value,
              "one");
    const auto* returned = f->body[6].as<StmtReturn>()->argument->as<ExprObject>();
    ASSERT_EQ(returned->members.size(), 3u);
    EXPECT_TRUE(returned->members[0].as<ObjectMemberKeyValue>()->is_proto_setter);
    EXPECT_EQ(returned->members[2].as<ObjectMemberAccessor>()->function->as<ExprFunction>()->form,
              FunctionForm::Method);
}

TEST(AstTest, AssigningANodeItsOwnDescendant) {
    // The tree is minus(not(7)). Each assignment below replaces e with a node that e itself owns,
    // going from minus(not(7)) to not(7) and then to 7.
    Expr e = ExprUnary{UnaryOp::Minus, ExprUnary{UnaryOp::Not, num(7), {}}, {}};
    // The source lives inside the target, so the assignment has to take the operand out before it
    // releases the old contents. Releasing first would destroy the node being moved.
    e = std::move(*e.as<ExprUnary>()->operand);
    ASSERT_EQ(e.kind(), ExprKind::Unary);
    EXPECT_EQ(e.as<ExprUnary>()->op, UnaryOp::Not);
    // Here the source stays in place while it is copied, so the copy has to be finished before the
    // old tree, which contains the source, is let go.
    e = *e.as<ExprUnary>()->operand;  // copy-assign from a descendant
    EXPECT_EQ(e.as<ExprNumber>()->value, 7);

    Box<Expr> box = Expr(ExprUnary{UnaryOp::Minus, num(3), {}});
    // The same rule one layer down: the box being moved from is a field of the node that the
    // target box owns.
    box = std::move(box->as<ExprUnary>()->operand);
    EXPECT_EQ(box->as<ExprNumber>()->value, 3);
}

// The deep-tree tests run on a thread whose stack is far too small for a
// recursive copy or release of their chains (a recursive walk costs well
// over 64 bytes of stack per level), so passing proves the iteration without
// the million-node trees that a full-size stack would need.
constexpr std::size_t k_small_stack = 128 * 1024;
// Number of wraps per chain. The test that crosses node types uses a quarter of it, because one of
// its levels nests several records.
constexpr int k_depth = 20'000;
// Checked for the shortest chain, in bytes: 20,000 / 4 is 5,000 levels, times 64 gives 320,000,
// which exceeds twice the stack, 262,144. Lowering the depth or raising the stack size past this
// point would let a recursive walk pass unnoticed, so the two have to change together.
static_assert(k_depth / 4 * std::size_t{64} > 2 * k_small_stack, "every chain must overflow a recursive walk");

// Runs the body on a new thread with the small stack and waits for it to end, so the body may
// capture the caller's locals by reference. The return type has to stay void, because the fatal
// assertions return from the function without a value.
void on_small_stack(const std::function<void()>& body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, k_small_stack), 0);
    pthread_t thread;
    // It captures nothing, so it converts to the plain function pointer that pthread_create takes.
    // The body therefore arrives through the void pointer argument.
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The cast only gets the pointer through the void* parameter. The thread turns it back into a
    // pointer to const before calling it, so the body is never modified.
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    // The attributes are used only while the thread is being created, so they can go while it is
    // still running.
    pthread_attr_destroy(&attr);
    // The join keeps the body and whatever it captured alive until the thread is done with them.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// One way to nest a node in another of the same type. The two functions must agree: child has to
// return exactly the node that wrap put in, and null for the leaf, or the depth count is wrong or
// never ends properly.
template <class Node>
struct ChainCase {
    const char* name;
    std::function<Node(Node)> wrap;
    // The wrapped child, or null at the bottom.
    std::function<const Node*(const Node&)> child;
};

// Building, copying, walking and releasing all happen inside the small-stack thread, so a
// recursive step in any of them would overflow there. The walk is a loop for the same reason.
template <class Node>
void build_copy_and_drop(const ChainCase<Node>& row, const Node& leaf) {
    SCOPED_TRACE(row.name);
    on_small_stack([&] {
        auto chain = std::make_unique<Node>(leaf);
        // The old chain is moved into the argument before the assignment puts the wrapped result
        // back, so each round adds one level on the outside and copies nothing.
        for (int i = 0; i < k_depth; ++i) *chain = row.wrap(std::move(*chain));
        auto copy = std::make_unique<Node>(*chain);
        chain.reset();  // the copy must stand alone
        int depth = 0;
        // Counts links, not nodes: 20,000 wraps around a leaf make 20,001 nodes of this type, and
        // the last step gets null from the leaf and is not counted.
        for (const Node* at = copy.get(); (at = row.child(*at)) != nullptr;) ++depth;
        EXPECT_EQ(depth, k_depth);
        // Releases the copy after it has been walked in full, so the second release runs over a
        // tree made by copying and not by wrapping.
        copy.reset();
    });
}

TEST(AstTest, DeepExpressionChainsCopyAndDropIteratively) {
    const std::vector<ChainCase<Expr>> rows = {
        {"unary", [](Expr e) { return Expr(ExprUnary{UnaryOp::Minus, std::move(e), {}}); },
         [](const Expr& e) -> const Expr* {
             // as gives null when the node is of another kind. The number leaf matches none of the
             // kinds in this table, and that is what ends the walk in each row.
             const auto* u = e.as<ExprUnary>();
             return u ? u->operand.get() : nullptr;
         }},
        {"binary left", [](Expr e) { return Expr(ExprBinary{BinaryOp::Add, std::move(e), num(1), {}}); },
         [](const Expr& e) -> const Expr* {
             const auto* b = e.as<ExprBinary>();
             return b ? b->left.get() : nullptr;
         }},
        {"call arguments",
         [](Expr e) {
             std::vector<Expr> args;
             // Pushed and not listed in braces, which would copy the whole chain at each level:
             // about 200 million node copies over 20,000 levels.
             args.push_back(std::move(e));
             return Expr(ExprCall{ident("f"), std::move(args), false, {}});
         },
         [](const Expr& e) -> const Expr* {
             const auto* c = e.as<ExprCall>();
             return c ? &c->arguments[0] : nullptr;
         }},
        {"array elements",
         [](Expr e) {
             std::vector<Box<Expr>> elements;
             // The null box in front is an array hole. The chain goes on at index 1, so both copy
             // and release have to pass over a null element and still reach its neighbour.
             elements.emplace_back(nullptr);
             elements.emplace_back(std::move(e));
             return Expr(ExprArray{std::move(elements), {}});
         },
         [](const Expr& e) -> const Expr* {
             const auto* a = e.as<ExprArray>();
             return a ? a->elements[1].get() : nullptr;
         }},
        {"object member value",
         [](Expr e) {
             ExprObject object;
             object.members.push_back(
                 ObjectMember{ObjectMemberKeyValue{PropName{PropNameIdentifier{"k"}}, std::move(e), false, {}}});
             return Expr(std::move(object));
         },
         [](const Expr& e) -> const Expr* {
             const auto* o = e.as<ExprObject>();
             return o ? o->members[0].as<ObjectMemberKeyValue>()->value.get() : nullptr;
         }},
        {"computed member key",
         [](Expr e) {
             return Expr(ExprMember{ident("o"), MemberProp{MemberPropComputed{std::move(e)}}, false, {}});
         },
         [](const Expr& e) -> const Expr* {
             const auto* m = e.as<ExprMember>();
             return m ? m->property.as<MemberPropComputed>()->expr.get() : nullptr;
         }},
        {"arrow body",
         [](Expr e) {
             std::vector<Stmt> body;
             // Each level goes from expression to statement list and back, so a walk that is
             // iterative only within expressions would still recurse here.
             body.push_back(StmtReturn{std::move(e), {}});
             return Expr(ExprFunction{{}, {}, std::move(body), FunctionForm::Arrow, false, false, false, {}});
         },
         [](const Expr& e) -> const Expr* {
             const auto* f = e.as<ExprFunction>();
             return f ? f->body[0].as<StmtReturn>()->argument.get() : nullptr;
         }},
        {"class field initialiser",
         [](Expr e) {
             ExprClass cls;
             cls.members.push_back(
                 ClassMember{ClassMemberField{PropName{PropNameIdentifier{"f"}}, std::move(e), false, {}}});
             return Expr(std::move(cls));
         },
         [](const Expr& e) -> const Expr* {
             const auto* c = e.as<ExprClass>();
             return c ? c->members[0].as<ClassMemberField>()->value.get() : nullptr;
         }},
    };
    // The leaf has to be of a kind that none of the rows wraps with, otherwise child would look
    // for a nested node inside it.
    for (const auto& row : rows) build_copy_and_drop(row, num(0));
}

TEST(AstTest, DeepStatementChainsCopyAndDropIteratively) {
    const std::vector<ChainCase<Stmt>> rows = {
        {"block",
         [](Stmt s) {
             std::vector<Stmt> body;
             body.push_back(std::move(s));
             return Stmt(StmtBlock{std::move(body)});
         },
         [](const Stmt& s) -> const Stmt* {
             const auto* b = s.as<StmtBlock>();
             return b ? &b->body[0] : nullptr;
         }},
        {"if else",
         [](Stmt s) { return Stmt(StmtIf{num(1), Stmt(StmtEmpty{}), std::move(s), {}}); },
         [](const Stmt& s) -> const Stmt* {
             // The chain hangs from the else branch, as in a long run of else-if. The test and the
             // first branch are small nodes beside it.
             const auto* i = s.as<StmtIf>();
             return i ? i->alternate.get() : nullptr;
         }},
        {"labelled", [](Stmt s) { return Stmt(StmtLabelled{"l", std::move(s), {}}); },
         [](const Stmt& s) -> const Stmt* {
             const auto* l = s.as<StmtLabelled>();
             return l ? l->body.get() : nullptr;
         }},
        {"try finally",
         [](Stmt s) {
             StmtTry t;
             // The finalizer starts absent, so the list has to be created before the inner
             // statement is pushed into it.
             t.finalizer = std::vector<Stmt>{};
             t.finalizer->push_back(std::move(s));
             return Stmt(std::move(t));
         },
         [](const Stmt& s) -> const Stmt* {
             const auto* t = s.as<StmtTry>();
             return t ? &t->finalizer->at(0) : nullptr;
         }},
        {"switch case",
         [](Stmt s) {
             // One default-made case is enough: its body carries the chain, and its test is not
             // set.
             std::vector<SwitchCase> cases(1);
             cases[0].body.push_back(std::move(s));
             return Stmt(StmtSwitch{ident("x"), std::move(cases), {}});
         },
         [](const Stmt& s) -> const Stmt* {
             const auto* w = s.as<StmtSwitch>();
             return w ? &w->cases[0].body[0] : nullptr;
         }},
        {"function declaration",
         [](Stmt s) {
             StmtFunctionDeclaration f;
             f.name = "f";
             f.body.push_back(std::move(s));
             return Stmt(std::move(f));
         },
         [](const Stmt& s) -> const Stmt* {
             const auto* f = s.as<StmtFunctionDeclaration>();
             return f ? &f->body[0] : nullptr;
         }},
    };
    // An empty statement is not one of the kinds wrapped above, so child returns null for it and
    // the count stops there.
    for (const auto& row : rows) build_copy_and_drop(row, Stmt(StmtEmpty{}));
}

TEST(AstTest, DeepPatternChainsCopyAndDropIteratively) {
    const std::vector<ChainCase<Pattern>> rows = {
        {"array rest",
         [](Pattern p) {
             PatternArray array;
             // The chain runs through the rest field alone and the element list stays empty, so a
             // walk that visited only the elements would miss it.
             array.rest = std::move(p);
             return Pattern(std::move(array));
         },
         [](const Pattern& p) -> const Pattern* {
             const auto* a = p.as<PatternArray>();
             return a ? a->rest.get() : nullptr;
         }},
        {"object property",
         [](Pattern p) {
             PatternObject object;
             object.properties.push_back(
                 ObjectPatternProperty{PropName{PropNameIdentifier{"k"}}, std::move(p), nullptr});
             return Pattern(std::move(object));
         },
         [](const Pattern& p) -> const Pattern* {
             const auto* o = p.as<PatternObject>();
             return o ? o->properties[0].value.get() : nullptr;
         }},
    };
    // An identifier pattern nests nothing, and neither row treats it as its own kind, so it ends
    // both walks.
    for (const auto& row : rows) build_copy_and_drop(row, Pattern(PatternIdentifier{"x"}));
}

// Crossing node types at every level: a default value holds a function whose
// body holds a declaration whose pattern holds the next default.
void deep_chain_across_node_types() {
    auto tree = std::make_unique<Expr>(num(0));
    // Each round wraps the tree as function(var [a = tree]), so one level passes through a
    // function, a declaration, its declarator and an array pattern before it reaches the next
    // expression.
    for (int i = 0; i < k_depth / 4; ++i) {
        PatternArray array;
        array.elements.push_back(ArrayPatternElement{Pattern(PatternIdentifier{"a"}), std::move(*tree)});
        std::vector<Declarator> declarations;
        // The initialiser is null so that the only way down is through the pattern's default
        // value.
        declarations.push_back(Declarator{Pattern(std::move(array)), nullptr, {}});
        std::vector<Stmt> body;
        body.push_back(StmtVariableDeclaration{std::move(declarations), DeclKind::Var, {}});
        *tree = ExprFunction{{}, {}, std::move(body), FunctionForm::Normal, false, false, false, {}};
    }
    Program program;
    program.body.push_back(StmtExpression{std::move(*tree)});
    // The tree now lives in the program. What remains here is a moved-from node, dropped before
    // the copy is made.
    tree.reset();
    Program copy = program;
    // Assigning an empty program releases the original tree at this point, on the small stack, and
    // leaves the copy to be walked alone.
    program = Program{};
    int depth = 0;
    const Expr* at = copy.body[0].as<StmtExpression>()->expr.get();
    // Stops at the first expression that is not a function, which has to be the number the tree
    // was started from.
    while (const auto* f = at->as<ExprFunction>()) {
        const auto& declarator = f->body[0].as<StmtVariableDeclaration>()->declarations[0];
        at = declarator.target->as<PatternArray>()->elements[0]->default_value.get();
        ++depth;
    }
    EXPECT_EQ(depth, k_depth / 4);
    // Shows that the walk ended at the innermost value and not at some other expression along the
    // way.
    EXPECT_EQ(at->kind(), ExprKind::Number);
}

TEST(AstTest, DeepChainAcrossNodeTypes) { on_small_stack(deep_chain_across_node_types); }

}  // namespace
}  // namespace js
