/*
 * Turns texts of the network language into changes of the object table, in two stages. A lexer and
 * a recursive descent parser first build the complete statement list, then a runner walks it and
 * resolves names, evaluates and writes through the kernel, so a syntax error anywhere leaves the
 * objects as they were. A network text goes on after an error and computes its links at the end; a
 * command text settles after each statement and stops at the first error. Syntax errors travel as
 * exceptions inside the first stage, while the second returns false and fills an OmError.
 */
#include "kit/kernel/om_lang.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/kernel/om_functions.h"

namespace uruzuzu {

namespace {

// Two checks share this limit: Nest bounds how deep the parser recurses, and make() bounds the
// height of the trees it builds.
constexpr int kMaxNesting = 200;                       // brackets, bodies, operators
constexpr std::size_t kMaxString = std::size_t(16) << 20;  // longest text literal

enum class Tok { End, Name, Number, String, Punct, Directive };

// A String token holds its text with the escapes already replaced, and a Directive holds its word
// without the '$'. num and is_int are set for numbers alone.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  double num = 0;
  bool is_int = false;
  int line = 1, col = 1;
};

// Thrown by the lexer and the parser and caught in parse_text, so the recursive parsing methods
// need no error returns.
struct SyntaxError {
  OmError err;
};

// Keeps one token of lookahead in cur_. A reference from peek() points into that slot, so its
// contents change once next() has run and another token is read; a caller that needs the token
// longer must copy it.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  const Token& peek() {
    if (!has_) {
      cur_ = lex();
      has_ = true;
    }
    return cur_;
  }
  Token next() {
    peek();
    has_ = false;
    return std::move(cur_);
  }

 private:
  [[noreturn]] void fail(int line, int col, std::string m) { throw SyntaxError{OmError{std::move(m), line, col}}; }
  // Reading past the end gives '\0', so the lookups one or two characters ahead need no bounds
  // checks of their own.
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  // Moves over one character and keeps the position for error messages. It reads s_[p_] unchecked,
  // so the caller must know that a character is left.
  void advance() {
    if (s_[p_] == '\n') {
      ++line_;
      col_ = 1;
    } else {
      ++col_;
    }
    ++p_;
  }

  void skip_space() {
    for (;;) {
      while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) advance();
      if (at(p_) == '/' && at(p_ + 1) == '/') {
        while (p_ < s_.size() && s_[p_] != '\n') advance();
        continue;
      }
      if (at(p_) == '/' && at(p_ + 1) == '*') {
        // The position of the opening mark is kept, because at the end of the text the error
        // should point to where the comment began.
        int l = line_, c = col_;
        advance();
        advance();
        while (p_ < s_.size() && !(s_[p_] == '*' && at(p_ + 1) == '/')) advance();
        if (p_ >= s_.size()) fail(l, c, "comment not closed");
        advance();
        advance();
        continue;
      }
      return;
    }
  }

  Token lex() {
    skip_space();
    Token t;
    t.line = line_;
    t.col = col_;
    if (p_ >= s_.size()) return t;
    char c = s_[p_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t b = p_;
      while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_')) advance();
      t.kind = Tok::Name;
      t.text.assign(s_.substr(b, p_ - b));
      return t;
    }
    // A sign is not part of the number; unary() applies it. ".5" is a number, while a '.' without
    // a digit after it falls through to the punctuation.
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && std::isdigit(static_cast<unsigned char>(at(p_ + 1))))) {
      std::size_t b = p_;
      bool integer = true;
      while (std::isdigit(static_cast<unsigned char>(at(p_)))) advance();
      if (at(p_) == '.') {
        integer = false;
        advance();
        while (std::isdigit(static_cast<unsigned char>(at(p_)))) advance();
      }
      // An exponent counts only if a digit follows, directly or after a sign. In "2e+5" the two
      // advances pass 'e' and '+' and the loop takes the 5; in "2em" the number ends at 2 and "em"
      // becomes a name.
      if ((at(p_) == 'e' || at(p_) == 'E') &&
          (std::isdigit(static_cast<unsigned char>(at(p_ + 1))) ||
           ((at(p_ + 1) == '+' || at(p_ + 1) == '-') && std::isdigit(static_cast<unsigned char>(at(p_ + 2)))))) {
        integer = false;
        advance();
        advance();
        while (std::isdigit(static_cast<unsigned char>(at(p_)))) advance();
      }
      if (p_ - b > 400) fail(t.line, t.col, "number too long");
      std::string text(s_.substr(b, p_ - b));
      t.kind = Tok::Number;
      t.num = std::strtod(text.c_str(), nullptr);
      // Whole numbers count as integers up to 2147483647, the largest 32-bit int; 2147483648,
      // "1.0" and "1e3" are all marked as not integer.
      t.is_int = integer && t.num < 2147483648.0;
      return t;
    }
    if (c == '"') {
      advance();
      t.kind = Tok::String;
      for (;;) {
        if (p_ >= s_.size()) fail(t.line, t.col, "text not closed");
        char d = s_[p_];
        if (d == '"') {
          advance();
          break;
        }
        if (d == '\\' && p_ + 1 < s_.size()) {
          char e = s_[p_ + 1];
          const char* esc = std::strchr("\"\\ntr", e);
          // strchr also finds the terminating zero of its list, so a zero character after the
          // backslash must be ruled out by testing e. An unknown escape such as "\q" keeps its
          // backslash and is taken as plain characters below.
          if (esc && e) {
            advance();
            advance();
            t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            continue;
          }
        }
        // Plain characters go in one run.
        std::size_t window = std::min(s_.size() - p_, kMaxString + 1 - t.text.size());
        std::size_t e = p_;
        // Each hit shortens the window, so the next search looks no further than the nearest stop
        // found so far. The run that remains holds no newline, which is why adding its length to
        // the column is enough.
        for (const char stop : {'"', '\\', '\n'}) {
          const void* hit = std::memchr(s_.data() + p_, stop, window);
          if (hit) window = static_cast<std::size_t>(static_cast<const char*>(hit) - (s_.data() + p_));
        }
        e = p_ + window;
        // The stop character stands right here: a newline, or a backslash that begins no known
        // escape. It is taken singly through advance(), which also counts the line.
        if (e == p_) {
          t.text += d;
          advance();
        } else {
          t.text.append(s_.substr(p_, e - p_));
          col_ += static_cast<int>(e - p_);
          p_ = e;
        }
        if (t.text.size() > kMaxString) fail(t.line, t.col, "text longer than 16 MB");
      }
      return t;
    }
    if (c == '$') {
      advance();
      std::size_t b = p_;
      while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_')) advance();
      t.kind = Tok::Directive;
      t.text.assign(s_.substr(b, p_ - b));
      // The directive's options ("-usr") run to the end of its line.
      while (p_ < s_.size() && s_[p_] != '\n' && s_[p_] != ';') advance();
      return t;
    }
    // Pairs are tried before single characters, otherwise "=>" would come out as '=' and '>'. A
    // single '&' remains valid as the reference mark, but a single '|' is an error.
    static const char* const two[] = {"=>", "==", "!=", "<=", ">=", "&&", "||"};
    for (const char* op : two) {
      if (c == op[0] && at(p_ + 1) == op[1]) {
        advance();
        advance();
        t.kind = Tok::Punct;
        t.text = op;
        return t;
      }
    }
    if (std::strchr(".,;()[]{}=<>+-*/%!&", c)) {
      advance();
      t.kind = Tok::Punct;
      t.text.assign(1, c);
      return t;
    }
    fail(t.line, t.col, std::string("unexpected character '") + (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?") + "'");
  }

  std::string_view s_;
  std::size_t p_ = 0;
  int line_ = 1, col_ = 1;
  Token cur_;
  bool has_ = false;
};

class Parser {
 public:
  explicit Parser(std::string_view s) : lex_(s) {}

  StmtList parse_all() {
    StmtList list = statements();
    if (lex_.peek().kind != Tok::End) fail(lex_.peek(), "unexpected '" + lex_.peek().text + "'");
    return list;
  }

 private:
  [[noreturn]] void fail(const Token& t, std::string m) { throw SyntaxError{OmError{std::move(m), t.line, t.col}}; }
  bool is(const char* p) {
    const Token& t = lex_.peek();
    return t.kind == Tok::Punct && t.text == p;
  }
  bool accept(const char* p) {
    if (!is(p)) return false;
    lex_.next();
    return true;
  }
  Token expect(const char* p) {
    if (!is(p)) {
      const Token& t = lex_.peek();
      fail(t, std::string("expected '") + p + "'" + (t.kind == Tok::End ? " at the end of the text" : " before '" + t.text + "'"));
    }
    return lex_.next();
  }
  Token expect_name(const char* what) {
    if (lex_.peek().kind != Tok::Name) fail(lex_.peek(), std::string("expected ") + what);
    return lex_.next();
  }
  // Counts one level of nesting for as long as it lives. When the constructor throws, the
  // destructor does not run and depth_ stays raised, which does not matter because the exception
  // ends the whole parse.
  struct Nest {
    Parser& p;
    Nest(Parser& parser, const Token& t) : p(parser) {
      if (++p.depth_ > kMaxNesting) p.fail(t, "nested too deeply");
    }
    ~Nest() { --p.depth_; }
  };

  // Stops before a "}" without taking it. body() then expects it, while parse_all() reports it as
  // unexpected; stray semicolons are skipped as empty statements.
  StmtList statements() {
    StmtList list;
    for (;;) {
      const Token& t = lex_.peek();
      if (t.kind == Tok::End || is("}")) return list;
      if (accept(";")) continue;
      list.push_back(statement());
    }
  }

  StmtList body() {
    Token open = expect("{");
    Nest n(*this, open);
    StmtList list = statements();
    expect("}");
    return list;
  }

  // Type words are ordinary names to the lexer, so a statement is told apart by what follows its
  // first path: a name, '+' or '&' makes that path the type of a declaration, and '=', '=>' or '{'
  // makes it the target.
  Stmt statement() {
    Token t = lex_.peek();
    Stmt s;
    s.line = t.line;
    s.col = t.col;
    if (t.kind == Tok::Directive) {
      lex_.next();
      if (t.text == "push") s.kind = Stmt::Push;
      else if (t.text == "pop") s.kind = Stmt::Pop;
      else fail(t, "unknown directive '$" + t.text + "'");
      return s;
    }
    if (accept("-")) {
      s.kind = Stmt::Delete;
      s.target = path(expect_name("a name after '-'"));
      expect(";");
      return s;
    }
    if (t.kind != Tok::Name) fail(t, t.kind == Tok::End ? "unexpected end of the text" : "unexpected '" + t.text + "'");
    ExprP p = path(lex_.next());
    const Token& n = lex_.peek();
    if (n.kind == Tok::Name || is("+") || is("&")) return declaration(s, *p);
    s.target = p;
    if (accept("=")) {
      s.kind = Stmt::Assign;
      s.value = expression();
      expect(";");
    } else if (accept("=>")) {
      s.kind = Stmt::Connect;
      s.value = expression();
      expect(";");
    } else if (is("{")) {
      s.kind = Stmt::Open;
      s.has_body = true;
      s.body = body();
      accept(";");
    } else {
      fail(n, n.kind == Tok::End ? "expected '=', '=>' or '{' at the end of the text" : "expected '=', '=>' or '{' before '" + n.text + "'");
    }
    return s;
  }

  // Reads the rest of a declaration, from the attributes on. The link comes before the body in the
  // text, and the closing ';' may be left out only after a body.
  Stmt declaration(Stmt& s, const Expr& type) {
    s.kind = Stmt::Decl;
    for (const PathSeg& seg : type.path) {
      if (seg.index) fail(lex_.peek(), "a type has no index");
      s.type_path.push_back(seg.name);
    }
    while (accept("+")) s.attrs.push_back(expect_name("an attribute after '+'").text);
    if (accept("&")) s.is_ref = true;
    Token name = expect_name("the name of the new object");
    s.name = Kernel::get().name_token(name.text);
    if (accept("[")) {
      s.is_array = true;
      if (!is("]")) s.dim = expression();
      expect("]");
    }
    if (accept("=")) {
      s.link = 1;
      s.value = expression();
    } else if (accept("=>")) {
      s.link = 2;
      s.value = expression();
    }
    if (is("{")) {
      s.has_body = true;
      s.body = body();
      accept(";");
    } else {
      expect(";");
    }
    return s;
  }

  // Takes the first name already read and then any ".name" and "[index]" parts. The index belongs
  // to the last segment, so "a[1].b[2]" is two segments with one index each, while "a[1][2]" is
  // refused.
  ExprP path(const Token& first) {
    auto e = std::make_shared<Expr>();
    e->op = Op::Path;
    e->line = first.line;
    e->col = first.col;
    Kernel& k = Kernel::get();
    e->path.push_back(PathSeg{k.name_token(first.text), nullptr});
    for (;;) {
      if (is(".")) {
        lex_.next();
        Token n = expect_name("a name after '.'");
        e->path.push_back(PathSeg{k.name_token(n.text), nullptr});
      } else if (is("[")) {
        Token b = lex_.next();
        if (e->path.back().index) fail(b, "only one index may follow a name");
        Nest nest(*this, b);
        e->path.back().index = expression();
        e->height = std::max(e->height, e->path.back().index->height + 1);
        expect("]");
      } else {
        return e;
      }
    }
  }

  // Trees are kept shallow, so that computing, checking and freeing them never recurses far
  // (a chain "1+1+...+1" builds one level per operator).
  ExprP make(Op op, const Token& at, std::vector<ExprP> args) {
    auto e = std::make_shared<Expr>();
    e->op = op;
    e->line = at.line;
    e->col = at.col;
    // A chain of operators is built by the loop in binary(), which Nest does not see, so the
    // height has to be checked here as well.
    for (const ExprP& a : args) e->height = std::max(e->height, a->height + 1);
    if (e->height > kMaxNesting) fail(at, "expression nested too deeply");
    e->args = std::move(args);
    return e;
  }

  ExprP expression() {
    Nest n(*this, lex_.peek());
    return binary(0);
  }

  // Climbs the precedence table from the loosest operators at level 0 to unary() past the last
  // level. The right operand is read one level tighter, so "1+2*3" becomes 1+(2*3), and the loop
  // groups equals to the left: "9-4-2" is (9-4)-2 = 3.
  ExprP binary(int level) {
    static const std::vector<std::vector<std::pair<const char*, Op>>> levels = {
        {{"||", Op::Or}},
        {{"&&", Op::And}},
        {{"==", Op::Eq}, {"!=", Op::Ne}},
        {{"<", Op::Lt}, {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}},
        {{"+", Op::Add}, {"-", Op::Sub}},
        {{"*", Op::Mul}, {"/", Op::Div}, {"%", Op::Mod}},
    };
    if (level == static_cast<int>(levels.size())) return unary();
    ExprP left = binary(level + 1);
    for (;;) {
      const Token& t = lex_.peek();
      Op op{};
      bool found = false;
      if (t.kind == Tok::Punct)
        for (const auto& [text, o] : levels[level])
          if (t.text == text) {
            op = o;
            found = true;
          }
      if (!found) return left;
      Token at = lex_.next();
      ExprP right = binary(level + 1);
      left = make(op, at, {left, right});
    }
  }

  ExprP unary() {
    const Token& t = lex_.peek();
    if (is("-") || is("!")) {
      Token at = lex_.next();
      Nest n(*this, at);
      ExprP operand = unary();
      // A minus before a number is folded into the number, so "-5" is a plain literal that keeps
      // is_int. The node is copied because a shared expression is not to be changed.
      if (at.text == "-" && operand->op == Op::Num) {
        auto e = std::make_shared<Expr>(*operand);
        e->num = -e->num;
        e->line = at.line;
        e->col = at.col;
        return e;
      }
      return make(at.text == "-" ? Op::Neg : Op::Not, at, {operand});
    }
    if (is("+")) {
      Token at = lex_.next();
      Nest n(*this, at);
      return unary();
    }
    (void)t;
    return postfix(primary());
  }

  // Indexes results that are not paths, such as "f(x)[0]" or "(a)[0]"; path() has already taken
  // the brackets that directly follow a name.
  ExprP postfix(ExprP e) {
    while (is("[")) {
      Token at = lex_.next();
      Nest n(*this, at);
      ExprP idx = expression();
      expect("]");
      e = make(Op::Index, at, {e, idx});
    }
    return e;
  }

  ExprP primary() {
    Token t = lex_.next();
    switch (t.kind) {
      case Tok::Number: {
        auto e = std::make_shared<Expr>();
        e->op = Op::Num;
        e->num = t.num;
        e->is_int = t.is_int;
        e->line = t.line;
        e->col = t.col;
        return e;
      }
      case Tok::String: {
        auto e = std::make_shared<Expr>();
        e->op = Op::Str;
        e->str = std::move(t.text);
        e->line = t.line;
        e->col = t.col;
        return e;
      }
      case Tok::Name:
        if (is("(")) return call(t);
        return path(t);
      case Tok::Punct:
        if (t.text == "(") {
          Nest n(*this, t);
          ExprP e = expression();
          expect(")");
          return e;
        }
        if (t.text == "{") {
          Nest n(*this, t);
          return make(Op::ArrayLit, t, list("}"));
        }
        // fail() does not return, so neither this case nor the next one runs on into the case
        // below it.
        fail(t, "unexpected '" + t.text + "' in an expression");
      case Tok::End:
        fail(t, "unexpected end of the text in an expression");
      default:
        fail(t, "unexpected '$" + t.text + "' in an expression");
    }
  }

  // Expressions separated by commas, up to and including `close`.
  std::vector<ExprP> list(const char* close) {
    std::vector<ExprP> items;
    if (!is(close)) {
      do {
        items.push_back(expression());
      } while (accept(","));
    }
    expect(close);
    return items;
  }

  // The function and its argument count are checked while parsing, so a wrong call fails before
  // anything runs. A negative max_args means no upper limit.
  ExprP call(const Token& name) {
    const FunctionInfo* f = find_function(name.text);
    if (!f) fail(name, "unknown function '" + name.text + "'");
    Token open = expect("(");
    Nest n(*this, open);
    std::vector<ExprP> args = list(")");
    int count = static_cast<int>(args.size());
    if (count < f->min_args || (f->max_args >= 0 && count > f->max_args))
      fail(name, name.text + " takes " + std::to_string(f->min_args) +
                     (f->max_args < 0 ? " or more" : f->max_args == f->min_args ? "" : " to " + std::to_string(f->max_args)) +
                     " arguments");
    // The first argument is where a write goes back to, and a literal cannot take one. "-1" is
    // caught too, since unary() has folded it into a number.
    if ((name.text == "add_rw" || name.text == "multiply_rw") && args[0]->op == Op::Num)
      fail(name, name.text + " needs a value to write back to");
    ExprP e = make(Op::Call, name, std::move(args));
    // The node was just made here and nobody else holds it yet, so setting its name through the
    // const pointer disturbs no reader.
    const_cast<Expr&>(*e).str = name.text;
    return e;
  }

  Lexer lex_;
  int depth_ = 0;
};

// Decides between a stored value and a link: "{1, 2+3}" reads no object and can be computed once,
// "a+1" has to follow a. The index of a path needs no look, as the path itself already answers
// true.
bool has_names(const Expr& e) {
  if (e.op == Op::Path || e.op == Op::ObjConst || e.op == Op::ObjVal) return true;
  for (const ExprP& a : e.args)
    if (has_names(*a)) return true;
  return false;
}

struct ValueKind {
  const char* word;
  Kind kind;
  int type;
};
// Words of one kind and type behave alike, as "byte" and "char" do. "enum" shares its type with
// "int" and is told apart later by its word, because only an enum may have a body.
const ValueKind kKinds[] = {
    {"group", Kind::Group, 0},  {"macro", Kind::Group, 0},       {"module", Kind::Module, 0},
    {"library", Kind::Library, 0}, {"method", Kind::Method, 0},  {"int", Kind::Value, OM_TYPE_INT},
    {"enum", Kind::Value, OM_TYPE_INT}, {"byte", Kind::Value, OM_TYPE_BYTE}, {"char", Kind::Value, OM_TYPE_BYTE},
    {"short", Kind::Value, OM_TYPE_SHORT}, {"float", Kind::Value, OM_TYPE_FLOAT},
    {"double", Kind::Value, OM_TYPE_DOUBLE}, {"string", Kind::Value, OM_TYPE_STRING},
    {"ptr", Kind::Value, OM_TYPE_PTR}, {"prim", Kind::Value, OM_TYPE_UNSET},
};

class Runner {
 public:
  Runner(Kernel& k, const RunOptions& o, ObjIx context) : k_(k), opt_(o), context_(context) {}

  // Runs the top-level statements. In a command each one gets its own context, and its links are
  // settled before that context closes; in a network run_text does this once for the whole text.
  bool run(const StmtList& list, std::vector<OmError>& errors) {
    bool ok = true;
    for (const Stmt& s : list) {
      OmError err;
      if (!opt_.network) k_.push_ctx();
      bool done = exec(s, context_, err);
      if (!opt_.network) {
        std::vector<OmError> late;
        k_.settle(&late, true);
        // The statement's own error takes precedence; errors from settling count only when the
        // statement itself succeeded.
        if (done && !late.empty()) {
          err = late.front();
          done = false;
        }
        k_.instance_methods(take_created());
        k_.pop_ctx();
      }
      if (!done) {
        if (err.line == 0) {
          err.line = s.line;
          err.col = s.col;
        }
        errors.push_back(err);
        ok = false;
        // A command stops here, but the statements before the failed one keep their effect.
        if (!opt_.network) break;
      }
    }
    // Closes the contexts that a $push left open, so that the kernel's depth is the same after the
    // text as before it.
    while (pushes_ > 0) {
      --pushes_;
      k_.pop_ctx();
    }
    return ok;
  }

  // Empties the kernel's log while taking it, so that an object is not handed to instance_methods
  // twice.
  std::vector<ObjIx> take_created() {
    std::vector<ObjIx> c;
    c.swap(k_.created_log);
    return c;
  }

 private:
  bool fail(OmError& err, const Stmt& s, std::string m) {
    err = OmError{std::move(m), s.line, s.col};
    return false;
  }
  bool fail_at(OmError& err, const Expr& e, std::string m) {
    err = OmError{std::move(m), e.line, e.col};
    return false;
  }

  // Finds the object a statement acts on, or returns 0 with err filled. record is off because a
  // one-time lookup must not leave sources behind as a link does, and a confine of 0 means no
  // limit.
  ObjIx target_of(const Stmt& s, ObjIx scope, OmError& err, long* element) {
    EvalContext ctx;
    ctx.record = false;
    ctx.confine = opt_.confined ? context_ : 0;
    ObjIx t = k_.resolve(*s.target, scope, ctx, element);
    if (!t) err = ctx.failed ? ctx.error : OmError{"nothing to refer to", s.target->line, s.target->col};
    return t;
  }

  // Returns false only for an error. An expression without a value still succeeds, so callers that
  // need one must test out.valid.
  bool value_now(const Expr& e, ObjIx scope, Data& out, OmError& err) {
    EvalContext ctx;
    ctx.record = false;
    ctx.confine = opt_.confined ? context_ : 0;
    k_.evaluate(e, scope, ctx, out);
    if (ctx.failed) {
      err = ctx.error;
      return false;
    }
    return true;
  }

  // A negative element means the whole value. Kernel errors without a position get that of the
  // value expression.
  bool set_value(ObjIx t, long element, const Expr& value, ObjIx scope, OmError& err) {
    Data v;
    if (!value_now(value, scope, v, err)) return false;
    bool ok = element >= 0 ? k_.write_element(t, static_cast<std::size_t>(element), v, &err) : k_.write(t, v, &err);
    if (!ok && err.line == 0) {
      err.line = value.line;
      err.col = value.col;
    }
    return ok;
  }

  bool exec(const Stmt& s, ObjIx scope, OmError& err) {
    switch (s.kind) {
      case Stmt::Push:
        k_.push_ctx();
        ++pushes_;
        return true;
      case Stmt::Pop:
        // pushes_ counts the contexts opened by this text alone, so a $pop cannot close one that
        // belongs to the caller.
        if (pushes_ == 0) return fail(err, s, "$pop without $push");
        --pushes_;
        k_.pop_ctx();
        return true;
      case Stmt::Delete: {
        if (opt_.confined) return fail(err, s, "objects cannot be removed here");
        ObjIx t = target_of(s, scope, err, nullptr);
        if (!t) return false;
        // The three fixed roots have the indexes 1 to 3, with the template root the last of them.
        if (t <= k_.templ_root()) return fail(err, s, "this object cannot be removed");
        k_.remove(t);
        return true;
      }
      case Stmt::Open: {
        ObjIx t = target_of(s, scope, err, nullptr);
        if (!t) return false;
        // The body runs inside the object a reference leads to. That object may lie outside the
        // context even though the reference was found inside it, hence the separate test for
        // confined runs.
        ObjIx inside = k_.follow(t);
        if (!inside || k_.obj(inside)->kind == Kind::Value) return fail_at(err, *s.target, "only groups have a body");
        if (opt_.confined && !k_.is_inside(inside, context_)) return fail_at(err, *s.target, "the object is outside the context");
        return exec_list(s.body, inside, err);
      }
      case Stmt::Assign:
      case Stmt::Connect: {
        long element = -1;
        ObjIx t = target_of(s, scope, err, &element);
        if (!t) return false;
        Object* o = k_.obj(t);
        if (o->kind == Kind::Method) {
          if (opt_.confined) return fail(err, s, "methods cannot be changed here");
          if (s.value->op != Op::Str || s.kind != Stmt::Assign) return fail_at(err, *s.value, "a method takes the name of its function");
          o->func = s.value->str;
          // The new function may fail in its own way, so its first error is to be reported again.
          o->reported = false;
          return true;
        }
        if (o->kind != Kind::Value) return fail_at(err, *s.target, "'" + k_.name_text(o->name) + "' is a group, not a value");
        // In a command "=" writes the present value once: with y at 5, "x = y + 1;" writes 6 and
        // does not follow y later. In a network the same text links x to y.
        if (s.kind == Stmt::Assign && !opt_.network) return set_value(t, element, *s.value, scope, err);
        // Only a network's "=" with a constant, such as "a[2] = 5;", gets through here, because a
        // link belongs to a value as a whole.
        if (element >= 0) {
          if (s.kind == Stmt::Connect || has_names(*s.value)) return fail_at(err, *s.target, "an array element cannot be linked");
          return set_value(t, element, *s.value, scope, err);
        }
        // Only networks reach this with "=". The constant is converted first and stored only if
        // that succeeds, and it is treated as an array when either side is one.
        if (s.kind == Stmt::Assign && !has_names(*s.value)) {
          Data v, stored;
          if (!value_now(*s.value, scope, v, err)) return false;
          if (!k_.convert_for(*o, v, o->data.array || v.array, stored, &err)) return fail_at(err, *s.value, err.message);
          k_.set_literal(t, stored);
          return true;
        }
        if (opt_.confined && !names_inside(*s.value, scope, err)) return false;
        // The statement's scope is passed on, so in "g.x => y;" the name y is looked up where the
        // statement stands and not inside g. The cycle check is left out in a network, where
        // settle() reports cycles once all objects exist.
        return k_.connect(t, s.kind == Stmt::Connect ? 2 : 1, s.value, &err, !opt_.network, scope);
      }
      case Stmt::Decl:
        return declare(s, scope, err);
    }
    return false;
  }

  // An enum's body: "choices = {"a", "b", ...};", texts without names.
  bool set_choices(Object& o, const StmtList& body, ObjIx scope, OmError& err) {
    // Name tokens belong to the process and outlive a reset of the kernel, so the token can be
    // kept in a static.
    static const OMobj_name kChoices = k_.name_token("choices");
    for (const Stmt& c : body) {
      if (c.kind != Stmt::Assign || c.target->path.size() != 1 || c.target->path[0].name != kChoices ||
          c.target->path[0].index || has_names(*c.value))
        return fail(err, c, "an enum's body holds its choices: choices = {\"a\", \"b\"};");
      Data v;
      if (!value_now(*c.value, scope, v, err)) return false;
      if (!v.valid || v.type != OM_TYPE_STRING || v.str.empty())
        return fail_at(err, *c.value, "the choices of an enum are texts");
      o.choices = std::make_shared<const std::vector<std::string>>(v.str);
    }
    // A value kept from before must still name a choice.
    if (o.data.valid && !o.link) {
      Data kept;
      // The conversion serves only as a test. An enum that holds 5 and is declared again with two
      // choices loses its value, but keeps its type.
      if (!k_.convert_for(o, o.data, o.data.array, kept, nullptr)) {
        o.data = Data();
        o.data.type = o.declared_type;
      }
    }
    return true;
  }

  // Evaluates the expression once with its names confined to the context and drops the result;
  // just the failure matters.
  bool names_inside(const Expr& e, ObjIx scope, OmError& err) {
    EvalContext ctx;
    ctx.record = false;
    ctx.confine = context_;
    Data d;
    k_.evaluate(e, scope, ctx, d);
    if (ctx.failed) err = ctx.error;
    return !ctx.failed;
  }

  // Runs a body. A command stops at the first error; a network collects errors in extra_ and goes
  // on with the next statement.
  bool exec_list(const StmtList& list, ObjIx scope, OmError& err) {
    bool ok = true;
    for (const Stmt& s : list) {
      OmError e;
      if (!exec(s, scope, e)) {
        if (e.line == 0) {
          e.line = s.line;
          e.col = s.col;
        }
        if (!opt_.network) {
          err = e;
          return false;
        }
        extra_.push_back(e);
        ok = false;
      }
    }
    // The caller reports one error itself, so the last one is moved back into err. With e1, e2 and
    // e3 collected, e3 goes up through err while e1 and e2 wait in extra_, and none is reported
    // twice.
    if (!ok && opt_.network) err = extra_.back(), extra_.pop_back();
    return ok;
  }

  bool declare(const Stmt& s, ObjIx scope, OmError& err) {
    if (opt_.confined) return fail(err, s, "objects cannot be declared here");
    const ValueKind* vk = nullptr;
    // Built-in words are tried before templates, so a template with such a name cannot be reached
    // by a single word.
    if (s.type_path.size() == 1)
      for (const auto& k : kKinds)
        if (k_.name_text(s.type_path[0]) == k.word) vk = &k;
    ObjIx templ = 0;
    if (!vk) {
      templ = k_.find_template(s.type_path, scope);
      if (!templ) {
        std::string t;
        for (OMobj_name n : s.type_path) t += (t.empty() ? "" : ".") + k_.name_text(n);
        return fail(err, s, "unknown type '" + t + "'");
      }
    }
    // A reference is stored as a value whatever it refers to, even when its type is a group or a
    // template.
    bool value = s.is_ref || (vk && vk->kind == Kind::Value);
    uint32_t attrs = 0;
    for (const std::string& a : s.attrs) {
      static const std::pair<const char*, uint32_t> kAttrs[] = {
          {"read", ATTR_READ},         {"write", ATTR_WRITE},         {"notify", ATTR_NOTIFY},
          {"nonotify", ATTR_NONOTIFY}, {"req", ATTR_REQ},             {"notify_val", ATTR_ON_VAL},
          {"notify_inst", ATTR_ON_INST}, {"notify_deinst", ATTR_ON_DEINST}};
      uint32_t bit = 0;
      for (const auto& [word, b] : kAttrs)
        if (a == word) bit = b;
      if (!bit) return fail(err, s, "unknown attribute '" + a + "'");
      attrs |= bit;
    }
    ObjIx existing = k_.child(scope, s.name);
    bool made = false;
    ObjIx ix = existing;
    // Declaring a name twice is allowed for values only, so that a later text can change type,
    // attributes or link of an existing value.
    if (existing) {
      Object* o = k_.obj(existing);
      if (!(value && o->kind == Kind::Value))
        return fail(err, s, "'" + k_.name_text(s.name) + "' is already declared here");
    } else if (templ && !s.is_ref) {
      ix = k_.instantiate(templ, scope, s.name);
      if (!ix) return fail(err, s, "an object cannot be made of its own parent");
      made = true;
    } else {
      // vk is set whenever its kind is read here: without a built-in word there is a template, and
      // that case gets here only as a reference, which is a value.
      ix = k_.create(scope, s.name, value ? Kind::Value : vk->kind);
      made = true;
    }
    Object* o = k_.obj(ix);
    o->line = s.line;
    o->col = s.col;
    bool ok = true;
    if (o->kind == Kind::Method) {
      // Only the three "when to run" bits are kept. "+notify" counts as "+notify_val", and a
      // method without any of them runs on value changes.
      o->attrs = attrs & (ATTR_ON_VAL | ATTR_ON_INST | ATTR_ON_DEINST);
      if (attrs & ATTR_NOTIFY) o->attrs |= ATTR_ON_VAL;
      if (!o->attrs) o->attrs = ATTR_ON_VAL;
      if (s.link != 1 || !s.value || s.value->op != Op::Str)
        ok = fail(err, s, "a method takes the name of its function: method name = \"function\";");
      else
        o->func = s.value->str;
      k_.refresh_methods(scope);
    } else if (o->kind == Kind::Value) {
      if (!s.attrs.empty() || made) o->attrs = attrs;
      int type = s.is_ref && !vk ? OM_TYPE_OBJ : vk && vk->kind == Kind::Value ? vk->type : OM_TYPE_OBJ;
      if (s.is_ref && vk && vk->kind != Kind::Value) type = OM_TYPE_OBJ;
      o->is_ref = s.is_ref;
      o->ref_type = s.is_ref ? templ : 0;
      // On a second declaration the old data is kept if it converts to the new type and array
      // form; otherwise the value becomes empty, with the new type.
      if (made || o->declared_type != type || o->data.array != s.is_array) {
        o->declared_type = type;
        Data conv;
        if (!made && o->data.valid && k_.convert(o->data, type, s.is_array, conv, nullptr)) o->data = conv;
        else {
          o->data = Data();
          o->data.type = type;
        }
        o->data.array = s.is_array;
      }
      // The choices are set before the link below is handled, because the initial value may be
      // given as the text of a choice.
      if (s.has_body) {
        if (vk && std::strcmp(vk->word, "enum") == 0) ok = set_choices(*o, s.body, scope, err);
        else ok = fail(err, s, "a value has no body");
      }
      if (ok && s.dim) {
        Data d;
        OmError derr;
        double n = -1;
        // The tests run from left to right, so d.num[0] is read only when exactly one number is
        // there. 0 and 1e8 are both still accepted.
        if (!value_now(*s.dim, scope, d, derr) || !d.valid || !d.is_numeric() || d.num.size() != 1 ||
            (n = d.num[0]) < 0 || n > 1e8)
          ok = fail_at(err, *s.dim, "an array dimension must be a number from 0");
      }
      if (ok && s.link) {
        // Here "=" with names makes a link in a command too, unlike an assignment to an existing
        // value, which writes once.
        if (s.link == 1 && !has_names(*s.value)) {
          Data v, stored;
          ok = value_now(*s.value, scope, v, err) && k_.convert_for(*o, v, s.is_array || v.array, stored, &err);
          if (ok) k_.set_literal(ix, stored);
          else if (err.line == 0) err.line = s.value->line, err.col = s.value->col;
        } else {
          ok = k_.connect(ix, s.link, s.value, &err, !opt_.network);
        }
      }
    } else {
      if (s.link) ok = fail(err, s, "a group cannot be linked; declare a reference with '&'");
      // The new object is the scope of its own body, so for a copy of a template the body can set
      // the values that came with the template.
      if (ok && s.has_body) ok = exec_list(s.body, ix, err);
    }
    // A failed command takes back the object it made, but never one that was there before. A
    // network keeps it and only reports the error. This must stay the last use of ix, as o is not
    // valid after the removal.
    if (!ok && made && !opt_.network) k_.remove(ix);
    return ok;
  }

  Kernel& k_;
  RunOptions opt_;
  ObjIx context_;
  int pushes_ = 0;
  std::vector<OmError> extra_;

 public:
  std::vector<OmError>& extra() { return extra_; }
};

}  // namespace

// Parses the whole text or nothing: on an error the list is left empty and err holds the position.
// Nothing is run here, though the names read are turned into the kernel's tokens.
bool parse_text(std::string_view text, StmtList& out, OmError& err) {
  try {
    Parser p(text);
    out = p.parse_all();
    return true;
  } catch (const SyntaxError& e) {
    err = e.err;
    out.clear();
    return false;
  }
}

// Returns true only if no error occurred. errors may be null; messages are appended to what the
// vector already holds.
bool run_text(ObjIx context, std::string_view text, const RunOptions& options, std::vector<OmError>* errors) {
  std::vector<OmError> local;
  std::vector<OmError>& errs = errors ? *errors : local;
  Kernel& k = Kernel::get();
  if (!k.obj(context)) {
    errs.push_back(OmError{"no context object", 0, 0});
    return false;
  }
  StmtList list;
  OmError err;
  if (!parse_text(text, list, err)) {
    errs.push_back(err);
    return false;
  }
  bool saved_log = k.log_creation;
  std::vector<ObjIx> saved_created;
  // The caller's creation log is set aside, so that this run sees only its own objects and a run
  // inside another does not take those of the outer one.
  saved_created.swap(k.created_log);
  k.log_creation = true;
  Runner r(k, options, context);
  bool ok;
  if (options.network) {
    // One context spans the whole network. Links are computed after the last statement, since they
    // may name objects declared further down, and the restore state ends before the at-instance
    // methods are started.
    uint64_t previous = k.begin_restore();
    k.push_ctx();
    ok = r.run(list, errs);
    std::vector<OmError> late;
    k.settle(&late, true);
    k.end_restore(previous);
    // Errors from bodies come after those of the top-level statements and before those of the
    // links, so the list is not in text order.
    errs.insert(errs.end(), r.extra().begin(), r.extra().end());
    errs.insert(errs.end(), late.begin(), late.end());
    ok = ok && late.empty();
    k.instance_methods(r.take_created());
    k.pop_ctx();
  } else {
    ok = r.run(list, errs);
  }
  // Puts the caller's log back and keeps what was logged after the last take: with 5 and 6 set
  // aside and 9 left over, the log becomes 9, 5, 6.
  k.log_creation = saved_log;
  k.created_log.swap(saved_created);
  k.created_log.insert(k.created_log.begin(), saved_created.begin(), saved_created.end());
  return ok;
}

}  // namespace uruzuzu
