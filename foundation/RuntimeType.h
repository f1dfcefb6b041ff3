// Runtime product type: a program names its edition once, at start-up, with a command-line
// switch; library code and the program then ask yes-or-no questions about the edition.
#pragma once

extern "C" {
// Sets the product type from a command-line text (the first edition switch found decides).
void SetRuntimeType(const char* text);
// The product-type code: 0 before SetRuntimeType.
int GetCurrentVersion();
// The product title (owned by the library; empty before SetRuntimeType).
char* GetTypeString();
int RunsDODIZA();
int RunsTBK();
int RunsIKV();
int RunsQuillon();
int RunsOXU4AV();
}
