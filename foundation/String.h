// String: the system's text type. One member, a pointer into a shared, reference-counted
// character block; copies share the block and any change first gives the String a block of its
// own (copy on write). Texts are 8-bit characters ending in a NUL; c_str() is never null.
#pragma once

#include <cstdarg>

class String {
 public:
  // Index value meaning "no position".
  static int npos;

  String();
  String(const char* text);  // null gives the empty text
  String(char c);
  String(const String& other);
  String(String&& other) noexcept;
  ~String();

  // Assignment returns a copy of the new value (not a reference), so an operation applied to the
  // result of an assignment acts on that copy.
  String operator=(const String& other);
  String operator=(const char* text);
  String operator=(char c);

  String& operator+=(const String& other);
  String& operator+=(const char* text);
  String& operator+=(char c);

  const char* c_str() const { return m_text; }
  // The length is kept in the block right before the characters.
  int GetLength() const { return reinterpret_cast<const int*>(m_text)[-1]; }
  int length() const { return GetLength(); }
  int size() const { return GetLength(); }
  // The character at i; i equal to the length gives the terminating NUL.
  char operator[](int i) const;
  void SetAt(int i, char c);

  String Left(int count) const;
  String Right(int count) const;
  String Mid(int start, int count) const;
  String SpanExcluding(const char* set) const;

  // Index of the first occurrence at or after start, or -1 (also for start outside 0..length).
  int Find(const char* text, int start = 0) const;
  int Find(const String& text, int start = 0) const;
  int ReverseFind(char c) const;
  // strcmp-style comparison, exact and case-sensitive.
  int Compare(const char* text) const;

  void TrimLeft(const char* set);
  void TrimRight(const char* set);
  void Trim(const char* set);
  void MakeLower();
  void MakeUpper();
  // Replaces every occurrence, searching on after each inserted text; an empty old text
  // replaces nothing.
  String& Replace(const char* oldText, const char* newText);
  String& erase(int pos, int n);

  // printf-style formatting; the result holds at most 8191 characters. Never pass a String as
  // one of the arguments: pass its c_str().
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The text with its path variables resolved and "/" turned into "\".
  String GetFilename() const;

 private:
  friend struct StringBuffer;
  struct Block;
  explicit String(Block* block);
  void assign(const char* text, int n);
  void assign_formatted(const char* format, va_list args);
  void append(const char* text, int n);
  bool make_unique(int capacity);
  void set_length(int n);

  char* m_text;  // points at the characters of a Block
};

bool operator==(const String& a, const String& b);
bool operator==(const char* a, const String& b);
bool operator==(const String& a, const char* b);
bool operator!=(const String& a, const String& b);
bool operator!=(const char* a, const String& b);
bool operator!=(const String& a, const char* b);

String operator+(const String& a, const String& b);
String operator+(const char* a, const String& b);
String operator+(char a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const String& a, char b);
