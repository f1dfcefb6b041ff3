/*
 * Keeps each text in a malloc'ed block whose header holds an atomic reference count, the capacity
 * and the length. Copying a String raises the count; edits go through assign, which fills a new
 * block or reuses an unshared one, or through make_unique, which secures a private block before
 * characters change in place. Replacing a text usually means building a temporary String and
 * swapping pointers, so that the temporary's destructor drops the old block. Default-constructed
 * Strings point at one static block that is neither counted nor freed, so code that touches a
 * header checks for it first. When malloc fails, assign and append leave the text as it was.
 */
#include "foundation/String.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "foundation/PathVariables.h"

int String::npos = -1;

// The shared character block: the header, then `capacity` + 1 bytes of characters.
// The length sits right before the characters, so that String::GetLength can read it inline.
struct String::Block {
  std::atomic<int> refs;
  int capacity;
  int length;
  char chars[1];

  // Returns null when malloc fails. The count starts at 1 for the caller, which hands that
  // reference to String(Block*). With a 12-byte header, capacity 5 takes 12 + 5 + 1 = 18 bytes.
  static Block* allocate(int capacity) {
    static_assert(offsetof(Block, chars) == offsetof(Block, length) + sizeof(int),
                  "the length must sit right before the characters");
    static_assert(offsetof(Block, length) == offsetof(Block, capacity) + sizeof(int) &&
                      offsetof(Block, capacity) == offsetof(Block, refs) + sizeof(int) &&
                      sizeof(std::atomic<int>) == sizeof(int),
                  "StringBuffer::assign_again reads the references and the capacity before the length");
    void* p = std::malloc(offsetof(Block, chars) + static_cast<std::size_t>(capacity) + 1);
    if (p == nullptr) return nullptr;
    Block* b = static_cast<Block*>(p);
    new (&b->refs) std::atomic<int>(1);
    b->length = 0;
    b->capacity = capacity;
    b->chars[0] = '\0';
    return b;
  }
};

namespace {

// The one empty block that every empty String shares; it is never freed.
struct EmptyBlock {
  // Same layout as Block, so GetLength reads 0 here without a special case. Capacity 0 also makes
  // StringBuffer::assign_again fall through to assign for any n above 0.
  std::atomic<int> refs{1};
  int capacity = 0;
  int length = 0;
  char chars[1] = {'\0'};
};
// Constant-initialized, so Strings that are globals in other source files can point here whatever
// the order of construction.
EmptyBlock g_empty;

inline char* empty_text() { return g_empty.chars; }

}  // namespace

// m_text points at Block::chars; the header sits just before it.
#define OXU_BLOCK(text) \
  reinterpret_cast<String::Block*>((text) - offsetof(String::Block, chars))

namespace {
// Compares the address, not the length: StringBuffer::clear can leave a private block of length 0,
// which still has to be counted and freed.
inline bool is_empty_block(const char* text) { return text == g_empty.chars; }
}  // namespace

String::String() : m_text(empty_text()) {}

String::String(const char* text) : m_text(empty_text()) {
  if (text) assign(text, static_cast<int>(std::strlen(text)));
}

String::String(char c) : m_text(empty_text()) { assign(&c, 1); }

String::String(const String& other) : m_text(other.m_text) {
  // Relaxed order is enough, because other already holds a reference that keeps the block alive.
  if (!is_empty_block(m_text)) OXU_BLOCK(m_text)->refs.fetch_add(1, std::memory_order_relaxed);
}

String::String(String&& other) noexcept : m_text(other.m_text) { other.m_text = empty_text(); }

// Takes over the reference that allocate created, without raising the count. The block must not be
// null.
String::String(Block* block) : m_text(block->chars) {}

String::~String() {
  if (is_empty_block(m_text)) return;
  Block* b = OXU_BLOCK(m_text);
  // Whoever takes the count from 1 to 0 frees the block. The acquire-release order makes the other
  // owners' earlier accesses complete before the free.
  if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    b->refs.~atomic<int>();
    std::free(b);
  }
}

String String::operator=(const String& other) {
  if (other.m_text != m_text) {
    // The copy takes its reference before the old block is let go; after the swap its destructor
    // releases that old block.
    String copy(other);
    std::swap(m_text, copy.m_text);
  }
  return *this;
}

String String::operator=(const char* text) {
  if (text == nullptr) {
    String empty;
    std::swap(m_text, empty.m_text);
  } else {
    assign(text, static_cast<int>(std::strlen(text)));
  }
  return *this;
}

String String::operator=(char c) {
  assign(&c, 1);
  return *this;
}

String& String::operator+=(const String& other) {
  if (other.m_text == m_text) {
    String keep(other);  // appending a text to itself
    append(keep.c_str(), keep.GetLength());
  } else {
    append(other.c_str(), other.GetLength());
  }
  return *this;
}

String& String::operator+=(const char* text) {
  if (text) append(text, static_cast<int>(std::strlen(text)));
  return *this;
}

String& String::operator+=(char c) {
  append(&c, 1);
  return *this;
}


char String::operator[](int i) const {
  if (i < 0 || i > GetLength()) return '\0';
  return m_text[i];
}

void String::SetAt(int i, char c) {
  // The index of the terminator is refused as well, so the NUL at the end cannot be overwritten.
  if (i < 0 || i >= GetLength()) return;
  if (make_unique(GetLength())) m_text[i] = c;
}

// Gives this String a block of its own that can hold at least `capacity` characters, keeping
// the text.
bool String::make_unique(int capacity) {
  const int len = GetLength();
  if (!is_empty_block(m_text)) {
    Block* b = OXU_BLOCK(m_text);
    // A count of 1 means that no other String shares the block, so it can be changed in place. The
    // acquire pairs with the release in the destructor of a former sharer.
    if (b->refs.load(std::memory_order_acquire) == 1 && b->capacity >= capacity) return true;
  }
  int cap = std::max(capacity, len);
  if (!is_empty_block(m_text) && cap > OXU_BLOCK(m_text)->capacity) {
    // Growing: leave room so that repeated appends stay linear.
    const long long grown = static_cast<long long>(OXU_BLOCK(m_text)->capacity) * 3 / 2 + 16;
    // A block of capacity 10 asked for 11 grows to 10 * 3 / 2 + 16 = 31. Growth from the static
    // empty block, or a copy that fits the present capacity, gets no such extra.
    if (grown > cap && grown < 0x7fffffff) cap = static_cast<int>(grown);
  }
  Block* nb = Block::allocate(cap);
  if (nb == nullptr) return false;
  std::memcpy(nb->chars, m_text, static_cast<std::size_t>(len));
  nb->chars[len] = '\0';
  nb->length = len;
  // Adopts the new block; after the swap it holds the previous one and drops that reference on
  // return.
  String old(nb);
  std::swap(m_text, old.m_text);
  return true;
}

// Checks neither sharing nor capacity: the caller must already own the block alone and n must fit.
// The static block is skipped because its header serves every empty String.
void String::set_length(int n) {
  if (is_empty_block(m_text)) return;
  Block* b = OXU_BLOCK(m_text);
  b->length = n;
  b->chars[n] = '\0';
}

void String::assign(const char* text, int n) {
  if (n <= 0) {
    String empty;
    std::swap(m_text, empty.m_text);
    return;
  }
  if (!is_empty_block(m_text)) {
    Block* b = OXU_BLOCK(m_text);
    // Source characters inside this block could overlap the destination of the memcpy, so they
    // take the new-block path even when the capacity would do.
    const bool inside = text >= m_text && text <= m_text + b->capacity;
    if (!inside && b->refs.load(std::memory_order_acquire) == 1 && b->capacity >= n) {
      std::memcpy(m_text, text, static_cast<std::size_t>(n));
      set_length(n);
      return;
    }
  }
  // The text may point into this String's own block: build the new block first.
  Block* nb = Block::allocate(n);
  if (nb == nullptr) return;  // out of memory: the text stays as it was
  std::memcpy(nb->chars, text, static_cast<std::size_t>(n));
  nb->chars[n] = '\0';
  nb->length = n;
  String fresh(nb);
  std::swap(m_text, fresh.m_text);
}

void String::append(const char* text, int n) {
  if (n <= 0) return;
  const int len = GetLength();
  // The sum is formed in long long so that it cannot overflow, and the limit leaves room for the
  // terminator within an int.
  if (static_cast<long long>(len) + n > 0x7ffffffe) return;  // beyond the int length
  // Keep the source alive even if it lives in this String's block.
  String source;
  if (!is_empty_block(m_text) && text >= m_text && text <= m_text + len) {
    source.assign(text, n);
    text = source.c_str();
  }
  if (!make_unique(len + n)) return;
  // The address is worked out only now, since make_unique may have moved m_text to another block.
  std::memcpy(m_text + len, text, static_cast<std::size_t>(n));
  set_length(len + n);
}

String String::Left(int count) const {
  const int len = GetLength();
  if (count <= 0) return String();
  // The whole text is returned as a shared copy, with no characters copied; Right and Mid do the
  // same.
  if (count >= len) return *this;
  String r;
  r.assign(m_text, count);
  return r;
}

String String::Right(int count) const {
  const int len = GetLength();
  if (count <= 0) return String();
  if (count >= len) return *this;
  String r;
  r.assign(m_text + (len - count), count);
  return r;
}

String String::Mid(int start, int count) const {
  const int len = GetLength();
  if (count < 1 || start >= len) return String();
  // A negative start is moved to 0 without shortening count: on "abcdef", Mid(-2, 3) gives "abc",
  // and Mid(4, 10) is cut to "ef".
  const int s = std::max(start, 0);
  const int n = static_cast<int>(std::min<long long>(count, len - s));
  if (s == 0 && n == len) return *this;
  String r;
  r.assign(m_text + s, n);
  return r;
}

String String::SpanExcluding(const char* set) const {
  // A null set excludes nothing, so the whole text comes back.
  const std::size_t n = std::strcspn(m_text, set ? set : "");
  return Left(static_cast<int>(n));
}

int String::Find(const char* text, int start) const {
  const int len = GetLength();
  if (start < 0 || start > len) return -1;
  if (text == nullptr || *text == '\0') return start;
  const char* hit = std::strstr(m_text + start, text);
  return hit ? static_cast<int>(hit - m_text) : -1;
}

int String::Find(const String& text, int start) const { return Find(text.c_str(), start); }

int String::ReverseFind(char c) const {
  for (int i = GetLength() - 1; i >= 0; --i)
    if (m_text[i] == c) return i;
  return -1;
}

int String::Compare(const char* text) const { return std::strcmp(m_text, text ? text : ""); }

void String::TrimLeft(const char* set) {
  if (set == nullptr || *set == '\0') return;
  const int len = GetLength();
  // The loop tests for NUL separately because strchr also matches the terminator of set, which
  // would count a NUL as a character to trim.
  int i = 0;
  while (i < len && m_text[i] != '\0' && std::strchr(set, m_text[i])) ++i;
  if (i == 0) return;
  String rest;
  rest.assign(m_text + i, len - i);
  std::swap(m_text, rest.m_text);
}

void String::TrimRight(const char* set) {
  if (set == nullptr || *set == '\0') return;
  const int len = GetLength();
  int n = len;
  while (n > 0 && m_text[n - 1] != '\0' && std::strchr(set, m_text[n - 1])) --n;
  if (n == len) return;
  if (n == 0) {
    String empty;
    std::swap(m_text, empty.m_text);
    return;
  }
  // A shared block is copied before the shorter length is written, so the other owners keep their
  // full text.
  if (make_unique(len)) set_length(n);
}

void String::Trim(const char* set) {
  // Trimming the left first leaves the remainder in a new private block, which TrimRight can then
  // shorten in place.
  TrimLeft(set);
  TrimRight(set);
}

void String::MakeLower() {
  const int len = GetLength();
  if (len == 0) return;
  if (!make_unique(len)) return;
  // Only ASCII letters change; bytes outside A to Z stay as they are, whatever the locale.
  for (int i = 0; i < len; ++i)
    if (m_text[i] >= 'A' && m_text[i] <= 'Z') m_text[i] = static_cast<char>(m_text[i] - 'A' + 'a');
}

void String::MakeUpper() {
  const int len = GetLength();
  if (len == 0) return;
  if (!make_unique(len)) return;
  for (int i = 0; i < len; ++i)
    if (m_text[i] >= 'a' && m_text[i] <= 'z') m_text[i] = static_cast<char>(m_text[i] - 'a' + 'A');
}

String& String::Replace(const char* oldText, const char* newText) {
  if (oldText == nullptr || *oldText == '\0') return *this;
  const char* hit = std::strstr(m_text, oldText);
  if (hit == nullptr) return *this;
  // The search goes on right after each inserted text, which is the same as one left-to-right
  // pass over the original text.
  const std::size_t o = std::strlen(oldText);
  const char* rep = newText ? newText : "";
  const std::size_t k = std::strlen(rep);
  // The result is built apart from the block and assigned last, so oldText and newText may point
  // into this String. Replacing "aa" by "b" in "aaa" gives "ba".
  std::string out;
  const char* pos = m_text;
  const char* end = m_text + GetLength();
  while (hit != nullptr) {
    out.append(pos, static_cast<std::size_t>(hit - pos));
    out.append(rep, k);
    pos = hit + o;
    hit = std::strstr(pos, oldText);
  }
  out.append(pos, static_cast<std::size_t>(end - pos));
  if (out.size() > 0x7ffffffeu) return *this;  // beyond the int length
  assign(out.data(), static_cast<int>(out.size()));
  return *this;
}

String& String::erase(int pos, int n) {
  const int len = GetLength();
  // Joins the parts before and after the gap: erase(1, 2) on "abcd" takes "a", then Mid from 3,
  // giving "ad". This String stays untouched until the swap.
  String result = Left(pos);
  const long long from = static_cast<long long>(pos) + n;
  if (from < len) result += Mid(static_cast<int>(std::max<long long>(from, 0)), len);
  std::swap(m_text, result.m_text);
  return *this;
}

namespace {
constexpr int kFormatBuffer = 8192;
}

void String::assign_formatted(const char* fmt, va_list args) {
  char buf[kFormatBuffer];
  // Formatting into a separate buffer lets an argument point at this String's own characters,
  // because assign runs only afterwards. A formatting error gives the empty text.
  if (std::vsnprintf(buf, sizeof buf, fmt ? fmt : "", args) < 0) buf[0] = '\0';
  assign(buf, static_cast<int>(std::strlen(buf)));
}

void String::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  assign_formatted(fmt, args);
  va_end(args);
}

void String::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  assign_formatted(fmt, args);
  va_end(args);
}

String String::GetFilename() const { return String(ResolveFilename(c_str()).c_str()); }

// Compares lengths and then bytes, so characters after an embedded NUL count; the const char*
// overloads use strcmp and stop at the first NUL.
bool operator==(const String& a, const String& b) {
  return a.GetLength() == b.GetLength() &&
         std::memcmp(a.c_str(), b.c_str(), static_cast<std::size_t>(a.GetLength())) == 0;
}
// Compare takes null as "", so a null pointer equals an empty String.
bool operator==(const char* a, const String& b) { return b.Compare(a) == 0; }
bool operator==(const String& a, const char* b) { return a.Compare(b) == 0; }
bool operator!=(const String& a, const String& b) { return !(a == b); }
bool operator!=(const char* a, const String& b) { return !(a == b); }
bool operator!=(const String& a, const char* b) { return !(a == b); }

String operator+(const String& a, const String& b) {
  // Shares a's block at first; += then gives r its own, so a does not change.
  String r(a);
  r += b;
  return r;
}
String operator+(const char* a, const String& b) {
  String r(a);
  r += b;
  return r;
}
String operator+(char a, const String& b) {
  String r(a);
  r += b;
  return r;
}
String operator+(const String& a, const char* b) {
  String r(a);
  r += b;
  return r;
}
String operator+(const String& a, char b) {
  String r(a);
  r += b;
  return r;
}

// ---- StringBuffer ----

#include "foundation/StringBuffer.h"

void StringBuffer::clear(String& s) {
  if (is_empty_block(s.m_text)) return;
  // An unshared block keeps its capacity for the next text; a shared one is simply let go, as
  // copying it would be wasted work.
  if (OXU_BLOCK(s.m_text)->refs.load(std::memory_order_acquire) == 1) {
    s.set_length(0);
  } else {
    String empty;
    std::swap(s.m_text, empty.m_text);
  }
}

// The length does not change here, and the first character written replaces the old terminator.
// The caller writes at most n characters and then calls commit with the total length, which
// terminates the text again.
char* StringBuffer::extend(String& s, int n) {
  const int len = s.GetLength();
  if (n <= 0 || static_cast<long long>(len) + n > 0x7ffffffe) return nullptr;
  if (!s.make_unique(len + n)) return nullptr;
  return s.m_text + len;
}

void StringBuffer::commit(String& s, int length) { s.set_length(length); }

void StringBuffer::append(String& s, const char* text, int n) { s.append(text, n); }

void StringBuffer::assign(String& s, const char* text, int n) { s.assign(text, n); }

void StringBuffer::keep(String& s, int start, int n) {
  if (n <= 0) {
    clear(s);
    return;
  }
  if (start == 0 && n == s.GetLength()) return;
  // Other owners must not see the characters move, so a shared block is copied before the shift.
  if (!s.make_unique(s.GetLength())) return;
  // Source and destination can overlap, hence memmove: keeping 4 characters from 2 of "xxword"
  // slides "word" to the front, and set_length then cuts off the rest.
  if (start > 0) std::memmove(s.m_text, s.m_text + start, static_cast<std::size_t>(n));
  s.set_length(n);
}
