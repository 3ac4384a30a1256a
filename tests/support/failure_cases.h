// Every kind of failure the library reports, as one table: the call, its
// result, and what the error text must contain. The rows that the quarvel tool
// can meet on a file also say how to run them through the tool and with which
// exit status, so that the library's and the tool's tests share the table.
#ifndef QUARVEL_TESTS_FAILURE_CASES_H
#define QUARVEL_TESTS_FAILURE_CASES_H

#include <functional>
#include <string>
#include <vector>

struct FailureCase {
  std::string what;
  // Makes the situation in dir, an empty directory of the test's own.
  std::function<void(const std::string& dir)> prepare;
  // Makes the failing call, after everything it needs, and gives its result:
  // "NULL" or "handle" for a pointer, the number for an int.
  std::function<std::string(const std::string& dir)> call;
  std::string result;
  // What QVL_GetError must then contain; "{dir}" stands for dir.
  std::string contains;
  // The same failure through the tool (arguments, "{dir}" for dir; none when
  // the tool cannot meet it), its exit status and what its one line on
  // standard error must contain after "quarvel: " ("contains" when empty).
  std::vector<std::string> tool = {};
  int toolStatus = 0;
  std::string toolContains = {};
  // What the text must end with, in the library and through the tool, when
  // given: the cause, kept whatever the length of the name before it.
  std::string endsWith = {};
};

const std::vector<FailureCase>& failureCases();

// text with every "{dir}" replaced by dir.
std::string withDir(std::string text, const std::string& dir);

// Gives every directory under dir its owner's permissions back, so that it can
// be removed.
void restorePermissions(const std::string& dir);

#endif
