/*
 * Turns script text into an Ast by recursive descent with two tokens of lookahead. While a
 * function is read, its FnScope gathers declarations and references; slots and node kinds stay
 * open until finish_function, because a closure met later can still turn an earlier variable into
 * a shared cell. The parsers of ${...} parts write into the same Ast and scope. Afterwards
 * check_tree_depth refuses trees too deep to evaluate, and resolve_calls attaches candidate
 * functions to the recorded calls. Errors travel as CompileError up to parse_script, which returns
 * them as a failed result.
 */
#include "plugins/rhai/parser.h"

#include <set>
#include <unordered_map>

#include "plugins/rhai/lexer.h"
#include "plugins/rhai/native.h"
#include "plugins/rhai/stack_room.h"

namespace quarnel::plugins::rhai {

// Gives the operator as a script writes it. not_in comes back as `!in`, the two tokens that
// parse_binary joins into one operator; a value without a case gives `?`.
std::string_view op_symbol(Op op) {
  switch (op) {
    case Op::add:
      return "+";
    case Op::sub:
      return "-";
    case Op::mul:
      return "*";
    case Op::div:
      return "/";
    case Op::rem:
      return "%";
    case Op::pow:
      return "**";
    case Op::shl:
      return "<<";
    case Op::shr:
      return ">>";
    case Op::bit_and:
      return "&";
    case Op::bit_or:
      return "|";
    case Op::bit_xor:
      return "^";
    case Op::eq:
      return "==";
    case Op::ne:
      return "!=";
    case Op::lt:
      return "<";
    case Op::le:
      return "<=";
    case Op::gt:
      return ">";
    case Op::ge:
      return ">=";
    case Op::in:
      return "in";
    case Op::not_in:
      return "!in";
    case Op::range:
      return "..";
    case Op::range_inclusive:
      return "..=";
  }
  return "?";
}

// The parser makes literal strings and map keys immortal, so the tree that holds them has to free
// them itself.
Ast::~Ast() {
  for (auto& node : nodes_) {
    free_immortal(node->literal);
    for (Value& key : node->keys) free_immortal(key);
  }
}

// Definitions that share a name are told apart by arity: with f(a) and f(a, b) defined, asking for
// two parameters gives the second and asking for three gives null. Closures are passed over, so a
// call by name does not land on one through its generated name.
const FnDef* Ast::find(std::string_view name, std::size_t arity) const {
  auto it = by_name_.find(std::string(name));
  if (it == by_name_.end()) return nullptr;
  for (const FnDef* fn : it->second) {
    if (!fn->is_closure && fn->arity() == arity) return fn;
  }
  return nullptr;
}

// The same search as find, except that closures count too, so a generated `anon$` name also leads
// to its definition.
const FnDef* Ast::find_any(std::string_view name, std::size_t arity) const {
  auto it = by_name_.find(std::string(name));
  if (it == by_name_.end()) return nullptr;
  for (const FnDef* fn : it->second) {
    if (fn->arity() == arity) return fn;
  }
  return nullptr;
}

// The vector owns the nodes through pointers, so a Node* stays valid while the vector grows. The
// links between nodes own nothing, which lets even a very deep tree be freed in a loop instead of
// by recursion.
Node* Ast::make(NodeKind kind, Position pos) {
  nodes_.push_back(std::make_unique<Node>(kind, pos));
  return nodes_.back().get();
}

FnDef* Ast::make_fn() {
  fns_.push_back(std::make_unique<FnDef>());
  return fns_.back().get();
}

// Closures enter the name index but stay out of named_. The parser calls this after
// finish_function, when the parameter list has its final form.
void Ast::add_named(FnDef* fn) {
  if (!fn->is_closure) named_.push_back(fn);
  by_name_[fn->name].push_back(fn);
}

namespace {

struct FnScope;

// A variable of a function still being parsed. References point at the Decl instead of copying its
// slot, since finish_function may yet move the slot and a later closure may yet set `captured`.
struct Decl {
  std::string name;
  std::uint32_t slot = 0;
  bool is_const = false;
  bool captured = false;
};

// One link in handing a shared cell inwards. When a closure inside a closure uses a variable from
// outside both, the innermost link's `outer` is the middle closure's own `inner`, so the cell
// passes down level by level.
struct Capture {
  Decl* outer;  // in the enclosing function
  Decl* inner;  // the closure's leading parameter
};

// The working state of one function, closure or top level, alive while its body is parsed. Its
// lists of nodes and Decls are what finish_function patches at the end.
struct FnScope {
  FnDef* def = nullptr;
  FnScope* parent = nullptr;  // closures only: where captures come from
  // The names visible at this point, innermost block last. Popping a block only hides its names;
  // `decls` keeps the Decl objects alive for the references already recorded.
  std::vector<std::vector<Decl*>> blocks;
  std::vector<std::unique_ptr<Decl>> decls;
  std::vector<std::pair<Node*, Decl*>> refs;      // variable reads and writes
  std::vector<std::pair<Node*, Decl*>> binders;   // let / for / try nodes and their decls
  std::vector<std::pair<Node*, Decl*>> counters;  // for counters
  std::vector<Decl*> params;
  std::vector<Capture> captures;
  std::uint32_t max_depth = 0;
  // How many loops enclose the current point within this function. A closure starts again at 0, so
  // `loop { let f = || { break }; }` is refused.
  int loops = 0;
  bool top_level = false;
};

class Parser {
 public:
  // Two tokens are read at once, so a malformed start of the source throws from here; parse_script
  // therefore builds its parser inside the try block.
  Parser(std::string_view src, ParseLimits limits, Ast& ast, Position start = {1, 1}, int lex_depth = 0)
      : lexer_(src, start, lex_depth), limits_(limits), ast_(ast), stack_floor_(stack_floor(kParseStackReserve)) {
    tok_ = lexer_.next();
    ahead_ = lexer_.next();
  }

  void parse_program();
  // The expression block of a ${...} part, inside the current function.
  Node* parse_embedded(FnScope* scope, std::uint32_t depth);
  void resolve_calls(const HostBinding& hosts);

  // Levels within the current function: set to 0 on entering a function or closure and put back on
  // leaving it.
  std::uint32_t depth_ = 0;
  // Levels counted on through closures without a reset, so that closures nested in closures cannot
  // escape the bound by starting a new depth_.
  std::uint32_t nesting_ = 0;

 private:
  // --- tokens ---
  const Token& peek() const { return tok_; }
  const Token& peek2() const { return ahead_; }
  // The token after the next is lexed here, so a lexical error is thrown one token before the
  // parser would reach it.
  Token take() {
    Token t = std::move(tok_);
    tok_ = std::move(ahead_);
    ahead_ = lexer_.next();
    return t;
  }
  bool at(Tok k) const { return tok_.kind == k; }
  bool accept(Tok k) {
    if (!at(k)) return false;
    take();
    return true;
  }
  [[noreturn]] void fail(const std::string& message, Position pos) const { throw CompileError{message, pos}; }
  [[noreturn]] void fail_here(const std::string& message) const { fail(message, tok_.pos); }
  Token expect(Tok k, const std::string& what) {
    if (!at(k)) fail_here(what);
    return take();
  }

  // --- depth ---
  // Every descent of the parser passes one. The depth within a function
  // is the language's limit; the nesting across closures (each of which
  // starts its own count) is held to kMaxNesting, and the thread's stack is
  // looked at besides, so that no input and no limits can exhaust it.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser, Position pos) : p(parser) {
      ++p.depth_;
      ++p.nesting_;
      // Reads scope_, which must be set before the first guard. A depth equal to max_depth still
      // passes and the next one throws. After a throw the destructor does not run and the counters
      // stay raised, which does no harm because the whole parse is given up.
      if (p.depth_ > p.scope_->max_depth || p.nesting_ > kMaxNesting || frame_address() < p.stack_floor_) {
        p.fail(std::string(kComplexityError), pos);
      }
    }
    ~DepthGuard() {
      --p.depth_;
      --p.nesting_;
    }
  };

  // --- scopes ---
  Decl* declare(const std::string& name, bool is_const, Position pos);
  Decl* lookup(FnScope* scope, const std::string& name);
  Node* variable_ref(const std::string& name, Position pos);
  void finish_function(FnScope& scope);

  // --- grammar ---
  void parse_fn_def(bool is_private);
  Node* parse_statement();
  Node* parse_assignment(Node* target, Op op);
  Node* parse_block();           // { ... } with its own scope
  Node* parse_block_contents(Position pos);  // after '{', until '}'
  Node* parse_expression();
  Node* parse_binary(int min_prec);
  Node* parse_unary();
  Node* parse_postfix(Node* base);
  Node* parse_primary();
  Node* parse_if();
  Node* parse_for();
  Node* parse_closure();
  Node* parse_map_literal(Position pos);
  Node* parse_interpolated(Token& tok);
  std::vector<Node*> parse_args();
  bool is_block_like(const Node* n) const;
  Node* make_literal_string(std::string text, Position pos);

  Lexer lexer_;
  Token tok_;
  Token ahead_;
  ParseLimits limits_;
  Ast& ast_;
  FnScope* scope_ = nullptr;
  std::vector<std::unique_ptr<FnScope>> scopes_;
  // Calls by name and method calls, gathered for resolve_calls, since a function may be defined
  // further down than its first use.
  std::vector<Node*> calls_;
  std::uint32_t closure_count_ = 0;
  std::set<std::pair<std::string, std::size_t>> defined_;
  const std::uintptr_t stack_floor_;

 public:
  std::vector<Node*>& calls() { return calls_; }
  void adopt_calls(std::vector<Node*>& into) { into.insert(into.end(), calls_.begin(), calls_.end()); }
  void set_scope(FnScope* scope) { scope_ = scope; }
  void set_counter(std::uint32_t* counter) { shared_closure_count_ = counter; }
  // Points to one counter shared with the parsers of ${...} parts, so that two closures of a
  // script do not get the same generated name. When null, the parser falls back on its own count.
  std::uint32_t* shared_closure_count_ = nullptr;
};

// Higher numbers bind tighter, and -1 marks a token that ends the expression. Shifts stand above
// arithmetic: `1 + 2 << 3` is 1 + (2 << 3), which is 17. `||`, `|` and `^` share a level and group
// from the left.
int binary_precedence(Tok k) {
  switch (k) {
    case Tok::or_or:
    case Tok::pipe:
    case Tok::caret:
      return 30;
    case Tok::and_and:
    case Tok::amp:
      return 60;
    case Tok::eq_eq:
    case Tok::bang_eq:
      return 90;
    case Tok::kw_in:
      return 110;
    case Tok::lt:
    case Tok::le:
    case Tok::gt:
    case Tok::ge:
      return 130;
    case Tok::range:
    case Tok::range_inclusive:
      return 140;
    case Tok::plus:
    case Tok::minus:
      return 150;
    case Tok::star:
    case Tok::slash:
    case Tok::percent:
      return 180;
    case Tok::power:
      return 190;
    case Tok::shl:
    case Tok::shr:
      return 210;
    default:
      return -1;
  }
}

// Called by parse_binary for tokens that have a precedence, apart from `&&` and `||`, which become
// node kinds of their own because they are not plain binary nodes. The default is not reached from
// there.
Op binary_op(Tok k) {
  switch (k) {
    case Tok::pipe:
      return Op::bit_or;
    case Tok::caret:
      return Op::bit_xor;
    case Tok::amp:
      return Op::bit_and;
    case Tok::eq_eq:
      return Op::eq;
    case Tok::bang_eq:
      return Op::ne;
    case Tok::kw_in:
      return Op::in;
    case Tok::lt:
      return Op::lt;
    case Tok::le:
      return Op::le;
    case Tok::gt:
      return Op::gt;
    case Tok::ge:
      return Op::ge;
    case Tok::range:
      return Op::range;
    case Tok::range_inclusive:
      return Op::range_inclusive;
    case Tok::plus:
      return Op::add;
    case Tok::minus:
      return Op::sub;
    case Tok::star:
      return Op::mul;
    case Tok::slash:
      return Op::div;
    case Tok::percent:
      return Op::rem;
    case Tok::power:
      return Op::pow;
    case Tok::shl:
      return Op::shl;
    case Tok::shr:
      return Op::shr;
    default:
      return Op::add;
  }
}

// Leaves `op` alone when the token is no compound assignment, so callers set it beforehand. A
// plain `=` also gives false and has to be tested separately.
bool assign_op(Tok k, Op& op) {
  switch (k) {
    case Tok::plus_assign:
      op = Op::add;
      return true;
    case Tok::minus_assign:
      op = Op::sub;
      return true;
    case Tok::star_assign:
      op = Op::mul;
      return true;
    case Tok::slash_assign:
      op = Op::div;
      return true;
    case Tok::percent_assign:
      op = Op::rem;
      return true;
    case Tok::power_assign:
      op = Op::pow;
      return true;
    case Tok::shl_assign:
      op = Op::shl;
      return true;
    case Tok::shr_assign:
      op = Op::shr;
      return true;
    case Tok::amp_assign:
      op = Op::bit_and;
      return true;
    case Tok::pipe_assign:
      op = Op::bit_or;
      return true;
    case Tok::caret_assign:
      op = Op::bit_xor;
      return true;
    default:
      return false;
  }
}

std::string token_text(const Token& t) {
  switch (t.kind) {
    case Tok::eof:
      return "end of script";
    case Tok::identifier:
    case Tok::unknown:
      return "'" + t.text + "'";
    case Tok::integer:
    case Tok::floating:
      return "number";
    case Tok::string:
    case Tok::interpolated:
      return "string";
    case Tok::character:
      return "character";
    default:
      return "this symbol";
  }
}

// Takes a new slot of the frame for each declaration; slots are not reused between sibling blocks.
// A second `let` of the same name gets its own slot and hides the first, because lookup searches
// backwards.
Decl* Parser::declare(const std::string& name, bool is_const, Position pos) {
  (void)pos;
  auto decl = std::make_unique<Decl>();
  decl->name = name;
  decl->slot = scope_->def->slot_count++;
  decl->is_const = is_const;
  Decl* d = decl.get();
  scope_->decls.push_back(std::move(decl));
  scope_->blocks.back().push_back(d);
  return d;
}

// Searches the innermost block first and the newest name within it, then the captures already
// taken, then the enclosing function. Named functions have no parent, so they do not see the
// variables of the top level and the name stays unresolved.
Decl* Parser::lookup(FnScope* scope, const std::string& name) {
  for (auto b = scope->blocks.rbegin(); b != scope->blocks.rend(); ++b) {
    for (auto d = b->rbegin(); d != b->rend(); ++d) {
      if ((*d)->name == name) return *d;
    }
  }
  for (const Capture& c : scope->captures) {
    if (c.inner->name == name) return c.inner;
  }
  if (!scope->parent) return nullptr;
  // A closure reaches the enclosing function's variables through a captured
  // cell: the enclosing variable becomes shared and the closure takes the
  // cell as a leading parameter.
  Decl* outer = lookup(scope->parent, name);
  if (!outer) return nullptr;
  // Marks the variable in the function that owns it, or the enclosing closure's own capture of it.
  // The recursive call has already given each closure in between a capture, so the cell can be
  // passed through.
  outer->captured = true;
  auto inner = std::make_unique<Decl>();
  inner->name = name;
  inner->is_const = outer->is_const;
  inner->captured = true;
  Decl* d = inner.get();
  // Owned by `decls` but not placed in a block: the closure's own names are found first, and the
  // capture is found through `captures`. Its slot is given in finish_function.
  scope->decls.push_back(std::move(inner));
  scope->captures.push_back({outer, d});
  return d;
}

// An unknown name is no compile error: it becomes an unresolved node that carries only the name. A
// known one is recorded as local for now, with its slot and final kind still to come.
Node* Parser::variable_ref(const std::string& name, Position pos) {
  Decl* d = lookup(scope_, name);
  if (!d) {
    Node* n = ast_.make(NodeKind::unresolved, pos);
    n->name = name;
    return n;
  }
  Node* n = ast_.make(NodeKind::local, pos);
  n->name = name;
  scope_->refs.push_back({n, d});
  return n;
}

// Fixes the slots and node kinds of a function once its body is read. It must run exactly once,
// after the last possible capture, since it shifts slots in place.
void Parser::finish_function(FnScope& scope) {
  FnDef& def = *scope.def;
  // Captures become the leading parameters, in the order first met.
  if (!scope.captures.empty()) {
    std::vector<std::string> params;
    // For `|n| total += n` the list becomes [total, n] with one capture: `total` gets slot 0, `n`
    // moves from slot 0 to 1, and slot_count grows from 1 to 2.
    for (const Capture& c : scope.captures) params.push_back(c.inner->name);
    for (auto& p : def.params) params.push_back(p);
    def.params = std::move(params);
    def.captures = static_cast<std::uint32_t>(scope.captures.size());
    // Slots: the captures take the first ones; every other slot moves up.
    const std::uint32_t shift = def.captures;
    for (auto& d : scope.decls) {
      bool is_capture = false;
      for (const Capture& c : scope.captures) is_capture |= c.inner == d.get();
      if (!is_capture) d->slot += shift;
    }
    for (std::uint32_t i = 0; i < def.captures; ++i) scope.captures[i].inner->slot = i;
    def.slot_count += shift;
  }
  def.boxed_params.assign(def.params.size(), false);
  for (std::uint32_t i = 0; i < def.captures; ++i) def.boxed_params[i] = false;  // already cells
  // The function's own parameters follow the captures. One that an inner closure captured is
  // flagged here so that its value can live in a cell shared with that closure.
  for (std::size_t i = 0; i < scope.params.size(); ++i) {
    def.boxed_params[def.captures + i] = scope.params[i]->captured;
  }
  // In `let n = 0; n += 1; let f = || n;` the closure comes after `n += 1`, yet that earlier
  // reference must become a shared_local as well. This is why the kind is decided here and not
  // where the name is read.
  for (auto& [node, decl] : scope.refs) {
    node->kind = decl->captured ? NodeKind::shared_local : NodeKind::local;
    node->slot = decl->slot;
    node->flag2 = decl->is_const;
  }
  // Binders create a variable instead of reading it, so their kind stays and the flag says whether
  // the new variable needs a cell.
  for (auto& [node, decl] : scope.binders) {
    node->slot = decl->slot;
    node->flag = decl->captured;
  }
  // A `for` node already uses slot and flag for its loop variable, so the counter goes into slot2
  // and flag2.
  for (auto& [node, decl] : scope.counters) {
    node->slot2 = static_cast<std::int32_t>(decl->slot);
    node->flag2 = decl->captured;
  }
}

// The top level is parsed as a function without a name or parameters. Definitions go to the Ast
// and leave nothing in the body; the other statements become the body in source order.
void Parser::parse_program() {
  auto top = std::make_unique<FnScope>();
  top->def = ast_.make_fn();
  top->def->name = "";
  top->top_level = true;
  top->max_depth = limits_.max_expr_depth;
  top->blocks.emplace_back();
  scope_ = top.get();
  Node* body = ast_.make(NodeKind::block, {1, 1});
  while (!at(Tok::eof)) {
    // Two tokens are checked so that `private` without `fn` falls through to parse_statement,
    // which reports it.
    if (at(Tok::kw_fn) || (at(Tok::kw_private) && peek2().kind == Tok::kw_fn)) {
      const bool is_private = accept(Tok::kw_private);
      parse_fn_def(is_private);
      continue;
    }
    Node* stmt = parse_statement();
    if (stmt) body->kids.push_back(stmt);
  }
  top->def->body = body;
  finish_function(*top);
  ast_.set_top(top->def);
  scopes_.push_back(std::move(top));
}

// Reads a definition in a fresh scope without a parent, then puts the caller's scope and depth
// back. An error on the way skips that restoring, which is fine because it ends the parse.
void Parser::parse_fn_def(bool is_private) {
  (void)is_private;
  const Token fn_tok = take();  // fn
  if (!at(Tok::identifier)) fail_here("Expecting a name for the function");
  Token name = take();
  if (name.text == "eval") fail("'eval' cannot be defined", name.pos);
  expect(Tok::lparen, "Expecting '(' after the name of function '" + name.text + "'");
  auto fn = std::make_unique<FnScope>();
  fn->def = ast_.make_fn();
  fn->def->name = name.text;
  fn->def->pos = fn_tok.pos;
  fn->max_depth = limits_.max_function_expr_depth;
  fn->blocks.emplace_back();
  FnScope* saved = scope_;
  scope_ = fn.get();
  const std::uint32_t saved_depth = depth_;
  depth_ = 0;
  std::set<std::string> seen;
  if (!at(Tok::rparen)) {
    for (;;) {
      if (!at(Tok::identifier)) fail_here("Expecting a parameter name for function '" + name.text + "'");
      Token p = take();
      if (!seen.insert(p.text).second) fail("Duplicated parameter '" + p.text + "'", p.pos);
      fn->def->params.push_back(p.text);
      fn->params.push_back(declare(p.text, false, p.pos));
      if (accept(Tok::comma)) {
        // A comma before the closing parenthesis is accepted: `fn f(a, b,)` has two parameters.
        if (at(Tok::rparen)) break;
        continue;
      }
      break;
    }
  }
  expect(Tok::rparen, "Expecting ')' to close the parameters list of function '" + name.text + "'");
  if (!at(Tok::lbrace)) fail_here("Expecting '{' to start the body of function '" + name.text + "'");
  // The body opens a block inside the one holding the parameters, so `fn f(a) { let a = 2; }`
  // hides the parameter instead of clashing with it.
  fn->def->body = parse_block();
  finish_function(*fn);
  // Without a parent there are no captures, so the size is the number of parameters written: f(a)
  // and f(a, b) may both exist, while a second f(x) fails.
  if (!defined_.insert({name.text, fn->def->params.size()}).second) {
    fail("Function '" + name.text + "' with this number of parameters is already defined", name.pos);
  }
  ast_.add_named(fn->def);
  scopes_.push_back(std::move(fn));
  scope_ = saved;
  depth_ = saved_depth;
}

bool Parser::is_block_like(const Node* n) const {
  switch (n->kind) {
    case NodeKind::block:
    case NodeKind::if_else:
    case NodeKind::while_loop:
    case NodeKind::loop:
    case NodeKind::do_loop:
    case NodeKind::for_loop:
    case NodeKind::try_catch:
      return true;
    default:
      return false;
  }
}

// Parses one statement and gives null for a lone semicolon, which callers leave out of the block.
// Statements that need a semicolon may drop it before `}` or at the end of the source.
Node* Parser::parse_statement() {
  const Position pos = peek().pos;
  switch (peek().kind) {
    case Tok::semicolon:
      take();
      return nullptr;
    case Tok::kw_fn:
    case Tok::kw_private:
      fail_here("Functions can only be defined at the global level");
    case Tok::kw_let:
    case Tok::kw_const: {
      const bool is_const = take().kind == Tok::kw_const;
      if (!at(Tok::identifier)) fail_here("Expecting a variable name after '" + std::string(is_const ? "const" : "let") + "'");
      Token name = take();
      Node* init = nullptr;
      if (accept(Tok::assign)) {
        init = parse_expression();
      } else if (is_const) {
        fail_here("Expecting '=' after constant '" + name.text + "'");
      }
      if (!at(Tok::rbrace) && !at(Tok::eof)) expect(Tok::semicolon, "Expecting ';' to terminate this statement");
      Node* n = ast_.make(NodeKind::let, pos);
      n->a = init;
      n->name = name.text;
      // Declared after its value is read, so `let x = x + 1` reads the older x.
      Decl* d = declare(name.text, is_const, name.pos);
      scope_->binders.push_back({n, d});
      return n;
    }
    case Tok::kw_break:
    case Tok::kw_continue: {
      const bool is_break = take().kind == Tok::kw_break;
      if (scope_->loops == 0) fail(std::string(is_break ? "'break'" : "'continue'") + " is not inside a loop", pos);
      Node* n = ast_.make(is_break ? NodeKind::break_loop : NodeKind::continue_loop, pos);
      if (is_break && !at(Tok::semicolon) && !at(Tok::rbrace) && !at(Tok::eof)) n->a = parse_expression();
      if (!at(Tok::rbrace) && !at(Tok::eof)) expect(Tok::semicolon, "Expecting ';' to terminate this statement");
      return n;
    }
    case Tok::kw_return:
    case Tok::kw_throw: {
      const bool is_return = take().kind == Tok::kw_return;
      Node* n = ast_.make(is_return ? NodeKind::return_fn : NodeKind::throw_value, pos);
      if (!at(Tok::semicolon) && !at(Tok::rbrace) && !at(Tok::eof)) n->a = parse_expression();
      if (!at(Tok::rbrace) && !at(Tok::eof)) expect(Tok::semicolon, "Expecting ';' to terminate this statement");
      return n;
    }
    case Tok::kw_try: {
      take();
      if (!at(Tok::lbrace)) fail_here("Expecting '{' after 'try'");
      Node* n = ast_.make(NodeKind::try_catch, pos);
      n->a = parse_block();
      expect(Tok::kw_catch, "Expecting 'catch' after the 'try' block");
      // The caught error gets a block of its own around the catch body, so its name ends with the
      // statement and the body may declare the same name again.
      scope_->blocks.emplace_back();
      if (accept(Tok::lparen)) {
        if (!at(Tok::identifier)) fail_here("Expecting a variable name for the caught error");
        Token name = take();
        expect(Tok::rparen, "Expecting ')' after the name of the caught error");
        Decl* d = declare(name.text, false, name.pos);
        scope_->binders.push_back({n, d});
        n->slot2 = 1;  // a variable receives the error
      }
      if (!at(Tok::lbrace)) fail_here("Expecting '{' to start the 'catch' block");
      n->b = parse_block();
      scope_->blocks.pop_back();
      accept(Tok::semicolon);
      return n;
    }
    case Tok::kw_import: {
      take();
      Node* n = ast_.make(NodeKind::import_module, pos);
      n->a = parse_expression();
      // The name after `as` is checked and dropped: the node keeps only the expression of the
      // module.
      if (accept(Tok::kw_as)) {
        if (!at(Tok::identifier)) fail_here("Expecting a name after 'as'");
        take();
      }
      if (!at(Tok::rbrace) && !at(Tok::eof)) expect(Tok::semicolon, "Expecting ';' to terminate this statement");
      return n;
    }
    case Tok::kw_export:
      fail_here("'export' is not available in this script");
    case Tok::kw_if:
    case Tok::kw_while:
    case Tok::kw_loop:
    case Tok::kw_do:
    case Tok::kw_for:
    case Tok::lbrace: {
      // A statement of its own: what follows it starts the next statement.
      DepthGuard guard(*this, pos);
      // Calls parse_primary and not parse_expression, so in `if a { b } -1` the `-1` is a new
      // statement and not a subtraction. Skipping parse_expression also skips its guard, hence the
      // one above.
      Node* n = parse_primary();
      accept(Tok::semicolon);
      return n;
    }
    default:
      break;
  }

  Node* expr = parse_expression();
  Op op = Op::add;
  // Assignment is part of a statement and not an operator, so `a = b = c` fails: after `a = b` a
  // semicolon is expected.
  if (at(Tok::assign) || assign_op(peek().kind, op)) {
    Node* n = parse_assignment(expr, op);
    if (!at(Tok::rbrace) && !at(Tok::eof)) expect(Tok::semicolon, "Expecting ';' to terminate this statement");
    return n;
  }
  // A leading block, `if` or loop was handled above, so this covers one in parentheses such as
  // `(if a { 1 } else { 2 })`.
  if (is_block_like(expr)) {
    accept(Tok::semicolon);
    return expr;
  }
  if (!at(Tok::rbrace) && !at(Tok::eof)) expect(Tok::semicolon, "Expecting ';' to terminate this statement");
  return expr;
}

// Entered with the assignment operator as the current token and the target already parsed as an
// ordinary expression. An unresolved name passes as a target here, so that case is left to the
// run.
Node* Parser::parse_assignment(Node* expr, Op op) {
  {
    const Token t = take();
    switch (expr->kind) {
      case NodeKind::local:
      case NodeKind::this_ref:
      case NodeKind::index:
      case NodeKind::property:
      case NodeKind::unresolved:
        break;
      default:
        fail("Assignment to an unsupported target", t.pos);
    }
    // Captured variables are covered too, because references keep the kind local until
    // finish_function runs.
    if (expr->kind == NodeKind::local) {
      // A constant cannot take a new value.
      for (auto it = scope_->refs.rbegin(); it != scope_->refs.rend(); ++it) {
        if (it->first == expr) {
          if (it->second->is_const) fail("Cannot assign to constant '" + expr->name + "'", expr->pos);
          break;
        }
      }
    }
    Node* n = ast_.make(t.kind == Tok::assign ? NodeKind::assign : NodeKind::op_assign, t.pos);
    n->op = op;
    n->a = expr;
    n->b = parse_expression();
    return n;
  }
}

Node* Parser::parse_block() {
  const Token open = expect(Tok::lbrace, "Expecting '{'");
  DepthGuard guard(*this, open.pos);
  return parse_block_contents(open.pos);
}

Node* Parser::parse_block_contents(Position pos) {
  Node* block = ast_.make(NodeKind::block, pos);
  scope_->blocks.emplace_back();
  while (!at(Tok::rbrace)) {
    // Reported at the opening brace, which says more than the end of the script would.
    if (at(Tok::eof)) fail("Expecting '}' to close this block", pos);
    Node* stmt = parse_statement();
    if (stmt) block->kids.push_back(stmt);
  }
  take();  // }
  scope_->blocks.pop_back();
  return block;
}

Node* Parser::parse_expression() {
  DepthGuard guard(*this, peek().pos);
  return parse_binary(0);
}

// Precedence climbing: takes operators that bind at least as tightly as min_prec and folds them
// into lhs, leaving a looser one to the caller.
Node* Parser::parse_binary(int min_prec) {
  Node* lhs = parse_unary();
  for (;;) {
    Tok k = peek().kind;
    bool negated_in = false;
    // `!in` arrives as two tokens. A `!` not followed by `in` has no precedence here and ends the
    // expression.
    if (k == Tok::bang && peek2().kind == Tok::kw_in) {
      negated_in = true;
      k = Tok::kw_in;
    }
    const int prec = binary_precedence(k);
    if (prec < 0 || prec < min_prec) return lhs;
    const Token op_tok = take();
    if (negated_in) take();  // in
    const bool right_assoc = k == Tok::power;
    // The guard lasts for one turn of the loop, so a long `1 + 1 + 1 ...` does not add up here
    // although its tree grows one level per operator. check_tree_depth bounds that height.
    DepthGuard guard(*this, op_tok.pos);
    // With prec + 1, `5 - 2 - 1` stops the right side before the second minus and gives (5 - 2) -
    // 1 = 2. `**` passes its own level, so `2 ** 3 ** 2` is 2 ** (3 ** 2) = 512.
    Node* rhs = parse_binary(right_assoc ? prec : prec + 1);
    Node* n;
    if (k == Tok::and_and || k == Tok::or_or) {
      n = ast_.make(k == Tok::and_and ? NodeKind::logical_and : NodeKind::logical_or, op_tok.pos);
    } else {
      n = ast_.make(NodeKind::binary, op_tok.pos);
      n->op = negated_in ? Op::not_in : binary_op(k);
    }
    n->a = lhs;
    n->b = rhs;
    lhs = n;
  }
}

// Prefix operators are applied before a binary operator is looked for, so `-x ** 2` squares the
// negated x.
Node* Parser::parse_unary() {
  const Position pos = peek().pos;
  if (at(Tok::minus) || at(Tok::plus) || at(Tok::bang)) {
    const Tok k = take().kind;
    DepthGuard guard(*this, pos);
    if (k == Tok::minus && (at(Tok::integer) || at(Tok::floating))) {
      // A negative literal, so that the smallest integer can be written.
      Token t = take();
      Node* n;
      if (t.kind == Tok::integer) {
        // The magnitude may reach 2^63, one more than a positive literal. Subtracting from zero in
        // unsigned arithmetic avoids signed overflow: 2^63 maps to itself and the cast gives the
        // smallest integer. A token whose text is `radix` skips the check and its 64 bits are
        // negated with wraparound.
        if (t.text != "radix" && t.int_value > 9223372036854775808ull) fail("Integer literal is too large", t.pos);
        n = ast_.make(NodeKind::integer, pos);
        n->literal = Value::integer(static_cast<std::int64_t>(0 - t.int_value));
      } else {
        n = ast_.make(NodeKind::floating, pos);
        n->literal = Value::floating(-t.float_value);
      }
      // Here a following call or index applies to the negative literal, whereas in `-x.len()` the
      // call comes first and its result is negated.
      return parse_postfix(n);
    }
    Node* n = ast_.make(k == Tok::minus ? NodeKind::negate : k == Tok::plus ? NodeKind::plus : NodeKind::logical_not, pos);
    n->a = parse_unary();
    return n;
  }
  return parse_postfix(parse_primary());
}

// Accepts an empty list and one trailing comma, so `f(a, b,)` has two arguments.
std::vector<Node*> Parser::parse_args() {
  // After '('.
  std::vector<Node*> args;
  if (accept(Tok::rparen)) return args;
  for (;;) {
    args.push_back(parse_expression());
    if (accept(Tok::comma)) {
      if (accept(Tok::rparen)) return args;
      continue;
    }
    expect(Tok::rparen, "Expecting ')' to close the arguments list");
    return args;
  }
}

// Wraps the base once for each `.name`, `.name(...)` or `[...]`, so in `a.b[0].c()` the method
// call ends up outermost. As with binary chains, the guards inside do not add up from link to
// link, and check_tree_depth bounds the length.
Node* Parser::parse_postfix(Node* base) {
  for (;;) {
    if (at(Tok::dot)) {
      take();
      // Keywords may serve as names after a dot. The test relies on Tok listing them without a gap
      // from kw_let to kw_switch, so a new keyword has to go between those two.
      if (!at(Tok::identifier) && !(peek().kind >= Tok::kw_let && peek().kind <= Tok::kw_switch)) {
        fail_here("Expecting a property or method name after '.'");
      }
      Token name = take();
      if (at(Tok::lparen)) {
        take();
        DepthGuard guard(*this, name.pos);
        Node* n = ast_.make(NodeKind::method_call, name.pos);
        n->a = base;
        n->name = name.text;
        n->kids = parse_args();
        calls_.push_back(n);
        base = n;
      } else {
        Node* n = ast_.make(NodeKind::property, name.pos);
        n->a = base;
        n->name = name.text;
        base = n;
      }
    } else if (at(Tok::lbracket)) {
      const Token open = take();
      DepthGuard guard(*this, open.pos);
      Node* n = ast_.make(NodeKind::index, open.pos);
      n->a = base;
      n->b = parse_expression();
      expect(Tok::rbracket, "Expecting ']' to close the index");
      base = n;
    } else {
      return base;
    }
  }
}

Node* Parser::make_literal_string(std::string text, Position pos) {
  Node* n = ast_.make(NodeKind::string, pos);
  n->literal = make_immortal_string(std::move(text));
  return n;
}

// Makes one kid for each part in order: a string literal for text and a block for an expression.
// An expression's source is read by a Parser of its own that works on the current function scope,
// so it can use and capture the variables around it.
Node* Parser::parse_interpolated(Token& tok) {
  Node* n = ast_.make(NodeKind::interpolated, tok.pos);
  for (InterpPart& part : tok.parts) {
    if (!part.is_expr) {
      n->kids.push_back(make_literal_string(std::move(part.text), tok.pos));
      continue;
    }
    Parser sub(part.src, limits_, ast_, part.pos, 1);
    sub.set_counter(shared_closure_count_ ? shared_closure_count_ : &closure_count_);
    // Both counts carry on from here, so nesting strings inside expressions does not start the
    // limits afresh.
    sub.depth_ = depth_;
    sub.nesting_ = nesting_;
    Node* block = sub.parse_embedded(scope_, depth_);
    // resolve_calls runs only on the outermost parser, so calls found in this part must move up or
    // they would stay without candidates.
    sub.adopt_calls(calls_);
    n->kids.push_back(block);
  }
  return n;
}

// Reads statements up to the end of the part's own source, in a block that hides its `let` names
// from the rest of the string. The scope is set before the guard because the guard reads its
// max_depth.
Node* Parser::parse_embedded(FnScope* scope, std::uint32_t depth) {
  scope_ = scope;
  depth_ = depth;
  DepthGuard guard(*this, peek().pos);
  Node* block = ast_.make(NodeKind::block, peek().pos);
  scope_->blocks.emplace_back();
  while (!at(Tok::eof)) {
    Node* stmt = parse_statement();
    if (stmt) block->kids.push_back(stmt);
  }
  scope_->blocks.pop_back();
  return block;
}

// Entered after the `#{` token. keys[i] belongs to kids[i]; a repeated key is an error, and a
// trailing comma is allowed.
Node* Parser::parse_map_literal(Position pos) {
  Node* n = ast_.make(NodeKind::map, pos);
  std::set<std::string> seen;
  while (!at(Tok::rbrace)) {
    std::string key;
    const Position key_pos = peek().pos;
    if (at(Tok::identifier) || at(Tok::string) || (peek().kind >= Tok::kw_let && peek().kind <= Tok::kw_switch)) {
      key = take().text;
    } else {
      fail_here("Expecting a property name for the object map literal");
    }
    if (!seen.insert(key).second) fail("Duplicated property '" + key + "' in the object map literal", key_pos);
    expect(Tok::colon, "Expecting ':' after the property '" + key + "'");
    n->keys.push_back(make_immortal_string(key));
    n->kids.push_back(parse_expression());
    if (!accept(Tok::comma)) break;
  }
  expect(Tok::rbrace, "Expecting '}' to close the object map literal");
  return n;
}

// The condition goes to a, the `if` block to b and the `else` part to c, which is not set when
// there is none.
Node* Parser::parse_if() {
  const Token t = take();  // if
  Node* n = ast_.make(NodeKind::if_else, t.pos);
  n->a = parse_expression();
  if (!at(Tok::lbrace)) fail_here("Expecting '{' after the 'if' condition");
  n->b = parse_block();
  if (accept(Tok::kw_else)) {
    if (at(Tok::kw_if)) {
      // An `else if` recurses without passing parse_expression or parse_block, so a long ladder of
      // them needs this guard to count its levels.
      DepthGuard guard(*this, peek().pos);
      n->c = parse_if();
    } else if (at(Tok::lbrace)) {
      n->c = parse_block();
    } else {
      fail_here("Expecting '{' or 'if' after 'else'");
    }
  }
  return n;
}

// Reads `for x in ...` or `for (x, i) in ...`; a counter is possible only with the parentheses.
Node* Parser::parse_for() {
  const Token t = take();  // for
  Node* n = ast_.make(NodeKind::for_loop, t.pos);
  bool paren = accept(Tok::lparen);
  if (!at(Tok::identifier)) fail_here("Expecting a variable name for the 'for' loop");
  Token var = take();
  Token counter;
  bool has_counter = false;
  if (paren) {
    if (accept(Tok::comma)) {
      if (!at(Tok::identifier)) fail_here("Expecting a counter variable name");
      counter = take();
      has_counter = true;
    }
    expect(Tok::rparen, "Expecting ')' after the loop variables");
  }
  expect(Tok::kw_in, "Expecting 'in' after the loop variable");
  // Read before the loop variable is declared, so `for x in x { }` goes over the outer x.
  n->a = parse_expression();
  scope_->blocks.emplace_back();
  Decl* d = declare(var.text, false, var.pos);
  scope_->binders.push_back({n, d});
  if (has_counter) {
    Decl* c = declare(counter.text, false, counter.pos);
    scope_->counters.push_back({n, c});
  }
  if (!at(Tok::lbrace)) fail_here("Expecting '{' to start the 'for' loop body");
  // Raised around the body alone: a `break` in the iterated expression would belong to an
  // enclosing loop or be refused.
  ++scope_->loops;
  n->b = parse_block();
  --scope_->loops;
  scope_->blocks.pop_back();
  return n;
}

// Parses the closure as a function whose parent is the current scope, which lets lookup reach
// outwards and record captures. The resulting node carries the definition and, as kids, references
// to the captured variables.
Node* Parser::parse_closure() {
  const Token open = take();  // | or ||
  auto fn = std::make_unique<FnScope>();
  fn->def = ast_.make_fn();
  const std::uint32_t id = shared_closure_count_ ? (*shared_closure_count_)++ : closure_count_++;
  fn->def->name = "anon$" + std::to_string(id);
  fn->def->is_closure = true;
  fn->def->pos = open.pos;
  fn->parent = scope_;
  fn->max_depth = limits_.max_function_expr_depth;
  fn->blocks.emplace_back();
  FnScope* saved = scope_;
  const std::uint32_t saved_depth = depth_;
  scope_ = fn.get();
  // The closure gets the whole function limit for itself; nesting_ keeps counting, so a chain like
  // `|| || || 1` is still bounded.
  depth_ = 0;
  // An empty list `||` comes from the lexer as the single token or_or, and then there are no
  // parameters to read.
  if (open.kind == Tok::pipe) {
    std::set<std::string> seen;
    while (!at(Tok::pipe)) {
      if (!at(Tok::identifier)) fail_here("Expecting a parameter name for the closure");
      Token p = take();
      if (!seen.insert(p.text).second) fail("Duplicated parameter '" + p.text + "'", p.pos);
      fn->def->params.push_back(p.text);
      fn->params.push_back(declare(p.text, false, p.pos));
      if (!accept(Tok::comma)) break;
    }
    expect(Tok::pipe, "Expecting '|' to close the parameters list of the closure");
  }
  // The body is one expression, or an assignment (`|| n += 1`).
  Node* body = parse_expression();
  Op op = Op::add;
  if (at(Tok::assign) || assign_op(peek().kind, op)) body = parse_assignment(body, op);
  Node* block = ast_.make(NodeKind::block, body->pos);
  block->kids.push_back(body);
  fn->def->body = block;
  finish_function(*fn);
  scope_ = saved;
  depth_ = saved_depth;
  Node* n = ast_.make(NodeKind::closure, open.pos);
  n->fn = fn->def;
  // Must follow the return to the enclosing scope, where these references belong. The kids come in
  // the order of the captures, which is also the order of the closure's leading parameters.
  for (const Capture& c : fn->captures) {
    // Resolved when the enclosing function finishes: the outer slot.
    Node* ref = ast_.make(NodeKind::shared_local, open.pos);
    ref->name = c.outer->name;
    scope_->refs.push_back({ref, c.outer});
    n->kids.push_back(ref);
  }
  ast_.add_named(fn->def);
  scopes_.push_back(std::move(fn));
  return n;
}

// Parses an operand and leaves postfixes and operators to its callers. Parentheses make no node of
// their own, and an empty pair is the unit value.
Node* Parser::parse_primary() {
  const Position pos = peek().pos;
  switch (peek().kind) {
    case Tok::integer: {
      Token t = take();
      // The limit is 2^63 - 1. A token whose text is `radix` keeps its 64 bits as they are, so one
      // with all bits set becomes -1.
      if (t.text != "radix" && t.int_value > 9223372036854775807ull) fail("Integer literal is too large", pos);
      Node* n = ast_.make(NodeKind::integer, pos);
      n->literal = Value::integer(static_cast<std::int64_t>(t.int_value));
      return n;
    }
    case Tok::floating: {
      Node* n = ast_.make(NodeKind::floating, pos);
      n->literal = Value::floating(take().float_value);
      return n;
    }
    case Tok::string: {
      return make_literal_string(take().text, pos);
    }
    case Tok::interpolated: {
      Token t = take();
      return parse_interpolated(t);
    }
    case Tok::character: {
      Node* n = ast_.make(NodeKind::character, pos);
      n->literal = Value::character(take().char_value);
      return n;
    }
    case Tok::kw_true:
    case Tok::kw_false: {
      Node* n = ast_.make(NodeKind::boolean, pos);
      n->literal = Value::boolean(take().kind == Tok::kw_true);
      return n;
    }
    case Tok::kw_this: {
      take();
      // Closures written at the top level pass this test, because they have a scope of their own.
      if (scope_->top_level) fail("'this' can only be used inside a function", pos);
      return ast_.make(NodeKind::this_ref, pos);
    }
    case Tok::lparen: {
      take();
      if (accept(Tok::rparen)) return ast_.make(NodeKind::unit, pos);
      Node* inner = parse_expression();
      expect(Tok::rparen, "Expecting ')' to close the parenthesis");
      return inner;
    }
    case Tok::lbracket: {
      take();
      Node* n = ast_.make(NodeKind::array, pos);
      while (!at(Tok::rbracket)) {
        n->kids.push_back(parse_expression());
        if (!accept(Tok::comma)) break;
      }
      expect(Tok::rbracket, "Expecting ']' to close the array literal");
      return n;
    }
    case Tok::map_start:
      take();
      return parse_map_literal(pos);
    case Tok::lbrace:
      return parse_block();
    case Tok::kw_if:
      return parse_if();
    case Tok::kw_while: {
      take();
      Node* n = ast_.make(NodeKind::while_loop, pos);
      n->a = parse_expression();
      if (!at(Tok::lbrace)) fail_here("Expecting '{' after the 'while' condition");
      ++scope_->loops;
      n->b = parse_block();
      --scope_->loops;
      return n;
    }
    case Tok::kw_loop: {
      take();
      Node* n = ast_.make(NodeKind::loop, pos);
      if (!at(Tok::lbrace)) fail_here("Expecting '{' after 'loop'");
      ++scope_->loops;
      n->b = parse_block();
      --scope_->loops;
      return n;
    }
    case Tok::kw_do: {
      take();
      Node* n = ast_.make(NodeKind::do_loop, pos);
      if (!at(Tok::lbrace)) fail_here("Expecting '{' after 'do'");
      ++scope_->loops;
      n->b = parse_block();
      --scope_->loops;
      // The flag tells the two forms apart: set, the condition comes from `until`; otherwise
      // `while` is required.
      if (accept(Tok::kw_until)) {
        n->flag = true;
      } else {
        expect(Tok::kw_while, "Expecting 'while' or 'until' after the 'do' block");
      }
      n->a = parse_expression();
      return n;
    }
    case Tok::kw_for:
      return parse_for();
    case Tok::pipe:
    case Tok::or_or:
      return parse_closure();
    case Tok::kw_switch:
      fail_here("'switch' is not available in this script");
    case Tok::identifier: {
      Token name = take();
      if (name.text == "eval") fail("'eval' is disabled", name.pos);
      if (at(Tok::lparen)) {
        take();
        DepthGuard guard(*this, name.pos);
        Node* n = ast_.make(NodeKind::call, name.pos);
        n->name = name.text;
        n->kids = parse_args();
        // A local holding a function pointer may be called by its name.
        if (Decl* d = lookup(scope_, name.text)) {
          Node* ref = ast_.make(NodeKind::local, name.pos);
          ref->name = name.text;
          scope_->refs.push_back({ref, d});
          n->c = ref;
        }
        calls_.push_back(n);
        return n;
      }
      if (at(Tok::double_colon)) fail_here("Modules are not available in this script");
      return variable_ref(name.text, name.pos);
    }
    case Tok::eof:
      fail_here("Script is incomplete: expecting an expression");
    case Tok::unknown:
      fail_here("Unknown symbol " + token_text(peek()));
    default:
      fail_here("Unexpected " + token_text(peek()));
  }
}

// Runs after the whole script is parsed, so `f(); fn f() {}` finds f. Script, built-in and host
// candidates are stored side by side without choosing one. A method's receiver is not among the
// kids: `x.f(1)` looks for a script function f with one parameter.
void Parser::resolve_calls(const HostBinding& hosts) {
  for (Node* n : calls_) {
    const std::size_t arity = n->kids.size();
    n->script_fn = ast_.find(n->name, arity);
    n->builtins = find_builtins(n->name);
    if (hosts.lookup) n->host = hosts.lookup(n->name);
  }
  if (hosts.lookup) ast_.set_hosts_bound(hosts.engine, hosts.generation);
}

// Each function's tree, and each closure's, walked without recursion: the
// evaluator will descend it one frame per level.
void check_tree_depth(const Ast& ast) {
  // A node still to be visited and its level. With a body block at level 1, `1 + 1 + 1` puts the
  // outer sum at 2, the inner one at 3 and its operands at 4.
  struct Step {
    const Node* node;
    std::uint32_t depth;
  };
  std::vector<Step> todo;
  todo.push_back({ast.top().body, 1});
  for (const FnDef* fn : ast.functions()) todo.push_back({fn->body, 1});
  while (!todo.empty()) {
    const Step step = todo.back();
    todo.pop_back();
    const Node* n = step.node;
    // Operands that a node does not use are pushed as null and dropped here.
    if (!n) continue;
    if (step.depth > kMaxTreeDepth) throw CompileError{std::string(kComplexityError), n->pos};
    // The first operand last, so that the walk follows a chain down its length first.
    for (auto kid = n->kids.rbegin(); kid != n->kids.rend(); ++kid) todo.push_back({*kid, step.depth + 1});
    for (const Node* kid : {n->c, n->b, n->a}) todo.push_back({kid, step.depth + 1});
    // A closure's body counts from 1 again, apart from the expression that creates it.
    if (n->kind == NodeKind::closure) todo.push_back({n->fn->body, 1});
  }
}

}  // namespace

// The one way into the parser from outside. A CompileError becomes a failed result, and the
// half-built Ast is then released together with its literals; other exceptions pass through to the
// caller.
core::Result<std::shared_ptr<const Ast>, CompileError> parse_script(std::string_view source, ParseLimits limits,
                                                                   const HostBinding& hosts) {
  auto ast = std::make_shared<Ast>();
  try {
    Parser parser(source, limits, *ast);
    std::uint32_t closures = 0;
    parser.set_counter(&closures);
    parser.parse_program();
    check_tree_depth(*ast);
    parser.resolve_calls(hosts);
  } catch (const CompileError& e) {
    return core::fail(e);
  }
  return std::shared_ptr<const Ast>(std::move(ast));
}

}  // namespace quarnel::plugins::rhai
